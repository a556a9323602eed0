// The file names a user typed into the open dialog's name box.
//
// Qt's dialog lists the files that are both typed and selected in its file list, so a typed
// name of a file that does not exist vanishes from a list of several names while the existing
// ones stay selected. The commands read the typed names themselves instead.
#ifndef VELTRANE_APP_FILE_COMMANDS_TYPED_FILE_NAMES_H_
#define VELTRANE_APP_FILE_COMMANDS_TYPED_FILE_NAMES_H_

#include <QString>
#include <QStringList>

namespace veltrane {

// The names in text, as absolute paths in the order typed: one name as it stands, or several
// each in double quotes ("a.txt" "b.txt", text between the quoted names ignored), the way the
// dialog writes a selection of several files. A relative name lies in folder; "~/" is the home
// folder. Empty text gives no names.
QStringList TypedFileNames(const QString& text, const QString& folder);

// What the open dialog hands to the commands: the typed names when the name box lists one that
// the dialog's own choice (chosen) lacks, else chosen.
QStringList ChosenOrTypedFiles(const QStringList& chosen, const QString& typed,
                               const QString& folder);

}  // namespace veltrane

#endif  // VELTRANE_APP_FILE_COMMANDS_TYPED_FILE_NAMES_H_
