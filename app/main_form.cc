/*
 * Builds the main window's parts in a fixed order and joins them through structs of widgets and
 * callbacks, so that a part reaches the others without holding the form's type. The session is
 * created first, because the other parts take its store and model, and connected last, when the
 * widgets and parts its callbacks use exist. Show and close events are passed to the session,
 * which decides what opening and closing involve.
 */
#include "app/main_form.h"

#include <QCloseEvent>
#include <QEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QShowEvent>
#include <QTextDocument>

#include "app/command_table.h"
#include "app/command_table.h"
#include "app/editor_commands/editor_commands.h"
#include "app/file_commands/file_commands.h"
#include "app/help/help_controller.h"
#include "app/library_session/library_session.h"
#include "app/message_boxes.h"
#include "app/outline_commands/outline_commands.h"
#include "app/reading_view/reading_controller.h"
#include "app/library_search/search_controller.h"
#include "app/stored_length_counter.h"
#include "app/window_settings/window_settings.h"
#include "dialogs/bevel_panel.h"
#include "library/library_store.h"
#include "outline/title_model.h"
#include "outline/title_view.h"

// Resources of a static library are only linked in when something asks for them by name.
static void InitAppResources() { Q_INIT_RESOURCE(app); }

namespace veltrane {

TMainForm::TMainForm(const std::filesystem::path& libraryBase, MessageBoxes* messages, Env* env,
                     QWidget* parent)
    : QMainWindow(parent) {
  // Q_INIT_RESOURCE cannot be used inside a namespace, hence the call to a function at file scope.
  // It runs before the widgets and commands are made, so resources they name can be found.
  InitAppResources();
  FSession = new LibrarySession(env, LibraryPaths::FromBase(libraryBase), this);
  // Boxes made here are owned by FOwnMessages; boxes passed in stay the caller's. FMessages points
  // to either and is set before the parts that are given its address.
  if (messages == nullptr) {
    FOwnMessages = std::make_unique<QtMessageBoxes>(this);
    messages = FOwnMessages.get();
  }
  FMessages = messages;

  // The layout comes first because the parts below copy widget pointers such as TreeView and
  // RichEdit when they are made. FCommands must also be set before the first AddCommands call.
  CreateLayout();
  CreateActions();
  CreateOutlineCommands();
  CreateFileCommands();
  CreateLibrarySearch();
  FHelp = new HelpController(this, [this]() -> MessageBoxes& { return *FMessages; });
  FHelp->AddCommands(*FCommands);
  FSession->AddCommands(*FCommands);
  // Menus, tool bar and popups are built from the command table, so every AddCommands call has to
  // come before them.
  CreateMenus();
  CreateToolBar();
  CreatePopupMenus();
  ConnectSignals();
}

// The outline's commands (their history) go first, then the session (its store and model)
// with the QObject tree.
TMainForm::~TMainForm() = default;

void TMainForm::CreateOutlineCommands() {
  LibrarySession& session = *FSession;
  // The lambdas outlive this function. Capturing session by reference is still valid, since it
  // refers to the session object and not to a local copy. FSettings does not exist yet; autoSave
  // reads it through this when called, so it must not be called before CreateFileCommands has run.
  FOutline = std::make_unique<OutlineCommands>(OutlineCommands::Window{
      .frame = this,
      .outline = TreeView,
      .editor = RichEdit,
      .store = &session.Store(),
      .model = session.Model(),
      .messages = [this]() -> MessageBoxes& { return *FMessages; },
      .libraryOpen = [&session] { return session.LibraryOpen(); },
      .autoSave = [this] { return FSettings->AutoSave(); },
      .storeOk = [&session](const Status& status) { return session.StoreOk(status); },
      .saveEditorText = [&session] { return session.SaveEditorText(); },
      .settlePendingText = [&session] { return session.SettlePendingText(); },
      .loadTitleText = [&session] { session.LoadTitleText(); },
      .showRecordCount = [&session] { session.ShowRecordCount(); },
      .offerSave = [&session] { session.OfferSave(); },
  });
  FOutline->AddCommands(*FCommands);
}

void TMainForm::CreateFileCommands() {
  LibrarySession& session = *FSession;
  // outlineUndo looks up FOutline at each call, and edited does the same with FEditor, so both
  // must exist by the time a file command runs, not when this struct is filled.
  FFiles = new FileCommands(
      session.Store(), *session.Model(),
      {.frame = this, .editor = RichEdit, .outline = TreeView, .messages = &FMessages,
       .outlineUndo = [this]() -> OutlineUndo& { return FOutline->History(); },
       .libraryOpen = [&session] { return session.LibraryOpen(); },
       .saveEditorText = [&session] { return session.SaveEditorText(); },
       .settlePendingText = [&session] { return session.SettlePendingText(); },
       .storeOk = [&session](const Status& status) { return session.StoreOk(status); },
       .editorStoredText = [&session] { return session.EditorStoredText(); },
       .detachChange = [&session] { session.DetachEditorChange(); },
       .attachChange = [&session] { session.AttachEditorChange(); },
       .edited =
           [this, &session] {
             session.EditorChanged();
             FEditor->UpdateCaretStatus();
           },
       .showRecordCount = [&session] { session.ShowRecordCount(); },
       .titleCaption = [this] { return TitleCaption(); }},
      this);
  FFiles->AddCommands(*FCommands);
  // FReadingView is copied here and so must already be set, while the tool bar is created later
  // and is therefore fetched through a lambda.
  FSettings = new WindowSettings(
      {.frame = this, .splitter = Splitter, .toolBar = [this] { return ToolBar; },
       .editor = RichEdit, .outline = TreeView, .reading = FReadingView, .messages = &FMessages,
       .designedLeftPaneWidth = [this] { return DesignedLeftPaneWidth(); },
       .editorFontMinimum = EditorCommands::kMinFontSize,
       .editorFontMaximum = EditorCommands::kMaxFontSize},
      this);
  FSettings->AddCommands(*FCommands);
}

void TMainForm::ConnectSignals() {
  connect(TreeView, &TitleView::PopupRequested, this, [this](const QPoint& globalPos) {
    // The menu is looked up by id at each request; popup returns at once and does not wait for a
    // choice.
    FCommands->Menu("popup.title")->popup(globalPos);
  });

  ConnectSession();
}

void TMainForm::ConnectSession() {
  LibrarySession::Window window;
  window.frame = this;
  window.caption = QString::fromUtf8(kCaption);
  window.emptyTitleCaption = QString::fromUtf8(kTitleBarCaption);
  window.editor = RichEdit;
  window.outline = TreeView;
  // The address of the pointer is passed, not the boxes themselves, so the session reads whatever
  // FMessages holds at the time.
  window.messages = &FMessages;
  window.textLength = FTextLength;
  window.setTitleCaption = [this](const QString& text) { SetTitleCaption(text); };
  window.setStatusPanel = [this](int panel, const QString& text) { SetStatusPanel(panel, text); };
  // Print follows the editor's text as it changes.
  window.editorChanged = [this] { FFiles->SetPrintable(!RichEdit->document()->isEmpty()); };
  window.caretMoved = [this] { FEditor->UpdateCaretStatus(); };
  // After a load, having a record decides whether Print is enabled; after an edit, it is whether
  // the document holds any text.
  window.textLoaded = [this](bool hasRecord) { FFiles->SetPrintable(hasRecord); };
  window.autoSave = [this] { return FSettings->AutoSave(); };
  window.loadSettings = [this] { return FSettings->LoadSettings(); };
  window.saveSettings = [this] { return FSettings->SaveSettings(); };
  window.startupOver = [this] { FHelp->RemoveSplash(); };
  window.closing = [this] { FHelp->ReleaseHelp(); };
  window.resumeReading = [this] { FReadingView->Resume(); };
  // Compaction moves the records, so a library search still under way is cancelled first.
  window.beforeCompaction = [this] { FSearch->CancelLibrarySearch(); };
  // The struct is moved away here, so every field has to be filled in above this call.
  FSession->Connect(std::move(window));
}


QString TMainForm::EditorText() const { return RichEdit->document()->toRawText(); }


void TMainForm::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // Qt sends a show event for later shows too, not just the first, and WindowShown is called for
  // each of them.
  FSession->WindowShown();
}

void TMainForm::closeEvent(QCloseEvent* event) {
  // A false answer keeps the window open: the event is ignored and Qt does not close it.
  if (FSession->WindowCloses()) {
    event->accept();
  } else {
    event->ignore();
  }
}

// The panels' events that the handlers of the form answer (the editor's go to EditorCommands).
bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
  // The resize is only observed. The base class's answer is returned below, so the panel still
  // gets the event itself.
  if ((watched == Panel3 || watched == Panel4) && event->type() == QEvent::Resize) {
    PanelResize();
  }
  return QMainWindow::eventFilter(watched, event);
}

}  // namespace veltrane
