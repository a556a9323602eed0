// The commands on the current title's text: the clipboard, Find and its dialog, the font size,
// the selection transforms and the clean-up submenu "文本整理", scrolling by a right-button drag,
// and the caret's line and column in the status bar.
//
// Owns: the find dialog (made by the first Find, then kept hidden between uses), the drag's
// state, and the rows of these commands in the command table with their enable rules (the
// toolbar's Cut and Copy buttons follow the selection by their rule, refreshed when the
// selection changes). Touches: the editor (its text, selection, font and scrolling) and the
// window only through Window: the message boxes, the status bar, the line width for splitting,
// and F3's way on into the library search's results. Never the form.
//
// Lives on the GUI thread; a QObject child of the window.
#ifndef VELTRANE_APP_EDITOR_COMMANDS_EDITOR_COMMANDS_H_
#define VELTRANE_APP_EDITOR_COMMANDS_EDITOR_COMMANDS_H_

#include <functional>

#include <QObject>
#include <QString>

class QEvent;
class QMouseEvent;
class QPlainTextEdit;
class QWidget;

namespace veltrane {

class CommandTable;
class MessageBoxes;
class TFindDialog;

class EditorCommands : public QObject {
  Q_OBJECT

 public:
  // Bounds of the editor's font size in points: the font commands stop there, and a stored size
  // outside them is taken as the nearest bound.
  static constexpr int kMinFontSize = 6;
  static constexpr int kMaxFontSize = 72;

  // What the commands need of the window.
  struct Window {
    QWidget* frame = nullptr;          // the find dialog's parent
    QPlainTextEdit* editor = nullptr;  // the current title's text
    MessageBoxes* messages = nullptr;  // not owned, outlives the part
    // Status bar panel 0..4.
    std::function<void(int panel, const QString& text)> setStatusPanel;
    // The text's stored length and characters in the status bar (kept as the text changes).
    std::function<void()> showTextLength;
    // The width "分割段落" splits lines at.
    std::function<int()> lineCount;
    // After the editor's own search (found or not): true when the library search's results
    // took F3 on (SearchController::FollowFind), so no "找不到" box is shown.
    std::function<bool(const QString& findText, bool found)> followFind;
  };

  explicit EditorCommands(Window window, QObject* parent = nullptr);
  EditorCommands(const EditorCommands&) = delete;
  EditorCommands& operator=(const EditorCommands&) = delete;

  // The rows edit.cut ... edit.split_paragraphs, tidy.*, view.bigger_font and
  // view.smaller_font, and the clean-up submenu's scope (its opening opens the Edit menu's).
  // The popup "popup.editor" is opened by a right click that did not scroll.
  void AddCommands(CommandTable& table);

  // Line and column of the caret (panels 0 and 1) and the text's length. Runs when the editor
  // gets the focus, on a key's release and on a press of a mouse button other than the right.
  void UpdateCaretStatus();

  // The clipboard and selection; nothing changes while the editor is read-only.
  void CutMenuItemClick();
  void CopyMenuItemClick();
  void PasteMenuItemClick();
  void DelMenuItemClick();
  void SelAllMenuItemClick();
  // True when the editor has text selected (the rule of the commands on the selection).
  bool HasSelection() const;

  // Find (the modeless dialog), Find next (the dialog when it has no text yet) and the search
  // the dialog's button runs: forward from the end of the selection, never around.
  void FindMenuItemClick();
  void FindNextMenuItemClick();
  void FindDialogFind();
  // Puts text and options into the find dialog (made if need be), for F3 to go on with.
  void SetFindText(const QString& text, bool matchCase, bool wholeWord);

  void BigFontMenuItemClick();
  void SmallFontMenuItemClick();

  // The selection transforms: one undo step each, on the selection only.
  void DelSpaceMenuItemClick();
  void CoalitionMenuItemClick();
  void SplitMenuItemClick();

  // The clean-up transforms: on the selection, or on the whole text when nothing is selected;
  // one undo step.
  void S2TMenuItemClick();
  void T2SMenuItemClick();
  void S2TWMenuItemClick();
  void TW2SMenuItemClick();
  void HalfWidthMenuItemClick();
  void FullWidthMenuItemClick();
  void DelBlankLinesMenuItemClick();
  void CollapseBlankLinesMenuItemClick();
  void ReflowMenuItemClick();
  void IndentParagraphsMenuItemClick();
  void UnindentParagraphsMenuItemClick();

  // Scrolling by a drag with the right button; a right click that did not scroll opens the
  // editor's popup on its release.
  void RichEditMouseDown(QMouseEvent* event);
  void RichEditMouseMove(QMouseEvent* event);
  void RichEditMouseUp(QMouseEvent* event);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool EditorHasText() const;
  bool CanSelectAll() const;
  void MakeFindDialog();
  // A clean-up transform that cannot run (the conversion data missing) shows its error.
  template <typename Transform>
  void RunTidy(Transform transform);

  Window FWindow;
  CommandTable* FTable = nullptr;
  TFindDialog* FFindDialog = nullptr;
  bool FDragScrolling = false;
  bool FDragScrolled = false;
  int FDragLastY = 0;
};

}  // namespace veltrane

#endif  // VELTRANE_APP_EDITOR_COMMANDS_EDITOR_COMMANDS_H_
