// The main window's widgets as a test finds them: by their object names, as an accessibility
// tool or a user's eye would, never through fields of the window. Each returns nullptr when the
// window has no such widget (the find dialog before the first Find).
#ifndef VELTRANE_TESTS_APP_WINDOW_PROBE_H_
#define VELTRANE_TESTS_APP_WINDOW_PROBE_H_

#include <QLabel>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QString>
#include <QToolBar>
#include <QWidget>

#include "dialogs/find_dialog.h"
#include "dialogs/shadow_label.h"
#include "outline/title_view.h"

namespace veltrane::testing {

template <typename T>
T* WidgetNamed(const QWidget& window, const char* name) {
  return window.findChild<T*>(QString::fromLatin1(name));
}

inline QPlainTextEdit* EditorOf(const QWidget& w) { return WidgetNamed<QPlainTextEdit>(w, "RichEdit"); }
inline TitleView* OutlineOf(const QWidget& w) { return WidgetNamed<TitleView>(w, "TreeView"); }
inline QSplitter* SplitterOf(const QWidget& w) { return WidgetNamed<QSplitter>(w, "Splitter"); }
inline QToolBar* ToolBarOf(const QWidget& w) { return WidgetNamed<QToolBar>(w, "ToolBar"); }
// The left pane, the caption panel below the outline, the right pane, the title bar.
inline QWidget* LeftPaneOf(const QWidget& w) { return WidgetNamed<QWidget>(w, "Panel1"); }
inline QWidget* MakerPanelOf(const QWidget& w) { return WidgetNamed<QWidget>(w, "Panel3"); }
inline QWidget* RightPaneOf(const QWidget& w) { return WidgetNamed<QWidget>(w, "Panel2"); }
inline QWidget* TitleBarOf(const QWidget& w) { return WidgetNamed<QWidget>(w, "Panel4"); }
inline ShadowLabel* MakerLabelOf(const QWidget& w) { return WidgetNamed<ShadowLabel>(w, "MakerLabel"); }
inline ShadowLabel* TitleLabelOf(const QWidget& w) { return WidgetNamed<ShadowLabel>(w, "TitleLabel"); }
inline TFindDialog* FindDialogOf(const QWidget& w) {
  return w.findChild<TFindDialog*>(QStringLiteral("FindDialog"));
}
inline QLabel* StatusPanelOf(const QWidget& w, int panel) {
  return WidgetNamed<QLabel>(w, QStringLiteral("StatusPanel%1").arg(panel).toLatin1().constData());
}

}  // namespace veltrane::testing

#endif  // VELTRANE_TESTS_APP_WINDOW_PROBE_H_
