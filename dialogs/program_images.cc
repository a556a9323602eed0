#include "dialogs/program_images.h"

// Q_INIT_RESOURCE names a function at global scope, so it cannot be used inside a namespace.
static void InitResourcesOnce() {
  static const bool done = [] {
    // In a static library nothing else refers to the compiled resources, so the linker would
    // drop them without this explicit call.
    Q_INIT_RESOURCE(dialogs);
    return true;
  }();
  (void)done;
}

namespace veltrane {

void InitDialogsResources() { InitResourcesOnce(); }

QIcon ProgramIcon() {
  QIcon icon;
  for (int side : {16, 24, 32, 48, 64}) {
    icon.addPixmap(RenderSvg(QString::fromLatin1(kProgramIconResource), QSize(side, side)));
  }
  return icon;
}

}  // namespace veltrane
