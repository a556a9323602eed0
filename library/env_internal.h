// Helpers shared by the Env implementations (env.cc for POSIX, env_windows.cc); not for callers.
#ifndef VELTRANE_LIBRARY_ENV_INTERNAL_H_
#define VELTRANE_LIBRARY_ENV_INTERNAL_H_

#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>

#include "library/env.h"
#include "library/status.h"

namespace veltrane::env_internal {

// Replaces each %s of pattern, in turn, with the next argument.
std::string Fill(std::string_view pattern, std::initializer_list<std::string_view> args);

// ENOENT -> NotFound, everything else IOError; the reason is strerror's text.
Status ErrnoStatus(std::string message, int errno_value);

// A WritableFile that gathers small appends in a buffer; the platform supplies the raw calls.
// Large pieces skip the buffer (no copy).
class BufferedWritableFile : public WritableFile {
 public:
  Status Append(std::string_view data) final;
  Status Sync() final;
  Status Close() final;

 protected:
  // Writes all of data at the end of what was written.
  virtual Status WriteRaw(std::string_view data) = 0;
  // Makes what was written durable.
  virtual Status SyncRaw() = 0;
  // Closes the file; called once.
  virtual Status CloseRaw() = 0;

 private:
  static constexpr size_t kBufferSize = 1 << 20;
  static constexpr size_t kDirectWrite = 64 << 10;

  Status Flush();

  std::string FBuffer;
};

}  // namespace veltrane::env_internal

#endif  // VELTRANE_LIBRARY_ENV_INTERNAL_H_
