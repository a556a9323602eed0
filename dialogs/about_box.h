// The about box: product name, version, the maker's rights and credit, two links, and behind
// the front panel a note of the maker that a click on the credit line uncovers. The same box,
// without its border and OK button, is the splash screen (ShowAsSplash).
//
// Hovering a link colours it navy and shows the hand cursor; moving on to the panels or the
// rights and credit lines gives the link its own colour back (green for the home page, red
// for the e-mail link). A click on a link hands the hovered link's address to the link
// opener, QDesktopServices::openUrl unless SetLinkOpener replaced it.
#ifndef VELTRANE_DIALOGS_ABOUT_BOX_H_
#define VELTRANE_DIALOGS_ABOUT_BOX_H_

#include <functional>

#include <QColor>
#include <QDialog>
#include <QUrl>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace veltrane {

class BevelPanel;
class ShadowLabel;

class TAboutBox : public QDialog {
  Q_OBJECT

 public:
  using LinkOpener = std::function<void(const QUrl&)>;

  static constexpr int kClientWidth = 298;
  static constexpr int kClientHeight = 221;
  static constexpr int kSplashBottomMargin = 10;

  static inline const QColor kHomePageColor{0, 128, 0};  // green
  static inline const QColor kEMailColor{255, 0, 0};     // red
  static inline const QColor kHoverColor{0, 0, 128};     // navy

  static constexpr const char* kHomePage = "http://tarnwick.example.com/";
  static constexpr const char* kEMail = "mailto:veltrane@tarnwick.example.com";

  explicit TAboutBox(QWidget* parent = nullptr);
  TAboutBox(const TAboutBox&) = delete;
  TAboutBox& operator=(const TAboutBox&) = delete;

  // Turns the box into the splash screen and puts it on the screen: no border, no OK button,
  // cut off below the front panel (183 pixels high inside), shown without being modal and
  // painted before this returns. Only paint and other non-input events are processed.
  void ShowAsSplash();

  void SetLinkOpener(LinkOpener opener);
  // The link the mouse was last over; null until the first one.
  ShadowLabel* HoverLabel() const { return FHoverLabel; }

  // Handlers, also callable directly.
  void EMailLabelMouseMove(ShadowLabel* label);  // the mouse over a link
  void Panel1MouseMove();     // the mouse over a panel, the rights line or the credit line
  void HomePageLabelClick();  // a click on a link: open the hovered one
  void ChineseInfo2Click();   // a click on the credit line: uncover the note

  // Components, owned by the box.
  BevelPanel* BackPanel = nullptr;   // fills the box
  QPlainTextEdit* NoteMemo = nullptr;  // the maker's note, behind FrontPanel
  BevelPanel* FrontPanel = nullptr;  // the panel the mouse handlers call Panel1
  QLabel* IconImage = nullptr;
  QLabel* PictureImage = nullptr;
  ShadowLabel* ProductNameLabel = nullptr;
  ShadowLabel* VersionLabel = nullptr;
  ShadowLabel* RightsLabel = nullptr;
  ShadowLabel* ChineseInfo2 = nullptr;  // the credit line
  ShadowLabel* HomePageLabel = nullptr;
  ShadowLabel* EMailLabel = nullptr;
  QPushButton* OkButton = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  QColor NormalColor(const ShadowLabel* label) const;
  ShadowLabel* AddLine(const QString& text, const QColor& color, int pixelSize, const QRect& place);

  ShadowLabel* FHoverLabel = nullptr;
  LinkOpener FLinkOpener;
};

}  // namespace veltrane

#endif  // VELTRANE_DIALOGS_ABOUT_BOX_H_
