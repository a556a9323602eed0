// Printing a title's text: on the default printer, without a dialog.
#ifndef VELTRANE_APP_FILE_COMMANDS_PRINTING_H_
#define VELTRANE_APP_FILE_COMMANDS_PRINTING_H_

#include <QString>
#include <QStringView>

#include "library/status.h"

class QFont;

namespace veltrane {

// Longest print job name, in stored bytes.
inline constexpr int kMaxPrintJobNameBytes = 31;

// The job name for a title caption: its first kMaxPrintJobNameBytes bytes in the stored form,
// cut before a character that would not fit whole (a Chinese character is never halved).
QString PrintJobName(QStringView caption);

// Prints text (the editor's form, "\n" between lines) on the system's default printer as the
// job jobName. The text is laid out as the editor lays it out (its font, lines wrapped at word
// boundaries or anywhere) over the whole printable area of each page: no margins besides the
// printer's own unprintable edges, no header, footer or page number; pages follow one another
// until all the text is printed. font is the editor's font; a font sized in pixels is scaled
// from fontDpi (the editor's logical resolution) so that it prints at the size it shows.
//
// Errors: "There is no default printer currently selected" when there is none; "Cannot print to
// %s" (the printer's name) when the printer cannot be started or fails. *pages, when given,
// receives the number of pages sent.
Status PrintOnDefaultPrinter(const QString& text, const QFont& font, qreal fontDpi,
                             const QString& jobName, int* pages = nullptr);

}  // namespace veltrane

#endif  // VELTRANE_APP_FILE_COMMANDS_PRINTING_H_
