// The window's side of the library store: start-up and shutdown, the title switch, loading and
// storing the editor's text, Save and Compact.
//
// The editor's modified flag is the record of the current title's unsaved text; the store keeps
// the current title and whether the outline changed.
#include "app/main_form.h"

#include <algorithm>

#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QStringList>

#include "app/command_table.h"
#include "app/error_display.h"
#include "app/help_controller.h"
#include "app/message_boxes.h"
#include "app/search_controller.h"
#include "app/window_settings/window_settings.h"
#include "app/reading_places.h"
#include "app/reading_view/reading_controller.h"
#include "app/stored_length_counter.h"
#include "dialogs/busy_cursor.h"
#include "dialogs/window_placement.h"
#include "library/data_file.h"
#include "library/library_store.h"
#include "outline/title_model.h"
#include "outline/title_view.h"
#include "text/codepage.h"
#include "text/local_path.h"

namespace veltrane {

namespace {

// Compaction shows its progress once it has run this long.
constexpr int kProgressDelayMs = 400;

// While in scope, the form's boxes show no error: a close that failed before has shown why, and
// the one after it asks its question without a second error box first.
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

}  // namespace

void TMainForm::FormShow() {
  // The settings come first: they size the window and the panes. A value that cannot be read
  // has been given its default; it is reported, and the library opens all the same.
  const Status settings = FSettings->LoadSettings();
  Status status;
  const bool newLibrary = !std::filesystem::exists(FStore->Paths().outline);
  FModel->ResetFromStore([&] { status = FStore->Open(); });
  // A library that cannot be written is still shown, read-only, when it can be read.
  const LibraryStore::OpenFailure failure = FStore->LastOpenFailure();
  if (!status.IsOk() && !status.IsBusy() && failure != LibraryStore::OpenFailure::kNone) {
    Status readOnly;
    FModel->ResetFromStore([&] { readOnly = FStore->OpenReadOnly(); });
    if (FStore->IsOpen()) {
      CenterOnScreen(this);
      FHelp->RemoveSplash();
      ShowIfFailed(*FMessages, settings);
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
        FMessages->ShowError(messages.join(QLatin1Char('\n')));
      } else if (!messages.isEmpty()) {
        FMessages->Information(ApplicationTitle(), messages.join(QLatin1Char('\n')),
                               MessageBoxes::Icon::kWarning);
      }
      return;
    }
  }
  CenterOnScreen(this);
  // Loading is over, whether it worked or not: the splash goes, after its minimum time, before
  // any message that it would otherwise cover.
  FHelp->RemoveSplash();
  ShowIfFailed(*FMessages, settings);
  if (!status.IsOk()) {
    ShowIfFailed(*FMessages, status);
    if (status.IsBusy()) {
      // Another program has the library: nothing of it is opened here, and the window goes.
      FLibraryBusy = true;
      QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    }
    RefuseLibrary();
    return;
  }
  FLibraryOpen = true;
  FReading->Open();
  ShowRecordCount();
  FReadingView->Resume();
  QStringList warnings;
  if (FLibraryFellBack && newLibrary) {
    warnings << QString::fromUtf8("程序所在的文件夹不可写，资料库建在：") +
                    DisplayPath(FStore->Paths().outline.parent_path());
  }
  for (const std::string& warning : FStore->Warnings()) warnings << ErrorDisplayText(MessageText(warning));
  if (!warnings.isEmpty()) {
    FMessages->Information(ApplicationTitle(), warnings.join(QLatin1Char('\n')),
                           MessageBoxes::Icon::kWarning);
  }
}

namespace {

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

bool TMainForm::StoreOk(const Status& status) {
  if (IsDataFileFull(status) && FStore->IsOpen()) {
    FMessages->ShowError(DataFileFullText(*FStore));
    return false;
  }
  if (!ShowIfFailed(*FMessages, status)) {
    if (FLibraryOpen && !FStore->IsOpen()) {
      FLibraryOpen = false;
      FStoreLost = true;
      RichEdit->setReadOnly(true);
      FModel->SetReadOnly(true);
      setWindowTitle(QString::fromUtf8(kCaption) +
                     QString::fromUtf8("（保存失败，资料库已关闭，请重新启动）"));
    }
    return false;
  }
  return true;
}

void TMainForm::RefuseLibrary() {
  FLibraryOpen = false;
  // Titles read before a damaged line are not shown: none of them could be opened or saved.
  FModel->ResetFromStore([this] { FStore->GetOutline().Clear(); });
  FModel->SetReadOnly(true);
  RichEdit->setReadOnly(true);
  setWindowTitle(QString::fromUtf8(kCaption) + QString::fromUtf8("（资料库未打开，不能编辑）"));
}

bool TMainForm::FormClose() {
  if (FLibraryBusy) {
    FHelp->ReleaseHelp();
    return true;
  }
  bool saved = true;
  if (LibraryOpen()) {
    BusyCursor busy;
    ErrorsHeldBack held(FMessages, FCloseFailed);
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
        FMessages->Question(ApplicationTitle(), QString::fromUtf8("保存失败，是否不保存就退出？"),
                            MessageBoxes::Icon::kQuestion,
                            MessageBoxes::Buttons::kYesNo) != MessageBoxes::Answer::kYes) {
      return false;
    }
  }
  FReading->Flush();
  // Settings that cannot be written are shown and do not hold the window: every later close
  // would fail the same way.
  ShowIfFailed(*FMessages, FSettings->SaveSettings());
  // The help window goes with the main window, but only once it really closes.
  FHelp->ReleaseHelp();
  FStore->Close();
  FLibraryOpen = false;
  return true;
}

bool TMainForm::LibraryOpen() const {
  return FLibraryOpen && FStore->IsOpen() && !FStore->IsReadOnly();
}

void TMainForm::TreeViewChange(const QModelIndex& current) {
  if (!LibraryReadable() || FReturningToCurrent) return;
  Outline::Node* node = FModel->NodeOf(current);
  SetTitleCaption(node != nullptr ? FModel->data(current).toString()
                                  : QString::fromUtf8(kTitleBarCaption));
  // Storing the old text and loading the new one can each take a moment for a book-sized text.
  BusyCursor busy;
  // Only a title that still exists receives pending text: the store forgets a removed one.
  // Storing it failed, or the user chose to stay: the old title is selected again.
  if (!SettlePendingText()) {
    ReturnToCurrentTitle();
    return;
  }
  FReading->Leave(FStore->CurrentNode());
  FStore->SetCurrentNode(node);
  LoadTitleText();
  FReading->Arrive(node, TreeView->PassingByKeys());
  // Line and column of the caret as the new title shows it (at its start, or at the place the
  // reader left it).
  UpdateCaretStatus();
}

void TMainForm::ReturnToCurrentTitle() {
  const QModelIndex owner = FModel->IndexOf(FStore->CurrentNode());
  SetTitleCaption(FModel->data(owner).toString());
  // After the view has finished its own selection change.
  QMetaObject::invokeMethod(
      this,
      [this] {
        const QModelIndex index = FModel->IndexOf(FStore->CurrentNode());
        if (!index.isValid()) return;
        FReturningToCurrent = true;
        TreeView->SelectTitle(index);
        FReturningToCurrent = false;
      },
      Qt::QueuedConnection);
}

void TMainForm::LoadTitleText() {
  Outline::Node* node = FStore->CurrentNode();
  std::string bytes;
  const Status status = FStore->LoadTitleText(node, &bytes);
  const bool hasRecord =
      status.IsOk() && node != nullptr && FStore->GetOutline().TextOffset(node) != Outline::kNoText;
  text::LineEnds ends;
  ShowText(hasRecord ? text::StoredToEditor(bytes, &ends) : QString());
  FTextLength->SetLineEnds(ends);
  FCommands->Entry("file.print", CommandPlace::kToolBar)->setEnabled(hasRecord);
  RichEdit->setReadOnly(node == nullptr || !LibraryOpen());
  UpdateCaretStatus();  // the caret at the start of the new text; the length
  StoreOk(status);
}

void TMainForm::ShowText(const QString& text) {
  // Loading is not a change of the user's: the change handler is detached meanwhile.
  DetachRichEditChange();
  if (text.isEmpty()) {
    RichEdit->clear();
  } else {
    RichEdit->setPlainText(text);
  }
  RichEdit->document()->setModified(false);
  AttachRichEditChange();
}

void TMainForm::AttachRichEditChange() {
  if (!FRichEditChangeConnection) {
    FRichEditChangeConnection =
        connect(RichEdit, &QPlainTextEdit::textChanged, this, &TMainForm::RichEditChange);
  }
}

void TMainForm::DetachRichEditChange() {
  disconnect(FRichEditChangeConnection);
  FRichEditChangeConnection = {};
}

std::string TMainForm::EditorStoredText() const {
  return text::EditorToStored(EditorText(), FTextLength->LineEnds());
}

bool TMainForm::SaveEditorText() {
  if (!LibraryOpen() || FStore->CurrentNode() == nullptr) return true;
  if (!StoreOk(FStore->SaveTitleText(EditorStoredText()))) {
    return false;
  }
  RichEdit->document()->setModified(false);
  return true;
}

bool TMainForm::SettlePendingText() {
  Outline::Node* node = FStore->CurrentNode();
  if (!LibraryOpen() || node == nullptr || !EditorModified()) return true;
  if (AutoSave()) return SaveEditorText();
  const QString name = FModel->data(FModel->IndexOf(node)).toString();
  switch (FMessages->Question(ApplicationTitle(),
                              QString::fromUtf8("是否保存对“%1”的修改？").arg(name),
                              MessageBoxes::Icon::kQuestion,
                              MessageBoxes::Buttons::kYesNoCancel)) {
    case MessageBoxes::Answer::kYes:
      return SaveEditorText();
    case MessageBoxes::Answer::kNo:
      // Given up by the user: what replaces it is not asked about again.
      RichEdit->document()->setModified(false);
      return true;
    default:
      return false;
  }
}

void TMainForm::SaveMenuItemClick() {
  if (!LibraryOpen()) return;
  BusyCursor busy;
  if (EditorModified() && !SaveEditorText()) return;
  if (FStore->OutlineChanged()) StoreOk(FStore->SaveOutline());
}

void TMainForm::CompressMenuItemClick() {
  if (!LibraryOpen()) return;
  // The data file is replaced: a search must not hold it open meanwhile.
  FSearch->CancelLibrarySearch();
  QProgressDialog progress(QString::fromUtf8("正在压缩数据文件……"), QString(), 0, 1, this);
  progress.setWindowTitle(ApplicationTitle());
  progress.setWindowModality(Qt::ApplicationModal);
  progress.setCancelButton(nullptr);
  progress.setMinimumDuration(0);
  progress.setAutoClose(false);
  progress.setAutoReset(false);
  progress.reset();
  progress.hide();
  QElapsedTimer clock;
  clock.start();
  // Until the progress shows, and under it: the window takes no input meanwhile.
  BusyCursor busy;
  FCompacting = true;
  FReading->BeforeCompaction();
  const Status status = FStore->CompactLibrary([&](int32_t done, int32_t total) {
    if (clock.elapsed() < kProgressDelayMs) return;
    if (progress.isHidden()) progress.show();
    progress.setMaximum(std::max(total, 1));
    progress.setValue(std::min(done, std::max(total, 1)));
    // Paint the dialog; user input waits until the compaction is over.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  });
  FCompacting = false;
  FReading->AfterCompaction();
  progress.hide();
  StoreOk(status);
}

void TMainForm::ShowRecordCount() {
  SetStatusPanel(3, QString::fromUtf8("总记录数：") + QString::number(FModel->TitleCount()));
}

void TMainForm::ShowTextLength() {
  SetStatusPanel(2, QString::fromUtf8("总长：") + QString::number(FTextLength->Length()));
  SetStatusPanel(4, QString::fromUtf8("字数：") + QString::number(FTextLength->Characters()));
}

}  // namespace veltrane
