// Text as the editor holds it, beyond the line breaks of codepage.h: the characters a text
// document cannot hold as themselves, and text that comes into the editor from outside or goes
// out of it through the clipboard.
//
// A text document takes four characters for structure: U+2029, U+FDD0 and U+FDD1 end a block,
// and U+2028 breaks the line within one. A stored text that holds them (they are valid GB18030)
// would show them as line breaks and be saved with CR LF in their place. In the editor each of
// them is held as a stand-in instead: a lone low surrogate U+DC01..U+DC04, below the escapes of
// undecodable bytes (U+DC80..U+DCFF), which no decoding produces otherwise. The editor draws it
// as an unknown character, and storing the text writes the original character again.
#ifndef VELTRANE_TEXT_EDITOR_FORM_H_
#define VELTRANE_TEXT_EDITOR_FORM_H_

#include <QString>
#include <QStringView>

#include "text/stand_ins.h"

namespace veltrane::text {


// Text that enters the editor from outside (paste, drop, an input method's commit): NULs
// removed (a stored text ends at a NUL, so one inside would cut it short on the next load),
// CR LF and lone CRs as "\n", the four structural characters as their stand-ins, and every
// lone surrogate (half of a character, or what another program took for a stray byte) as
// U+FFFD: none of it may become a byte that pairs with its neighbour. What the user pastes is
// thus stored as it was.
QString IncomingEditorText(QStringView text);
// Text that travels between editors of this program (copy and paste, a drag within the text):
// selected is the editor's selection (QTextCursor::selectedText, blocks separated by U+2029);
// lines are separated by "\n", and everything else stays as it is, stray bytes included.
QString OwnEditorText(QStringView selected);
// Editor text that leaves it (copy, drag): line and block breaks as "\n", stand-ins as the
// characters they stand for.
QString OutgoingEditorText(QStringView text);

}  // namespace veltrane::text

#endif  // VELTRANE_TEXT_EDITOR_FORM_H_
