// Read access to a compiled HTML help file (.chm), through chmlib.
//
// Page names are the file's own paths ("/book6.htm", "/images/book.png"); a name without the
// leading slash means the same page, and case does not matter, as in the help viewers.
#ifndef VELTRANE_DIALOGS_CHM_FILE_H_
#define VELTRANE_DIALOGS_CHM_FILE_H_

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct chmFile;

namespace veltrane {

class ChmFile {
 public:
  // Pages larger than this are refused rather than read into memory (a damaged file can claim
  // any length).
  static constexpr std::uint64_t kMaxPageBytes = 64u << 20;

  // Null with "Cannot open file <path>" in *error when the file is missing, no help file, or
  // cut off before its end.
  static std::unique_ptr<ChmFile> Open(const std::filesystem::path& path, std::string* error);
  ~ChmFile();
  ChmFile(const ChmFile&) = delete;
  ChmFile& operator=(const ChmFile&) = delete;

  const std::filesystem::path& Path() const { return FPath; }

  // The stored name of a page ("/Book6.htm" for "book6.htm"), or none when it is not in the file.
  std::optional<std::string> Find(std::string_view page) const;
  // The bytes of a page; none when it is missing, too large or cannot be read.
  std::optional<std::string> Read(std::string_view page) const;
  // Every stored file, in the file's order, without folders and the format's internal streams.
  std::vector<std::string> Pages() const;

  // The page a help viewer opens first: the file's default topic when it is in the file, else
  // the first page of the contents, else "/index.htm" or "/default.htm", else the first HTML
  // page. Empty only when the file holds no HTML page at all.
  std::string DefaultTopic() const;
  // The title the help project gave, in the code page of Language(); may be empty.
  std::string Title() const;
  // The file's language id (0x804 for Chinese (PRC)); the viewers read the title, the contents
  // and the index in that language's code page. 0 when the file names none.
  std::uint32_t Language() const;
  // The stored names of the contents file (.hhc) and the index file (.hhk): the ones the file's
  // system stream names when they are in the file, else the first of their kind; none without.
  std::optional<std::string> ContentsFile() const;
  std::optional<std::string> IndexFile() const;

 private:
  ChmFile(std::filesystem::path path, chmFile* handle);
  // One record of the file's system stream (#SYSTEM): 0 = contents file, 1 = index file,
  // 2 = default topic, 3 = title.
  std::optional<std::string> SystemString(int code) const;  // up to its first NUL
  std::optional<std::string> SystemRecord(int code) const;
  std::optional<std::string> NavigationFile(int code, std::string_view extension) const;
  std::optional<std::string> FirstContentsPage() const;

  std::filesystem::path FPath;
  chmFile* FHandle = nullptr;
  std::vector<std::string> FPages;
  std::map<std::string, std::string> FByLowerName;  // lower-case name -> stored name
};

}  // namespace veltrane

#endif  // VELTRANE_DIALOGS_CHM_FILE_H_
