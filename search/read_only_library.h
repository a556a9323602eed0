// Loads a library's titles and text offsets without opening it for writing: no lock, no
// recovery, nothing created or changed, so it works beside a program that has the library open.
// An unfinished commit is not rolled forward: the files are read as they stand.
#ifndef VELTRANE_SEARCH_READ_ONLY_LIBRARY_H_
#define VELTRANE_SEARCH_READ_ONLY_LIBRARY_H_

#include <string>
#include <vector>

#include "library/library_paths.h"
#include "library/status.h"

namespace veltrane {
class Outline;
}

namespace veltrane::search {

// Reads paths.outline and paths.index into outline (offsets that can name no record of the data
// file become -1, as on opening). A missing or unreadable file is an error naming it; a level
// error in the outline file is returned with the titles before it kept, all without text.
// warnings (may be null) gets a sentence for an index that does not fit the outline and for
// offsets past the end of the data file: those titles' texts cannot be searched.
Status LoadReadOnly(const LibraryPaths& paths, Outline* outline,
                    std::vector<std::string>* warnings = nullptr);

}  // namespace veltrane::search

#endif  // VELTRANE_SEARCH_READ_ONLY_LIBRARY_H_
