#include "app/error_display.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStringDecoder>

#include "app/message_boxes.h"
#include "library/status.h"
#include "text/codepage.h"

namespace veltrane {

QString ApplicationTitle() {
  QString name;
  if (QCoreApplication::instance() != nullptr) {
    name = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
  }
  name = name.section(QLatin1Char('.'), 0, 0);
  if (name.isEmpty()) return QStringLiteral("Veltrane");
  return name.left(1).toUpper() + name.mid(1).toLower();
}

QString ErrorDisplayText(const QString& message) {
  if (message.isEmpty()) return message;
  const QChar last = message.back();
  // A Chinese sentence (one that starts in Chinese, whatever file name it ends in) ends in the
  // Chinese full stop; after its own end mark or closing bracket nothing more.
  if (message.front().unicode() >= 0x2E80) {
    if (QStringView(u"。！？…）」』”").contains(last)) return message;
    return message + QChar(u'。');
  }
  if (last > QLatin1Char('.')) return message + QLatin1Char('.');
  return message;
}

QString MessageText(const std::string& bytes) {
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = utf8.decode(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
  if (!utf8.hasError()) return text;
  return text::DecodeStored(bytes);
}

QString StatusText(const Status& status) {
  QString text = MessageText(status.Message());
  if (!status.Reason().empty()) {
    text += QStringLiteral(" (") + MessageText(status.Reason()) + QLatin1Char(')');
  }
  return text;
}

bool ShowIfFailed(MessageBoxes& boxes, const Status& status) {
  if (status.IsOk()) return true;
  boxes.ShowError(StatusText(status));
  return false;
}

}  // namespace veltrane
