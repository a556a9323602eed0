// Contents and index files come from help files of any origin: reading one must never crash,
// hang or recurse without bound, whatever its bytes.
#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dialogs/help_sitemap.h"

namespace {

std::size_t Depth(const std::vector<veltrane::SitemapEntry>& entries) {
  std::size_t deepest = 0;
  for (const auto& entry : entries) deepest = std::max(deepest, 1 + Depth(entry.children));
  return deepest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view html(reinterpret_cast<const char*>(data), size);
  const auto entries = veltrane::ParseSitemap(html);
  if (Depth(entries) > 64) __builtin_trap();
  (void)veltrane::FirstSitemapLocal(entries, [](const std::string& local) { return local.empty(); });
  return 0;
}
