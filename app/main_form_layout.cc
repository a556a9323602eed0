// The window's panes: the outline with the maker's caption on the left, the title bar and the
// editor on the right, a thin splitter between them, and the status bar.
#include "app/main_form.h"

#include <algorithm>

#include "app/library_session/library_session.h"
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QPlainTextEdit>
#include <QStyle>
#include <QSplitter>
#include <QStatusBar>
#include <QVBoxLayout>

#include "app/editor_control.h"
#include "app/stored_length_counter.h"
#include "dialogs/bevel_panel.h"
#include "dialogs/program_images.h"
#include "dialogs/shadow_label.h"
#include "dialogs/song_font.h"
#include "outline/title_model.h"
#include "outline/title_view.h"

namespace veltrane {

namespace {

constexpr int kWindowWidth = 540;
constexpr int kWindowHeight = 400;
constexpr int kLeftPaneWidth = 100;
constexpr int kMinimumPane = 100;
constexpr int kSplitterWidth = 3;
constexpr int kMakerPanelHeight = 25;
constexpr int kTitleBarHeight = 23;
constexpr int kStatusBarHeight = 20;
constexpr int kCaptionInset = 3;  // the captions stop this much short of their panel's width

struct PanelLook {
  int width;
  Qt::Alignment alignment;
  const char* text;
};
constexpr PanelLook kStatusPanels[5] = {
    {60, Qt::AlignCenter, "行：0"},
    {60, Qt::AlignCenter, "列：0"},
    {100, Qt::AlignCenter, "总长：0"},
    {50, Qt::AlignLeft | Qt::AlignVCenter, ""},
    {110, Qt::AlignCenter, "字数：0"},  // shown beside the length: Chinese readers count characters
};
// The panels from left to right: the character count stands beside the length.
constexpr int kPanelOrder[5] = {0, 1, 2, 4, 3};

BevelPanel* CaptionPanel(int height, QWidget* parent) {
  auto* panel = new BevelPanel(parent);
  panel->SetBevels(BevelPanel::Bevel::kRaised, BevelPanel::Bevel::kLowered);
  panel->setFixedHeight(height);
  return panel;
}

// A pane of the splitter, its widgets stacked without gaps.
QVBoxLayout* PaneLayout(QWidget* pane) {
  pane->setMinimumWidth(kMinimumPane);
  auto* layout = new QVBoxLayout(pane);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  return layout;
}

// A caption across its panel, vertically centred.
void PlaceCaption(ShadowLabel* label, QWidget* panel) {
  const int height = std::min(panel->height(), label->sizeHint().height());
  label->setGeometry(1, (panel->height() - height) / 2, std::max(0, panel->width() - kCaptionInset),
                     height);
}

}  // namespace

void TMainForm::CreateLayout() {
  setWindowTitle(QString::fromUtf8(kCaption));
  setWindowIcon(ProgramIcon());
  setFont(SongFont(12));
  resize(kWindowWidth, kWindowHeight);

  Splitter = new QSplitter(Qt::Horizontal, this);
  Splitter->setObjectName(QStringLiteral("Splitter"));
  Splitter->setHandleWidth(kSplitterWidth);
  Splitter->setChildrenCollapsible(false);
  Splitter->setOpaqueResize(true);

  // Left pane: the outline above the maker's caption.
  Panel1 = new QWidget(Splitter);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  QVBoxLayout* left = PaneLayout(Panel1);
  TreeView = new TitleView(Panel1);
  TreeView->setObjectName(QStringLiteral("TreeView"));
  TreeView->setModel(FSession->Model());
  TreeView->setFont(SongFont(12));
  TreeView->setContextMenuPolicy(Qt::DefaultContextMenu);
  left->addWidget(TreeView, 1);
  Panel3 = CaptionPanel(kMakerPanelHeight, Panel1);
  Panel3->setObjectName(QStringLiteral("Panel3"));
  MakerLabel = NewSongCaption(QStringLiteral("Tarnwick"), 16, Qt::black, Qt::AlignCenter, Panel3);
  MakerLabel->setObjectName(QStringLiteral("MakerLabel"));
  left->addWidget(Panel3);

  // Right pane: the title bar above the editor.
  Panel2 = new QWidget(Splitter);
  Panel2->setObjectName(QStringLiteral("Panel2"));
  QVBoxLayout* right = PaneLayout(Panel2);
  Panel4 = CaptionPanel(kTitleBarHeight, Panel2);
  Panel4->setObjectName(QStringLiteral("Panel4"));
  TitleLabel = NewSongCaption(QString::fromUtf8(kTitleBarCaption), 15, Qt::black, Qt::AlignCenter,
                                Panel4);
  TitleLabel->setObjectName(QStringLiteral("TitleLabel"));
  right->addWidget(Panel4);

  RichEdit = new EditorControl(Panel2);
  RichEdit->setObjectName(QStringLiteral("RichEdit"));
  RichEdit->setFont(SongFont(12));
  RichEdit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  RichEdit->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  RichEdit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  RichEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  RichEdit->setContextMenuPolicy(Qt::CustomContextMenu);
  RichEdit->setTabChangesFocus(false);
  // The selection stays visible when the editor loses the focus.
  QPalette palette = RichEdit->palette();
  palette.setColor(QPalette::Inactive, QPalette::Highlight,
                   palette.color(QPalette::Active, QPalette::Highlight));
  palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                   palette.color(QPalette::Active, QPalette::HighlightedText));
  RichEdit->setPalette(palette);
  // Nothing to edit until a title is current.
  RichEdit->setReadOnly(true);
  FTextLength = new StoredLengthCounter(RichEdit->document());
  right->addWidget(RichEdit, 1);

  Splitter->addWidget(Panel1);
  Splitter->addWidget(Panel2);
  Splitter->setStretchFactor(0, 0);
  Splitter->setStretchFactor(1, 1);
  const int leftWidth = DesignedLeftPaneWidth();
  Splitter->setSizes({leftWidth, kWindowWidth - leftWidth - kSplitterWidth});
  setCentralWidget(Splitter);

  CreateStatusBar();
  Panel3->installEventFilter(this);
  Panel4->installEventFilter(this);
  PanelResize();
  TreeView->setFocus();
}

int TMainForm::DesignedLeftPaneWidth() const {
  // At least 8 Chinese characters of a top-level title in the outline's font, beside its branch
  // indentation, inside the frame, with room for the scroll bar of a long outline.
  constexpr int kTitleCharacters = 8;
  constexpr int kItemMargins = 8;
  const int text = TreeView->fontMetrics().horizontalAdvance(QString(QChar(0x4E2D))) * kTitleCharacters;
  const int needed = text + TreeView->indentation() + kItemMargins + 2 * TreeView->frameWidth() +
                     TreeView->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  return std::max(kLeftPaneWidth, needed);
}

void TMainForm::CreateStatusBar() {
  QStatusBar* bar = statusBar();
  bar->setFixedHeight(kStatusBarHeight);
  for (const int i : kPanelOrder) {
    auto* panel = new QLabel(QString::fromUtf8(kStatusPanels[i].text), bar);
    panel->setAlignment(kStatusPanels[i].alignment);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setContentsMargins(2, 0, 2, 0);
    // The last panel takes the rest of the bar, as a record count of many digits needs it.
    if (i < 2) {
      // Line and column: room for their caption and seven digits.
      const int digits = panel->fontMetrics().horizontalAdvance(
          QString::fromUtf8(kStatusPanels[i].text).left(2) + QStringLiteral("0000000"));
      const QMargins margins = panel->contentsMargins();
      panel->setFixedWidth(std::max(kStatusPanels[i].width,
                                    digits + margins.left() + margins.right() + 2 * panel->frameWidth() + 4));
    } else if (i != 3) {
      panel->setFixedWidth(kStatusPanels[i].width);
    } else {
      panel->setMinimumWidth(kStatusPanels[i].width);
    }
    bar->addWidget(panel, i != 3 ? 0 : 1);
    panel->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
    StatusPanels[i] = panel;
  }
}

void TMainForm::PanelResize() {
  PlaceCaption(MakerLabel, Panel3);
  PlaceCaption(TitleLabel, Panel4);
}

void TMainForm::SetTitleCaption(const QString& text) { TitleLabel->SetText(text); }

QString TMainForm::TitleCaption() const { return TitleLabel->Text(); }

void TMainForm::SetStatusPanel(int panel, const QString& text) { StatusPanels[panel]->setText(text); }

void TMainForm::ShowTextLength() {
  SetStatusPanel(2, QString::fromUtf8("总长：") + QString::number(FTextLength->Length()));
  SetStatusPanel(4, QString::fromUtf8("字数：") + QString::number(FTextLength->Characters()));
}

QString TMainForm::StatusPanelText(int panel) const { return StatusPanels[panel]->text(); }

}  // namespace veltrane
