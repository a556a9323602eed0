#include "dialogs/chm_file.h"

#include <chm_lib.h>

#include <algorithm>
#include <cctype>
#include <utility>

#include "dialogs/help_sitemap.h"

namespace veltrane {
namespace {

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

std::string WithSlash(std::string_view page) {
  std::string name;
  if (page.empty() || page.front() != '/') name = "/";
  name.append(page);
  return name;
}

bool IsHtml(std::string_view name) {
  const std::string lower = Lower(name);
  return lower.ends_with(".htm") || lower.ends_with(".html");
}

int CollectPage(chmFile*, chmUnitInfo* unit, void* context) {
  std::string path = unit->path;
  // Folders end in a slash; "/#..." and "/$..." are the format's own streams.
  if (!path.empty() && path.back() != '/' && path.starts_with("/") && !path.starts_with("/#") &&
      !path.starts_with("/$")) {
    static_cast<std::vector<std::string>*>(context)->push_back(std::move(path));
  }
  return CHM_ENUMERATOR_CONTINUE;
}

// chmlib decompresses a cut-off file into pages of zero bytes without a word, so a file whose
// compressed stream does not reach its stated end is refused as a whole.
bool CompressedStreamComplete(chmFile* handle) {
  chmUnitInfo content{};
  if (chm_resolve_object(handle, "::DataSpace/Storage/MSCompressed/Content", &content) !=
          CHM_RESOLVE_SUCCESS ||
      content.length == 0) {
    return true;
  }
  unsigned char last = 0;
  return chm_retrieve_object(handle, &content, &last, content.length - 1, 1) == 1;
}

}  // namespace

std::unique_ptr<ChmFile> ChmFile::Open(const std::filesystem::path& path, std::string* error) {
#ifdef PPC_BSTR
  // The Windows build's reader opens the file by its wide-character path: a narrow one would
  // be read in the system's code page, which cannot name every folder (我的书库 under a
  // Western one; any name beyond GBK under 936).
  std::wstring wide = path.wstring();
  chmFile* handle = chm_open(wide.data());
#else
  chmFile* handle = chm_open(path.string().c_str());
#endif
  if (handle != nullptr && !CompressedStreamComplete(handle)) {
    chm_close(handle);
    handle = nullptr;
  }
  if (handle == nullptr) {
    if (error != nullptr) *error = "Cannot open file " + path.string();
    return nullptr;
  }
  return std::unique_ptr<ChmFile>(new ChmFile(path, handle));
}

ChmFile::ChmFile(std::filesystem::path path, chmFile* handle)
    : FPath(std::move(path)), FHandle(handle) {
  chm_enumerate(FHandle, CHM_ENUMERATE_ALL, &CollectPage, &FPages);
  for (const std::string& page : FPages) FByLowerName.emplace(Lower(page), page);
}

ChmFile::~ChmFile() { chm_close(FHandle); }

std::optional<std::string> ChmFile::Find(std::string_view page) const {
  const auto it = FByLowerName.find(Lower(WithSlash(page)));
  if (it == FByLowerName.end()) return std::nullopt;
  return it->second;
}

std::optional<std::string> ChmFile::Read(std::string_view page) const {
  // The internal streams are not listed as pages but are read the same way.
  std::string name = page.starts_with("/#") ? std::string(page) : Find(page).value_or("");
  if (name.empty()) return std::nullopt;
  chmUnitInfo unit{};
  if (chm_resolve_object(FHandle, name.c_str(), &unit) != CHM_RESOLVE_SUCCESS) return std::nullopt;
  if (unit.length > kMaxPageBytes) return std::nullopt;
  std::string bytes(static_cast<std::size_t>(unit.length), '\0');
  if (unit.length == 0) return bytes;
  const LONGINT64 read =
      chm_retrieve_object(FHandle, &unit, reinterpret_cast<unsigned char*>(bytes.data()), 0,
                          static_cast<LONGINT64>(unit.length));
  if (read != static_cast<LONGINT64>(unit.length)) return std::nullopt;
  return bytes;
}

std::vector<std::string> ChmFile::Pages() const { return FPages; }

std::optional<std::string> ChmFile::SystemString(int code) const {
  auto value = SystemRecord(code);
  if (value) value->erase(std::find(value->begin(), value->end(), '\0'), value->end());
  return value;
}

std::uint32_t ChmFile::Language() const {
  // Record 4 starts with the language id, a 4-byte little-endian number.
  const auto record = SystemRecord(4);
  if (!record || record->size() < 4) return 0;
  std::uint32_t id = 0;
  for (int i = 3; i >= 0; --i) id = id << 8 | static_cast<unsigned char>((*record)[size_t(i)]);
  return id;
}

std::optional<std::string> ChmFile::SystemRecord(int code) const {
  const auto system = Read("/#SYSTEM");
  if (!system) return std::nullopt;
  const std::string& s = *system;
  // A 4-byte version, then records: 2-byte code, 2-byte length, data (little-endian).
  std::size_t at = 4;
  while (at + 4 <= s.size()) {
    const int recordCode = static_cast<unsigned char>(s[at]) | static_cast<unsigned char>(s[at + 1]) << 8;
    const std::size_t length =
        static_cast<unsigned char>(s[at + 2]) | static_cast<unsigned char>(s[at + 3]) << 8;
    at += 4;
    if (length > s.size() - at) return std::nullopt;
    if (recordCode == code) return s.substr(at, length);
    at += length;
  }
  return std::nullopt;
}

std::optional<std::string> ChmFile::NavigationFile(int code, std::string_view extension) const {
  if (const auto named = SystemString(code)) {
    if (const auto found = Find(*named)) return found;
  }
  for (const std::string& page : FPages) {
    if (Lower(page).ends_with(extension)) return page;
  }
  return std::nullopt;
}

std::optional<std::string> ChmFile::ContentsFile() const { return NavigationFile(0, ".hhc"); }

std::optional<std::string> ChmFile::IndexFile() const { return NavigationFile(1, ".hhk"); }

std::optional<std::string> ChmFile::FirstContentsPage() const {
  const auto contents = ContentsFile();
  if (!contents) return std::nullopt;
  const auto text = Read(*contents);
  if (!text) return std::nullopt;
  // The names are not needed here, so the file's code page does not matter.
  const std::string local = FirstSitemapLocal(ParseSitemap(*text), [this](const std::string& local) {
    return Find(local.substr(0, local.find('#'))).has_value();
  });
  if (local.empty()) return std::nullopt;
  return Find(local.substr(0, local.find('#')));
}

std::string ChmFile::DefaultTopic() const {
  if (const auto topic = SystemString(2)) {
    std::string page = *topic;
    page.erase(std::min(page.find('#'), page.size()));
    if (const auto found = Find(page)) return *found;
  }
  if (const auto first = FirstContentsPage()) return *first;
  for (const char* name : {"/index.htm", "/index.html", "/default.htm", "/default.html"}) {
    if (const auto found = Find(name)) return *found;
  }
  for (const std::string& page : FPages) {
    if (IsHtml(page)) return page;
  }
  return {};
}

std::string ChmFile::Title() const { return SystemString(3).value_or(""); }

}  // namespace veltrane
