/*
 * Starts the program with its output tied to a pipe, reads the pipe to its end and then fetches
 * the exit code. Windows takes one command line, so the arguments are quoted and joined first.
 */
#include "tests/cli/run_program.h"

#include <windows.h>

namespace veltrane::testing {
namespace {

std::wstring Wide(const std::string& utf8) {
  // The first call only measures. The explicit length keeps a terminator out of the count.
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
  std::wstring out(size_t(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), out.data(), n);
  return out;
}

// One argument quoted the way CommandLineToArgvW reads it back.
void AppendQuoted(std::wstring* line, const std::wstring& arg) {
  *line += L'"';
  size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are special only before a quote: one backslash and a quote become three
    // backslashes and a quote.
    line->append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    *line += c;
  }
  // Doubled so that a trailing backslash does not escape the closing quote.
  line->append(2 * backslashes, L'\\');
  *line += L'"';
}

}  // namespace

int RunProgram(const std::string& program, const std::vector<std::string>& args, std::string* out) {
  out->clear();
  // The child can use only inheritable handles; the read end is then excluded because it belongs
  // to the parent.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE read_end, write_end;
  if (!::CreatePipe(&read_end, &write_end, &inherit, 0)) return -1;
  ::SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  HANDLE null = ::CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                              nullptr);
  std::wstring line;
  AppendQuoted(&line, Wide(program));
  for (const std::string& a : args) {
    line += L' ';
    AppendQuoted(&line, Wide(a));
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = write_end;
  startup.hStdError = null;
  PROCESS_INFORMATION process{};
  const bool started = ::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        nullptr, &startup, &process);
  ::CloseHandle(write_end);
  ::CloseHandle(null);
  if (!started) {
    ::CloseHandle(read_end);
    return -1;
  }
  // The parent's write end is already closed, so ReadFile fails once the child's copy is gone,
  // which ends the loop.
  char buffer[4096];
  DWORD n;
  while (::ReadFile(read_end, buffer, sizeof buffer, &n, nullptr) && n > 0) out->append(buffer, n);
  ::CloseHandle(read_end);
  ::WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = DWORD(-1);
  ::GetExitCodeProcess(process.hProcess, &code);
  ::CloseHandle(process.hProcess);
  ::CloseHandle(process.hThread);
  return int(code);
}

}  // namespace veltrane::testing
