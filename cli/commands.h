// The commands of veltrane-lib, a command-line tool over a library's files.
//
//   veltrane-lib check LIBRARY     every rule of the three files; exit 0 only when all hold
//   veltrane-lib list LIBRARY      one line per title: position, depth, title, offset, length
//   veltrane-lib cat [--raw] LIBRARY N   title N's text, in UTF-8 (--raw: the stored bytes)
//   veltrane-lib compact LIBRARY   rewrites the data file with only the current records
//   veltrane-lib import LIBRARY FILE... [--encoding E]   appends each file as a new last title
//   veltrane-lib export LIBRARY N FILE [--encoding E]    writes title N's text to FILE
//   veltrane-lib export-epub LIBRARY N FILE.epub [--author A] [--vertical] [--lang L]
//                                  writes title N and its descendants as an EPUB book
//   veltrane-lib search LIBRARY PATTERN [--titles] [--ignore-case]
//                                  one line per matching line of a title or text
//
// LIBRARY is the path of the outline file (".tre"); the index and data files are found beside
// it. Each command writes its result to `out` and errors to `err`, and returns the process exit
// code: kExitOk, kExitFailure (the library is unsound, or the command failed) or kExitUsage.
// compact opens the library like the program does (taking its lock, finishing an interrupted
// save). check, list and cat only read: they take no lock, finish or repair nothing and leave
// every file as they found it, so they also work on a library a program has open.
#ifndef VELTRANE_CLI_COMMANDS_H_
#define VELTRANE_CLI_COMMANDS_H_

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "text/file_encoding.h"
#include "text/text_file.h"

namespace veltrane::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

// The whole command line without the program name: dispatches to a command, or prints the help
// (--help, -h, "help [COMMAND]", COMMAND --help) or a usage error.
int RunCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                   bool showProgress = false);

// The manual page veltrane-lib(1), in roff, from the same table as the help texts.
void PrintManualPage(std::ostream& out);

// Stored bytes (GB18030) as UTF-8 for the terminal.
std::string StoredToUtf8(std::string_view stored);

int CheckCommand(const std::filesystem::path& library, std::ostream& out, std::ostream& err);
int ListCommand(const std::filesystem::path& library, std::ostream& out, std::ostream& err);
int CatCommand(const std::filesystem::path& library, int32_t position, std::ostream& out,
               std::ostream& err, bool raw = false);
// showProgress: a percentage on err while the records are copied (for a terminal).
// Prints one line per hit: position, title path (" › " between levels), line number (0 for
// the title itself), the line around the match; UTF-8. Reads only (no lock), like check. Exit
// like grep: kExitOk when something was found, kExitFailure when nothing was, kExitUsage for
// wrong usage or a library that cannot be read. Damaged records are reported on err; the
// search goes on.
int SearchCommand(const std::filesystem::path& library, const std::string& pattern,
                  bool titlesOnly, bool ignoreCase, std::ostream& out, std::ostream& err);
int CompactCommand(const std::filesystem::path& library, std::ostream& out, std::ostream& err,
                   bool showProgress);
// Appends each file as a new last top-level title (named after the file, as Append names it),
// read in encoding (kDetect: as detected), and stores its text; prints "N<TAB>ENCODING<TAB>FILE"
// per file. Stops at the first file that cannot be read; the titles before it stay.
// An .epub file becomes a title with a child per entry of its table of contents, an .html or
// .htm file a title with its text (ebook/book_reader.h); ENCODING is then "EPUB" or "HTML".
int ImportCommand(const std::filesystem::path& library, const std::vector<std::string>& files,
                  text::TextEncoding encoding, std::ostream& out, std::ostream& err);
// Writes title N's text to file (created or replaced), CR LF between lines, in encoding.
int ExportCommand(const std::filesystem::path& library, int32_t position, const std::string& file,
                  text::ExportEncoding encoding, std::ostream& out, std::ostream& err);

struct EpubOptions {
  std::string author;             // UTF-8
  std::string language = "zh-CN";
  bool vertical = false;
  std::string cover;              // a PNG or JPEG picture's path; empty: the generated cover
};
// Writes title N (its text first, each descendant a chapter) to file as an EPUB book; the
// book's identifier is kept beside the library (ebook/library_books.h), so exporting again
// gives the same book a new edition.
int ExportEpubCommand(const std::filesystem::path& library, int32_t position,
                      const std::string& file, const EpubOptions& options, std::ostream& out,
                      std::ostream& err);

}  // namespace veltrane::cli

#endif  // VELTRANE_CLI_COMMANDS_H_
