// The stand-ins of the editor's form (see editor_form.h): a text document takes U+2028, U+2029,
// U+FDD0 and U+FDD1 for structure, so the editor holds each as a lone low surrogate
// U+DC01..U+DC04. Qt-free, for the code page's own conversion.
#ifndef VELTRANE_TEXT_STAND_INS_H_
#define VELTRANE_TEXT_STAND_INS_H_

namespace veltrane::text {

// The stand-in of c, or 0 when c is held as itself.
char16_t StandInFor(char16_t c);
// The character a stand-in stands for, or 0 when c is no stand-in.
char16_t StandInOriginal(char16_t c);

}  // namespace veltrane::text

#endif  // VELTRANE_TEXT_STAND_INS_H_
