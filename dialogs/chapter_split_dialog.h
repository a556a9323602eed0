// The preview of a chapter split: the headings found in the title's text, with their line
// numbers and the size of each part, to untick false hits; where the new titles go; what stays
// in the title (the text before the first heading); and a pattern of the user's own for books
// whose headings the built-in kinds miss.
//
// The dialog knows nothing of the library: it gets the headings from a finder (run again for
// each pattern the user tries) and the text before a heading from a callback. OK is the default
// button and the new titles become children by default, so Enter accepts the usual split; OK is
// disabled while no heading is ticked.
#ifndef VELTRANE_DIALOGS_CHAPTER_SPLIT_DIALOG_H_
#define VELTRANE_DIALOGS_CHAPTER_SPLIT_DIALOG_H_

#include <functional>
#include <set>
#include <vector>

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace veltrane {

class TChapterSplitDialog : public QDialog {
  Q_OBJECT

 public:
  struct Heading {
    int line = 0;        // from 1
    QString title;       // the title the part will get
    qint64 offset = 0;   // where its line starts in the stored text, in bytes
  };
  // The headings for pattern (empty: the built-in kinds only); a bad pattern sets *error.
  using Finder = std::function<std::vector<Heading>(const QString& pattern, QString* error)>;
  // The title's text before byte offset end, for the preview.
  using Preamble = std::function<QString(qint64 end)>;

  TChapterSplitDialog(const QString& titleName, qint64 textBytes, Finder find, Preamble preamble,
                      const QString& pattern, QWidget* parent = nullptr);

  const std::vector<Heading>& Headings() const { return FHeadings; }
  // Indices into Headings() of the ticked ones, in order.
  std::vector<int> Chosen() const;
  bool AsChildren() const;
  QString Pattern() const;

  // Runs the finder for the pattern in PatternEdit and shows what it found.
  void FindHeadings();

  QLabel* SummaryLabel = nullptr;
  QTreeWidget* HeadingList = nullptr;
  QRadioButton* ChildrenRadio = nullptr;
  QRadioButton* SiblingsRadio = nullptr;
  QLabel* PreambleLabel = nullptr;
  QPlainTextEdit* PreambleView = nullptr;
  QLineEdit* PatternEdit = nullptr;
  QPushButton* FindButton = nullptr;
  QPushButton* OkButton = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ShowHeadings();
  // Widths of the line and size columns, for the whole list (they never depend on the ticks).
  void FitNumberColumns();
  // The sizes of the parts a tick or untick changed, then the summary; costs the same whatever
  // the number of headings.
  void HeadingToggled(QTreeWidgetItem* item);
  // Where the part ends whose next ticked heading is next (the text's end when there is none).
  qint64 PartEnd(std::set<int>::const_iterator next) const;
  // The count of ticked headings, the OK button and the preamble follow the ticks.
  void UpdateSummary();

  Finder FFind;
  Preamble FPreamble;
  qint64 FTextBytes = 0;
  std::vector<Heading> FHeadings;
  std::set<int> FTicked;      // indices into FHeadings of the ticked headings
  qint64 FPreambleEnd = -1;   // where the preamble shown ends
  bool FFilling = false;
};

}  // namespace veltrane

#endif  // VELTRANE_DIALOGS_CHAPTER_SPLIT_DIALOG_H_
