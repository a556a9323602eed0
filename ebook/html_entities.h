// Named character references ("amp", "nbsp", "ldquo", ...) as HTML defines them.
#ifndef VELTRANE_EBOOK_HTML_ENTITIES_H_
#define VELTRANE_EBOOK_HTML_ENTITIES_H_

#include <string_view>

namespace veltrane::ebook {

// The character the name stands for (case matters: "Aacute" is not "aacute"); 0 for none.
char32_t NamedEntityCode(std::string_view name);

}  // namespace veltrane::ebook

#endif  // VELTRANE_EBOOK_HTML_ENTITIES_H_
