#include "app/main_form.h"

#include <QCloseEvent>
#include <QEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QShowEvent>
#include <QTextDocument>

#include "app/editor_commands/editor_commands.h"
#include "app/help_controller.h"
#include "app/library_session/library_session.h"
#include "app/message_boxes.h"
#include "app/reading_view/reading_controller.h"
#include "app/search_controller.h"
#include "app/stored_length_counter.h"
#include "dialogs/bevel_panel.h"
#include "library/library_store.h"
#include "outline/outline_undo.h"
#include "outline/title_model.h"
#include "outline/title_view.h"

// Resources of a static library are only linked in when something asks for them by name.
static void InitAppResources() { Q_INIT_RESOURCE(app); }

namespace veltrane {

TMainForm::TMainForm(const std::filesystem::path& libraryBase, MessageBoxes* messages, Env* env,
                     QWidget* parent)
    : QMainWindow(parent) {
  InitAppResources();
  FSession = new LibrarySession(env, LibraryPaths::FromBase(libraryBase), this);
  FStore = &FSession->Store();
  FModel = FSession->Model();
  if (messages == nullptr) {
    FOwnMessages = std::make_unique<QtMessageBoxes>(this);
    messages = FOwnMessages.get();
  }
  FMessages = messages;

  CreateLayout();
  CreateActions();
  CreateLibrarySearch();
  FHelp = new HelpController(this, [this]() -> MessageBoxes& { return *FMessages; });
  FHelp->AddCommands(*FCommands);
  FSession->AddCommands(*FCommands);
  CreateMenus();
  CreateToolBar();
  CreatePopupMenus();
  NameEntries();
  ConnectSignals();
  CreateUndo();
}

// The outline undo goes first, then the session (its store and model) with the QObject tree.
TMainForm::~TMainForm() = default;

void TMainForm::ConnectSignals() {
  connect(TreeView, &TitleView::TitleEdited, this, &TMainForm::TreeViewEdited);
  connect(TreeView, &TitleView::DragEnded, this, &TMainForm::TreeViewEndDrag);
  connect(TreeView, &TitleView::PopupRequested, this,
          [this](const QPoint& globalPos) { TreeViewPopupMenu->popup(globalPos); });

  ConnectSession();
}

void TMainForm::ConnectSession() {
  LibrarySession::Window window;
  window.frame = this;
  window.caption = QString::fromUtf8(kCaption);
  window.emptyTitleCaption = QString::fromUtf8(kTitleBarCaption);
  window.editor = RichEdit;
  window.outline = TreeView;
  window.messages = &FMessages;
  window.textLength = FTextLength;
  window.setTitleCaption = [this](const QString& text) { SetTitleCaption(text); };
  window.setStatusPanel = [this](int panel, const QString& text) { SetStatusPanel(panel, text); };
  window.editorChanged = [this] { RichEditChange(); };
  window.caretMoved = [this] { FEditor->UpdateCaretStatus(); };
  window.autoSave = [this] { return FAutoSave; };
  window.loadSettings = [this] { return LoadSettings(); };
  window.saveSettings = [this] { return SaveSettings(); };
  window.startupOver = [this] { FHelp->RemoveSplash(); };
  window.closing = [this] { FHelp->ReleaseHelp(); };
  window.resumeReading = [this] { FReadingView->Resume(); };
  window.beforeCompaction = [this] { FSearch->CancelLibrarySearch(); };
  FSession->Connect(std::move(window));
}

bool TMainForm::LibraryOpen() const { return FSession->LibraryOpen(); }
bool TMainForm::LibraryReadable() const { return FSession->LibraryReadable(); }
bool TMainForm::LibraryReadOnly() const { return FSession->LibraryReadOnly(); }
bool TMainForm::StoreOk(const Status& status) { return FSession->StoreOk(status); }
bool TMainForm::SaveEditorText() { return FSession->SaveEditorText(); }
bool TMainForm::SettlePendingText() { return FSession->SettlePendingText(); }
void TMainForm::LoadTitleText() { FSession->LoadTitleText(); }
void TMainForm::ShowRecordCount() { FSession->ShowRecordCount(); }
void TMainForm::AttachRichEditChange() { FSession->AttachEditorChange(); }
void TMainForm::DetachRichEditChange() { FSession->DetachEditorChange(); }
std::string TMainForm::EditorStoredText() const { return FSession->EditorStoredText(); }
bool TMainForm::EditorModified() const { return FSession->EditorModified(); }

QString TMainForm::EditorText() const { return RichEdit->document()->toRawText(); }

bool TMainForm::EditorHasText() const { return !RichEdit->document()->isEmpty(); }

void TMainForm::RichEditChange() {
  SaveToolButton->setEnabled(true);
  PrintToolButton->setEnabled(EditorHasText());
}

void TMainForm::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  FSession->WindowShown();
}

void TMainForm::closeEvent(QCloseEvent* event) {
  if (FSession->WindowCloses()) {
    event->accept();
  } else {
    event->ignore();
  }
}

// The panels' events that the handlers of the form answer (the editor's go to EditorCommands).
bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
  if ((watched == Panel3 || watched == Panel4) && event->type() == QEvent::Resize) {
    PanelResize();
  }
  return QMainWindow::eventFilter(watched, event);
}

}  // namespace veltrane
