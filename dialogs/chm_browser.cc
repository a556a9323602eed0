#include "dialogs/chm_browser.h"

#include <utility>

#include <QDesktopServices>
#include <QStringDecoder>
#include <QTextDocument>

#include "dialogs/chm_file.h"
#include "text/codepage.h"
#include "text/local_path.h"

namespace veltrane {

QString DecodeHelpText(const QByteArray& bytes) {
  // A charset named in the page wins where this build can decode it; else UTF-8, and GB18030 (a
  // superset of the GBK that Chinese help files' contents and index are written in) when the
  // bytes are no valid UTF-8. GB18030 comes from the program's own tables: Qt for Windows has
  // no converter for it.
  QStringDecoder named = QStringDecoder::decoderForHtml(bytes);
  if (named.isValid()) {
    QString text = named.decode(bytes);
    if (!named.hasError()) return text;
  }
  QStringDecoder utf8(QStringDecoder::Utf8);
  QString decoded = utf8.decode(bytes);
  if (!utf8.hasError()) return decoded;
  return text::DecodeStored(std::string_view(bytes.constData(), size_t(bytes.size())));
}

QUrl ChmBrowser::PageUrl(const std::string& page) {
  QUrl url;
  url.setScheme(QString::fromLatin1(kScheme));
  QString path = QString::fromStdString(page);
  if (!path.startsWith(u'/')) path.prepend(u'/');
  url.setPath(path);
  return url;
}

ChmBrowser::ChmBrowser(QWidget* parent)
    : QTextBrowser(parent), FLinkOpener([](const QUrl& url) { QDesktopServices::openUrl(url); }) {
  // Links are followed here, so that the ones leaving the help file can go elsewhere.
  setOpenLinks(false);
  connect(this, &QTextBrowser::anchorClicked, this, &ChmBrowser::AnchorClick);
}

void ChmBrowser::SetFile(const ChmFile* file) {
  FFile = file;
  clearHistory();
  clear();
}

void ChmBrowser::SetLinkOpener(LinkOpener opener) { FLinkOpener = std::move(opener); }

std::string ChmBrowser::CurrentPage() const {
  if (source().scheme() != QLatin1String(kScheme)) return {};
  return source().path().toStdString();
}

QVariant ChmBrowser::loadResource(int type, const QUrl& name) {
  const QUrl url = name.isRelative() ? source().resolved(name) : name;
  if (FFile == nullptr || url.scheme() != QLatin1String(kScheme)) return {};
  const std::string page = url.path().toStdString();
  const auto bytes = FFile->Read(page);
  if (!bytes) {
    if (type != QTextDocument::HtmlResource) return {};
    // A page the file lacks: say so in the window rather than show an empty one.
    const QString missing = QStringLiteral("Cannot open file %1::%2")
                                .arg(DisplayPath(FFile->Path()),
                                     QString::fromStdString(page));
    return QStringLiteral("<html><body><p>%1</p></body></html>").arg(missing.toHtmlEscaped());
  }
  const QByteArray data(bytes->data(), static_cast<qsizetype>(bytes->size()));
  if (type == QTextDocument::HtmlResource) return DecodeHelpText(data);
  if (type == QTextDocument::StyleSheetResource) return QString::fromUtf8(data);
  return data;
}

void ChmBrowser::AnchorClick(const QUrl& url) {
  if (url.scheme() == QLatin1String(kScheme)) {
    setSource(url, QTextDocument::HtmlResource);
  } else if (FLinkOpener) {
    FLinkOpener(url);
  }
}

}  // namespace veltrane
