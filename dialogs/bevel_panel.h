// A plain panel with an outer and an inner bevel, as the classic dialogs draw their groups.
#ifndef VELTRANE_DIALOGS_BEVEL_PANEL_H_
#define VELTRANE_DIALOGS_BEVEL_PANEL_H_

#include <QWidget>

namespace veltrane {

class BevelPanel : public QWidget {
  Q_OBJECT

 public:
  enum class Bevel { kNone, kRaised, kLowered };

  // By default: lowered outer bevel, raised inner bevel, no gap between them.
  explicit BevelPanel(QWidget* parent = nullptr);

  void SetBevels(Bevel outer, Bevel inner);
  Bevel OuterBevel() const { return FOuter; }
  Bevel InnerBevel() const { return FInner; }
  // Pixels between the outer and the inner bevel.
  void SetBorderWidth(int width);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Bevel FOuter = Bevel::kLowered;
  Bevel FInner = Bevel::kRaised;
  int FBorderWidth = 0;
};

}  // namespace veltrane

#endif  // VELTRANE_DIALOGS_BEVEL_PANEL_H_
