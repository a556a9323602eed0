/*
 * Ties a page view, three navigation tabs and one open help file together. Open checks the file
 * and the page before it replaces anything, then has the trees filled and shows the page. A chosen
 * entry carries its page name under kPageRole to OpenLocal, which sets the browser's source; the
 * browser then reports the change, and the contents selection follows whichever way the page was
 * reached. Moving that selection is itself a choice of an entry, so FFollowing stops the circle
 * there. FFile is handed to both the browser and the search, which sets the order in which it is
 * replaced and released.
 */
#include "dialogs/help_window.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QTabWidget>
#include <QTextCursor>
#include <QTextDocument>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include "dialogs/busy_cursor.h"
#include "dialogs/chm_file.h"
#include "dialogs/help_name.h"
#include "dialogs/help_search.h"
#include "dialogs/help_sitemap.h"
#include "dialogs/song_font.h"
#include "dialogs/window_placement.h"

namespace veltrane {
namespace {

// Beyond this many entries the contents start folded, as books in a help viewer do.
constexpr int kExpandedContentsLimit = 200;

// Without a '#', indexOf gives -1 and left(-1) returns the whole string: "editing.htm#find" and
// "editing.htm" both give "editing.htm".
QString PageOf(const QString& local) { return local.left(local.indexOf(QLatin1Char('#'))); }

// A file without a name and one that cannot be read both give an empty list, which later hides the
// tab.
std::vector<SitemapEntry> ReadSitemap(const ChmFile& file, const std::optional<std::string>& name) {
  if (!name) return {};
  const auto bytes = file.Read(*name);
  if (!bytes) return {};
  // The bytes go through QString because ParseSitemap wants UTF-8, whatever encoding the help file
  // uses.
  const QString text =
      DecodeHelpText(QByteArray(bytes->data(), static_cast<qsizetype>(bytes->size())));
  return ParseSitemap(text.toStdString());
}

QTreeWidget* NewTree(QWidget* parent) {
  auto* tree = new QTreeWidget(parent);
  tree->setHeaderHidden(true);
  tree->setColumnCount(1);
  tree->setUniformRowHeights(true);
  // A double click already opens the entry's page; it should not fold or unfold the branch as
  // well.
  tree->setExpandsOnDoubleClick(false);
  return tree;
}

}  // namespace

HelpWindow::HelpWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
  setWindowTitle(QStringLiteral("Veltrane 使用说明"));
  setFont(SongFont(12));
  resize(820, 560);

  Browser = new ChmBrowser(this);
  BackButton = new QPushButton(QStringLiteral("后退"), this);
  ForwardButton = new QPushButton(QStringLiteral("前进"), this);
  HomeButton = new QPushButton(QStringLiteral("主页"), this);
  // The browser tells of its history only by signals, so the buttons need a right state before the
  // first one arrives.
  BackButton->setEnabled(false);
  ForwardButton->setEnabled(false);
  // Creates NavigationTabs, so it has to run before the splitter takes its widgets.
  CreateNavigation();

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(BackButton);
  buttons->addWidget(ForwardButton);
  buttons->addWidget(HomeButton);
  buttons->addStretch();
  Splitter = new QSplitter(Qt::Horizontal, this);
  Splitter->setChildrenCollapsible(false);
  Splitter->addWidget(NavigationTabs);
  Splitter->addWidget(Browser);
  // Only the page grows when the window is widened; the tabs keep their width. The sizes below add
  // up to the window's 820 pixels.
  Splitter->setStretchFactor(1, 1);
  Splitter->setSizes({230, 590});
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addLayout(buttons);
  layout->addWidget(Splitter, 1);

  connect(BackButton, &QPushButton::clicked, Browser, &QTextBrowser::backward);
  connect(ForwardButton, &QPushButton::clicked, Browser, &QTextBrowser::forward);
  connect(HomeButton, &QPushButton::clicked, this, &HelpWindow::HomeButtonClick);
  connect(Browser, &QTextBrowser::backwardAvailable, BackButton, &QWidget::setEnabled);
  connect(Browser, &QTextBrowser::forwardAvailable, ForwardButton, &QWidget::setEnabled);
  connect(Browser, &QTextBrowser::sourceChanged, this, &HelpWindow::BrowserSourceChange);
}

void HelpWindow::CreateNavigation() {
  NavigationTabs = new QTabWidget(this);

  ContentsTree = NewTree(NavigationTabs);
  // Kept for setTabVisible in LoadNavigation. The number stays right because tabs are hidden and
  // not removed; a tab inserted before this one would shift it.
  FContentsTab = NavigationTabs->addTab(ContentsTree, QStringLiteral("目录"));

  auto* index = new QWidget(NavigationTabs);
  IndexEdit = new QLineEdit(index);
  IndexList = NewTree(index);
  auto* indexLayout = new QVBoxLayout(index);
  indexLayout->setContentsMargins(4, 4, 4, 4);
  indexLayout->addWidget(new QLabel(QStringLiteral("键入要查找的关键字："), index));
  indexLayout->addWidget(IndexEdit);
  indexLayout->addWidget(IndexList, 1);
  FIndexTab = NavigationTabs->addTab(index, QStringLiteral("索引"));

  auto* search = new QWidget(NavigationTabs);
  SearchEdit = new QLineEdit(search);
  SearchButton = new QPushButton(QStringLiteral("列出主题"), search);
  SearchStatus = new QLabel(search);
  SearchList = new QListWidget(search);
  auto* searchLayout = new QVBoxLayout(search);
  searchLayout->setContentsMargins(4, 4, 4, 4);
  searchLayout->addWidget(new QLabel(QStringLiteral("键入要查找的字词："), search));
  searchLayout->addWidget(SearchEdit);
  searchLayout->addWidget(SearchButton, 0, Qt::AlignRight);
  searchLayout->addWidget(SearchStatus);
  searchLayout->addWidget(SearchList, 1);
  NavigationTabs->addTab(search, QStringLiteral("搜索"));

  // Choosing the index or the search tab is choosing to type there.
  connect(NavigationTabs, &QTabWidget::currentChanged, this, [this, index, search](int) {
    if (NavigationTabs->currentWidget() == index) IndexEdit->setFocus();
    if (NavigationTabs->currentWidget() == search) SearchEdit->setFocus();
  });
  // Three signals lead to one handler: the arrow keys change the current item, a click on the
  // entry that is already current changes nothing but still counts as a click, and Enter
  // activates. One mouse click can therefore arrive twice, and OpenLocal drops the repeat.
  connect(ContentsTree, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* item) { ContentsItemChosen(item); });
  connect(ContentsTree, &QTreeWidget::itemClicked, this,
          [this](QTreeWidgetItem* item) { ContentsItemChosen(item); });
  connect(ContentsTree, &QTreeWidget::itemActivated, this,
          [this](QTreeWidgetItem* item) { ContentsItemChosen(item); });
  // A change of the current item is left unconnected here on purpose: IndexEditChange moves it
  // with the typing, and each keystroke would otherwise open a page.
  connect(IndexList, &QTreeWidget::itemClicked, this,
          [this](QTreeWidgetItem* item) { IndexItemChosen(item); });
  connect(IndexList, &QTreeWidget::itemActivated, this,
          [this](QTreeWidgetItem* item) { IndexItemChosen(item); });
  connect(IndexEdit, &QLineEdit::textEdited, this, &HelpWindow::IndexEditChange);
  connect(IndexEdit, &QLineEdit::returnPressed, this, &HelpWindow::IndexEditReturn);
  connect(SearchEdit, &QLineEdit::returnPressed, this, [this] { Search(SearchEdit->text()); });
  connect(SearchButton, &QPushButton::clicked, this, [this] { Search(SearchEdit->text()); });
  connect(SearchList, &QListWidget::itemClicked, this, &HelpWindow::SearchResultChosen);
  connect(SearchList, &QListWidget::itemActivated, this, &HelpWindow::SearchResultChosen);
}

// FFile is destroyed after this body but before QWidget deletes the child widgets, so the browser
// outlives the file. FSearch is declared after FFile and so is destroyed before it.
HelpWindow::~HelpWindow() {
  // The browser points into the file; let go of it before the file goes.
  Browser->SetFile(nullptr);
}

// Nothing in the window changes until both the file and the page are found. Opening the path
// already held keeps the file, trees, search results and title, and only moves to the page.
bool HelpWindow::Open(const std::filesystem::path& chmPath, const std::string& page,
                      QString* error) {
  auto fail = [error](const std::string& message) {
    if (error != nullptr) *error = QString::fromStdString(message);
    return false;
  };
  const bool sameFile = FFile != nullptr && FFile->Path() == chmPath;
  std::unique_ptr<ChmFile> opened;
  // Borrowed: the file to look the page up in, old or new. A new one still belongs to the local
  // pointer, so an early return closes it and leaves FFile as it was.
  const ChmFile* file = FFile.get();
  if (!sameFile) {
    std::string message;
    opened = ChmFile::Open(chmPath, &message);
    if (opened == nullptr) return fail(message);
    file = opened.get();
  }
  std::string shown = page.empty() ? file->DefaultTopic() : file->Find(page).value_or("");
  if (shown.empty()) {
    // With "a.chm", a missing "book9.htm" is reported as "a.chm::/book9.htm", and a file without a
    // default topic as "a.chm::/".
    const std::string missing = page.empty() ? std::string("/") : "/" + page;
    return fail("Cannot open file " + chmPath.string() + "::" + missing);
  }
  if (!sameFile) {
    // The browser changes over first, because the assignment below destroys the old file. The raw
    // pointer stays good, since moving a unique_ptr does not move the object it owns.
    Browser->SetFile(opened.get());
    FFile = std::move(opened);
    FHomePage = FFile->DefaultTopic();
    const std::string title = FFile->Title();
    // In the code page of the file's language (GBK for ours), or UTF-8 in files made so.
    if (!title.empty()) setWindowTitle(DecodeHelpText(QByteArray::fromStdString(title)));
    // Comes before setSource, so that the page change it causes is looked up in the new contents
    // tree and not in the old one.
    LoadNavigation();
  }
  Browser->setSource(ChmBrowser::PageUrl(shown), QTextDocument::HtmlResource);
  return true;
}

// Needs FFile to be set. The old results are cleared because their page names belong to the file
// before.
void HelpWindow::LoadNavigation() {
  BusyCursor busy;
  FSearch = std::make_unique<HelpSearch>(*FFile);
  SearchList->clear();
  SearchStatus->clear();
  const std::vector<SitemapEntry> contents = ReadSitemap(*FFile, FFile->ContentsFile());
  const std::vector<SitemapEntry> index = ReadSitemap(*FFile, FFile->IndexFile());
  FillTree(ContentsTree, contents, /*index=*/false);
  FillTree(IndexList, index, /*index=*/true);
  // The iterator walks the items of every level, not just the top: 200 in all are unfolded, 201
  // stay folded.
  int count = 0;
  for (QTreeWidgetItemIterator it(ContentsTree); *it != nullptr; ++it) ++count;
  if (count <= kExpandedContentsLimit) ContentsTree->expandAll();
  NavigationTabs->setTabVisible(FContentsTab, ContentsTree->topLevelItemCount() > 0);
  NavigationTabs->setTabVisible(FIndexTab, IndexList->topLevelItemCount() > 0);
}

// Uses a stack of its own instead of recursion. Siblings are added in one pass and so keep the
// file's order; the stack only decides which branch is filled first. With A over a and B over b, b
// is made before a, yet each lands below its own parent.
void HelpWindow::FillTree(QTreeWidget* tree, const std::vector<SitemapEntry>& entries, bool index) {
  // Clearing the tree can change the current item, and that signal would reach ContentsItemChosen
  // in the middle of the filling.
  const QSignalBlocker blocker(tree);
  tree->clear();
  bool nested = false;
  // Depth first, with the parent item of each level; nullptr is the tree's top level.
  struct Level {
    const std::vector<SitemapEntry>* entries;
    QTreeWidgetItem* parent;
  };
  std::vector<Level> levels{{&entries, nullptr}};
  while (!levels.empty()) {
    // A copy, because pop_back ends the life of the element and the pushes below may move the
    // vector's storage.
    const Level level = levels.back();
    levels.pop_back();
    for (const SitemapEntry& entry : *level.entries) {
      auto* item = level.parent == nullptr ? new QTreeWidgetItem(tree)
                                           : new QTreeWidgetItem(level.parent);
      item->setText(0, QString::fromStdString(entry.name));
      // A heading without topics gets no data; its role then reads as an empty string, for which
      // OpenLocal does nothing.
      if (!entry.topics.empty()) {
        item->setData(0, kPageRole, QString::fromStdString(entry.topics.front().local));
      }
      // A keyword of several topics lists each below it.
      if (index && entry.topics.size() > 1) {
        for (const SitemapTopic& topic : entry.topics) {
          auto* below = new QTreeWidgetItem(item);
          below->setText(0, QString::fromStdString(topic.name));
          below->setData(0, kPageRole, QString::fromStdString(topic.local));
        }
        nested = true;
      }
      if (!entry.children.empty()) {
        levels.push_back({&entry.children, item});
        nested = true;
      }
    }
  }
  // An index of plain keywords needs no room for branch marks; the contents tree has them even
  // when it is flat.
  tree->setRootIsDecorated(!index || nested);
}

// The way in for the contents, index and search lists alike. An empty name, as headings have,
// leaves the page as it is.
void HelpWindow::OpenLocal(const QString& local) {
  if (FFile == nullptr || local.isEmpty()) return;
  const QString page = PageOf(local);
  // The stored name when the file has the page; otherwise the browser says it is missing.
  const std::string stored = FFile->Find(page.toStdString()).value_or(page.toStdString());
  QUrl url = ChmBrowser::PageUrl(stored);
  // The fragment goes in without its '#': for "editing.htm#find" the page takes 11 characters, so
  // the rest is read from position 12 and gives "find".
  if (page.size() < local.size()) url.setFragment(local.mid(page.size() + 1));
  // A click also makes the entry current: the page is opened once, not twice into the history.
  if (url == Browser->source()) return;
  Browser->setSource(url, QTextDocument::HtmlResource);
}

// The item is null when the selection is cleared. While FFollowing is set, the change only mirrors
// a page that is already being shown.
void HelpWindow::ContentsItemChosen(QTreeWidgetItem* item) {
  if (item == nullptr || FFollowing) return;
  OpenLocal(item->data(0, kPageRole).toString());
}

// A keyword with several topics unfolds to show them and also opens the first. The item is null
// when Enter is pressed with nothing selected.
void HelpWindow::IndexItemChosen(QTreeWidgetItem* item) {
  if (item == nullptr) return;
  if (item->childCount() > 0) item->setExpanded(true);
  OpenLocal(item->data(0, kPageRole).toString());
}

void HelpWindow::IndexEditChange(const QString& text) {
  const QString wanted = text.trimmed();
  if (wanted.isEmpty()) return;
  // The first keyword that begins with the text, else the first that holds it.
  QTreeWidgetItem* holding = nullptr;
  // Only keywords are compared, not the topics listed below them. Typing "text" over "Copy text"
  // and "Text" notes the first as holding it, then replaces it with the second, which begins with
  // it, and stops.
  for (int i = 0; i < IndexList->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = IndexList->topLevelItem(i);
    if (item->text(0).startsWith(wanted, Qt::CaseInsensitive)) {
      holding = item;
      break;
    }
    if (holding == nullptr && item->text(0).contains(wanted, Qt::CaseInsensitive)) holding = item;
  }
  if (holding == nullptr) return;
  IndexList->setCurrentItem(holding);
  IndexList->scrollToItem(holding, QAbstractItemView::PositionAtTop);
}

void HelpWindow::IndexEditReturn() { IndexItemChosen(IndexList->currentItem()); }

void HelpWindow::Search(const QString& query) {
  // Setting the text moves the cursor to its end, so a search started from the field itself leaves
  // the field alone.
  if (SearchEdit->text() != query) SearchEdit->setText(query);
  SearchList->clear();
  // A query without a word empties the list and the status line, instead of reporting that nothing
  // was found.
  if (FSearch == nullptr || HelpSearch::Words(query).isEmpty()) {
    SearchStatus->clear();
    return;
  }
  std::vector<HelpSearch::Hit> hits;
  {
    BusyCursor busy;
    hits = FSearch->Find(query);
  }
  for (const HelpSearch::Hit& hit : hits) {
    auto* item = new QListWidgetItem(hit.title, SearchList);
    item->setData(kPageRole, QString::fromStdString(hit.page));
  }
  SearchStatus->setText(hits.empty() ? QStringLiteral("没有找到包含这些字词的主题")
                                     : QStringLiteral("找到 %1 个主题").arg(hits.size()));
  if (!hits.empty()) {
    // Enter then opens the best page, the arrow keys walk the others.
    SearchList->setCurrentRow(0);
    SearchList->setFocus();
  }
}

void HelpWindow::SearchResultChosen(QListWidgetItem* item) {
  if (item == nullptr) return;
  OpenLocal(item->data(kPageRole).toString());
  // Show where the first word stands on the page.
  const QStringList words = HelpSearch::Words(SearchEdit->text());
  if (words.isEmpty()) return;
  // find searches onward from the cursor. Choosing a result whose page is already open would
  // otherwise continue from the last match, so the search goes back to the top first.
  QTextCursor start(Browser->document());
  Browser->setTextCursor(start);
  if (Browser->find(words.front())) Browser->ensureCursorVisible();
}

bool HelpWindow::OpenName(const QString& name, QString* error) {
  const HelpTopic topic = ParseHelpName(name.toStdString());
  return Open(topic.file, topic.page, error);
}

QString HelpWindow::ShowTopic(const QString& name, const std::filesystem::path& hlpPath) {
  const HelpTopic topic = ParseHelpName(name.toStdString());
  std::error_code ignored;
  // The error_code form does not throw; a path that cannot be examined counts as missing, and so
  // does a folder.
  if (!std::filesystem::is_regular_file(topic.file, ignored)) {
    return QString::fromStdString(MissingHelpMessage(hlpPath, topic.file));
  }
  QString error;
  if (!Open(topic.file, topic.page, &error)) return error;
  // The first time in the middle of the screen; after that where the user left it.
  if (!FPlaced) {
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
      // At most nine tenths of the free screen in each direction: on 800 by 600, the starting 820
      // by 560 becomes 720 by 540. It comes before the centring, which has to work with the final
      // size.
      resize(size().boundedTo(screen->availableGeometry().size() * 0.9));
    }
    CenterOnScreen(this);
    FPlaced = true;
  }
  show();
  // show alone does nothing for a window that is already open behind others.
  raise();
  activateWindow();
  return {};
}

void HelpWindow::HomeButtonClick() {
  if (FFile != nullptr && !FHomePage.empty()) {
    Browser->setSource(ChmBrowser::PageUrl(FHomePage), QTextDocument::HtmlResource);
  }
}

void HelpWindow::BrowserSourceChange(const QUrl& source) {
  HomeButton->setEnabled(FFile != nullptr && !FHomePage.empty());
  // The browser reports its new page before source() has it.
  if (source.scheme() == QLatin1String(ChmBrowser::kScheme)) FollowInContents(source.path());
}

// Compares without anchors or case, and with a leading slash on both sides, so an entry
// "Editing.htm#find" matches "/editing.htm".
void HelpWindow::FollowInContents(const QString& shown) {
  if (shown.isEmpty()) return;
  auto matches = [&shown](QTreeWidgetItem* item) {
    QString page = PageOf(item->data(0, kPageRole).toString());
    if (!page.startsWith(QLatin1Char('/'))) page.prepend(QLatin1Char('/'));
    return page.compare(shown, Qt::CaseInsensitive) == 0;
  };
  QTreeWidgetItem* current = ContentsTree->currentItem();
  // Several entries may lead to anchors on one page. The one the user chose stays selected, rather
  // than the first in the tree.
  if (current != nullptr && matches(current)) return;
  for (QTreeWidgetItemIterator it(ContentsTree); *it != nullptr; ++it) {
    if (!matches(*it)) continue;
    // The signal is sent inside setCurrentItem, so the flag is needed only around these calls.
    // Without it, a link to "/editing.htm" could select an entry for "editing.htm#find" and jump
    // on to that anchor.
    FFollowing = true;
    ContentsTree->setCurrentItem(*it);
    ContentsTree->scrollToItem(*it);
    FFollowing = false;
    return;
  }
  // A page the contents do not list: no entry stays selected as if it were shown.
  FFollowing = true;
  ContentsTree->setCurrentItem(nullptr);
  FFollowing = false;
}

}  // namespace veltrane
