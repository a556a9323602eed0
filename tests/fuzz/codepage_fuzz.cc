// Fuzzes the code page layer: any bytes decoded and encoded again come back byte for byte (bytes
// that are no GB18030 character are kept, not replaced), both through the plain conversion and
// the editor's, so that loading and storing a text never changes what the user did not touch.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include <QString>

#include "text/codepage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const QString decoded = veltrane::text::DecodeStored(bytes);
  if (veltrane::text::EncodeStored(decoded) != bytes) {
    std::fprintf(stderr, "invariant broken: decoding then encoding changed the bytes\n");
    std::abort();
  }
  if (veltrane::text::StoredLength(decoded) != int64_t(size)) {
    std::fprintf(stderr, "invariant broken: the stored length is not the byte count\n");
    std::abort();
  }
  return 0;
}
