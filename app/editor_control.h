// The editor of the main window (RichEdit): a plain-text editor that takes in only what it can
// store.
//
// Whatever enters it from outside (paste by any route, drop, an input method's commit) goes
// through text::IncomingEditorText: no NULs, the four structural characters as stand-ins, no
// half of a character. Text copied from one of this program's editors comes back as it was,
// stray bytes kept from a stored text included (they are stored as bytes only while they stand
// alone, text/codepage.h). A
// paste or drop with nothing to insert does nothing: no data at all (a clipboard nobody has
// filled yet, as right after login, which Qt 6.4's own paste does not survive), or data
// without text. Copy and drag give the text with stand-ins turned back into their characters.
#ifndef VELTRANE_APP_EDITOR_CONTROL_H_
#define VELTRANE_APP_EDITOR_CONTROL_H_

#include <QPlainTextEdit>

class QInputMethodEvent;
class QMimeData;

namespace veltrane {

class EditorControl : public QPlainTextEdit {
  Q_OBJECT

 public:
  explicit EditorControl(QWidget* parent = nullptr);

  // Public for tests: source may be nullptr.
  bool canInsertFromMimeData(const QMimeData* source) const override;
  void insertFromMimeData(const QMimeData* source) override;

 protected:
  QMimeData* createMimeDataFromSelection() const override;
  void inputMethodEvent(QInputMethodEvent* event) override;
};

}  // namespace veltrane

#endif  // VELTRANE_APP_EDITOR_CONTROL_H_
