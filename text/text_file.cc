#include "text/text_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

#include "text/codepage.h"

namespace veltrane::text {
namespace {

bool StartsWith(std::string_view bytes, std::string_view prefix) {
  return bytes.substr(0, prefix.size()) == prefix;
}

QString DecodeWith(QStringConverter::Encoding encoding, std::string_view bytes, bool* ok) {
  QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
  QString text = decoder.decode(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
  if (ok != nullptr) *ok = !decoder.hasError();
  return text;
}

// Works out the encoding; for the Unicode encodings also decodes the text into *text.
TextFileEncoding Decode(std::string_view bytes, QString* text) {
  if (StartsWith(bytes, "\xEF\xBB\xBF")) {
    *text = DecodeWith(QStringConverter::Utf8, bytes.substr(3), nullptr);
    return TextFileEncoding::kUtf8Bom;
  }
  if (StartsWith(bytes, "\xFF\xFE")) {
    *text = DecodeWith(QStringConverter::Utf16LE, bytes.substr(2), nullptr);
    return TextFileEncoding::kUtf16Le;
  }
  if (StartsWith(bytes, "\xFE\xFF")) {
    *text = DecodeWith(QStringConverter::Utf16BE, bytes.substr(2), nullptr);
    return TextFileEncoding::kUtf16Be;
  }
  bool valid = false;
  QString utf8 = DecodeWith(QStringConverter::Utf8, bytes, &valid);
  if (valid) {
    *text = std::move(utf8);
    return TextFileEncoding::kUtf8;
  }
  return TextFileEncoding::kGb18030;
}

// GB18030 bytes to the stored form without decoding: CR, LF and NUL never occur inside a
// multi-byte character (their bytes are all 0x30 or above), so the bytes can be edited as they
// are. NULs go first, so that a CR NUL LF is one line break, as it is in the Unicode encodings.
std::string NormalizeStoredBytes(std::string_view file_bytes) {
  std::string without_nul;
  std::string_view bytes = file_bytes;
  if (bytes.find('\0') != std::string_view::npos) {
    without_nul.reserve(bytes.size());
    for (char b : bytes) {
      if (b != '\0') without_nul += b;
    }
    bytes = without_nul;
  }
  const size_t n = bytes.size();
  size_t size = n;
  for (size_t i = 0; i < n; ++i) {
    if (bytes[i] == '\r' && i + 1 < n && bytes[i + 1] == '\n') {
      ++i;
    } else if (bytes[i] == '\r' || bytes[i] == '\n') {
      ++size;
    }
  }
  std::string out(size, '\0');
  char* o = out.data();
  for (size_t i = 0; i < n; ++i) {
    const char b = bytes[i];
    if (b == '\r' || b == '\n') {
      if (b == '\r' && i + 1 < n && bytes[i + 1] == '\n') ++i;
      *o++ = '\r';
      *o++ = '\n';
    } else {
      *o++ = b;
    }
  }
  return out;
}

std::string Named(const char* what, const QString& path) {
  return std::string(what) + QDir::toNativeSeparators(path).toStdString();
}

}  // namespace

TextFileEncoding DetectTextFileEncoding(std::string_view file_bytes) {
  QString ignored;
  return Decode(file_bytes, &ignored);
}

std::string TextFileToStored(std::string_view file_bytes) {
  QString text;
  if (Decode(file_bytes, &text) == TextFileEncoding::kGb18030) {
    return NormalizeStoredBytes(file_bytes);
  }
  text.remove(QChar(u'\0'));
  return EditorToStored(text);
}

Status LoadTextFile(const QString& path, std::string* stored) {
  QFile file(path);
  if (QFileInfo(path).isDir() || !file.open(QIODevice::ReadOnly)) {
    std::string reason = QFileInfo(path).isDir() ? "Is a directory" : file.errorString().toStdString();
    if (!QFileInfo::exists(path)) return Status::NotFound(Named("Cannot open file ", path), reason);
    return Status::IOError(Named("Cannot open file ", path), reason);
  }
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) {
    return Status::IOError(Named("Cannot open file ", path), file.errorString().toStdString());
  }
  *stored = TextFileToStored(std::string_view(bytes.constData(), size_t(bytes.size())));
  return Status::Ok();
}

Status LoadTextFileForEditor(const QString& path, QString* text) {
  std::string stored;
  Status status = LoadTextFile(path, &stored);
  if (status.IsOk()) *text = StoredToEditor(stored);
  return status;
}

Status SaveTextFile(const QString& path, std::string_view stored) {
  QSaveFile file(path);
  // Where no temporary file can be made beside it (a folder we may not write), write in place.
  file.setDirectWriteFallback(true);
  if (QFileInfo(path).isDir() || !file.open(QIODevice::WriteOnly)) {
    std::string reason = QFileInfo(path).isDir() ? "Is a directory" : file.errorString().toStdString();
    return Status::IOError(Named("Cannot create file ", path), reason);
  }
  if (file.write(stored.data(), qint64(stored.size())) != qint64(stored.size()) || !file.commit()) {
    return Status::IOError(Named("Cannot write file ", path), file.errorString().toStdString());
  }
  return Status::Ok();
}

Status SaveEditorTextFile(const QString& path, QStringView text) {
  return SaveTextFile(path, EditorToStored(text));
}

}  // namespace veltrane::text
