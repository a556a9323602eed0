// What the commands that open a library share: opening it as the program does (never creating
// one), printing a failed Status, and reading the text of title N.
#ifndef VELTRANE_CLI_STORE_OPEN_H_
#define VELTRANE_CLI_STORE_OPEN_H_

#include <cstdint>
#include <iosfwd>
#include <string>

#include "library/status.h"

namespace veltrane {
class LibraryStore;
}

namespace veltrane::cli {

// Opens store's library; on failure (no such library, a lock held elsewhere, damage) prints why
// on err and returns false. Warnings of the open go to err as well. readOnly: for a command that
// only reads (LibraryStore::OpenReadOnly: no lock, nothing repaired or changed); an outline
// damaged part way then gives the titles before the damage (the error printed on err), as the
// window shows them read-only.
bool OpenStoreForCommand(LibraryStore* store, std::ostream& err, bool readOnly = false);

void PrintStoreError(std::ostream& err, const Status& status);

// The stored text of title `position`; false, with the reason on err, when there is no such
// title or its record cannot be read.
bool LoadTitleForCommand(LibraryStore& store, int32_t position, std::string* text,
                         std::ostream& err);

}  // namespace veltrane::cli

#endif  // VELTRANE_CLI_STORE_OPEN_H_
