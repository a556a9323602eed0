// The reading view: a book read chapter after chapter in a calm page, full screen (or
// maximized), by day, eye-care or night colours.
//
// It shows one title's text at a time in a ReadingPage and goes on to the next title in the
// outline that has text at the end of one (back to the previous one at the start), whatever its
// depth. A slim footer names the book (the top-level title) and the chapter and says where the
// reader is: the percentage within the chapter and within the book (by stored size) and the
// reading time left at the speed the view measures (characters paged per minute); it fades out
// while reading and comes back when the mouse moves. M shows the book's titles (目录).
//
// The view never changes a text: a key that would edit is answered in the footer. Each title's
// reading place and the back/forward history are the window's (ReadingSource). Leaving (Esc or
// F11) emits Left; Current() and Page()->TopOffset() are then the title and the place reached,
// where the window shows that title.
//
// Keys: Space, PageDown, the wheel, a click on the right third: forward; Shift+Space, PageUp, a
// click on the left third: back; Home, End; N, P: next, previous chapter; T: colours; M: titles;
// + and -: face size; [ and ]: line length; Alt+Left, Alt+Right: back and forward.
//
// Window thread only.
#ifndef VELTRANE_APP_READING_VIEW_READING_VIEW_H_
#define VELTRANE_APP_READING_VIEW_READING_VIEW_H_

#include <cstdint>
#include <vector>

#include <QElapsedTimer>
#include <QString>
#include <QWidget>

#include "app/reading_view/reading_preferences.h"
#include "library/outline.h"

class QGraphicsOpacityEffect;
class QLabel;
class QListWidget;
class QPropertyAnimation;
class QTimer;

namespace veltrane {

class ReadingPage;
class ReadingSource;

class ReadingView : public QWidget {
  Q_OBJECT

 public:
  using Node = Outline::Node;

  // preferences outlive the view; the view changes them (colours, sizes, speed) as the reader does.
  ReadingView(ReadingSource* source, ReadingPreferences* preferences, QWidget* parent = nullptr);
  ~ReadingView() override;

  // Shows node's text with the line holding top first. False, showing nothing new, when the text
  // cannot be read (the reason in *error).
  bool Open(Node* node, int32_t top, QString* error);
  Node* Current() const { return FCurrent; }
  ReadingPage* Page() const { return FPage; }

  // A page, a chapter, the start or the end; what the keys and the mouse do.
  bool Forward();
  bool Backward();
  bool NextChapter();
  bool PreviousChapter();
  void CycleColours();
  void ShowChapterList();
  bool ChapterListShown() const;
  // Leaves the view: the place is kept and Left emitted.
  void Leave();

  // What the footer says now.
  QString FooterText() const;
  bool FooterVisible() const;

  // The next (previous) title in the outline after (before) node that has a text; null at the
  // outline's end (start).
  Node* NextWithText(const Node* node) const;
  Node* PreviousWithText(const Node* node) const;

 signals:
  void Left();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Chapter {
    Node* node;
    int64_t size;
  };
  // Shows node (its place: top) as the current title, keeping the old one's place.
  bool Go(Node* node, int32_t top, bool atEnd);
  void LoadBook();
  void ApplyPreferences();
  void UpdateFooter();
  void Say(const QString& message);
  void ShowFooter();
  void MeasureSpeed(int charactersRead);
  void JumpFromList();
  double BookFraction() const;
  int64_t CharactersLeft() const;

  ReadingSource* FSource;
  ReadingPreferences* FPreferences;
  ReadingPage* FPage;
  QLabel* FFooter;
  QGraphicsOpacityEffect* FFooterOpacity;
  QPropertyAnimation* FFooterFade;
  QTimer* FFooterTimer;
  QListWidget* FChapterList;
  Node* FCurrent = nullptr;
  Node* FBook = nullptr;
  std::vector<Chapter> FChapters;  // the book's titles with text, in outline order
  int64_t FBookSize = 0;
  int64_t FChapterCharacters = 0;  // 字数 of the chapter shown
  QString FMessage;  // said in the footer until the next page
  QElapsedTimer FSincePage;
  int FWheel = 0;  // wheel units not yet turned into a page
};

}  // namespace veltrane

#endif  // VELTRANE_APP_READING_VIEW_READING_VIEW_H_
