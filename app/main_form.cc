#include "app/main_form.h"

#include <QCloseEvent>
#include <QEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QShowEvent>
#include <QTextDocument>

#include "app/help_controller.h"
#include "app/message_boxes.h"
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

  CreateReadingPlaces();
}

bool TMainForm::EditorModified() const { return RichEdit->document()->isModified(); }

QString TMainForm::EditorText() const { return RichEdit->document()->toRawText(); }

bool TMainForm::EditorHasText() const { return !RichEdit->document()->isEmpty(); }

void TMainForm::RichEditChange() {
  SaveToolButton->setEnabled(true);
  PrintToolButton->setEnabled(EditorHasText());
}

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

// The panels' events that the handlers of the form answer (the editor's go to EditorCommands).
bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
  if ((watched == Panel3 || watched == Panel4) && event->type() == QEvent::Resize) {
    PanelResize();
  }
  return QMainWindow::eventFilter(watched, event);
}

}  // namespace veltrane
