// The library search's part (app/library_search/search_controller.h) and what it may reach of the window.
#include "app/main_form.h"

#include <QPlainTextEdit>

#include "app/editor_commands/editor_commands.h"
#include "app/library_session/library_session.h"
#include "app/library_search/search_controller.h"
#include "library/library_store.h"
#include "outline/title_model.h"
#include "outline/title_view.h"

namespace veltrane {

// Hands the library search a frame, an editor and callbacks into the window, then lets it add its
// commands. RichEdit is copied here and FCommands dereferenced, so both must exist first; the
// callbacks look up their members when called.
void TMainForm::CreateLibrarySearch() {
  SearchController::Window window;
  window.frame = this;
  window.editor = RichEdit;
  window.showTitle = [this](Outline::Node* node) {
    // The title switch can be refused when pending text is not settled; the store then keeps its
    // old current title and this returns false.
    TreeView->SelectTitle(FSession->Model()->IndexOf(node));
    return FSession->Store().CurrentNode() == node;
  };
  window.focusOutline = [this] { TreeView->setFocus(); };
  window.editorText = [this] { return EditorText(); };
  window.setFindText = [this](const QString& text, bool matchCase, bool wholeWord) {
    FEditor->SetFindText(text, matchCase, wholeWord);
  };
  FSearch = new SearchController(FSession->Store(), std::move(window), this);
  FSearch->AddCommands(*FCommands);
}

}  // namespace veltrane
