#include "dialogs/song_font.h"

#include <QStringList>

namespace veltrane {

QFont SongFont(int pixelSize) {
  QFont font;
  // Fontconfig does not map the Chinese name to a Song face by itself, so the list names the
  // faces that stand in for it: Windows' own, then Debian's Noto Serif CJK SC (fonts-noto-cjk:
  // full GBK coverage, and line metrics that keep lines of Chinese apart; UMing's make the
  // strokes of one line touch the next), then fonts-arphic-uming. UMing lacks about two
  // thousand GBK characters; WenQuanYi Zen Hei draws those instead of empty boxes.
  font.setFamilies(QStringList{QStringLiteral("宋体"), QStringLiteral("SimSun"),
                               QStringLiteral("Noto Serif CJK SC"),
                               QStringLiteral("AR PL UMing CN"), QStringLiteral("AR PL UMing TW"),
                               QStringLiteral("WenQuanYi Zen Hei")});
  font.setStyleHint(QFont::Serif);
  font.setPixelSize(pixelSize);
  return font;
}

QFont SongPrintFont(const QFont& font) {
  QFont print = font;
  QStringList families = font.families();
  families.removeAll(QStringLiteral("Noto Serif CJK SC"));
  print.setFamilies(families);
  return print;
}

}  // namespace veltrane
