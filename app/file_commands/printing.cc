#include "app/file_commands/printing.h"

#include <string>

#include <QAbstractTextDocumentLayout>
#include <QFont>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTextDocument>
#include <QTextOption>

#include "text/codepage.h"

namespace veltrane {

namespace {

// A pixel-sized font would print a few printer dots high: give it the point size it shows at.
QFont PrintFont(QFont font, qreal fontDpi) {
  if (font.pixelSize() > 0 && fontDpi > 0) font.setPointSizeF(font.pixelSize() * 72.0 / fontDpi);
  return font;
}

Status PrinterError(const QPrinter& printer) {
  return Status::IOError("Cannot print to " + printer.printerName().toStdString());
}

}  // namespace

QString PrintJobName(QStringView caption) {
  return text::StoredPrefix(caption, kMaxPrintJobNameBytes).toString();
}

Status PrintOnDefaultPrinter(const QString& text, const QFont& font, qreal fontDpi,
                             const QString& jobName, int* pages) {
  const QPrinterInfo info = QPrinterInfo::defaultPrinter();
  if (info.isNull()) return Status::NotFound("There is no default printer currently selected");

  QPrinter printer(info, QPrinter::HighResolution);
  printer.setDocName(jobName);
  // The whole printable area: the margins are the printer's own unprintable edges, nothing more.
  const QPageLayout layout = printer.pageLayout();
  printer.setPageMargins(layout.minimumMargins(), layout.units());
  if (!printer.isValid()) return PrinterError(printer);

  QTextDocument document;
  document.setDefaultFont(PrintFont(font, fontDpi));
  QTextOption option = document.defaultTextOption();
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  // Tab stops as far apart as in the editor, which counts the same default in its own pixels.
  if (fontDpi > 0) {
    option.setTabStopDistance(option.tabStopDistance() * printer.logicalDpiX() / fontDpi);
  }
  document.setDefaultTextOption(option);
  document.setDocumentMargin(0);
  document.setPlainText(text);
  // Laid out in the printer's own units, one page per page rectangle; lines that would straddle
  // a page boundary move to the next page.
  document.documentLayout()->setPaintDevice(&printer);
  const QSizeF page = printer.pageRect(QPrinter::DevicePixel).size();
  document.setPageSize(page);
  const int count = document.pageCount();

  QPainter painter;
  if (!painter.begin(&printer)) return PrinterError(printer);
  for (int i = 0; i < count; ++i) {
    if (i > 0 && !printer.newPage()) {
      painter.end();
      return PrinterError(printer);
    }
    const QRectF clip(0, i * page.height(), page.width(), page.height());
    painter.save();
    painter.translate(0, -clip.top());
    painter.setClipRect(clip);
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = clip;
    context.palette.setColor(QPalette::Text, Qt::black);
    document.documentLayout()->draw(&painter, context);
    painter.restore();
  }
  if (!painter.end() || printer.printerState() == QPrinter::Error) return PrinterError(printer);
  if (pages != nullptr) *pages = count;
  return Status::Ok();
}

}  // namespace veltrane
