// The program's help window: the pages of the compiled help file with back, forward and home,
// and beside them, as a help viewer shows them, three tabs to find a page:
//   目录  the contents tree from the help file's contents file (.hhc); choosing an entry opens
//         its page, and the entry of the page shown is kept selected;
//   索引  the index from its index file (.hhk): typing a keyword selects the first entry that
//         begins with it, Enter or a click opens it; a keyword with several topics lists them
//         below it;
//   搜索  a search over the text of every page (HelpSearch): the pages holding every word typed,
//         best first; opening one selects the first place the first word stands.
// A tab whose file the help file lacks is hidden.
//
// One window is meant to serve the whole run; each help command opens a topic in it and brings
// it to the front. It is a window of its own (Qt::Window) even when it has a parent.
#ifndef VELTRANE_DIALOGS_HELP_WINDOW_H_
#define VELTRANE_DIALOGS_HELP_WINDOW_H_

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QString>
#include <QWidget>

#include "dialogs/chm_browser.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QSplitter;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace veltrane {

class ChmFile;
class HelpSearch;
struct SitemapEntry;

class HelpWindow : public QWidget {
  Q_OBJECT

 public:
  // The data role of every contents, index and search entry: the page it opens, as the help
  // file names it ("editing.htm#find"); empty for a heading without a page.
  static constexpr int kPageRole = Qt::UserRole;

  explicit HelpWindow(QWidget* parent = nullptr);
  ~HelpWindow() override;
  HelpWindow(const HelpWindow&) = delete;
  HelpWindow& operator=(const HelpWindow&) = delete;

  // Loads the help file and shows page in it (empty: the file's default topic); does not show
  // the window. False, with the error in *error and the window's content unchanged, when the
  // file cannot be read ("Cannot open file <chm>") or lacks the page
  // ("Cannot open file <chm>::/<page>").
  bool Open(const std::filesystem::path& chmPath, const std::string& page, QString* error);
  // The same for a viewer's topic name, "<chm>" or "<chm>::book6.htm" (see ParseHelpName).
  bool OpenName(const QString& name, QString* error);

  // What the help commands run: opens the topic named and shows and raises the window. When
  // the help file does not exist, nothing opens and the result is MissingHelpMessage for
  // hlpPath, the older help file that cannot be shown here. Returns the error for the
  // application's error display, empty when the topic is shown.
  QString ShowTopic(const QString& name, const std::filesystem::path& hlpPath);

  // The page shown ("/book6.htm"); empty before the first Open.
  std::string CurrentPage() const { return Browser->CurrentPage(); }
  void SetLinkOpener(ChmBrowser::LinkOpener opener) { Browser->SetLinkOpener(std::move(opener)); }

  // Runs the search tab's search for query, as typing it and pressing Enter does.
  void Search(const QString& query);

  // Components, owned by the window.
  ChmBrowser* Browser = nullptr;
  QPushButton* BackButton = nullptr;     // "后退"
  QPushButton* ForwardButton = nullptr;  // "前进"
  QPushButton* HomeButton = nullptr;     // "主页": the file's default topic
  QSplitter* Splitter = nullptr;         // the tabs on the left, the page on the right
  QTabWidget* NavigationTabs = nullptr;
  QTreeWidget* ContentsTree = nullptr;   // tab "目录"
  QLineEdit* IndexEdit = nullptr;        // tab "索引"
  QTreeWidget* IndexList = nullptr;
  QLineEdit* SearchEdit = nullptr;       // tab "搜索"
  QPushButton* SearchButton = nullptr;   // "列出主题"
  QLabel* SearchStatus = nullptr;        // "找到 N 个主题" / "没有找到包含这些字词的主题"
  QListWidget* SearchList = nullptr;

 private:
  void CreateNavigation();
  void LoadNavigation();
  void FillTree(QTreeWidget* tree, const std::vector<SitemapEntry>& entries, bool index);
  // Opens a page as the help file names it, with any "#anchor".
  void OpenLocal(const QString& local);
  void ContentsItemChosen(QTreeWidgetItem* item);
  void IndexItemChosen(QTreeWidgetItem* item);
  void IndexEditChange(const QString& text);
  void IndexEditReturn();
  void SearchResultChosen(QListWidgetItem* item);
  void HomeButtonClick();
  void BrowserSourceChange(const QUrl& source);
  // Selects the contents entry of page ("/editing.htm"), without opening it again.
  void FollowInContents(const QString& page);

  std::unique_ptr<ChmFile> FFile;
  std::unique_ptr<HelpSearch> FSearch;
  std::string FHomePage;
  int FContentsTab = -1;
  int FIndexTab = -1;
  bool FFollowing = false;
  bool FPlaced = false;
};

}  // namespace veltrane

#endif  // VELTRANE_DIALOGS_HELP_WINDOW_H_
