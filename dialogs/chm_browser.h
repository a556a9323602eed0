// A text browser that shows the pages of one compiled help file.
//
// Pages have URLs "chm:/page.htm". Relative links, images and style sheets inside a page are
// read from the same help file; a link to another scheme (a web page, "mailto:") is handed to
// the external opener instead of being shown here.
#ifndef VELTRANE_DIALOGS_CHM_BROWSER_H_
#define VELTRANE_DIALOGS_CHM_BROWSER_H_

#include <functional>
#include <string>

#include <QTextBrowser>
#include <QUrl>

namespace veltrane {

class ChmFile;

// The text of a page, contents or index file of a help file: in the charset the file names,
// else UTF-8, else GB18030 (a superset of the GBK older Chinese help files are written in).
QString DecodeHelpText(const QByteArray& bytes);

class ChmBrowser : public QTextBrowser {
  Q_OBJECT

 public:
  using LinkOpener = std::function<void(const QUrl&)>;

  static constexpr const char* kScheme = "chm";
  static QUrl PageUrl(const std::string& page);

  explicit ChmBrowser(QWidget* parent = nullptr);

  // The file whose pages are shown; not owned, must outlive its use here. Null shows nothing.
  void SetFile(const ChmFile* file);
  const ChmFile* File() const { return FFile; }

  // Where links to other schemes go; QDesktopServices::openUrl until set.
  void SetLinkOpener(LinkOpener opener);

  // The page shown, as stored in the file ("/book6.htm"); empty when none.
  std::string CurrentPage() const;

  QVariant loadResource(int type, const QUrl& name) override;

 private:
  void AnchorClick(const QUrl& url);

  const ChmFile* FFile = nullptr;
  LinkOpener FLinkOpener;
};

}  // namespace veltrane

#endif  // VELTRANE_DIALOGS_CHM_BROWSER_H_
