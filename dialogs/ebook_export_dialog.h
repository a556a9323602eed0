// "导出为电子书": what the exported book is called and how it is laid out, and where it goes.
//
//   书名  the book's title (default: the title's name); OK needs one
//   作者  the author (the caller remembers the last one and gives it back next time)
//   语言  简体中文 (zh-CN) or 繁體中文 (zh-TW), preselected from a sample of the text: traditional
//         when its frequent characters are mostly traditional (ebook/chinese_script.h)
//   排版  横排 (horizontal) or 竖排 (vertical writing, pages right to left)
//   文件  the file (default: the title's name made safe for a file name, ".epub", in the given
//         folder); "浏览..." asks with browse(current); ".epub" is added to a name without it
//   封面  a picture (PNG or JPEG) for the cover; empty: a plain one with the title.
//         "选择..." asks with pickCover(current)
// Enter accepts (OK is the default button), Escape cancels.
#ifndef VELTRANE_DIALOGS_EBOOK_EXPORT_DIALOG_H_
#define VELTRANE_DIALOGS_EBOOK_EXPORT_DIALOG_H_

#include <functional>

#include <QDialog>
#include <QString>
#include <QStringView>

class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace veltrane {

class TEbookExportDialog : public QDialog {
  Q_OBJECT

 public:
  struct Choice {
    QString title;
    QString author;
    QString language;  // "zh-CN" or "zh-TW"
    bool vertical = false;
    QString file;
    QString cover;  // empty: the generated cover
  };

  // browse(current file) gives the chosen file, empty when the user cancelled.
  TEbookExportDialog(const QString& titleName, const QString& author, QStringView sample,
                     const QString& folder, std::function<QString(const QString&)> browse,
                     QWidget* parent = nullptr);
  TEbookExportDialog(const TEbookExportDialog&) = delete;
  TEbookExportDialog& operator=(const TEbookExportDialog&) = delete;

  Choice GetChoice() const;

  // Components, owned by the dialog.
  QLineEdit* TitleEdit = nullptr;
  QLineEdit* AuthorEdit = nullptr;
  QComboBox* LanguageComboBox = nullptr;  // 简体中文, 繁體中文
  QRadioButton* HorizontalButton = nullptr;
  QRadioButton* VerticalButton = nullptr;
  QLineEdit* FileEdit = nullptr;
  QPushButton* BrowseButton = nullptr;
  QLineEdit* CoverEdit = nullptr;
  QPushButton* CoverButton = nullptr;
  QPushButton* OkButton = nullptr;
  QPushButton* CancelButton = nullptr;

 private:
  void UpdateOk();
  std::function<QString(const QString&)> FBrowse;

 public:
  // The chooser of "选择..." beside 封面; without one the button does nothing.
  void SetCoverPicker(std::function<QString(const QString&)> pick) { FPickCover = std::move(pick); }

 private:
  std::function<QString(const QString&)> FPickCover;
};

}  // namespace veltrane

#endif  // VELTRANE_DIALOGS_EBOOK_EXPORT_DIALOG_H_
