// Whether a Chinese text is written in traditional characters, for choosing a book's language.
#ifndef VELTRANE_EBOOK_CHINESE_SCRIPT_H_
#define VELTRANE_EBOOK_CHINESE_SCRIPT_H_

#include <string_view>

namespace veltrane::ebook {

// True when more of the text's frequent characters are in their traditional form (這, 們, 說,
// ...) than in their simplified one (这, 们, 说, ...); a text with neither is simplified.
bool LooksTraditional(std::u16string_view text);

}  // namespace veltrane::ebook

#endif  // VELTRANE_EBOOK_CHINESE_SCRIPT_H_
