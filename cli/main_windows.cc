// veltrane-lib on Windows: the arguments come from the wide command line as UTF-8, and the
// output is written as bytes (UTF-8, CR LF as stored), the console told to show UTF-8.
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "cli/commands.h"

namespace {

std::string Utf8(const wchar_t* text) {
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 1) return {};
  std::string out(size_t(n - 1), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
  return out;
}

}  // namespace

int main() {
  std::ios::sync_with_stdio(false);
  int argc = 0;
  wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
  std::vector<std::string> args;
  for (int i = 1; argv != nullptr && i < argc; ++i) args.push_back(Utf8(argv[i]));
  ::LocalFree(argv);
  ::SetConsoleOutputCP(CP_UTF8);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  const int code = veltrane::cli::RunCommandLine(args, std::cout, std::cerr,
                                                 _isatty(_fileno(stderr)) != 0);
  std::cout.flush();
  if (!std::cout) {
    std::cerr << "veltrane-lib: cannot write to standard output\n";
    return veltrane::cli::kExitFailure;
  }
  return code;
}
