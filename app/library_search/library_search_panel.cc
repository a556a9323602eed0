/*
 * Builds the search form and the result list, and turns buttons and keys into signals. Pattern(),
 * Options() and Scope() read the widgets at the moment of the call, so later edits to the form do
 * not reach a search already started with them. ShowCount() takes its numbers from the model
 * behind Results(), so new hits must be in the model before it is called. ShowRunning() keeps
 * FRunning, which decides what Escape does.
 */
#include "app/library_search/library_search_panel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/library_search/search_result_delegate.h"
#include "app/library_search/search_results_model.h"

namespace veltrane {

LibrarySearchPanel::LibrarySearchPanel(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->setSpacing(3);

  auto* top = new QHBoxLayout;
  SearchEdit = new QLineEdit(this);
  SearchEdit->setPlaceholderText(QString::fromUtf8("在所有标题和正文中查找"));
  SearchEdit->setClearButtonEnabled(true);
  SearchButton = new QPushButton(QString::fromUtf8("查找"), this);
  StopButton = new QPushButton(QString::fromUtf8("停止"), this);
  StopButton->setEnabled(false);
  top->addWidget(SearchEdit, 1);
  top->addWidget(SearchButton);
  top->addWidget(StopButton);
  layout->addLayout(top);

  auto* options = new QHBoxLayout;
  MatchCaseCheckBox = new QCheckBox(QString::fromUtf8("区分大小写"), this);
  WholeWordCheckBox = new QCheckBox(QString::fromUtf8("全字匹配"), this);
  IgnoreWidthCheckBox = new QCheckBox(QString::fromUtf8("忽略全角半角"), this);
  ScopeComboBox = new QComboBox(this);
  // Scope() reads the choice back by position, so the order of these entries and its cases must
  // change together.
  ScopeComboBox->addItems({QString::fromUtf8("标题和正文"), QString::fromUtf8("仅标题"),
                           QString::fromUtf8("仅正文")});
  options->addWidget(MatchCaseCheckBox);
  options->addWidget(WholeWordCheckBox);
  options->addWidget(IgnoreWidthCheckBox);
  options->addWidget(ScopeComboBox);
  options->addStretch(1);
  CountLabel = new QLabel(this);
  ProgressBar = new QProgressBar(this);
  ProgressBar->setMaximumWidth(160);
  ProgressBar->setMaximumHeight(14);
  ProgressBar->setTextVisible(false);
  ProgressBar->setVisible(false);
  options->addWidget(CountLabel);
  options->addWidget(ProgressBar);
  layout->addLayout(options);

  FResults = new SearchResultsModel(this);
  ResultList = new QListView(this);
  ResultList->setModel(FResults);
  ResultList->setItemDelegate(new SearchResultDelegate(ResultList));
  // The view measures one row and uses that size for the rest, which keeps long lists fast; the
  // delegate must therefore give rows of equal size.
  ResultList->setUniformItemSizes(true);
  ResultList->setSelectionMode(QAbstractItemView::SingleSelection);
  ResultList->setEditTriggers(QAbstractItemView::NoEditTriggers);
  layout->addWidget(ResultList, 1);
  NoteLabel = new QLabel(this);
  NoteLabel->setVisible(false);
  layout->addWidget(NoteLabel);

  connect(SearchEdit, &QLineEdit::returnPressed, this, &LibrarySearchPanel::SearchRequested);
  connect(SearchButton, &QPushButton::clicked, this, &LibrarySearchPanel::SearchRequested);
  connect(StopButton, &QPushButton::clicked, this, &LibrarySearchPanel::CancelRequested);
  // Only the row number goes out, and it holds just until SortResults() reorders the model.
  connect(ResultList, &QListView::activated, this,
          [this](const QModelIndex& index) { emit ResultActivated(index.row()); });
  // Giving the panel the focus puts it in the search field.
  setFocusProxy(SearchEdit);
}

QString LibrarySearchPanel::Pattern() const { return SearchEdit->text(); }

search::MatchOptions LibrarySearchPanel::Options() const {
  search::MatchOptions options;
  options.matchCase = MatchCaseCheckBox->isChecked();
  options.wholeWord = WholeWordCheckBox->isChecked();
  options.ignoreWidth = IgnoreWidthCheckBox->isChecked();
  return options;
}

search::SearchScope LibrarySearchPanel::Scope() const {
  // Index 0, and -1 for no selection, fall to the default and search both.
  switch (ScopeComboBox->currentIndex()) {
    case 1:
      return search::SearchScope::kTitles;
    case 2:
      return search::SearchScope::kTexts;
    default:
      return search::SearchScope::kTitlesAndTexts;
  }
}

void LibrarySearchPanel::FocusSearchField() {
  SearchEdit->setFocus(Qt::ShortcutFocusReason);
  SearchEdit->selectAll();
}

// The note is cleared only at the start, so one that explains a failure stays readable after the
// search has ended.
void LibrarySearchPanel::ShowRunning(bool running) {
  FRunning = running;
  StopButton->setEnabled(running);
  ProgressBar->setVisible(running);
  if (running) {
    // An empty range makes the bar a busy indicator until ShowProgress() brings a real total.
    ProgressBar->setRange(0, 0);
    ShowNote({});
  }
}

void LibrarySearchPanel::ShowProgress(size_t done, size_t total) {
  // A range of 0 to 0 would mean busy, so an unknown total leaves the bar as it is.
  if (total == 0) return;
  // QProgressBar counts in int: scale large counts down.
  const size_t scale = total > 1000000 ? total / 1000000 + 1 : 1;
  ProgressBar->setRange(0, int(total / scale));
  ProgressBar->setValue(int(done / scale));
}

void LibrarySearchPanel::ShowCount(bool finished, bool cancelled, double seconds) {
  QString text = QString::fromUtf8("找到 %1 处，%2 个标题").arg(FResults->HitCount()).arg(FResults->TitleCount());
  if (FResults->DamagedCount() > 0) {
    text += QString::fromUtf8("，%1 个记录损坏").arg(FResults->DamagedCount());
  }
  if (FResults->Truncated()) {
    text += QString::fromUtf8("（只列出前 %1 处）").arg(SearchResultsModel::kMaxRows);
  }
  // Cancelled is tested first, so a search that ended by cancelling shows no time; with neither
  // flag set the text says that the search is still going on.
  if (cancelled) {
    text += QString::fromUtf8("，已取消");
  } else if (finished) {
    text += QString::fromUtf8("，用时 %1 秒").arg(seconds, 0, 'f', 2);
  } else {
    text += QString::fromUtf8("，正在查找…");
  }
  CountLabel->setText(text);
}

void LibrarySearchPanel::ShowNote(const QString& text) {
  NoteLabel->setText(text);
  NoteLabel->setVisible(!text.isEmpty());
}

QString LibrarySearchPanel::Note() const { return NoteLabel->text(); }
QString LibrarySearchPanel::CountText() const { return CountLabel->text(); }

int LibrarySearchPanel::CurrentRow() const {
  const QModelIndex current = ResultList->currentIndex();
  return current.isValid() ? current.row() : -1;
}

void LibrarySearchPanel::SortResults() {
  // The model moves the selection with its row; the view keeps its scroll position, which now
  // shows other rows.
  FResults->SortByTitle();
  const QModelIndex current = ResultList->currentIndex();
  // With no row picked the list stays where the user scrolled it.
  if (current.isValid()) ResultList->scrollTo(current);
}

void LibrarySearchPanel::SetCurrentRow(int row) {
  const QModelIndex index = FResults->index(row, 0);
  ResultList->setCurrentIndex(index);
  ResultList->scrollTo(index);
}

void LibrarySearchPanel::keyPressEvent(QKeyEvent* event) {
  // Down in the field goes on to the results, as in a search box with a list below it.
  if (event->key() == Qt::Key_Down && SearchEdit->hasFocus() && FResults->rowCount() > 0) {
    ResultList->setFocus(Qt::TabFocusReason);
    // A row picked earlier is kept; otherwise the first becomes current.
    if (CurrentRow() < 0) SetCurrentRow(0);
    event->accept();
    return;
  }
  if (event->key() == Qt::Key_Escape) {
    if (FRunning) {
      emit CancelRequested();
    } else {
      emit HideRequested();
    }
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

}  // namespace veltrane
