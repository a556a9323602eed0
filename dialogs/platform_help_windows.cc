// HTML Help through hhctrl.ocx, loaded on first use. Only its documented entry point and command
// number are used, declared here rather than taken from a header of the platform's SDK.
#include "dialogs/platform_help.h"

#include <windows.h>

#include <string>

namespace veltrane {
namespace {

constexpr UINT kDisplayTopic = 0;  // HH_DISPLAY_TOPIC
using HtmlHelpFunction = HWND(WINAPI*)(HWND, const wchar_t*, UINT, DWORD_PTR);

HtmlHelpFunction LoadHtmlHelp() {
  static const HtmlHelpFunction function = []() -> HtmlHelpFunction {
    // From the system folder only: a hhctrl.ocx beside the program or in the current folder
    // must not be picked up instead.
    HMODULE module = ::LoadLibraryExW(L"hhctrl.ocx", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (module == nullptr) return nullptr;
    return reinterpret_cast<HtmlHelpFunction>(::GetProcAddress(module, "HtmlHelpW"));
  }();
  return function;
}

}  // namespace

bool ShowPlatformHelp(const std::filesystem::path& chm, const char* page) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(chm, ec)) return false;
  const HtmlHelpFunction html_help = LoadHtmlHelp();
  if (html_help == nullptr) return false;
  std::wstring target = chm.wstring();
  if (page != nullptr) {
    target += L"::/";
    for (const char* p = page; *p != '\0'; ++p) target += wchar_t(static_cast<unsigned char>(*p));
  }
  return html_help(::GetDesktopWindow(), target.c_str(), kDisplayTopic, 0) != nullptr;
}

}  // namespace veltrane
