// The window's side of reading places and the back / forward walk between titles
// (app/reading_places.h): the View menu's two entries, their keys and the mouse's buttons.
#include "app/main_form.h"

#include <QAction>
#include <QMenu>

#include "app/reading_places.h"
#include "app/stored_length_counter.h"
#include "library/library_store.h"
#include "outline/title_model.h"
#include "outline/title_view.h"

namespace veltrane {

void TMainForm::CreateReadingPlaces() {
  FReading = new ReadingPlaces(FStore.get(), FModel, RichEdit,
                               [this] { return static_cast<int32_t>(FTextLength->Length()); }, this);
  FReading->WatchMouseButtons(TreeView->viewport());
  // Enter on a title passed with the arrow keys chooses it for the history.
  connect(TreeView, &QAbstractItemView::activated, FReading, &ReadingPlaces::Choose);
  connect(FReading, &ReadingPlaces::BackRequested, this, &TMainForm::BackMenuItemClick);
  connect(FReading, &ReadingPlaces::ForwardRequested, this, &TMainForm::ForwardMenuItemClick);
}

void TMainForm::BackMenuItemClick() { GoToTitle(FReading->History().BackTarget()); }

void TMainForm::ForwardMenuItemClick() { GoToTitle(FReading->History().ForwardTarget()); }

void TMainForm::GoToTitle(Outline::Node* node) {
  if (node == nullptr || !LibraryReadable()) return;
  // An ordinary title switch: the text is stored as on any switch, and the title is shown at
  // the place where the reader left it.
  TreeView->SelectTitle(FModel->IndexOf(node));
}

}  // namespace veltrane
