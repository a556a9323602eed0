// The open and save dialogs of the text file commands as the user sees them: Qt's own dialog
// (Linux, and Windows when asked for) with its Chinese file list, and on Windows the platform's.
#include <memory>
#include <thread>

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QUrl>

#include <gtest/gtest.h>

#include "app/file_commands/file_dialogs.h"
#include "tests/app/qt_file_dialogs_only.h"

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace veltrane::testing {
namespace {

QString U(const char* utf8) { return QString::fromUtf8(utf8); }

const char kLastFolderKey[] = "FileDialog/lastVisited";

// The folder Qt's dialogs remember between runs, set (or removed) for a test and put back as it
// was afterwards.
class QtsLastFolder {
 public:
  QtsLastFolder() : FBefore(Settings().value(kLastFolderKey)) { Set(QString()); }
  ~QtsLastFolder() {
    if (FBefore.isValid()) Settings().setValue(kLastFolderKey, FBefore);
    else Settings().remove(kLastFolderKey);
  }
  QtsLastFolder(const QtsLastFolder&) = delete;
  QtsLastFolder& operator=(const QtsLastFolder&) = delete;

  // An empty folder: none remembered.
  static void Set(const QString& folder) {
    if (folder.isEmpty()) Settings().remove(kLastFolderKey);
    else Settings().setValue(kLastFolderKey, QUrl::fromLocalFile(folder).toString());
  }

 private:
  static QSettings Settings() { return QSettings(QSettings::UserScope, QStringLiteral("QtProject")); }
  QVariant FBefore;
};

// Qt's settings of a test (its own file; on Windows the registry, where the remembered folder is
// put back afterwards).
class FileDialogSettings {
 public:
  FileDialogSettings() {
    QStandardPaths::setTestModeEnabled(true);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, FDir.path());
    FLastFolder = std::make_unique<QtsLastFolder>();
  }

 private:
  QTemporaryDir FDir;
  std::unique_ptr<QtsLastFolder> FLastFolder;
};

class QtFileDialogsTest : public ::testing::Test {
 private:
  QtFileDialogsOnly FQtDialogs;
  FileDialogSettings FSettings;
};

bool SameFolder(const QString& a, const QString& b) { return QFileInfo(a) == QFileInfo(b); }

// Answers the next modal dialog by typing into its file name box and pressing Enter.
void TypeIntoNextDialog(QFileDialog* dialog, const QString& typed) {
  QTimer::singleShot(0, dialog, [dialog, typed] {
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    name->setText(typed);
    QTest::keyClick(name, Qt::Key_Return);
  });
}


TEST_F(QtFileDialogsTest, DialogsAreSetUpForTextFiles) {
  QWidget parent;
  QtFileDialogs dialogs(&parent);
  QFileDialog* open = dialogs.OpenDialog();
  EXPECT_EQ(open->nameFilters(),
            (QStringList{U("文本文件和电子书，自动识别编码 (*.txt *.epub *.html *.htm)"),
                         U("文本文件，自动识别编码 (*.txt)"),
                         U("电子书，自动识别编码 (*.epub *.html *.htm)"),
                         U("所有文件，自动识别编码 (*)")}));
  EXPECT_EQ(open->fileMode(), QFileDialog::ExistingFiles);
  EXPECT_EQ(open->acceptMode(), QFileDialog::AcceptOpen);

  QFileDialog* save = dialogs.SaveDialog();
  EXPECT_EQ(save->windowTitle(), U("导出到文件"));
  EXPECT_EQ(save->nameFilters(),
            (QStringList{U("文本文件 GB18030 (*.txt)"), U("文本文件 UTF-8 (*.txt)"),
                         U("文本文件 UTF-8 带 BOM (*.txt)")}));
  EXPECT_EQ(save->selectedNameFilter(), U("文本文件 GB18030 (*.txt)"));
  EXPECT_EQ(dialogs.GetExportEncoding(), text::ExportEncoding::kGb18030);
  save->selectNameFilter(U("文本文件 UTF-8 带 BOM (*.txt)"));
  EXPECT_EQ(dialogs.GetExportEncoding(), text::ExportEncoding::kUtf8Bom);
  EXPECT_EQ(save->defaultSuffix(), U("txt"));
  EXPECT_EQ(save->acceptMode(), QFileDialog::AcceptSave);
  EXPECT_TRUE(save->testOption(QFileDialog::DontConfirmOverwrite));
}

TEST_F(QtFileDialogsTest, OpenDialogAcceptsTypedNameOfMissingFileAndSeveralFiles) {
  QTemporaryDir dir;
  QWidget parent;
  QtFileDialogs dialogs(&parent);
  dialogs.OpenDialog()->setDirectory(dir.path());
  TypeIntoNextDialog(dialogs.OpenDialog(), U("不存在.txt"));
  EXPECT_EQ(dialogs.GetOpenFileNames(U("添加文件")), QStringList{dir.filePath(U("不存在.txt"))});
  EXPECT_EQ(dialogs.OpenDialog()->windowTitle(), U("添加文件"));

  for (const char* name : {"a.txt", "b.txt"}) QFile(dir.filePath(name)).open(QIODevice::WriteOnly);
  TypeIntoNextDialog(dialogs.OpenDialog(), U("\"a.txt\" \"b.txt\""));
  EXPECT_EQ(dialogs.GetOpenFileNames(U("引入文件")),
            (QStringList{dir.filePath("a.txt"), dir.filePath("b.txt")}));
}

TEST_F(QtFileDialogsTest, FileListShowsTypesSizesAndDatesInChinese) {
  QTemporaryDir dir;
  QDir(dir.path()).mkdir(U("子文件夹"));
  QFile text(dir.filePath(U("书.txt")));
  ASSERT_TRUE(text.open(QIODevice::WriteOnly));
  text.write("twenty-one bytes here");
  text.close();
  QFile(dir.filePath("cover.jpg")).open(QIODevice::WriteOnly);
  QFile(dir.filePath("README")).open(QIODevice::WriteOnly);
  QWidget parent;
  QtFileDialogs dialogs(&parent);
  for (QFileDialog* dialog : {dialogs.OpenDialog(), dialogs.SaveDialog()}) {
    SCOPED_TRACE(dialog->objectName().toStdString());
    dialog->setDirectory(dir.path());
    dialog->show();
    auto* list = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
    ASSERT_NE(list, nullptr);
    const QAbstractItemModel* model = list->model();
    QStringList headers;
    for (int c = 0; c < 4; ++c) headers << model->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(headers, (QStringList{U("名称"), U("大小"), U("类型"), U("修改日期")}));
    // The row of each name once the folder has been read: size, type, date.
    auto row = [&](const QString& name) {
      QStringList cells;
      EXPECT_TRUE(QTest::qWaitFor([&] {
        const QModelIndex folder = list->rootIndex();
        for (int r = 0; r < model->rowCount(folder); ++r) {
          const QModelIndex entry = model->index(r, 0, folder);
          if (entry.data().toString() != name) continue;
          cells.clear();
          for (int c = 1; c < 4; ++c) cells << entry.siblingAtColumn(c).data().toString();
          return !cells[2].isEmpty();
        }
        return false;
      })) << name.toStdString();
      return cells;
    };
    const QRegularExpression date(QStringLiteral("^\\d{4}/\\d{1,2}/\\d{1,2} \\d{1,2}:\\d{2}$"));
    const QStringList folder = row(U("子文件夹"));
    ASSERT_EQ(folder.size(), 3);
    EXPECT_EQ(folder[0], QString());
    EXPECT_EQ(folder[1], U("文件夹"));
    EXPECT_TRUE(date.match(folder[2]).hasMatch()) << folder[2].toStdString();
    EXPECT_EQ(row(U("书.txt")).mid(0, 2), (QStringList{U("21 字节"), U("文本文档")}));
    if (dialog == dialogs.OpenDialog()) {  // the save dialog lists text files only
      dialog->selectNameFilter(dialog->nameFilters().back());  // all files
      EXPECT_EQ(row(U("cover.jpg")).value(1), U("JPG 文件"));
      EXPECT_EQ(row(U("README")).value(1), U("文件"));
    }
    dialog->hide();
  }
}

TEST_F(QtFileDialogsTest, CompletionListClosesWithTheDialog) {
  // A completion list left open after Enter would hold the keyboard of the main window.
  QTemporaryDir dir;
  QFile(dir.filePath("bom.txt")).open(QIODevice::WriteOnly);
  QWidget parent;
  QtFileDialogs dialogs(&parent);
  QFileDialog* open = dialogs.OpenDialog();
  open->setDirectory(dir.path());
  QAbstractItemView* popup = nullptr;
  QTimer::singleShot(0, open, [&] {
    auto* name = open->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    ASSERT_NE(name->completer(), nullptr);
    name->setText(U("bom.txt"));
    name->completer()->complete();
    popup = name->completer()->popup();
    static_cast<QDialog*>(open)->accept();  // as Enter does; QFileDialog hides accept()
  });
  EXPECT_EQ(dialogs.GetOpenFileNames(U("添加文件")), QStringList{dir.filePath("bom.txt")});
  ASSERT_NE(popup, nullptr);
  EXPECT_FALSE(popup->isVisible());
}

TEST_F(QtFileDialogsTest, SaveDialogAddsTxtAndCancelGivesNothing) {
  QTemporaryDir dir;
  QWidget parent;
  QtFileDialogs dialogs(&parent);
  dialogs.SaveDialog()->setDirectory(dir.path());
  TypeIntoNextDialog(dialogs.SaveDialog(), U("导出"));
  EXPECT_EQ(dialogs.GetSaveFileName(U("第一章.txt")), dir.filePath(U("导出.txt")));

  // Accepted as proposed: the title's name in the folder last used.
  QTimer::singleShot(0, dialogs.SaveDialog(), [&] { static_cast<QDialog*>(dialogs.SaveDialog())->accept(); });
  EXPECT_EQ(dialogs.GetSaveFileName(U("第一章.txt")), dir.filePath(U("第一章.txt")));

  QTimer::singleShot(0, dialogs.SaveDialog(), [&] { dialogs.SaveDialog()->reject(); });
  EXPECT_EQ(dialogs.GetSaveFileName(U("第二章.txt")), QString());
}

// What each dialog shows as it opens, after which it is cancelled.
QString FolderShownNext(QtFileDialogs& dialogs, QFileDialog* dialog) {
  QString shown;
  QTimer::singleShot(0, dialog, [&] {
    shown = dialog->directory().absolutePath();
    dialog->reject();
  });
  if (dialog == dialogs.OpenDialog()) dialogs.GetOpenFileNames(U("添加文件"));
  else dialogs.GetSaveFileName(U("第一章.txt"));
  return shown;
}

#ifndef Q_OS_WIN
// HOME for as long as it lives (where the documents folder lies).
class ScopedHome {
 public:
  explicit ScopedHome(const QString& home) : FBefore(qgetenv("HOME")) {
    qputenv("HOME", QFile::encodeName(home));
  }
  ~ScopedHome() { qputenv("HOME", FBefore); }
  ScopedHome(const ScopedHome&) = delete;
  ScopedHome& operator=(const ScopedHome&) = delete;

 private:
  QByteArray FBefore;
};
#endif

TEST_F(QtFileDialogsTest, DialogsOpenInTheFolderQtRememberedElseInTheDocumentsFolder) {
  QTemporaryDir dir;
#ifdef Q_OS_WIN
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  ASSERT_TRUE(QFileInfo(documents).isDir()) << documents.toStdString();
#else
  const ScopedHome home(dir.path());  // a home whose documents folder the test can remove
  const QString documents = dir.filePath("Documents");
  ASSERT_TRUE(QDir().mkpath(documents));
#endif
  const QString remembered = dir.filePath(U("上次的 文件夹"));
  ASSERT_TRUE(QDir().mkpath(remembered));
  // Each case makes the dialogs anew, as a start of the program does.
  const struct {
    const char* what;
    QString last;  // the folder Qt remembers
    QString expected;
  } cases[] = {
      {"nothing remembered", QString(), documents},
      {"a remembered folder", remembered, remembered},
      {"a remembered folder since removed", dir.filePath(U("已删除")), documents},
#ifndef Q_OS_WIN
      {"no documents folder either", QString(), dir.path()},
#endif
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.expected == dir.path()) {
      ASSERT_TRUE(QDir(documents).removeRecursively());
    }
    QtsLastFolder::Set(c.last);
    QWidget parent;
    QtFileDialogs dialogs(&parent);
    for (QFileDialog* dialog : {dialogs.OpenDialog(), dialogs.SaveDialog()}) {
      const QString shown = FolderShownNext(dialogs, dialog);
      EXPECT_TRUE(SameFolder(shown, c.expected))
          << dialog->objectName().toStdString() << ": " << shown.toStdString();
    }
  }
}

TEST_F(QtFileDialogsTest, EachDialogOpensAgainInTheFolderOfTheFileChosenInIt) {
  QTemporaryDir dir;
  const QString books = dir.filePath(U("书库 一")), exports = dir.filePath(U("导出 二"));
  ASSERT_TRUE(QDir().mkpath(books) && QDir().mkpath(exports));
  QFile(books + U("/甲.txt")).open(QIODevice::WriteOnly);
  QWidget parent;
  QtFileDialogs dialogs(&parent);
  const QString start = FolderShownNext(dialogs, dialogs.OpenDialog());

  // A path typed into the name box: the dialog itself stays in its folder.
  TypeIntoNextDialog(dialogs.OpenDialog(), books + U("/甲.txt"));
  EXPECT_EQ(dialogs.GetOpenFileNames(U("添加文件")), QStringList{books + U("/甲.txt")});
  EXPECT_TRUE(SameFolder(FolderShownNext(dialogs, dialogs.OpenDialog()), books));
  EXPECT_TRUE(SameFolder(FolderShownNext(dialogs, dialogs.SaveDialog()), start))
      << "the save dialog keeps its own folder";

  TypeIntoNextDialog(dialogs.SaveDialog(), exports + U("/导出"));
  EXPECT_EQ(dialogs.GetSaveFileName(U("第一章.txt")), exports + U("/导出.txt"));
  QTimer::singleShot(0, dialogs.SaveDialog(), [&] { static_cast<QDialog*>(dialogs.SaveDialog())->accept(); });
  EXPECT_EQ(dialogs.GetSaveFileName(U("第二章.txt")), exports + U("/第二章.txt"))
      << "accepted as proposed: the title's name in the folder last used";

  // The folder has gone since: where the dialogs started.
  ASSERT_TRUE(QDir(exports).removeRecursively());
  EXPECT_TRUE(SameFolder(FolderShownNext(dialogs, dialogs.SaveDialog()), start));
  EXPECT_TRUE(SameFolder(FolderShownNext(dialogs, dialogs.OpenDialog()), books));
}

// Names of every kind in one folder, and sizes of every unit.
void WriteOddlyNamedFiles(const QDir& dir, const QString& longName) {
  const struct {
    QString name;
    qint64 size;
  } files[] = {
      {U("第一卷 天下大势.txt"), 21},
      {U("a  name with   spaces .txt"), 1023},
      {longName, 1023 * 1024 + 1000},
      {U("三国演义（全本）.txt"), qint64(3) << 30},
      {U("cover.jpeg"), 5000},
      {U("README"), 0},
  };
  for (const auto& f : files) {
    QFile file(dir.filePath(f.name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << f.name.toStdString();
    ASSERT_TRUE(file.resize(f.size));  // sparse where the file system allows
  }
  ASSERT_TRUE(dir.mkdir(U("子文件夹 二")));
}

TEST_F(QtFileDialogsTest, AtTheDefaultSizeEveryColumnShowsItsWholeText) {
  QTemporaryDir dir;
  // As long as most file systems let a name be (255 bytes of UTF-8).
  const QString longName = QString(80, QChar(0x8BF4)) + U(".txt");
  WriteOddlyNamedFiles(QDir(dir.path()), longName);
  QWidget parent;
  QtFileDialogs dialogs(&parent);
  for (QFileDialog* dialog : {dialogs.OpenDialog(), dialogs.SaveDialog()}) {
    SCOPED_TRACE(dialog->objectName().toStdString());
    dialog->setDirectory(dir.path());
    if (dialog == dialogs.OpenDialog()) dialog->selectNameFilter(dialog->nameFilters().back());
    bool looked = false;
    QTimer::singleShot(0, dialog, [&] {
      auto* list = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
      ASSERT_NE(list, nullptr);
      const QAbstractItemModel* model = list->model();
      const int rows = dialog == dialogs.OpenDialog() ? 7 : 5;  // the save dialog lists text files
      ASSERT_TRUE(QTest::qWaitFor([&] {
        const QModelIndex folder = list->rootIndex();
        if (model->rowCount(folder) != rows) return false;
        for (int r = 0; r < rows; ++r) {
          if (model->index(r, 3, folder).data().toString().isEmpty()) return false;
        }
        return true;
      }));
      const QHeaderView* header = list->header();
      for (int column = 1; column < 4; ++column) {
        SCOPED_TRACE(model->headerData(column, Qt::Horizontal).toString().toStdString());
        EXPECT_LE(static_cast<const QAbstractItemView*>(list)->sizeHintForColumn(column),
                  header->sectionSize(column))
            << "a cell is cut";
        EXPECT_LE(header->sectionSizeHint(column), header->sectionSize(column)) << "its title is cut";
      }
      EXPECT_LE(header->length(), list->viewport()->width()) << "the date is out of view";
      // The name column cuts the long name; its tip holds all of it.
      bool tipped = false;
      for (int r = 0; r < rows; ++r) {
        const QModelIndex name = model->index(r, 0, list->rootIndex());
        if (name.data().toString() == longName) tipped = name.data(Qt::ToolTipRole).toString() == longName;
      }
      EXPECT_TRUE(tipped);
      looked = true;
      dialog->reject();
    });
    if (dialog == dialogs.OpenDialog()) dialogs.GetOpenFileNames(U("添加文件"));
    else dialogs.GetSaveFileName(U("第一章.txt"));
    EXPECT_TRUE(looked);
  }
}

#ifdef Q_OS_WIN
// --- The platform's dialogs -------------------------------------------------------------------

// What a user at the keyboard saw in the platform's dialog.
struct PlatformDialogSeen {
  QString windowClass;  // "#32770" for a dialog of the system's
  QString nameShown;    // the name box as the dialog opened
};

QString WindowClass(HWND window) {
  wchar_t name[256] = {};
  ::GetClassNameW(window, name, 256);
  return QString::fromWCharArray(name);
}

// Text of a window of this process from another thread, without waiting on a GUI thread that
// may be busy elsewhere.
QString WindowText(HWND window) {
  wchar_t text[1024] = {};
  DWORD_PTR result = 0;
  ::SendMessageTimeoutW(window, WM_GETTEXT, 1024, LPARAM(text), SMTO_ABORTIFHUNG, 1000, &result);
  return QString::fromWCharArray(text);
}

struct FoundWindow {
  QString title;
  HWND window = nullptr;
};

BOOL CALLBACK FindByTitle(HWND window, LPARAM found) {
  auto* wanted = reinterpret_cast<FoundWindow*>(found);
  DWORD process = 0;
  ::GetWindowThreadProcessId(window, &process);
  if (process != ::GetCurrentProcessId() || !::IsWindowVisible(window)) return TRUE;
  if (WindowText(window) != wanted->title) return TRUE;
  wanted->window = window;
  return FALSE;
}

// Answers the next platform dialog titled title, from a thread of its own (the dialog runs its
// own message loop on the GUI thread): reads the name box that has the focus, types typed into
// it unless empty and presses OK. A window of that title that is no dialog of the system's (Qt's
// own, when the platform's could not be made), or a dialog still open after OK, is closed, so
// that the test fails instead of waiting for ever.
std::thread AnswerPlatformDialog(const QString& title, const QString& typed, PlatformDialogSeen* seen) {
  const DWORD gui = ::GetCurrentThreadId();
  return std::thread([=] {
    FoundWindow found{title};
    for (int i = 0; i < 300 && found.window == nullptr; ++i) {
      ::Sleep(100);
      ::EnumWindows(FindByTitle, LPARAM(&found));
    }
    if (found.window == nullptr) return;
    seen->windowClass = WindowClass(found.window);
    if (seen->windowClass != QLatin1String("#32770")) {
      ::PostMessageW(found.window, WM_CLOSE, 0, 0);
      return;
    }
    HWND name = nullptr;
    for (int i = 0; i < 50 && name == nullptr; ++i) {
      GUITHREADINFO info{};
      info.cbSize = sizeof info;
      if (::GetGUIThreadInfo(gui, &info) && info.hwndFocus != nullptr &&
          WindowClass(info.hwndFocus).compare(QLatin1String("Edit"), Qt::CaseInsensitive) == 0) {
        name = info.hwndFocus;
      } else {
        ::Sleep(100);
      }
    }
    if (name != nullptr) {
      seen->nameShown = WindowText(name);
      if (!typed.isEmpty()) {
        DWORD_PTR result = 0;
        ::SendMessageTimeoutW(name, WM_SETTEXT, 0, LPARAM(reinterpret_cast<const wchar_t*>(typed.utf16())),
                              SMTO_ABORTIFHUNG, 1000, &result);
      }
      ::PostMessageW(found.window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    }
    for (int i = 0; i < 100 && ::IsWindow(found.window); ++i) ::Sleep(100);
    if (::IsWindow(found.window)) ::PostMessageW(found.window, WM_CLOSE, 0, 0);
  });
}

TEST(PlatformFileDialogsTest, WindowsShowsItsOwnDialogsInTheDocumentsFolderWithTheTitlesName) {
  FileDialogSettings settings;  // nothing remembered
  QTemporaryDir dir;
  QFile(dir.filePath("a.txt")).open(QIODevice::WriteOnly);
  QFile(dir.filePath("b.txt")).open(QIODevice::WriteOnly);
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  QWidget parent;
  parent.show();
  QtFileDialogs dialogs(&parent);
  EXPECT_EQ(dialogs.SaveDialog()->findChild<QTreeView*>(), nullptr) << "Qt's own dialog";

  auto save = [&](const QString& typed, const QString& proposed, PlatformDialogSeen* seen) {
    std::thread answer = AnswerPlatformDialog(U("导出到文件"), typed, seen);
    const QString chosen = dialogs.GetSaveFileName(proposed);
    answer.join();
    return chosen;
  };
  PlatformDialogSeen first;
  const QString proposal = save(QString(), U("第一章.txt"), &first);
  EXPECT_EQ(first.windowClass, U("#32770"));
  EXPECT_EQ(first.nameShown, U("第一章.txt"));
  EXPECT_TRUE(SameFolder(QFileInfo(proposal).absolutePath(), documents)) << proposal.toStdString();
  EXPECT_EQ(QFileInfo(proposal).fileName(), U("第一章.txt"));

  PlatformDialogSeen typed;
  EXPECT_TRUE(QFileInfo(save(QDir::toNativeSeparators(dir.filePath(U("导出"))), U("第一章.txt"), &typed)) ==
              QFileInfo(dir.filePath(U("导出.txt"))));
  PlatformDialogSeen again;
  EXPECT_TRUE(QFileInfo(save(QString(), U("第二章.txt"), &again)) == QFileInfo(dir.filePath(U("第二章.txt"))))
      << "the folder last used";

  auto open = [&](const QString& typed) {
    PlatformDialogSeen seen;
    std::thread answer = AnswerPlatformDialog(U("添加文件"), typed, &seen);
    const QStringList chosen = dialogs.GetOpenFileNames(U("添加文件"));
    answer.join();
    EXPECT_EQ(seen.windowClass, U("#32770"));
    return chosen.size() == 1 ? QFileInfo(chosen.front()) : QFileInfo();
  };
  EXPECT_TRUE(open(QDir::toNativeSeparators(dir.filePath("a.txt"))) == QFileInfo(dir.filePath("a.txt")));
  EXPECT_TRUE(open(U("b.txt")) == QFileInfo(dir.filePath("b.txt"))) << "the folder last used";
}
#endif

}  // namespace
}  // namespace veltrane::testing
