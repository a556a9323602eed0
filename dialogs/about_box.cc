/*
 * Builds a fixed-size dialog from hand-placed widgets and serves it in two forms, a modal-style
 * box with an OK button or a splash screen. The links drive one shared piece of state,
 * FHoverLabel: a mouse move over a link sets it, a move elsewhere only restores its colour, and a
 * click opens the address it holds. Moves over the bare panels arrive through the event filter,
 * those over labels through their signals. ShowAsSplash reshapes the finished box, so it relies on
 * everything the constructor has laid out.
 */
#include "dialogs/about_box.h"

#include <algorithm>
#include <utility>

#include <QCoreApplication>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QEvent>
#include <QLabel>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QThread>
#include <QWindow>

#include "dialogs/bevel_panel.h"
#include "dialogs/program_images.h"
#include "dialogs/shadow_label.h"
#include "dialogs/song_font.h"
#include "dialogs/window_placement.h"

namespace veltrane {
namespace {

const QColor kOlive{128, 128, 0};
const QColor kTeal{0, 128, 128};
const QColor kMaroon{128, 0, 0};
// Upper limit in milliseconds on how long ShowAsSplash waits for its window to be exposed.
constexpr int kSplashExposeWaitMs = 500;

const char kNote[] =
    "“Veltrane”这个名字是 Tarnwick 在一个下雨的周末想出来的。\n"
    "vel 取自旧时抄书用的羊皮纸（vellum），trane 是一位老朋友家乡话里的“书箱”。"
    "合在一起，就是一只装满书页的箱子。\n"
    "愿它替你收好每一本喜欢的书。\n"
    "                              —— Tarnwick";

}  // namespace

TAboutBox::TAboutBox(QWidget* parent)
    : QDialog(parent), FLinkOpener([](const QUrl& url) { QDesktopServices::openUrl(url); }) {
  setWindowTitle(QStringLiteral("版权信息"));
  setFixedSize(kClientWidth, kClientHeight);
  setFont(SongFont(12));
  setWindowIcon(ProgramIcon());

  BackPanel = new BevelPanel(this);
  BackPanel->SetBevels(BevelPanel::Bevel::kLowered, BevelPanel::Bevel::kRaised);
  BackPanel->SetBorderWidth(2);
  BackPanel->setGeometry(0, 0, kClientWidth, kClientHeight);

  NoteMemo = new QPlainTextEdit(BackPanel);
  NoteMemo->setReadOnly(true);
  NoteMemo->setPlainText(QString::fromUtf8(kNote));
  NoteMemo->setGeometry(13, 15, 273, 152);
  QPalette notePalette = NoteMemo->palette();
  // The read-only note takes the button-face colour as its background, so it blends into the panel
  // instead of looking like an input field.
  notePalette.setColor(QPalette::Base, notePalette.color(QPalette::Button));
  NoteMemo->setPalette(notePalette);

  // Created after the note, so it lies on top of it and hides it.
  FrontPanel = new BevelPanel(BackPanel);
  FrontPanel->SetBevels(BevelPanel::Bevel::kLowered, BevelPanel::Bevel::kRaised);
  // Spans x 9 to 289 and y 8 to 172, which takes in the whole note at x 13 to 285 and y 15 to 166.
  FrontPanel->setGeometry(9, 8, 281, 165);

  IconImage = new QLabel(FrontPanel);
  IconImage->setGeometry(15, 8, 65, 57);
  IconImage->setPixmap(RenderSvg(QString::fromLatin1(kProgramIconResource), IconImage->size()));
  PictureImage = new QLabel(FrontPanel);
  PictureImage->setGeometry(203, 17, 60, 44);
  PictureImage->setPixmap(
      RenderSvg(QString::fromLatin1(kAboutPictureResource), PictureImage->size()));

  ProductNameLabel = AddLine(QStringLiteral("Veltrane"), Qt::black, 14, QRect(92, 16, 104, 18));
  VersionLabel = AddLine(QStringLiteral("Version 2.5"), kOlive, 12, QRect(92, 40, 104, 16));
  RightsLabel = AddLine(QStringLiteral("版权所有 (C) Tarnwick 工作室，保留所有权利"), kTeal, 12,
                        QRect(15, 74, 256, 16));
  ChineseInfo2 = AddLine(QStringLiteral("Tarnwick 设计制作，献给爱书的人"), kMaroon, 14,
                         QRect(15, 96, 256, 18));
  HomePageLabel = AddLine(QString::fromLatin1(kHomePage), kHomePageColor, 14, QRect(15, 120, 256, 18));
  EMailLabel = AddLine(QString::fromLatin1(kEMail), kEMailColor, 12, QRect(15, 142, 256, 16));
  for (ShadowLabel* link : {HomePageLabel, EMailLabel}) {
    link->SetUnderline(true);
    // Only the text is the link; the rest of the line belongs to the panel.
    link->resize(std::min(link->sizeHint().width(), link->width()), link->height());
    // The lambda passes on which of the two links was entered; the click needs no such argument
    // because it goes by FHoverLabel.
    connect(link, &ShadowLabel::MouseMoved, this, [this, link] { EMailLabelMouseMove(link); });
    connect(link, &ShadowLabel::Clicked, this, &TAboutBox::HomePageLabelClick);
  }
  HomePageLabel->setToolTip(QStringLiteral("访问 Tarnwick 的主页"));
  EMailLabel->setToolTip(QStringLiteral("给 Tarnwick 写信"));
  for (ShadowLabel* line : {RightsLabel, ChineseInfo2}) {
    connect(line, &ShadowLabel::MouseMoved, this, &TAboutBox::Panel1MouseMove);
  }
  connect(ChineseInfo2, &ShadowLabel::Clicked, this, &TAboutBox::ChineseInfo2Click);

  for (QWidget* panel : {static_cast<QWidget*>(BackPanel), static_cast<QWidget*>(FrontPanel)}) {
    // Without tracking, Qt sends move events only while a button is held, and a link would keep
    // its hover colour after the mouse had left it.
    panel->setMouseTracking(true);
    panel->installEventFilter(this);
  }

  OkButton = new QPushButton(QStringLiteral("确定"), BackPanel);
  OkButton->setGeometry(111, 183, 75, 25);
  OkButton->setDefault(true);
  connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
}

ShadowLabel* TAboutBox::AddLine(const QString& text, const QColor& color, int pixelSize,
                                const QRect& place) {
  ShadowLabel* label =
      NewSongCaption(text, pixelSize, color, Qt::AlignLeft | Qt::AlignVCenter, FrontPanel);
  label->setGeometry(place);
  return label;
}

void TAboutBox::SetLinkOpener(LinkOpener opener) { FLinkOpener = std::move(opener); }

QColor TAboutBox::NormalColor(const ShadowLabel* label) const {
  return label == HomePageLabel ? kHomePageColor : kEMailColor;
}

// The old link is recoloured before the new one, which matters when both are the same: repeated
// moves over one link must end in the hover colour. It also covers going straight from one link to
// the other with no panel in between.
void TAboutBox::EMailLabelMouseMove(ShadowLabel* label) {
  // The box's own cursor stands for the screen cursor: every part of the box without a
  // cursor of its own shows it.
  setCursor(Qt::PointingHandCursor);
  if (FHoverLabel != nullptr) FHoverLabel->SetColor(NormalColor(FHoverLabel));
  FHoverLabel = label;
  FHoverLabel->SetColor(kHoverColor);
}

// FHoverLabel is kept, so it still names the last link afterwards, and further calls merely set
// the same colour again.
void TAboutBox::Panel1MouseMove() {
  if (FHoverLabel == nullptr) return;
  unsetCursor();
  FHoverLabel->SetColor(NormalColor(FHoverLabel));
}

// The label's text doubles as the address, so changing what a link displays changes what it opens.
// Before the first hover, or with an empty opener set, a click does nothing.
void TAboutBox::HomePageLabelClick() {
  if (FHoverLabel == nullptr || !FLinkOpener) return;
  FLinkOpener(QUrl(FHoverLabel->Text()));
}

// Hiding the panel takes its child labels with it, links included, and leaves the note and the OK
// button visible.
void TAboutBox::ChineseInfo2Click() { FrontPanel->hide(); }

void TAboutBox::ShowAsSplash() {
  // Changing the flags of a widget hides it, so this has to come before show().
  setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint);
  OkButton->hide();
  // With the panel at y 8 and 165 high, 8 + 165 + 10 gives 183, exactly where the OK button would
  // begin.
  setFixedSize(kClientWidth, FrontPanel->y() + FrontPanel->height() + kSplashBottomMargin);
  show();
  // Let the window system map the window (bounded: a window manager may never say so), taking
  // no input meanwhile, then draw it.
  QElapsedTimer waited;
  waited.start();
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  while (windowHandle() != nullptr && !windowHandle()->isExposed() &&
         waited.elapsed() < kSplashExposeWaitMs) {
    QThread::msleep(5);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  }
  repaint();
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

bool TAboutBox::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseMove && (watched == BackPanel || watched == FrontPanel)) {
    Panel1MouseMove();
  }
  // The event is only observed here; the base class's result lets it travel on to the panel.
  return QDialog::eventFilter(watched, event);
}

void TAboutBox::showEvent(QShowEvent* event) {
  // Runs at each showing, after ShowAsSplash has set the shorter height, so the splash is placed
  // by its reduced size.
  CenterOnScreen(this);
  QDialog::showEvent(event);
}

}  // namespace veltrane
