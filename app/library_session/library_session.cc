// The session's life: start-up (writable, read-only or refused), failures of the store, and
// shutdown.
#include "app/library_session/library_session.h"

#include <filesystem>

#include <QAction>
#include <QPlainTextEdit>
#include <QStringList>
#include <QWidget>

#include "app/command_table.h"
#include "app/error_display.h"
#include "app/library_session/reading_places.h"
#include "app/message_boxes.h"
#include "app/stored_length_counter.h"
#include "dialogs/busy_cursor.h"
#include "dialogs/window_placement.h"
#include "library/data_file.h"
#include "outline/title_model.h"
#include "outline/title_view.h"
#include "text/local_path.h"

namespace veltrane {

namespace {

// While in scope, the window's boxes show no error: a close that failed before has shown why,
// and the one after it asks its question without a second error box first.
class ErrorsHeldBack : public MessageBoxes {
 public:
  ErrorsHeldBack(MessageBoxes*& boxes, bool hold) : FSlot(boxes), FShown(boxes) {
    if (hold) FSlot = this;
  }
  ~ErrorsHeldBack() override { FSlot = FShown; }
  ErrorsHeldBack(const ErrorsHeldBack&) = delete;
  ErrorsHeldBack& operator=(const ErrorsHeldBack&) = delete;

  void ShowError(const QString&) override {}
  Answer Question(const QString& caption, const QString& text, Icon icon,
                  Buttons buttons) override {
    return FShown->Question(caption, text, icon, buttons);
  }
  void Information(const QString& caption, const QString& text, Icon icon) override {
    FShown->Information(caption, text, icon);
  }

 private:
  MessageBoxes*& FSlot;
  MessageBoxes* FShown;
};

// A save refused at the 2 GiB limit of the data file: how much room it needs, and whether
// compacting the library would make it.
QString DataFileFullText(LibraryStore& store) {
  const int64_t size = store.DataFileSize();
  QString text = QString::fromUtf8("数据文件“%1”已到 2 GiB 的上限（%2 字节），存不进新的正文：至少要腾出 %3 字节。")
                     .arg(MessageText(store.Paths().data.string()))
                     .arg(size)
                     .arg(size - kMaxRecordOffset);
  uint64_t compacted = 0;
  if (!store.CompactedSize(&compacted).IsOk()) {
    text += QString::fromUtf8("无法算出压缩资料库能腾出多少。");
  } else if (compacted <= uint64_t(kMaxRecordOffset)) {
    text += QString::fromUtf8("压缩资料库（数据库→压缩）可腾出 %1 字节，足够了：压缩后再保存即可。")
                .arg(size - int64_t(compacted));
  } else {
    text += QString::fromUtf8("压缩资料库只能腾出 %1 字节，不够：请删除不再需要的标题，"
                              "或把一部分正文导出后放进另一个资料库。")
                .arg(size - int64_t(compacted));
  }
  return text + QString::fromUtf8("这次什么也没有保存，正文仍在原处。");
}

}  // namespace

LibrarySession::LibrarySession(Env* env, const LibraryPaths& paths, QObject* parent)
    : QObject(parent), FStore(std::make_unique<LibraryStore>(env, paths)) {
  FModel = new TitleModel(FStore.get(), this);
}

// The reading places and the model go with the QObject tree, after the store.
LibrarySession::~LibrarySession() = default;

void LibrarySession::Connect(Window window) {
  FWindow = std::move(window);
  connect(FWindow.outline, &TitleView::CurrentTitleChanged, this, &LibrarySession::TreeViewChange);
  // A changed outline (a title renamed, added, moved, removed, an undo) is something to save:
  // Save is offered, as after typing.
  const auto outlineChanged = [this] {
    if (LibraryOpen()) OfferSave();
  };
  connect(FModel, &QAbstractItemModel::dataChanged, this, outlineChanged);
  connect(FModel, &QAbstractItemModel::rowsInserted, this, outlineChanged);
  connect(FModel, &QAbstractItemModel::rowsRemoved, this, outlineChanged);
  connect(FModel, &QAbstractItemModel::rowsMoved, this, outlineChanged);
  AttachEditorChange();

  StoredLengthCounter* length = FWindow.textLength;
  FReading = new ReadingPlaces(FStore.get(), FModel, FWindow.editor,
                               [length] { return static_cast<int32_t>(length->Length()); }, this);
  FReading->WatchMouseButtons(FWindow.outline->viewport());
  // Enter on a title passed with the arrow keys chooses it for the history.
  connect(FWindow.outline, &QAbstractItemView::activated, FReading, &ReadingPlaces::Choose);
  connect(FReading, &ReadingPlaces::BackRequested, this, &LibrarySession::BackMenuItemClick);
  connect(FReading, &ReadingPlaces::ForwardRequested, this, &LibrarySession::ForwardMenuItemClick);
}

bool LibrarySession::LibraryOpen() const {
  return FLibraryOpen && FStore->IsOpen() && !FStore->IsReadOnly();
}

bool LibrarySession::LibraryReadable() const { return FLibraryOpen && FStore->IsOpen(); }

bool LibrarySession::LibraryReadOnly() const { return LibraryReadable() && FStore->IsReadOnly(); }

void LibrarySession::WindowShown() {
  if (FFormShown) return;
  FFormShown = true;
  FormShow();
}

void LibrarySession::FormShow() {
  // The settings come first: they size the window and the panes. A value that cannot be read
  // has been given its default; it is reported, and the library opens all the same.
  const Status settings = FWindow.loadSettings();
  Status status;
  const bool newLibrary = !std::filesystem::exists(FStore->Paths().outline);
  FModel->ResetFromStore([&] { status = FStore->Open(); });
  // A library that cannot be written is still shown, read-only, when it can be read.
  if (!status.IsOk() && !status.IsBusy() &&
      FStore->LastOpenFailure() != LibraryStore::OpenFailure::kNone &&
      ShowReadOnlyLibrary(status, settings)) {
    return;
  }
  CenterOnScreen(FWindow.frame);
  // Loading is over, whether it worked or not: the splash goes, after its minimum time, before
  // any message that it would otherwise cover.
  FWindow.startupOver();
  ShowIfFailed(Messages(), settings);
  if (!status.IsOk()) {
    ShowIfFailed(Messages(), status);
    if (status.IsBusy()) {
      // Another program has the library: nothing of it is opened here, and the window goes.
      FLibraryBusy = true;
      QMetaObject::invokeMethod(FWindow.frame, &QWidget::close, Qt::QueuedConnection);
    }
    RefuseLibrary();
    return;
  }
  FLibraryOpen = true;
  FReading->Open();
  ShowRecordCount();
  FWindow.resumeReading();
  QStringList warnings;
  if (FLibraryFellBack && newLibrary) {
    warnings << QString::fromUtf8("程序所在的文件夹不可写，资料库建在：") +
                    DisplayPath(FStore->Paths().outline.parent_path());
  }
  for (const std::string& warning : FStore->Warnings()) warnings << ErrorDisplayText(MessageText(warning));
  if (!warnings.isEmpty()) {
    Messages().Information(ApplicationTitle(), warnings.join(QLatin1Char('\n')),
                           MessageBoxes::Icon::kWarning);
  }
}

bool LibrarySession::ShowReadOnlyLibrary(const Status& status, const Status& settings) {
  const LibraryStore::OpenFailure failure = FStore->LastOpenFailure();
  Status readOnly;
  FModel->ResetFromStore([&] { readOnly = FStore->OpenReadOnly(); });
  if (!FStore->IsOpen()) return false;
  CenterOnScreen(FWindow.frame);
  FWindow.startupOver();
  ShowIfFailed(Messages(), settings);
  QStringList messages;
  for (const std::string& warning : FStore->Warnings()) {
    messages << ErrorDisplayText(MessageText(warning));
  }
  FLibraryOpen = true;
  ShowLibraryReadOnly(ReadOnlyReason(failure));
  // Reading places live in a file of their own, so a library that can only be read still
  // opens each title where it was left (where its folder takes no file, they stay in memory).
  FReading->Open();
  ShowRecordCount();
  // One box: why it cannot be written, then what reading it found. A folder that cannot be
  // written needs no error box: the caption says it.
  if (failure != LibraryStore::OpenFailure::kNotWritable) {
    messages.prepend(StatusText(status));
    Messages().ShowError(messages.join(QLatin1Char('\n')));
  } else if (!messages.isEmpty()) {
    Messages().Information(ApplicationTitle(), messages.join(QLatin1Char('\n')),
                           MessageBoxes::Icon::kWarning);
  }
  return true;
}

bool LibrarySession::StoreOk(const Status& status) {
  if (IsDataFileFull(status) && FStore->IsOpen()) {
    Messages().ShowError(DataFileFullText(*FStore));
    return false;
  }
  if (!ShowIfFailed(Messages(), status)) {
    if (FLibraryOpen && !FStore->IsOpen()) {
      FLibraryOpen = false;
      FStoreLost = true;
      FWindow.editor->setReadOnly(true);
      FModel->SetReadOnly(true);
      SetCaption(QString::fromUtf8("（保存失败，资料库已关闭，请重新启动）"));
    }
    return false;
  }
  return true;
}

void LibrarySession::RefuseLibrary() {
  FLibraryOpen = false;
  // Titles read before a damaged line are not shown: none of them could be opened or saved.
  FModel->ResetFromStore([this] { FStore->GetOutline().Clear(); });
  FModel->SetReadOnly(true);
  FWindow.editor->setReadOnly(true);
  SetCaption(QString::fromUtf8("（资料库未打开，不能编辑）"));
}

QString LibrarySession::ReadOnlyReason(LibraryStore::OpenFailure failure) {
  switch (failure) {
    case LibraryStore::OpenFailure::kNotWritable:
      return QString::fromUtf8("资料库所在的文件夹不可写");
    case LibraryStore::OpenFailure::kDamagedOutline:
      return QString::fromUtf8("大纲文件已损坏，只显示损坏处之前的标题");
    case LibraryStore::OpenFailure::kIncomplete:
      return QString::fromUtf8("资料库的文件不全，请放回缺少的文件");
    default:
      return QString::fromUtf8("资料库不能写入");
  }
}

void LibrarySession::ShowLibraryReadOnly(const QString& reason) {
  FModel->SetReadOnly(true);
  FWindow.editor->setReadOnly(true);
  SetCaption(QString::fromUtf8("（只读：") + reason + QString::fromUtf8("）"));
  FCommands->ApplyWritable();
}

void LibrarySession::OfferSave() {
  // Runs on every key: the button is looked up once (it is made with the toolbar).
  if (FSaveButton == nullptr) {
    FSaveButton = FCommands->Entry("library.save", CommandPlace::kToolBar);
  }
  FSaveButton->setEnabled(true);
}

void LibrarySession::SetCaption(const QString& suffix) {
  FWindow.frame->setWindowTitle(FWindow.caption + suffix);
}

bool LibrarySession::WindowCloses() {
  if (FCompacting) return false;
  // A title name being typed counts as confirmed, as a click elsewhere would confirm it.
  if (!FClosed) FWindow.outline->FinishEdit();
  if (FClosed || FormClose()) {
    FClosed = true;
    return true;
  }
  return false;
}

bool LibrarySession::FormClose() {
  if (FLibraryBusy) {
    FWindow.closing();
    return true;
  }
  bool saved = true;
  if (LibraryOpen()) {
    BusyCursor busy;
    ErrorsHeldBack held(*FWindow.messages, FCloseFailed);
    if (EditorModified()) saved = SaveEditorText();
    if (saved && FStore->OutlineChanged()) saved = StoreOk(FStore->SaveOutline());
  } else if (FStoreLost && EditorModified()) {
    // The failure was shown when it happened; the text in the editor cannot be stored now.
    saved = false;
    FCloseFailed = true;
  }
  if (!saved) {
    // The first failure keeps the window open, so that the user can make room or fix the
    // folder and close again; a further failure offers to quit without saving.
    const bool again = FCloseFailed;
    FCloseFailed = true;
    if (!again ||
        Messages().Question(ApplicationTitle(), QString::fromUtf8("保存失败，是否不保存就退出？"),
                            MessageBoxes::Icon::kQuestion,
                            MessageBoxes::Buttons::kYesNo) != MessageBoxes::Answer::kYes) {
      return false;
    }
  }
  FReading->Flush();
  // Settings that cannot be written are shown and do not hold the window: every later close
  // would fail the same way.
  ShowIfFailed(Messages(), FWindow.saveSettings());
  // The help window goes with the main window, but only once it really closes.
  FWindow.closing();
  FStore->Close();
  FLibraryOpen = false;
  return true;
}

}  // namespace veltrane
