// Argument handling and help texts of veltrane-lib.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/commands.h"

namespace veltrane::cli {
namespace {

// Arguments are UTF-8 (main_windows.cc makes them so on Windows, where a narrow path would be
// read in the ANSI code page); elsewhere they are the name's own bytes, kept as they are.
std::filesystem::path ArgumentPath(const std::string& arg) {
  return std::filesystem::path(std::u8string(arg.begin(), arg.end()));
}

// One row per command: what --help, COMMAND --help and the manual page (PrintManualPage) say.
struct Option {
  // The flag as the reader types it, with a placeholder for its value, as in "--lang L". It is
  // shown, not parsed: RunCommandLine and TakeEncoding compare with literals of their own, so a
  // new option needs a row here and a branch there.
  std::string_view flag;
  std::string_view text;
};

struct ExitCode {
  int code;
  std::string_view text;
};

// The default of CommandHelp::exits, shown for the rows that name no table of their own: cat,
// compact, import, export and export-epub.
constexpr ExitCode kPlainExits[] = {
    {kExitOk, "success"}, {kExitFailure, "failure (the reason on standard error)"}, {kExitUsage, "wrong usage"}};

constexpr Option kCatOptions[] = {{"--raw", "writes the stored bytes as they are, unconverted"}};
constexpr Option kImportOptions[] = {
    {"--encoding E",
     "reads the files in E: detect (the default: UTF-8, GB18030/GBK, Big5 or UTF-16, by the "
     "file's content), gb18030 (or gbk), utf-8, utf-16, utf-16le, utf-16be or big5"}};
constexpr Option kExportOptions[] = {
    {"--encoding E",
     "writes the file in E: gb18030 (the default: the stored bytes as they are), utf-8 or "
     "utf-8-bom"}};
constexpr Option kEpubOptions[] = {
    {"--author A", "names the author"},
    {"--lang L", "the book's language: zh-CN (the default) or zh-TW"},
    {"--vertical", "writes the book top to bottom, pages right to left"},
    {"--cover FILE", "a PNG or JPEG picture as the cover (default: one with the title)"}};
constexpr Option kSearchOptions[] = {{"--titles", "searches the titles alone"},
                                     {"--ignore-case", "folds Latin letters"}};

constexpr ExitCode kCheckExits[] = {
    {kExitOk, "the library is sound"},
    {kExitFailure, "a problem was found (or a file could not be read)"},
    {kExitUsage, "wrong usage"}};
constexpr ExitCode kListExits[] = {
    {kExitOk, "every title was listed"},
    {kExitFailure, "the library could not be opened, a text could not be read, or the outline "
                   "is damaged part way (the titles before the damage are listed)"},
    {kExitUsage, "wrong usage"}};
// Here 1 means that nothing matched, so a library that cannot be read has to share 2 with wrong
// usage; a script can then tell "no hit" from "no answer".
constexpr ExitCode kSearchExits[] = {{kExitOk, "something was found"},
                                     {kExitFailure, "nothing was found"},
                                     {kExitUsage, "wrong usage or a library that cannot be read"}};

// Holds only views and spans, so whatever a row points at must outlive it; the string literals and
// the constexpr arrays above last as long as the program.
struct CommandHelp {
  std::string_view name;
  std::string_view arguments;
  std::string_view summary;
  // Broken by hand with \n because PrintCommandHelp writes it unwrapped; RoffParagraph turns the
  // breaks into spaces for the manual page.
  std::string_view description;
  // When empty, PrintCommandHelp leaves out the Options heading. A row that sets exits but has no
  // options must still write {} here, as check and list do, because the members are filled in
  // order.
  std::span<const Option> options = {};
  std::span<const ExitCode> exits = kPlainExits;
};

// The row order is the order in the help and in the manual page. A row alone does not make a
// command work: RunCommandLine compares the name again to choose the code to run.
constexpr CommandHelp kCommands[] = {
    {"check", "LIBRARY", "checks every rule of the three files",
     "Checks the outline, index and data files against every rule of their layout and prints\n"
     "each problem as FILE:OFFSET: message, and what opening the library would do about an\n"
     "interrupted save. Reads only: nothing is repaired or changed.",
     {}, kCheckExits},
    {"list", "LIBRARY", "one line per title: position, depth, title, offset, length",
     "Prints one line per title, fields separated by TAB: position (from 0, in outline order),\n"
     "depth (0 for a top-level title), the title in UTF-8, the text offset (-1 for no text)\n"
     "and the text length in bytes. Of an outline damaged part way, the titles before the\n"
     "damage are listed, as the program shows them read-only.",
     {}, kListExits},
    {"cat", "[--raw] LIBRARY N", "the text of title N in UTF-8",
     "Writes the text of title N (a position as list prints it) to standard output in UTF-8.\n"
     "Bytes that are no GB18030 character come out as '?'.",
     kCatOptions},
    {"compact", "LIBRARY", "drops old versions of texts from the data file",
     "Rewrites the data file with one record per title that has text, in title order, and\n"
     "commits data, index and outline together. Old versions of texts are dropped."},
    {"import", "LIBRARY FILE... [--encoding E]", "appends text files as new titles",
     "Appends each FILE as a new last title, named after the file up to its first dot, with\n"
     "the file's text, and prints position, encoding and file per line. An .epub FILE becomes\n"
     "a title with a child title per entry of its table of contents, an .html or .htm FILE a\n"
     "title with its text.",
     kImportOptions},
    {"export", "LIBRARY N FILE [--encoding E]", "writes the text of title N to a file",
     "Writes the text of title N (a position as list prints it) to FILE, creating or replacing\n"
     "it, with CR LF line ends.",
     kExportOptions},
    {"export-epub", "LIBRARY N FILE.epub [--author A] [--vertical] [--lang zh-CN|zh-TW] [--cover FILE]",
     "writes title N and its descendants as an EPUB book",
     "Writes title N (a position as list prints it) as an EPUB 3 book to FILE.epub, creating\n"
     "or replacing it: the title's text first, each title below it a chapter, the table of\n"
     "contents nested as the outline is. The book keeps its identifier across exports (kept\n"
     "beside the library, .bid).",
     kEpubOptions},
    {"search", "LIBRARY PATTERN [--titles] [--ignore-case]", "titles and texts holding PATTERN",
     "Prints one line per line of a title or text that holds PATTERN (UTF-8), fields separated\n"
     "by TAB: the title's position, its path in the outline, the line number (0 for the title\n"
     "itself) and the line around the match. Matches whole characters only. Reads only.",
     kSearchOptions, kSearchExits},
};

constexpr std::string_view kLibraryNote =
    "LIBRARY is the path of the library's outline file (.tre); its index (.idx) and data (.dat)\n"
    "files lie beside it.";

// Matches the whole name, case included. The result points into the static table and stays valid;
// for an unknown name it is null, which the callers turn into a usage error.
const CommandHelp* FindCommand(std::string_view name) {
  for (const CommandHelp& command : kCommands) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

void PrintUsage(const CommandHelp& command, std::ostream& out) {
  out << "Usage: veltrane-lib " << command.name << ' ' << command.arguments << '\n';
}

// Rows of two columns, the second starting at the same place on every row and wrapped at word
// boundaries to stay within 80 columns.
void PrintColumns(const std::vector<std::pair<std::string, std::string_view>>& rows,
                  std::ostream& out) {
  constexpr size_t kWidth = 79;
  size_t width = 0;
  // Measured in bytes, which equal columns as long as the left texts are ASCII.
  for (const auto& row : rows) width = std::max(width, row.first.size());
  // Two spaces stand before the left column and at least two after it: with "--raw" as the only
  // row, width 5 gives indent 9.
  const size_t indent = width + 4;
  for (const auto& [left, right] : rows) {
    out << "  " << left << std::string(width - left.size() + 2, ' ');
    size_t used = indent;
    std::string_view rest = right;
    bool first = true;
    while (!rest.empty()) {
      const size_t space = rest.find(' ');
      const std::string_view word = rest.substr(0, space);
      // Drops the word and the space after it. The last word needs its own case: npos + 1 wraps to
      // 0, so nothing would be removed and the loop would never end.
      rest.remove_prefix(space == std::string_view::npos ? rest.size() : space + 1);
      // The 1 is the space before the word: at used 70 a word of 8 letters ends at 79 and stays,
      // one of 9 would reach 80 and moves down. A row's first word is never moved, and a word
      // wider than the whole column runs over the edge on a line of its own.
      if (!first && used + 1 + word.size() > kWidth) {
        out << '\n' << std::string(indent, ' ');
        used = indent;
      } else if (!first) {
        out << ' ';
        ++used;
      }
      out << word;
      used += word.size();
      first = false;
    }
    out << '\n';
  }
}

void PrintCommandHelp(const CommandHelp& command, std::ostream& out) {
  PrintUsage(command, out);
  out << '\n' << command.description << '\n';
  // The left column owns its strings because the exit codes come from std::to_string temporaries;
  // the right column only views the static tables.
  std::vector<std::pair<std::string, std::string_view>> rows;
  for (const Option& option : command.options) rows.emplace_back(option.flag, option.text);
  if (!rows.empty()) {
    out << "\nOptions:\n";
    PrintColumns(rows, out);
  }
  // Emptied so that the options do not appear again under Exit status and the column width is
  // measured from the codes alone.
  rows.clear();
  for (const ExitCode& exit : command.exits) rows.emplace_back(std::to_string(exit.code), exit.text);
  out << "\nExit status:\n";
  PrintColumns(rows, out);
  out << '\n' << kLibraryNote << '\n';
}

void PrintHelp(std::ostream& out) {
  out << "Usage: veltrane-lib COMMAND LIBRARY [ARGUMENTS]\n\n"
         "Inspects and maintains a Veltrane library.\n"
      << kLibraryNote << "\n\nCommands:\n";
  std::vector<std::pair<std::string, std::string_view>> rows;
  for (const CommandHelp& command : kCommands) rows.emplace_back(command.name, command.summary);
  PrintColumns(rows, out);
  out << "\nArguments:\n";
  for (const CommandHelp& command : kCommands) {
    out << "  veltrane-lib " << command.name << ' ' << command.arguments << '\n';
  }
  out << "\nveltrane-lib COMMAND --help explains one command, its options and exit status.\n"
         "Exit status: 0 success, 1 failure or an unsound library, 2 wrong usage; search: 0\n"
         "found, 1 nothing found, 2 wrong usage or a library that cannot be read.\n";
}

// Text for the manual page: roff's special characters escaped, a line never starting with a
// control character.
std::string Roff(std::string_view text) {
  std::string out;
  // The first character counts as a line start too, since the paragraphs RoffParagraph returns are
  // written right after a line break.
  bool lineStart = true;
  for (const char c : text) {
    // \& prints nothing but keeps a leading . or ' from being read as a roff request. The
    // character itself is still added below, so ".tre" becomes "\&.tre".
    if (lineStart && (c == '.' || c == '\'')) out += "\\&";
    // Each input character is looked at once, so the backslashes added here are not escaped again:
    // "--raw" becomes "\-\-raw". A bare - may be typeset as a hyphen, which does not work as an
    // option when copied from the page.
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      out += "\\-";
    } else {
      out += c;
    }
    lineStart = c == '\n';
  }
  return out;
}

// A help paragraph as one roff paragraph (its line breaks were only for the terminal).
std::string RoffParagraph(std::string_view text) {
  // Joined before escaping, so that only the paragraph's first character can stand at a line start
  // and need the guard in Roff.
  std::string joined(text);
  std::replace(joined.begin(), joined.end(), '\n', ' ');
  return Roff(joined);
}

}  // namespace

void PrintManualPage(std::ostream& out) {
  // Literal text here does not pass through Roff, so its escapes are written by hand. A request is
  // recognised only at the start of a line, so the piece before it has to end in \n.
  out << ".TH VELTRANE\\-LIB 1 \"December 2026\" \"Veltrane 2.5\" \"User Commands\"\n"
         ".SH NAME\n"
         "veltrane\\-lib \\- check, list, print, compact, search, import into and export from a "
         "Veltrane library from a shell\n"
         ".SH SYNOPSIS\n";
  for (const CommandHelp& command : kCommands) {
    // Without .br roff would fill the commands into one running paragraph instead of giving each
    // its own line.
    out << ".B veltrane\\-lib\n" << Roff(command.name) << ' ' << Roff(command.arguments) << "\n.br\n";
  }
  out << ".B veltrane\\-lib\n[\\fICOMMAND\\fR] \\-\\-help\n"
         ".SH DESCRIPTION\n"
         ".B veltrane\\-lib\n"
         "works on the same library files as\n"
         ".BR veltrane (1).\n"
      << RoffParagraph(kLibraryNote)
      << "\nThe commands that only read (check, list, cat, export, export\\-epub, search) take no "
         "lock and change nothing, so they also work on a library the program has open.\n"
         ".SH COMMANDS\n";
  for (const CommandHelp& command : kCommands) {
    out << ".SS " << Roff(command.name) << ' ' << Roff(command.arguments) << '\n'
        << RoffParagraph(command.description) << '\n';
    for (const Option& option : command.options) {
      // .TP takes the next line as the tag and what follows as its indented text, so the flag and
      // its explanation must stay on separate lines.
      out << ".TP\n.B " << Roff(option.flag) << '\n' << RoffParagraph(option.text) << '\n';
    }
    // .PP ends the indent left by the last .TP, so this line stands at the normal margin again;
    // the .PP after the exit codes does the same for what follows them.
    out << ".PP\nExit status:\n";
    for (const ExitCode& exit : command.exits) {
      out << ".TP\n.B " << exit.code << '\n' << RoffParagraph(exit.text) << '\n';
    }
    out << ".PP\n";
  }
  out << ".SH EXIT STATUS\n"
         "0 on success, 1 on failure or when the library is not sound, 2 on a usage error; "
         "search gives 0 when it found something, 1 when it found nothing and 2 on a usage "
         "error or a library it cannot read (see each command above).\n"
         ".SH SEE ALSO\n"
         ".BR veltrane (1)\n";
}

namespace {

bool IsHelp(std::string_view arg) { return arg == "--help" || arg == "-h"; }

// Returns kExitUsage so that a caller can report and leave in one statement. command is null when
// no known command was named; a pointer to --help then takes the place of the usage line.
int UsageError(const CommandHelp* command, const std::string& message, std::ostream& err) {
  err << "veltrane-lib: " << message << '\n';
  if (command != nullptr) {
    PrintUsage(*command, err);
  } else {
    err << "Try 'veltrane-lib --help'.\n";
  }
  return kExitUsage;
}

// Takes "--encoding E" (or "--encoding=E") out of args; false when it is there without a value.
bool TakeEncoding(std::vector<std::string>& args, std::string* value) {
  // Stops at the first occurrence; a second --encoding stays in args and is treated as an operand.
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--encoding") {
      if (i + 1 >= args.size()) return false;
      *value = args[i + 1];
      // Flag and value go together, so the operands get their places back: LIBRARY --encoding
      // utf-8 N FILE becomes LIBRARY N FILE, and index 1 is N again.
      args.erase(args.begin() + long(i), args.begin() + long(i) + 2);
      return true;
    }
    // rfind with position 0 can match only at the very start, which makes this a prefix test. The
    // prefix is 11 characters long, so the value begins at index 11.
    if (args[i].rfind("--encoding=", 0) == 0) {
      *value = args[i].substr(11);
      args.erase(args.begin() + long(i));
      return true;
    }
  }
  // A missing option is no error: *value stays as the caller set it, which in RunFileCommand is
  // empty and selects the default.
  return true;
}

bool ParsePosition(const std::string& n, int32_t* position) {
  // from_chars accepts no leading space or plus sign and stops at the first character that does
  // not fit, hence the test of end: "12" passes and "12x" fails it. An empty text or a number too
  // large for int32_t fails in ec, and "-1" parses but fails the sign test.
  const auto [end, ec] = std::from_chars(n.data(), n.data() + n.size(), *position);
  return ec == std::errc() && end == n.data() + n.size() && *position >= 0;
}

int RunFileCommand(const CommandHelp* command, std::vector<std::string> rest, std::ostream& out,
                   std::ostream& err) {
  std::string encoding;
  // Done before anything is counted or indexed, so that the code below sees operands only. rest is
  // a copy of the caller's list, so erasing from it is harmless.
  if (!TakeEncoding(rest, &encoding)) return UsageError(command, "--encoding needs a value", err);
  if (command->name == "import") {
    if (rest.size() < 2) return UsageError(command, "missing arguments", err);
    text::TextEncoding chosen = text::TextEncoding::kDetect;
    // Without a name kDetect stands, and ImportCommand then resolves the encoding for each file
    // separately.
    if (!encoding.empty()) {
      const std::optional<text::TextEncoding> parsed = text::ParseEncodingName(encoding);
      if (!parsed) return UsageError(command, "unknown encoding '" + encoding + "'", err);
      chosen = *parsed;
    }
    // rest[0] is the library and the others are the files. They are passed on as strings because
    // ImportCommand also takes the title names and its output lines from them.
    return ImportCommand(ArgumentPath(rest[0]),
                         std::vector<std::string>(rest.begin() + 1, rest.end()), chosen,
                         out, err);
  }
  if (rest.size() != 3) {
    return UsageError(command, rest.size() < 3 ? "missing arguments" : "too many arguments", err);
  }
  int32_t position = -1;
  if (!ParsePosition(rest[1], &position)) {
    return UsageError(command, "N must be a title position (0 or more), not '" + rest[1] + "'", err);
  }
  text::ExportEncoding chosen = text::ExportEncoding::kGb18030;
  std::string folded;
  // Case, - and _ do not count: "UTF-8", "utf_8" and "Utf8" all fold to "utf8", and "UTF-8-BOM" to
  // "utf8bom". The cast is needed because std::tolower is undefined for negative values, which a
  // non-ASCII char can have.
  for (char c : encoding) {
    if (c != '-' && c != '_') folded += char(std::tolower(static_cast<unsigned char>(c)));
  }
  if (folded == "utf8") {
    chosen = text::ExportEncoding::kUtf8;
  } else if (folded == "utf8bom") {
    chosen = text::ExportEncoding::kUtf8Bom;
  } else if (!folded.empty() && folded != "gb18030" && folded != "gbk") {
    // gb18030, gbk and no name at all keep the default chosen above. The message quotes the name
    // as typed, not its folded form.
    return UsageError(command, "unknown export encoding '" + encoding + "'", err);
  }
  return ExportCommand(ArgumentPath(rest[0]), position, rest[2], chosen, out, err);
}

}  // namespace

int RunCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                   bool showProgress) {
  if (args.empty()) return UsageError(nullptr, "no command given", err);
  // The bare word help counts only in first place, so it can still be a file name or a search
  // pattern after a command.
  if (IsHelp(args[0]) || args[0] == "help") {
    if (args.size() > 1) {
      if (const CommandHelp* command = FindCommand(args[1])) {
        PrintCommandHelp(*command, out);
        return kExitOk;
      }
      return UsageError(nullptr, "unknown command '" + args[1] + "'", err);
    }
    PrintHelp(out);
    return kExitOk;
  }
  const CommandHelp* command = FindCommand(args[0]);
  if (command == nullptr) return UsageError(nullptr, "unknown command '" + args[0] + "'", err);
  // A copy, because --raw is erased from it below while args is const.
  std::vector<std::string> rest(args.begin() + 1, args.end());
  bool raw = false;
  // --raw may stand anywhere after cat, so it is taken out before the operands are counted. erase
  // already returns the next element, which is why only the other branch advances the iterator.
  if (command->name == "cat") {
    for (auto it = rest.begin(); it != rest.end();) {
      if (*it == "--raw") {
        raw = true;
        it = rest.erase(it);
      } else {
        ++it;
      }
    }
  }
  // Runs before the operands are checked, so help needs no valid arguments; otherwise "compact
  // --help" would take --help as the LIBRARY.
  for (const std::string& arg : rest) {
    if (IsHelp(arg)) {
      PrintCommandHelp(*command, out);
      return kExitOk;
    }
  }
  if (command->name == "search") {
    std::vector<std::string> operands;
    bool titlesOnly = false;
    bool ignoreCase = false;
    bool optionsEnd = false;
    for (const std::string& arg : rest) {
      // After -- each argument is an operand, so a pattern such as "--titles" can be searched for.
      // The first -- itself is dropped.
      if (!optionsEnd && arg == "--") {
        optionsEnd = true;
      } else if (!optionsEnd && arg == "--titles") {
        titlesOnly = true;
      } else if (!optionsEnd && arg == "--ignore-case") {
        ignoreCase = true;
      } else if (!optionsEnd && arg.size() > 1 && arg[0] == '-') {
        return UsageError(command, "unknown option '" + arg + "'", err);
      } else {
        // A lone "-" lands here as well, since only arguments longer than one character are taken
        // as options.
        operands.push_back(arg);
      }
    }
    if (operands.size() != 2) {
      return UsageError(command, operands.size() < 2 ? "missing arguments" : "too many arguments", err);
    }
    // Comes after the count, which guarantees that operands[1] exists.
    if (operands[1].empty()) return UsageError(command, "PATTERN must not be empty", err);
    return SearchCommand(ArgumentPath(operands[0]), operands[1], titlesOnly, ignoreCase, out, err);
  }
  if (command->name == "export-epub") {
    EpubOptions options;
    std::vector<std::string> operands;
    for (size_t i = 0; i < rest.size(); ++i) {
      const std::string& arg = rest[i];
      if (arg == "--vertical") {
        options.vertical = true;
      } else if (arg == "--author" || arg == "--lang" || arg == "--cover") {
        // The value is the next argument whatever it looks like. The ++i below steps over it, so
        // it is not read again as an option or operand.
        if (i + 1 == rest.size()) return UsageError(command, arg + " needs a value", err);
        (arg == "--author" ? options.author : arg == "--lang" ? options.language : options.cover) = rest[++i];
      } else if (arg.size() > 1 && arg[0] == '-') {
        return UsageError(command, "unknown option '" + arg + "'", err);
      } else {
        operands.push_back(arg);
      }
    }
    // Tested after the loop, so the last --lang decides; with none given, the zh-CN default of
    // EpubOptions passes.
    if (options.language != "zh-CN" && options.language != "zh-TW") {
      return UsageError(command, "--lang must be zh-CN or zh-TW, not '" + options.language + "'", err);
    }
    if (operands.size() != 3) {
      return UsageError(command, operands.size() < 3 ? "missing arguments" : "too many arguments", err);
    }
    int32_t position = -1;
    if (!ParsePosition(operands[1], &position)) {
      return UsageError(command, "N must be a title position (0 or more), not '" + operands[1] + "'", err);
    }
    return ExportEpubCommand(ArgumentPath(operands[0]), position, operands[2], options, out, err);
  }
  if (command->name == "import" || command->name == "export") {
    return RunFileCommand(command, rest, out, err);
  }
  // search, export-epub, import and export have returned by now. Of the rest, cat takes LIBRARY
  // and N; check, list and compact take LIBRARY alone.
  const size_t expected = command->name == "cat" ? 2 : 1;
  if (rest.size() != expected) {
    return UsageError(command, rest.size() < expected ? "missing arguments" : "too many arguments",
                      err);
  }
  const std::filesystem::path library = ArgumentPath(rest[0]);
  if (command->name == "check") return CheckCommand(library, out, err);
  if (command->name == "list") return ListCommand(library, out, err);
  if (command->name == "compact") return CompactCommand(library, out, err, showProgress);
  // Only cat gets this far, and its count of 2 guarantees rest[1]. A command added to kCommands
  // must return before this point, or its single operand would leave rest[1] out of range.
  int32_t position = -1;
  const std::string& n = rest[1];
  const auto [end, ec] = std::from_chars(n.data(), n.data() + n.size(), position);
  if (ec != std::errc() || end != n.data() + n.size() || position < 0) {
    return UsageError(command, "N must be a title position (0 or more), not '" + n + "'", err);
  }
  return CatCommand(library, position, out, err, raw);
}

}  // namespace veltrane::cli
