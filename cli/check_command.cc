// veltrane-lib check: prints the problems CheckLibrary finds, one per line, FILE:OFFSET: message.
#include <ostream>

#include "cli/commands.h"
#include "library/library_check.h"
#include "library/library_paths.h"

namespace veltrane::cli {

// Runs CheckLibrary on the paths derived from LIBRARY and turns its single result into text: first
// the problems, then the leftover files, then a summary of counts. Problem and leftover lines go
// to out, while the summary goes to out for a sound library and to err otherwise. Sound() alone
// decides the exit code; leftovers are printed as notes either way.
int CheckCommand(const std::filesystem::path& library, std::ostream& out, std::ostream& err) {
  const LibraryPaths paths = LibraryPaths::FromBase(library);
  const LibraryCheckResult result = CheckLibrary(paths);
  for (const LibraryProblem& problem : result.problems) {
    out << problem.file.string();
    // With a negative offset the number is left out, giving FILE: message; 0 is a real offset and
    // prints as FILE:0: message.
    if (problem.offset >= 0) out << ':' << problem.offset;
    // A level problem quotes the title as stored (GB18030): shown in UTF-8, as list shows it.
    out << ": "
        << (problem.kind == LibraryProblem::Kind::kOutlineLevel ? StoredToUtf8(problem.message)
                                                                  : problem.message)
        << '\n';
  }
  for (const std::filesystem::path& leftover : result.leftovers) {
    out << leftover.string() << ": note: temporary file of an unfinished save; opening the "
        << "library removes it (a compaction file only when it begins like one)\n";
  }
  // Built before the verdict because both outcomes print it. Unreferenced bytes are called
  // reclaimable only when indexFits holds.
  const std::string summary = std::to_string(result.titles) + " titles, " +
                              std::to_string(result.titlesWithText) + " with text, " +
                              std::to_string(result.records) + " records, " +
                              std::to_string(result.unreferencedBytes) +
                              (result.indexFits
                                   ? " bytes of old records (compact reclaims them)"
                                   : " bytes of records no title names (the index does not fit "
                                     "the outline, so they may still be texts; compact refuses)");
  if (!result.Sound()) {
    err << "veltrane-lib: " << paths.outline.string() << ": " << result.problems.size()
        << (result.problems.size() == 1 ? " problem" : " problems") << " found (" << summary
        << ")\n";
    return kExitFailure;
  }
  out << paths.outline.string() << ": sound: " << summary << '\n';
  return kExitOk;
}

}  // namespace veltrane::cli
