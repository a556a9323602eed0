// Qt's own file dialogs in a test, on every platform: on Windows the program shows the
// platform's dialogs, which a test cannot type into through Qt's widgets.
#ifndef VELTRANE_TESTS_APP_QT_FILE_DIALOGS_ONLY_H_
#define VELTRANE_TESTS_APP_QT_FILE_DIALOGS_ONLY_H_

#include <QCoreApplication>

namespace veltrane::testing {

// While it lives, file dialogs created are Qt's own.
class QtFileDialogsOnly {
 public:
  QtFileDialogsOnly() : FBefore(QCoreApplication::testAttribute(Qt::AA_DontUseNativeDialogs)) {
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
  }
  ~QtFileDialogsOnly() { QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs, FBefore); }
  QtFileDialogsOnly(const QtFileDialogsOnly&) = delete;
  QtFileDialogsOnly& operator=(const QtFileDialogsOnly&) = delete;

 private:
  bool FBefore;
};

}  // namespace veltrane::testing

#endif  // VELTRANE_TESTS_APP_QT_FILE_DIALOGS_ONLY_H_
