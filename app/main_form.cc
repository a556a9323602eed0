#include "app/main_form.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QShowEvent>
#include <QTextDocument>

#include "app/file_commands/file_commands.h"
#include "app/help_controller.h"
#include "app/message_boxes.h"
#include "app/stored_length_counter.h"
#include "app/window_settings/window_settings.h"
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
    : QMainWindow(parent),
      FStore(std::make_unique<LibraryStore>(env, LibraryPaths::FromBase(libraryBase))) {
  InitAppResources();
  if (messages == nullptr) {
    FOwnMessages = std::make_unique<QtMessageBoxes>(this);
    messages = FOwnMessages.get();
  }
  FMessages = messages;
  FModel = new TitleModel(FStore.get(), this);

  CreateLayout();
  CreateActions();
  CreateFileCommands();
  CreateLibrarySearch();
  FHelp = new HelpController(this, [this]() -> MessageBoxes& { return *FMessages; });
  FHelp->AddCommands(*FCommands);
  CreateMenus();
  CreateToolBar();
  CreatePopupMenus();
  NameEntries();
  ConnectSignals();
  CreateUndo();
}

// The model and the widgets go with the QObject tree; the store after them.
TMainForm::~TMainForm() = default;

void TMainForm::CreateFileCommands() {
  FFiles = new FileCommands(
      *FStore, *FModel,
      {.frame = this, .editor = RichEdit, .outline = TreeView, .messages = FMessages,
       .outlineUndo = [this]() -> OutlineUndo& { return *FOutlineUndo; },
       .libraryOpen = [this] { return LibraryOpen(); },
       .saveEditorText = [this] { return SaveEditorText(); },
       .settlePendingText = [this] { return SettlePendingText(); },
       .storeOk = [this](const Status& status) { return StoreOk(status); },
       .editorStoredText = [this] { return EditorStoredText(); },
       .detachChange = [this] { DetachRichEditChange(); },
       .attachChange = [this] { AttachRichEditChange(); },
       .edited =
           [this] {
             RichEditChange();
             UpdateCaretStatus();
           },
       .showRecordCount = [this] { ShowRecordCount(); },
       .titleCaption = [this] { return TitleCaption(); }},
      this);
  FFiles->AddCommands(*FCommands);
  FSettings = new WindowSettings(
      {.frame = this, .splitter = Splitter, .toolBar = [this] { return ToolBar; },
       .editor = RichEdit, .outline = TreeView, .reading = FReadingView, .messages = FMessages,
       .designedLeftPaneWidth = [this] { return DesignedLeftPaneWidth(); },
       .editorFontMinimum = kMinFontSize, .editorFontMaximum = kMaxFontSize},
      this);
  FSettings->AddCommands(*FCommands);
}

bool TMainForm::AutoSave() const { return FSettings->AutoSave(); }

int TMainForm::LineCount() const { return FSettings->LineCount(); }

void TMainForm::ConnectSignals() {
  connect(TreeView, &TitleView::CurrentTitleChanged, this, &TMainForm::TreeViewChange);
  connect(TreeView, &TitleView::TitleEdited, this, &TMainForm::TreeViewEdited);
  connect(TreeView, &TitleView::DragEnded, this, &TMainForm::TreeViewEndDrag);
  connect(TreeView, &TitleView::PopupRequested, this,
          [this](const QPoint& globalPos) { TreeViewPopupMenu->popup(globalPos); });
  // A changed outline (a title renamed, added, moved, removed, an undo) is something to save:
  // Save is offered, as after typing.
  const auto outlineChanged = [this] {
    if (LibraryOpen()) SaveToolButton->setEnabled(true);
  };
  connect(FModel, &QAbstractItemModel::dataChanged, this, outlineChanged);
  connect(FModel, &QAbstractItemModel::rowsInserted, this, outlineChanged);
  connect(FModel, &QAbstractItemModel::rowsRemoved, this, outlineChanged);
  connect(FModel, &QAbstractItemModel::rowsMoved, this, outlineChanged);

  AttachRichEditChange();
  connect(RichEdit, &QPlainTextEdit::selectionChanged, this, &TMainForm::RichEditSelectionChange);
  connect(RichEdit, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& pos) { RichEditPopupMenu->popup(RichEdit->viewport()->mapToGlobal(pos)); });
  RichEdit->installEventFilter(this);
  RichEdit->viewport()->installEventFilter(this);

  CreateReadingPlaces();
}

bool TMainForm::EditorModified() const { return RichEdit->document()->isModified(); }

QString TMainForm::EditorText() const { return RichEdit->document()->toRawText(); }

bool TMainForm::EditorHasText() const { return !RichEdit->document()->isEmpty(); }

void TMainForm::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (FFormShown) return;
  FFormShown = true;
  FormShow();
}

void TMainForm::closeEvent(QCloseEvent* event) {
  if (FCompacting) {
    event->ignore();
    return;
  }
  // A title name being typed counts as confirmed, as a click elsewhere would confirm it.
  if (!FClosed) TreeView->FinishEdit();
  if (FClosed || FormClose()) {
    FClosed = true;
    event->accept();
  } else {
    event->ignore();
  }
}

// The editor's and the panels' events that the handlers of the form answer.
bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == RichEdit) {
    switch (event->type()) {
      case QEvent::FocusIn:
      case QEvent::KeyRelease:
        UpdateCaretStatus();
        break;
      default:
        break;
    }
  } else if (watched == RichEdit->viewport()) {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
        RichEditMouseDown(static_cast<QMouseEvent*>(event));
        break;
      case QEvent::MouseMove:
        RichEditMouseMove(static_cast<QMouseEvent*>(event));
        break;
      case QEvent::MouseButtonRelease:
        RichEditMouseUp(static_cast<QMouseEvent*>(event));
        break;
      case QEvent::ContextMenu:
        // A right click opens the popup on its release unless it scrolled (RichEditMouseUp);
        // the platform's menu request, which may come with the press, is held back.
        if (static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Mouse) {
          return true;
        }
        break;
      default:
        break;
    }
  } else if ((watched == Panel3 || watched == Panel4) && event->type() == QEvent::Resize) {
    PanelResize();
  }
  return QMainWindow::eventFilter(watched, event);
}

}  // namespace veltrane
