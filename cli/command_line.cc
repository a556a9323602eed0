// Argument handling and help texts of veltrane-lib.
#include <algorithm>
#include <charconv>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/commands.h"

namespace veltrane::cli {
namespace {

struct CommandHelp {
  std::string_view name;
  std::string_view arguments;
  std::string_view summary;
  std::string_view description;
};

constexpr CommandHelp kCommands[] = {
    {"check", "LIBRARY", "checks every rule of the three files",
     "Checks the outline, index and data files against every rule of their layout and prints\n"
     "each problem as FILE:OFFSET: message. Exit status 0 only when the library is sound.\n"
     "Reads only: nothing is repaired or changed."},
    {"list", "LIBRARY", "one line per title: position, depth, title, offset, length",
     "Prints one line per title, fields separated by TAB: position (from 0, in outline order),\n"
     "depth (0 for a top-level title), the title in UTF-8, the text offset (-1 for no text)\n"
     "and the text length in bytes."},
    {"cat", "LIBRARY N", "the text of title N in UTF-8",
     "Writes the text of title N (a position as list prints it) to standard output in UTF-8."},
    {"compact", "LIBRARY", "drops old versions of texts from the data file",
     "Rewrites the data file with one record per title that has text, in title order, and\n"
     "commits data, index and outline together. Old versions of texts are dropped."},
};

const CommandHelp* FindCommand(std::string_view name) {
  for (const CommandHelp& command : kCommands) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

void PrintUsage(const CommandHelp& command, std::ostream& out) {
  out << "Usage: veltrane-lib " << command.name << ' ' << command.arguments << '\n';
}

void PrintCommandHelp(const CommandHelp& command, std::ostream& out) {
  PrintUsage(command, out);
  out << '\n' << command.description << "\n\nLIBRARY is the path of the library's outline file "
      << "(.tre); its index (.idx) and data (.dat)\nfiles lie beside it.\n";
}

void PrintHelp(std::ostream& out) {
  out << "Usage: veltrane-lib COMMAND LIBRARY [ARGUMENTS]\n\n"
         "Inspects and maintains a Veltrane library. LIBRARY is the path of its outline file\n"
         "(.tre); the index (.idx) and data (.dat) files lie beside it.\n\nCommands:\n";
  for (const CommandHelp& command : kCommands) {
    std::string line = std::string(command.name) + ' ' + std::string(command.arguments);
    line.resize(std::max<size_t>(line.size() + 2, 22), ' ');
    out << "  " << line << command.summary << '\n';
  }
  out << "\nveltrane-lib COMMAND --help explains one command.\n"
         "Exit status: 0 success, 1 failure or an unsound library, 2 wrong usage.\n";
}

bool IsHelp(std::string_view arg) { return arg == "--help" || arg == "-h"; }

int UsageError(const CommandHelp* command, const std::string& message, std::ostream& err) {
  err << "veltrane-lib: " << message << '\n';
  if (command != nullptr) {
    PrintUsage(*command, err);
  } else {
    err << "Try 'veltrane-lib --help'.\n";
  }
  return kExitUsage;
}

}  // namespace

int RunCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                   bool showProgress) {
  if (args.empty()) return UsageError(nullptr, "no command given", err);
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
  const std::vector<std::string> rest(args.begin() + 1, args.end());
  for (const std::string& arg : rest) {
    if (IsHelp(arg)) {
      PrintCommandHelp(*command, out);
      return kExitOk;
    }
  }
  const size_t expected = command->name == "cat" ? 2 : 1;
  if (rest.size() != expected) {
    return UsageError(command, rest.size() < expected ? "missing arguments" : "too many arguments",
                      err);
  }
  // Arguments are UTF-8 (main_windows.cc makes them so): a narrow path on Windows would be read
  // in the ANSI code page.
  const std::filesystem::path library(std::u8string(rest[0].begin(), rest[0].end()));
  if (command->name == "check") return CheckCommand(library, out, err);
  if (command->name == "list") return ListCommand(library, out, err);
  if (command->name == "compact") return CompactCommand(library, out, err, showProgress);
  int32_t position = -1;
  const std::string& n = rest[1];
  const auto [end, ec] = std::from_chars(n.data(), n.data() + n.size(), position);
  if (ec != std::errc() || end != n.data() + n.size() || position < 0) {
    return UsageError(command, "N must be a title position (0 or more), not '" + n + "'", err);
  }
  return CatCommand(library, position, out, err);
}

}  // namespace veltrane::cli
