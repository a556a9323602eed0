/*
 * Turns the text of a dialog's name box into absolute paths, then checks them against the dialog's
 * own selection; one path the selection lacks makes the typed list replace it entirely.
 */
#include "app/file_commands/typed_file_names.h"

#include <QDir>
#include <QFileInfo>

namespace veltrane {

namespace {

QString Absolute(const QString& name, const QString& folder) {
  if (name == QLatin1String("~") || name.startsWith(QLatin1String("~/"))) {
    // Dropping only the tilde keeps the slash: "~/a.txt" gives the home path plus "/a.txt".
    return QDir::cleanPath(QDir::homePath() + name.mid(1));
  }
  return QDir::cleanPath(QDir(folder).absoluteFilePath(name));
}

}  // namespace

QStringList TypedFileNames(const QString& text, const QString& folder) {
  QStringList names;
  if (!text.contains(QLatin1Char('"'))) {
    if (!text.isEmpty()) names << Absolute(text, folder);
    return names;
  }
  // Every odd piece between quotes is a name; the even ones are what separates them.
  const QStringList pieces = text.split(QLatin1Char('"'));
  // A quoted a and b split into "", a, space, b, "", so names sit at 1 and 3.
  for (qsizetype i = 1; i < pieces.size(); i += 2) {
    if (!pieces[i].isEmpty()) names << Absolute(pieces[i], folder);
  }
  return names;
}

QStringList ChosenOrTypedFiles(const QStringList& chosen, const QString& typed,
                               const QString& folder) {
  const QStringList names = TypedFileNames(typed, folder);
  for (const QString& name : names) {
    bool listed = false;
    for (const QString& file : chosen) listed = listed || QFileInfo(file) == QFileInfo(name);
    if (!listed) return names;
  }
  return chosen;
}

}  // namespace veltrane
