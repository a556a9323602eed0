#include "dialogs/chm_browser.h"

#include <utility>

#include <QDesktopServices>
#include <QStringDecoder>
#include <QTextDocument>

#include "dialogs/chm_file.h"

namespace veltrane {

QString DecodeHelpText(const QByteArray& bytes) {
  // A charset named in the page wins; without one, UTF-8, and GB18030 (a superset of the GBK
  // older Chinese help files are written in) when the bytes are no valid UTF-8.
  QStringDecoder decoder = QStringDecoder::decoderForHtml(bytes);
  if (!decoder.isValid()) decoder = QStringDecoder(QStringDecoder::Utf8);
  QString text = decoder.decode(bytes);
  if (decoder.hasError()) {
    QStringDecoder gb("GB18030");
    if (gb.isValid()) text = gb.decode(bytes);
  }
  return text;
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
                                .arg(QString::fromStdString(FFile->Path().string()),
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
