// What the File, Edit and editor popup menus enable when they open, and the shortcut keys.
//
// A shortcut key acts as if its menu had been opened and the entry chosen: the opening handler
// of the entry's top-level menu runs first, then the entry only if it is enabled (and shown).
// The keys are QShortcut objects of the window rather than the actions' own shortcuts, because
// Qt lets the key of a disabled action through to the focused widget; here the key is always
// taken, also when nothing runs (F2 must not start a label edit in the outline).
#include "app/main_form.h"

#include <QAction>
#include <QMenu>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QTextCursor>

namespace veltrane {

namespace {

// Select all has nothing left to do once everything is selected.
bool CanSelectAll(const QPlainTextEdit* edit) {
  const QTextCursor cursor = edit->textCursor();
  const int length = edit->document()->characterCount() - 1;
  return length > 0 && cursor.selectionEnd() - cursor.selectionStart() != length;
}

}  // namespace

void TMainForm::FileMenuItemClick() {
  PrintMenuItem->setEnabled(PrintToolButton->isEnabled());
  ExportMenuItem->setEnabled(EditorHasText());
  DisableEditingEntries();
}

void TMainForm::EditMenuItemClick() {
  EnableUndoEntries();
  EnableSelectionEntries({CutMenuItem, CopyMenuItem, DelMenuItem, DelSpaceMenuItem,
                          CoalitionMenuItem},
                         SelAllMenuItem);
  DisableEditingEntries();
}

void TMainForm::RichEditPopupMenuPopup() {
  EnableSelectionEntries({CutPopupItem, CopyPopupItem, DelPopupItem, DelSpacePopupItem,
                          CoalitionPopupItem},
                         SelAllPopupItem);
  DisableEditingEntries();
}

// The commands on the selection follow the Cut button, as of the last selection change.
void TMainForm::EnableSelectionEntries(std::initializer_list<QAction*> onSelection,
                                       QAction* selectAll) {
  const bool selected = CutToolButton->isEnabled();
  for (QAction* entry : onSelection) entry->setEnabled(selected);
  selectAll->setEnabled(CanSelectAll(RichEdit));
}

void TMainForm::CreateShortcuts() {
  using Key = QKeySequence;
  const auto file = &TMainForm::FileMenuItemClick;
  const auto edit = &TMainForm::EditMenuItemClick;
  BindShortcut(ImportMenuItem, Key(Qt::CTRL | Qt::Key_I), file);
  BindShortcut(ExitMenuItem, Key(Qt::ALT | Qt::Key_F4), file);
  BindShortcut(FindMenuItem, Key(Qt::CTRL | Qt::Key_F), edit);
  BindShortcut(FindNextMenuItem, Key(Qt::Key_F3), edit);
  BindShortcut(DelSpaceMenuItem, Key(Qt::Key_F2), edit);
  BindShortcut(CoalitionMenuItem, Key(Qt::CTRL | Qt::Key_P), edit);
  BindShortcut(SplitMenuItem, Key(Qt::CTRL | Qt::Key_Q), edit);
  BindShortcut(AddNodeMenuItem, Key(Qt::Key_F4), nullptr);
  BindShortcut(AddSubNodeMenuItem, Key(Qt::Key_F5), nullptr);
  BindShortcut(EditNodeMenuItem, Key(Qt::Key_F6), nullptr);
  BindShortcut(DelNodeMenuItem, Key(Qt::Key_F7), nullptr);
  BindShortcut(OpenMenuItem, Key(Qt::CTRL | Qt::Key_O), nullptr);
  BindShortcut(SaveMenuItem, Key(Qt::CTRL | Qt::Key_S), nullptr);
  BindShortcut(ReadmeMenuItem, Key(Qt::Key_F1), nullptr);
  BindShortcut(BackMenuItem, Key(Qt::ALT | Qt::Key_Left), &TMainForm::ViewMenuItemClick);
  BindShortcut(ForwardMenuItem, Key(Qt::ALT | Qt::Key_Right), &TMainForm::ViewMenuItemClick);
}

void TMainForm::BindShortcut(QAction* entry, const QKeySequence& key,
                             void (TMainForm::*opening)()) {
  // The menu shows what follows a tab as the entry's key.
  entry->setText(entry->text() + QLatin1Char('\t') + key.toString(QKeySequence::NativeText));
  auto* shortcut = new QShortcut(key, this);
  shortcut->setContext(Qt::WindowShortcut);
  connect(shortcut, &QShortcut::activated, this,
          [this, entry, opening] { RunShortcut(entry, opening); });
  connect(shortcut, &QShortcut::activatedAmbiguously, this,
          [this, entry, opening] { RunShortcut(entry, opening); });
}

void TMainForm::RunShortcut(QAction* entry, void (TMainForm::*opening)()) {
  if (opening != nullptr) (this->*opening)();
  if (entry->isEnabled() && entry->isVisible()) entry->trigger();
}

}  // namespace veltrane
