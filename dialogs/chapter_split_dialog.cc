/*
 * Shows where a text would be cut at its headings and lets the user choose which cuts to keep. A
 * search stores the finder's result in FHeadings and rebuilds the list with everything ticked;
 * later ticks change FTicked, from which the part sizes, the summary, the OK button and the
 * preamble follow. FTicked holds positions in FHeadings, so the two must be replaced together, as
 * FindHeadings and ShowHeadings do. FFilling is raised while the code itself writes to the list,
 * so that its own changes are not taken for ticks. Nothing is split here: Headings() and Chosen()
 * give the result.
 */
#include "dialogs/chapter_split_dialog.h"

#include <algorithm>
#include <iterator>

#include <QDialogButtonBox>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace veltrane {

namespace {

// The order must match the labels given to setHeaderLabels. The title column also carries the
// check box, so ticks arrive as changes of that column.
enum Column { kLineColumn, kTitleColumn, kSizeColumn };
// Where a row keeps its heading's index, so a tick finds its heading without a search.
constexpr int kIndexRole = Qt::UserRole;

// The preview shows the start of a long preamble only: it is there to recognise, not to read.
constexpr qint64 kPreambleShown = 4000;

// The size cells and the width measured in FitNumberColumns both use this, so the measured text
// has the same digit grouping and unit as the text shown.
QString Bytes(qint64 n) { return QLocale().toString(n) + QString::fromUtf8(" 字节"); }

}  // namespace

TChapterSplitDialog::TChapterSplitDialog(const QString& titleName, qint64 textBytes, Finder find,
                                         Preamble preamble, const QString& pattern,
                                         QWidget* parent)
    : QDialog(parent), FFind(std::move(find)), FPreamble(std::move(preamble)),
      FTextBytes(textBytes) {
  setWindowTitle(QString::fromUtf8("按章节拆分"));
  auto* layout = new QVBoxLayout(this);

  SummaryLabel = new QLabel(this);
  SummaryLabel->setWordWrap(true);
  layout->addWidget(SummaryLabel);

  HeadingList = new QTreeWidget(this);
  HeadingList->setRootIsDecorated(false);
  HeadingList->setUniformRowHeights(true);
  HeadingList->setHeaderLabels({QString::fromUtf8("行"), QString::fromUtf8("标题"),
                                QString::fromUtf8("大小")});
  HeadingList->header()->setStretchLastSection(false);
  HeadingList->header()->setSectionResizeMode(kTitleColumn, QHeaderView::Stretch);
  // The number columns get their widths once per list (FitNumberColumns): measuring them to
  // their contents would re-measure every row whenever a tick changes a size.
  HeadingList->header()->setSectionResizeMode(kLineColumn, QHeaderView::Interactive);
  HeadingList->header()->setSectionResizeMode(kSizeColumn, QHeaderView::Interactive);
  layout->addWidget(HeadingList, 3);

  auto* patternRow = new QHBoxLayout;
  patternRow->addWidget(new QLabel(QString::fromUtf8("自定义标题（正则表达式）："), this));
  PatternEdit = new QLineEdit(pattern, this);
  PatternEdit->setPlaceholderText(QString::fromUtf8("例如 ^[一二三四五六七八九十]+、"));
  PatternEdit->installEventFilter(this);
  patternRow->addWidget(PatternEdit, 1);
  FindButton = new QPushButton(QString::fromUtf8("查找"), this);
  // Push buttons in a QDialog are auto-default, so a focused one would take Enter from the default
  // button. Switching that off here and on Cancel keeps OK the default wherever the focus is.
  FindButton->setAutoDefault(false);
  patternRow->addWidget(FindButton);
  layout->addLayout(patternRow);

  auto* placement = new QGroupBox(QString::fromUtf8("新标题"), this);
  auto* placementRow = new QHBoxLayout(placement);
  ChildrenRadio = new QRadioButton(QString::fromUtf8("作为“%1”的子标题").arg(titleName), placement);
  SiblingsRadio = new QRadioButton(QString::fromUtf8("排在它后面，同一级"), placement);
  ChildrenRadio->setChecked(true);
  placementRow->addWidget(ChildrenRadio);
  placementRow->addWidget(SiblingsRadio);
  placementRow->addStretch();
  layout->addWidget(placement);

  PreambleLabel = new QLabel(this);
  layout->addWidget(PreambleLabel);
  PreambleView = new QPlainTextEdit(this);
  PreambleView->setReadOnly(true);
  PreambleView->setMaximumBlockCount(200);
  layout->addWidget(PreambleView, 1);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  OkButton = buttons->button(QDialogButtonBox::Ok);
  OkButton->setText(QString::fromUtf8("拆分"));
  OkButton->setDefault(true);
  buttons->button(QDialogButtonBox::Cancel)->setText(QString::fromUtf8("取消"));
  buttons->button(QDialogButtonBox::Cancel)->setAutoDefault(false);
  layout->addWidget(buttons);

  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(FindButton, &QPushButton::clicked, this, &TChapterSplitDialog::FindHeadings);
  // itemChanged also fires when a size text is written. The column test and FFilling keep those
  // writes from coming back as ticks.
  connect(HeadingList, &QTreeWidget::itemChanged, this,
          [this](QTreeWidgetItem* item, int column) {
            if (!FFilling && column == kTitleColumn) HeadingToggled(item);
          });
  resize(640, 560);
  // The first search runs last because it writes to the list, both labels, the preamble view and
  // the OK button, which must all exist by then.
  FindHeadings();
  HeadingList->setFocus();
}

bool TChapterSplitDialog::eventFilter(QObject* watched, QEvent* event) {
  // Enter in the pattern field searches with it instead of splitting with the old headings.
  if (watched == PatternEdit && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      FindHeadings();
      // Consuming the key stops it from travelling on to the dialog, which would press the default
      // button and accept.
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void TChapterSplitDialog::FindHeadings() {
  QString error;
  FHeadings = FFind(PatternEdit->text(), &error);
  // This must come before the error text, since it ends in UpdateSummary, which writes its own
  // message to the same label.
  ShowHeadings();
  if (!error.isEmpty()) {
    SummaryLabel->setText(QString::fromUtf8("自定义标题的正则表达式有误：%1").arg(error));
  }
}

void TChapterSplitDialog::ShowHeadings() {
  FFilling = true;
  HeadingList->clear();
  FTicked.clear();
  QList<QTreeWidgetItem*> items;
  items.reserve(qsizetype(FHeadings.size()));
  for (size_t i = 0; i < FHeadings.size(); ++i) {
    const Heading& heading = FHeadings[i];
    auto* item = new QTreeWidgetItem;
    item->setText(kLineColumn, QString::number(heading.line));
    item->setTextAlignment(kLineColumn, Qt::AlignRight | Qt::AlignVCenter);
    // The index equals the row's position as long as the list stays unsorted. HeadingToggled
    // relies on that when it fetches another row with topLevelItem.
    item->setData(kLineColumn, kIndexRole, int(i));
    item->setText(kTitleColumn, heading.title);
    item->setTextAlignment(kSizeColumn, Qt::AlignRight | Qt::AlignVCenter);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(kTitleColumn, Qt::Checked);
    items.push_back(item);
    FTicked.insert(FTicked.end(), int(i));
  }
  // A second pass, as a size needs the offset of the following heading. With everything ticked,
  // each part ends at the next row: offsets 100, 500 and 900 in a text of 1200 bytes give 400, 400
  // and 300. The offsets must ascend, or sizes would come out negative.
  for (size_t i = 0; i < FHeadings.size(); ++i) {
    const qint64 end = i + 1 < FHeadings.size() ? FHeadings[i + 1].offset : FTextBytes;
    items[qsizetype(i)]->setText(kSizeColumn, Bytes(end - FHeadings[i].offset));
  }
  HeadingList->addTopLevelItems(items);
  FFilling = false;
  FitNumberColumns();
  // No real end is negative, so this forces UpdateSummary to load the preamble again even if the
  // new first heading starts at the same offset as the old one.
  FPreambleEnd = -1;
  UpdateSummary();
}

void TChapterSplitDialog::FitNumberColumns() {
  // A part is never longer than the whole text, and a digit may be wider than another.
  const QFontMetrics metrics(HeadingList->font());
  const int padding = 2 * (HeadingList->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr,
                                                             HeadingList) + 1) +
                      metrics.horizontalAdvance(QLatin1Char('0'));
  int lineWidth = 0;
  for (const Heading& heading : FHeadings) {
    lineWidth = std::max(lineWidth, metrics.horizontalAdvance(QString::number(heading.line)));
  }
  QHeaderView* header = HeadingList->header();
  header->resizeSection(kLineColumn,
                        std::max(header->sectionSizeHint(kLineColumn), lineWidth + padding));
  header->resizeSection(kSizeColumn,
                        std::max(header->sectionSizeHint(kSizeColumn),
                                 metrics.horizontalAdvance(Bytes(FTextBytes)) + padding));
}

std::vector<int> TChapterSplitDialog::Chosen() const {
  return std::vector<int>(FTicked.begin(), FTicked.end());
}

bool TChapterSplitDialog::AsChildren() const { return ChildrenRadio->isChecked(); }

QString TChapterSplitDialog::Pattern() const { return PatternEdit->text(); }

void TChapterSplitDialog::HeadingToggled(QTreeWidgetItem* item) {
  const int index = item->data(kLineColumn, kIndexRole).toInt();
  const bool ticked = item->checkState(kTitleColumn) == Qt::Checked;
  // A change in the title column need not be a change of the tick; without a difference from
  // FTicked there is nothing to update.
  if (ticked == FTicked.contains(index)) return;
  if (ticked) {
    FTicked.insert(index);
  } else {
    FTicked.erase(index);
  }
  // A part runs from its heading to the next ticked one; an unticked heading is text of the
  // part before it. So a tick changes two sizes at most: its own and the ticked one before it.
  FFilling = true;
  // FTicked is already updated, and upper_bound skips index itself, so this is the next ticked
  // heading whether index was just added or removed.
  const auto next = FTicked.upper_bound(index);
  item->setText(kSizeColumn, ticked ? Bytes(PartEnd(next) - FHeadings[size_t(index)].offset)
                                    : QString());
  // This finds index itself when it is ticked and the next ticked heading when it is not; either
  // way the element before it is the ticked heading whose part grew or shrank. With offsets 100,
  // 500 and 900, unticking the second blanks its size and raises the first from 400 to 800. At
  // begin() no part comes before, and the change falls to the preamble.
  const auto at = FTicked.lower_bound(index);
  if (at != FTicked.begin()) {
    const int before = *std::prev(at);
    HeadingList->topLevelItem(before)->setText(
        kSizeColumn, Bytes(PartEnd(FTicked.upper_bound(before)) - FHeadings[size_t(before)].offset));
  }
  FFilling = false;
  UpdateSummary();
}

// The iterator must come from FTicked as it stands now. Passing begin() gives the end of the
// preamble.
qint64 TChapterSplitDialog::PartEnd(std::set<int>::const_iterator next) const {
  return next == FTicked.end() ? FTextBytes : FHeadings[size_t(*next)].offset;
}

void TChapterSplitDialog::UpdateSummary() {
  if (FHeadings.empty()) {
    SummaryLabel->setText(QString::fromUtf8(
        "没有找到章节标题。可以在下面输入自定义标题的正则表达式，再按“查找”。"));
  } else {
    SummaryLabel->setText(QString::fromUtf8("找到 %1 个章节标题，勾选的 %2 个将各成一个新标题。"
                                            "取消勾选误认的标题，它的文字归入前一章。")
                              .arg(FHeadings.size())
                              .arg(FTicked.size()));
  }
  OkButton->setEnabled(!FTicked.empty());
  // Unticking the first heading moves this to the next ticked one; with none ticked it is the
  // whole text. Ticks further down leave it alone, and the early return then spares a call of the
  // preamble callback. The label states the full size even when the view shows only the first
  // kPreambleShown bytes.
  const qint64 preambleEnd = PartEnd(FTicked.begin());
  if (preambleEnd == FPreambleEnd) return;
  FPreambleEnd = preambleEnd;
  PreambleLabel->setText(
      QString::fromUtf8("第一个标题之前的文字（%1，留在原标题中）：").arg(Bytes(preambleEnd)));
  PreambleView->setPlainText(FPreamble(std::min(preambleEnd, kPreambleShown)));
}

}  // namespace veltrane
