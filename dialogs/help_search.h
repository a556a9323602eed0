// A search over the pages of one help file, for the help window's search tab.
//
// The pages' text is read and stripped of its markup on the first search and kept for the next
// ones. A page is found when it holds every word of the query (words are separated by spaces;
// case does not matter; Chinese text is matched as it stands, without word breaks); pages where
// the words stand more often come first, a word in the page's title or a heading counting more
// than one in its text, and pages that score the same in the file's order.
#ifndef VELTRANE_DIALOGS_HELP_SEARCH_H_
#define VELTRANE_DIALOGS_HELP_SEARCH_H_

#include <string>
#include <vector>

#include <QString>
#include <QStringList>

namespace veltrane {

class ChmFile;

class HelpSearch {
 public:
  struct Hit {
    std::string page;  // stored name, "/editing.htm"
    QString title;     // the page's <title>, else its name
  };

  // file: not owned, must outlive this object.
  explicit HelpSearch(const ChmFile& file) : FFile(file) {}

  std::vector<Hit> Find(const QString& query);
  // The words of a query as Find uses them.
  static QStringList Words(const QString& query);

 private:
  struct Page {
    std::string name;
    QString title;
    QString text;
    QString headings;  // the text of its h1..h6 blocks
  };
  void ReadPages();

  const ChmFile& FFile;
  bool FRead = false;
  std::vector<Page> FPages;
};

}  // namespace veltrane

#endif  // VELTRANE_DIALOGS_HELP_SEARCH_H_
