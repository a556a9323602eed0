// The library search's part (app/search_controller.h) and what it may reach of the window.
#include "app/main_form.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "app/search_controller.h"
#include "dialogs/find_dialog.h"
#include "library/library_store.h"
#include "outline/title_model.h"
#include "outline/title_view.h"

namespace veltrane {

void TMainForm::CreateLibrarySearch() {
  SearchController::Window window;
  window.frame = this;
  window.editor = RichEdit;
  window.showTitle = [this](Outline::Node* node) {
    TreeView->SelectTitle(FModel->IndexOf(node));
    return Store().CurrentNode() == node;
  };
  window.focusOutline = [this] { TreeView->setFocus(); };
  window.editorText = [this] { return EditorText(); };
  window.setFindText = [this](const QString& text, bool matchCase, bool wholeWord) {
    if (FindDialog == nullptr) {
      FindDialog = new TFindDialog(this);
      connect(FindDialog, &TFindDialog::FindRequested, this, &TMainForm::FindDialogFind);
    }
    FindDialog->FindEdit->setText(text);
    FindDialog->MatchCaseCheckBox->setChecked(matchCase);
    FindDialog->WholeWordCheckBox->setChecked(wholeWord);
  };
  FSearch = new SearchController(Store(), std::move(window), this);
  FSearch->AddCommands(*FCommands);
}

}  // namespace veltrane
