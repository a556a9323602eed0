// Qt's own texts in Chinese: the buttons of message boxes ("确定", "取消"), the file dialogs, the
// context menu of line edits and the other words Qt supplies itself, so that they match the
// program's Chinese menus and messages whatever the system's language is.
#ifndef VELTRANE_APP_QT_TEXTS_H_
#define VELTRANE_APP_QT_TEXTS_H_

class QCoreApplication;
class QTranslator;

namespace veltrane {

// Loads Qt's simplified Chinese translation from Qt's translations folder and installs it on
// app, which owns it. Returns it, or nullptr (Qt's English texts stay) when the translation is
// not installed on this system.
QTranslator* InstallChineseQtTexts(QCoreApplication& app);

}  // namespace veltrane

#endif  // VELTRANE_APP_QT_TEXTS_H_
