// The contents (.hhc) and index (.hhk) files of a compiled help file: HTML "site maps" whose
// entries are <object type="text/sitemap"> elements inside nested <ul> lists:
//
//   <ul>
//     <li><object type="text/sitemap">
//           <param name="Name" value="编辑文字">
//           <param name="Local" value="editing.htm">
//         </object>
//     <ul> ...entries below it... </ul>
//   </ul>
//
// An index entry may name several topics: a first Name (the keyword), then a Name and a Local
// for each topic. Tags and attribute names are read without regard to case; a value's character
// references (&amp;, &#20013;, &#x4E2D;) are resolved. Anything else in the file is ignored, and
// a damaged file gives what could be read before the damage, never an error.
#ifndef VELTRANE_DIALOGS_HELP_SITEMAP_H_
#define VELTRANE_DIALOGS_HELP_SITEMAP_H_

#include <string>
#include <string_view>
#include <vector>

namespace veltrane {

struct SitemapTopic {
  std::string name;   // the topic's own title, else the entry's name
  std::string local;  // the page in the help file, with any "#anchor"
};

struct SitemapEntry {
  std::string name;
  std::vector<SitemapTopic> topics;  // empty for a heading without a page
  std::vector<SitemapEntry> children;
};

// The entries of a site map whose text is in UTF-8 (names come back as they stand in it).
std::vector<SitemapEntry> ParseSitemap(std::string_view html);

// The first topic of the first entry, depth first, that passes accept; empty when none does.
template <typename Accept>
std::string FirstSitemapLocal(const std::vector<SitemapEntry>& entries, const Accept& accept) {
  for (const SitemapEntry& entry : entries) {
    for (const SitemapTopic& topic : entry.topics) {
      if (accept(topic.local)) return topic.local;
    }
    if (std::string below = FirstSitemapLocal(entry.children, accept); !below.empty()) {
      return below;
    }
  }
  return {};
}

}  // namespace veltrane

#endif  // VELTRANE_DIALOGS_HELP_SITEMAP_H_
