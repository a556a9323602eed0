/*
 * Turns keys, wheel and clicks into moves through the texts of an outline, one title at a time.
 * Input reaches the view directly or through the event filter on the page and the title list, and
 * ends in Forward, Backward, the chapter moves or a jump; whatever changes the title goes through
 * Go to Open. Open has to succeed once before the others are used, because they work from FCurrent
 * and FBook, which are null until then. LoadBook keeps the sizes from which the footer works out
 * progress and time left, and ApplyPreferences pushes the shared preferences into the widgets.
 */
#include "app/reading_view/reading_view.h"

#include <algorithm>
#include <cmath>

#include <QCloseEvent>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QTimer>
#include <QWheelEvent>

#include "app/reading_view/reading_page.h"
#include "app/reading_view/reading_source.h"
#include "app/stored_length_counter.h"
#include "dialogs/song_font.h"

namespace veltrane {

namespace {

// Both the height of the footer and the bottom margin given to the page, so the two have to change
// together.
constexpr int kFooterHeight = 34;
constexpr int kFooterShownMs = 2500;
constexpr int kWheelStep = 120;  // one notch of a common wheel
// A page read faster than this was skipped, one read slower was left lying: neither says how
// fast the reader reads.
constexpr qint64 kShortestReadMs = 2000;
constexpr qint64 kLongestReadMs = 5 * 60 * 1000;

// Rounds down, so 100% appears only when the end is really reached: 0.996 gives 99%.
QString Percent(double fraction) {
  return QString::number(std::clamp(int(std::floor(fraction * 100.0)), 0, 100)) + u'%';
}

// Rounds up to whole minutes: 301 characters at 300 a minute give 600 / 300 = 2. The "almost done"
// text therefore appears only when no characters are left, since a single one already makes a
// minute.
QString TimeLeft(int64_t characters, int perMinute) {
  const int64_t minutes = (characters + perMinute - 1) / std::max(1, perMinute);
  if (minutes < 1) return QStringLiteral("即将读完");
  if (minutes < 60) return QStringLiteral("剩余约 %1 分钟").arg(minutes);
  // 125 minutes read as 2 hours and 5 minutes.
  return QStringLiteral("剩余约 %1 小时 %2 分").arg(minutes / 60).arg(minutes % 60);
}

// Keys that would change a text in the editor.
bool WouldEdit(const QKeyEvent* event) {
  if (event->matches(QKeySequence::Paste) || event->matches(QKeySequence::Cut) ||
      event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo)) {
    return true;
  }
  switch (event->key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab:
      return true;
    default:
      break;
  }
  const QString text = event->text();
  // Shift is not excluded, since it still types a character, while Ctrl or Alt makes the key a
  // command.
  return !text.isEmpty() && text.at(0).isPrint() &&
         !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
}

}  // namespace

ReadingView::ReadingView(ReadingSource* source, ReadingPreferences* preferences, QWidget* parent)
    : QWidget(parent, Qt::Window), FSource(source), FPreferences(preferences) {
  setWindowTitle(QStringLiteral("阅读模式"));
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  FPage = new ReadingPage(this);
  FPage->setMouseTracking(true);
  // The page covers the whole view, so mouse and wheel events arrive there first and are picked up
  // in eventFilter.
  FPage->installEventFilter(this);
  FPage->SetBottomMargin(kFooterHeight);
  connect(FPage, &ReadingPage::PageChanged, this, &ReadingView::UpdateFooter);

  FFooter = new QLabel(this);
  FFooter->setFont(SongFont(14));
  FFooter->setAlignment(Qt::AlignCenter);
  // Clicks on the footer strip fall through to what lies beneath it, so they still turn pages.
  FFooter->setAttribute(Qt::WA_TransparentForMouseEvents);
  FFooterOpacity = new QGraphicsOpacityEffect(FFooter);
  FFooter->setGraphicsEffect(FFooterOpacity);
  FFooterFade = new QPropertyAnimation(FFooterOpacity, "opacity", this);
  FFooterFade->setDuration(600);
  FFooterTimer = new QTimer(this);
  FFooterTimer->setSingleShot(true);
  // Runs once the footer has been left alone for kFooterShownMs. The fade starts from the opacity
  // of the moment and ends at zero.
  connect(FFooterTimer, &QTimer::timeout, this, [this] {
    FFooterFade->stop();
    FFooterFade->setStartValue(FFooterOpacity->opacity());
    FFooterFade->setEndValue(0.0);
    FFooterFade->start();
  });

  FChapterList = new QListWidget(this);
  FChapterList->setFont(SongFont(18));
  FChapterList->hide();
  FChapterList->installEventFilter(this);
  connect(FChapterList, &QListWidget::itemActivated, this, &ReadingView::JumpFromList);

  // Comes after the page, the footer and the list are created, as it sets colours on all three.
  ApplyPreferences();
  FSincePage.start();
}

ReadingView::~ReadingView() = default;

// Called at construction and after each change to the theme, the face size or the line length, so
// that FPreferences stays the one place where these values are kept.
void ReadingView::ApplyPreferences() {
  const ReadingColours colours = ColoursOf(FPreferences->theme);
  FPage->SetColours({colours.text, colours.background});
  FPage->SetFontPixelSize(FPreferences->fontPixelSize);
  FPage->SetColumnCharacters(FPreferences->columnCharacters);
  QPalette palette = FFooter->palette();
  palette.setColor(QPalette::WindowText, colours.footer);
  FFooter->setPalette(palette);
  QPalette listPalette = FChapterList->palette();
  listPalette.setColor(QPalette::Base, colours.background);
  listPalette.setColor(QPalette::Text, colours.text);
  FChapterList->setPalette(listPalette);
}

// Reads the new text before touching anything else, so a failure leaves the old title, its page
// and its place as they were.
bool ReadingView::Open(Node* node, int32_t top, QString* error) {
  QString text;
  if (!FSource->Text(node, &text, error)) return false;
  // Must come before SetText: TopOffset still refers to the old title's text here.
  if (FCurrent != nullptr) FSource->SetPlace(FCurrent, FPage->TopOffset());
  FCurrent = node;
  LoadBook();
  // Counted before the text is moved into the page, which leaves the local string without its
  // contents.
  FChapterCharacters = CountReadCharacters(text);
  FPage->SetText(std::move(text));
  FPage->ShowOffset(top);
  // Reached only after a successful read, so a title that would not open is not reported as shown.
  FSource->Shown(node);
  FSincePage.restart();
  UpdateFooter();
  ShowFooter();
  return true;
}

// A null node is refused quietly; a read failure puts its reason in the footer. With atEnd the
// title is opened first and then moved to its last page, because the end can only be found once
// the text is in the page.
bool ReadingView::Go(Node* node, int32_t top, bool atEnd) {
  if (node == nullptr) return false;
  QString error;
  if (!Open(node, top, &error)) {
    Say(error);
    return false;
  }
  if (atEnd) FPage->ShowEnd();
  return true;
}

void ReadingView::LoadBook() {
  const Outline& outline = FSource->Titles();
  Node* book = FCurrent;
  while (outline.Parent(book) != nullptr) book = outline.Parent(book);
  // Moving between chapters of one book keeps the list and the sizes gathered when the book was
  // entered.
  if (book == FBook) return;
  FBook = book;
  FChapters.clear();
  FBookSize = 0;
  const int32_t count = outline.SubtreeSize(book);
  Node* node = book;
  // The book itself is the first title visited: a count of 3 covers it and the two titles that
  // follow in the outline.
  for (int32_t i = 0; i < count && node != nullptr; ++i, node = outline.Next(node)) {
    if (!FSource->HasText(node)) continue;
    const int64_t size = FSource->StoredSize(node);
    FChapters.push_back({node, size});
    FBookSize += size;
  }
}

ReadingView::Node* ReadingView::NextWithText(const Node* node) const {
  const Outline& outline = FSource->Titles();
  // The walk does not stop at the end of the book, so reading on from its last chapter enters the
  // next book, and LoadBook then gathers that one's chapters.
  for (Node* next = outline.Next(node); next != nullptr; next = outline.Next(next)) {
    if (FSource->HasText(next)) return next;
  }
  return nullptr;
}

ReadingView::Node* ReadingView::PreviousWithText(const Node* node) const {
  const Outline& outline = FSource->Titles();
  // Steps back by position, starting just before node; for the first title the index is already -1
  // and the loop does not run.
  for (int32_t at = outline.PositionOf(node) - 1; at >= 0; --at) {
    Node* previous = outline.AtPosition(at);
    if (FSource->HasText(previous)) return previous;
  }
  return nullptr;
}

bool ReadingView::Forward() {
  // Taken before the page turns, since both offsets change with it.
  const int read = FPage->EndOffset() - FPage->TopOffset();
  // Cleared before paging, so that the footer text rebuilt by the turn no longer carries the old
  // message.
  FMessage.clear();
  if (FPage->PageForward()) {
    MeasureSpeed(read);
    return true;
  }
  Node* next = NextWithText(FCurrent);
  if (next == nullptr) {
    Say(QStringLiteral("已是最后一页"));
    return false;
  }
  if (!Go(next, 0, false)) return false;
  MeasureSpeed(read);
  return true;
}

bool ReadingView::Backward() {
  FMessage.clear();
  if (FPage->PageBackward()) return true;
  Node* previous = PreviousWithText(FCurrent);
  if (previous == nullptr) {
    Say(QStringLiteral("已是第一页"));
    return false;
  }
  // Opens the previous title at its end, so that paging back continues where its text leaves off;
  // PreviousChapter opens the same title at its start.
  return Go(previous, 0, true);
}

bool ReadingView::NextChapter() {
  FMessage.clear();
  Node* next = NextWithText(FCurrent);
  if (next == nullptr) {
    Say(QStringLiteral("已是最后一章"));
    return false;
  }
  return Go(next, 0, false);
}

bool ReadingView::PreviousChapter() {
  FMessage.clear();
  Node* previous = PreviousWithText(FCurrent);
  if (previous == nullptr) {
    Say(QStringLiteral("已是第一章"));
    return false;
  }
  return Go(previous, 0, false);
}

// Blends one page into the stored speed, four parts old to one part new, so a single odd page
// shifts it little. At 300 a minute, 100 characters read in 15 seconds make a sample of 400 and a
// new speed of 240 + 80 = 320.
void ReadingView::MeasureSpeed(int charactersRead) {
  // Restarted before the checks, so a rejected page still begins a new measurement.
  const qint64 ms = FSincePage.restart();
  if (ms < kShortestReadMs || ms > kLongestReadMs || charactersRead <= 0) return;
  const double sample = charactersRead * 60000.0 / double(ms);
  const double blended = 0.8 * FPreferences->charactersPerMinute + 0.2 * sample;
  // The lower bound also keeps the divisor in TimeLeft well above zero.
  FPreferences->charactersPerMinute = std::clamp(int(std::lround(blended)), 30, 10000);
}

void ReadingView::CycleColours() {
  FPreferences->theme = NextTheme(FPreferences->theme);
  ApplyPreferences();
  Say(QStringLiteral("配色：") + ReadingThemeName(FPreferences->theme));
}

double ReadingView::BookFraction() const {
  const int length = int(FPage->Text().size());
  // An empty chapter counts as fully read, which also avoids dividing by zero.
  const double inChapter = length == 0 ? 1.0 : double(FPage->EndOffset()) / length;
  // Without stored sizes the chapter's own fraction stands in for the book's.
  if (FBookSize <= 0) return inChapter;
  int64_t before = 0;
  for (const Chapter& chapter : FChapters) {
    // The chapter's share is weighted by its stored size. With sizes 1000 and 3000, halfway
    // through the second gives (1000 + 1500) / 4000 = 0.625, shown as 62%.
    if (chapter.node == FCurrent) return (before + inChapter * double(chapter.size)) / double(FBookSize);
    before += chapter.size;
  }
  return inChapter;
}

int64_t ReadingView::CharactersLeft() const {
  int64_t left = FPage->Text().size() - FPage->EndOffset();
  bool after = false;
  for (const Chapter& chapter : FChapters) {
    // Stored sizes count bytes; a Chinese character takes two.
    if (after) left += chapter.size / 2;
    // Set after the test above, so the current chapter's stored size is not added to the
    // characters already counted from its page. With 500 left on the page and 2000 bytes in later
    // chapters the result is 1500.
    after = after || chapter.node == FCurrent;
  }
  return left;
}

QString ReadingView::FooterText() const {
  if (FCurrent == nullptr || FBook == nullptr) return {};
  const QString separator = QStringLiteral("　｜　");
  const int length = int(FPage->Text().size());
  const double inChapter = length == 0 ? 1.0 : double(FPage->EndOffset()) / length;
  QString text = FSource->TitleName(FBook);
  // When the reader is in the top-level title itself, its name is given once.
  if (FBook != FCurrent) text += separator + FSource->TitleName(FCurrent);
  text += QStringLiteral("（%1 字）").arg(FChapterCharacters);
  text += separator + QStringLiteral("本章 ") + Percent(inChapter) + QStringLiteral("　全书 ") +
          Percent(BookFraction());
  text += separator + TimeLeft(CharactersLeft(), FPreferences->charactersPerMinute);
  if (!FMessage.isEmpty()) text += separator + FMessage;
  return text;
}

void ReadingView::UpdateFooter() { FFooter->setText(FooterText()); }

// A fade in progress still counts as visible; the small threshold treats a nearly finished one as
// gone.
bool ReadingView::FooterVisible() const { return FFooterOpacity->opacity() > 0.01; }

// The message is stored first because UpdateFooter builds the text from it. It stays there until a
// page or chapter move clears it.
void ReadingView::Say(const QString& message) {
  FMessage = message;
  UpdateFooter();
  ShowFooter();
}

void ReadingView::ShowFooter() {
  // A fade still running would go on lowering the opacity set on the next line.
  FFooterFade->stop();
  FFooterOpacity->setOpacity(1.0);
  // Starting a running timer begins its wait anew, so continued mouse movement keeps the footer
  // up.
  FFooterTimer->start(kFooterShownMs);
}

// Rebuilt on every showing, so the node pointers kept in the items come from the outline as it is
// now.
void ReadingView::ShowChapterList() {
  FChapterList->clear();
  const Outline& outline = FSource->Titles();
  const int32_t count = outline.SubtreeSize(FBook);
  const int32_t bookDepth = outline.Depth(FBook);
  Node* node = FBook;
  for (int32_t i = 0; i < count && node != nullptr; ++i, node = outline.Next(node)) {
    // Two full-width spaces for each level below the book: a title two levels down gets four.
    const QString indent(2 * (outline.Depth(node) - bookDepth), u'　');
    const bool current = node == FCurrent;
    auto* item = new QListWidgetItem((current ? QStringLiteral("▶ ") : QStringLiteral("　 ")) +
                                     indent + FSource->TitleName(node));
    item->setData(Qt::UserRole, QVariant::fromValue(static_cast<void*>(node)));
    // Titles without text stay listed to show the structure, but cannot be chosen.
    if (!FSource->HasText(node)) item->setFlags(item->flags() & ~Qt::ItemIsEnabled);
    FChapterList->addItem(item);
    if (current) FChapterList->setCurrentItem(item);
  }
  const QRect column = FPage->ColumnRect();
  // Stops short of the footer strip, so messages stay readable while the list is open.
  FChapterList->setGeometry(column.adjusted(0, 0, 0, -kFooterHeight));
  FChapterList->show();
  FChapterList->raise();
  FChapterList->setFocus();
  // Centring depends on the list's height, so it follows the geometry and the items.
  if (FChapterList->currentItem() != nullptr) FChapterList->scrollToItem(FChapterList->currentItem(), QAbstractItemView::PositionAtCenter);
}

bool ReadingView::ChapterListShown() const { return FChapterList->isVisible(); }

void ReadingView::JumpFromList() {
  QListWidgetItem* item = FChapterList->currentItem();
  FChapterList->hide();
  // Gives the keyboard back to the view; its keys would not work while the focus is elsewhere.
  setFocus();
  if (item == nullptr) return;
  Node* node = static_cast<Node*>(item->data(Qt::UserRole).value<void*>());
  // Choosing the title already shown only closes the list and keeps the page. HasText is asked
  // again because the current row can be one that is disabled.
  if (node != nullptr && node != FCurrent && FSource->HasText(node)) {
    Go(node, FSource->Place(node), false);
  }
}

void ReadingView::Leave() {
  FChapterList->hide();
  // Stored before Left is emitted, so that a directly connected slot already finds the place.
  if (FCurrent != nullptr) FSource->SetPlace(FCurrent, FPage->TopOffset());
  emit Left();
}

void ReadingView::keyPressEvent(QKeyEvent* event) {
  // Keypad keys carry a modifier of their own, which would make the exact comparison with Alt
  // fail.
  const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
  const int key = event->key();
  if (mods == Qt::AltModifier && (key == Qt::Key_Left || key == Qt::Key_Right)) {
    Node* target = key == Qt::Key_Left ? FSource->BackTarget() : FSource->ForwardTarget();
    // Place is read before Go runs, thus before Open stores the place of the title being left.
    if (target != nullptr) Go(target, FSource->Place(target), false);
    return;
  }
  switch (key) {
    case Qt::Key_Escape:
    case Qt::Key_F11:
      Leave();
      return;
    case Qt::Key_Space:
      (mods & Qt::ShiftModifier) ? Backward() : Forward();
      return;
    case Qt::Key_PageDown:
      Forward();
      return;
    case Qt::Key_PageUp:
      Backward();
      return;
    case Qt::Key_Home:
      FPage->ShowStart();
      return;
    case Qt::Key_End:
      FPage->ShowEnd();
      return;
    case Qt::Key_N:
      NextChapter();
      return;
    case Qt::Key_P:
      PreviousChapter();
      return;
    case Qt::Key_T:
      CycleColours();
      return;
    case Qt::Key_M:
      ShowChapterList();
      return;
    case Qt::Key_Plus:
    // On common layouts plus shares its key with equals, so enlarging works without Shift.
    case Qt::Key_Equal:
    case Qt::Key_Minus: {
      const int step = key == Qt::Key_Minus ? -2 : 2;
      FPreferences->fontPixelSize = std::clamp(FPreferences->fontPixelSize + step,
                                               ReadingPreferences::kMinFont, ReadingPreferences::kMaxFont);
      ApplyPreferences();
      return;
    }
    case Qt::Key_BracketLeft:
    case Qt::Key_BracketRight: {
      const int step = key == Qt::Key_BracketLeft ? -2 : 2;
      FPreferences->columnCharacters = std::clamp(FPreferences->columnCharacters + step,
                                                  ReadingPreferences::kMinColumn, ReadingPreferences::kMaxColumn);
      ApplyPreferences();
      Say(QStringLiteral("每行 %1 字").arg(FPreferences->columnCharacters));
      return;
    }
    default:
      break;
  }
  // Comes after the switch because Space, the letters and the signs handled there are printable
  // too and would be taken for edits.
  if (WouldEdit(event)) {
    Say(QStringLiteral("阅读模式不能修改正文；按 Esc 回到编辑"));
    return;
  }
  QWidget::keyPressEvent(event);
}

// Collects wheel units until they make a whole notch, so a fine-grained wheel sending 30 at a time
// needs four events for a page. A delta of -300 turns two pages forward and leaves -60 for the
// next event.
void ReadingView::wheelEvent(QWheelEvent* event) {
  FWheel += event->angleDelta().y();
  while (FWheel <= -kWheelStep) {
    FWheel += kWheelStep;
    Forward();
  }
  while (FWheel >= kWheelStep) {
    FWheel -= kWheelStep;
    Backward();
  }
  event->accept();
}

void ReadingView::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::BackButton || event->button() == Qt::ForwardButton) {
    Node* target = event->button() == Qt::BackButton ? FSource->BackTarget() : FSource->ForwardTarget();
    if (target != nullptr) Go(target, FSource->Place(target), false);
    return;
  }
  if (event->button() != Qt::LeftButton) return;
  const int x = int(event->position().x());
  // In a view 900 wide, x above 600 goes forward and x below 300 goes back; the middle only brings
  // up the footer.
  if (x > width() * 2 / 3) {
    Forward();
  } else if (x < width() / 3) {
    Backward();
  } else {
    ShowFooter();
  }
}

void ReadingView::mouseMoveEvent(QMouseEvent* event) {
  ShowFooter();
  QWidget::mouseMoveEvent(event);
}

bool ReadingView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == FPage) {
    switch (event->type()) {
      case QEvent::MouseMove:
        ShowFooter();
        break;
      case QEvent::MouseButtonPress:
        // The page fills the view from its top left corner, so its coordinates serve for the
        // view's thirds unchanged.
        mousePressEvent(static_cast<QMouseEvent*>(event));
        // Consumed here: an event the page leaves unhandled would pass to its parent, this view,
        // and turn a second page.
        return true;
      case QEvent::Wheel:
        wheelEvent(static_cast<QWheelEvent*>(event));
        return true;
      default:
        break;
    }
  } else if (watched == FChapterList && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    // Taken before the list sees them: an unhandled Esc would pass on to the view and leave it,
    // and M would start the list's own search by typing.
    if (key->key() == Qt::Key_Escape || key->key() == Qt::Key_M) {
      FChapterList->hide();
      setFocus();
      return true;
    }
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      // Here, not through the list's activation: the key would go on to the page, which
      // takes Enter for an edit.
      JumpFromList();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void ReadingView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  FPage->setGeometry(rect());
  FFooter->setGeometry(0, height() - kFooterHeight, width(), kFooterHeight);
  // ColumnRect is asked after the page has its new size, so an open list follows the new column.
  if (ChapterListShown()) FChapterList->setGeometry(FPage->ColumnRect().adjusted(0, 0, 0, -kFooterHeight));
}

void ReadingView::closeEvent(QCloseEvent* event) {
  // Closed by the window system (Alt+F4): leave as Esc does.
  event->ignore();
  // The ignored event leaves the window open; what becomes of it is up to whoever receives Left.
  Leave();
}

}  // namespace veltrane
