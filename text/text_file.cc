#include "text/text_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

#include "text/codepage.h"
#include "text/encoding_detect.h"

namespace veltrane::text {
namespace {

// Qt's UTF-8 decoder is much faster than the lossless loop; it does for files without faults.
QString DecodeUtf8Fast(std::string_view bytes, size_t* unreadable) {
  QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
  QString text = decoder.decode(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
  if (!decoder.hasError()) {
    if (unreadable != nullptr) *unreadable = 0;
    return text;
  }
  return DecodeFileText(bytes, TextEncoding::kUtf8, unreadable);
}

// A file's text (not GB18030) in the stored form: every line break (CR LF, a lone CR, LF) as
// CR LF, NULs dropped, every other character as it is, U+2028 and U+2029 too.
std::string FileTextToStored(const QString& text) {
  QString lines;
  lines.reserve(text.size() + text.size() / 32);
  const qsizetype n = text.size();
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = text[i];
    if (c == u'\r' || c == u'\n') {
      if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n') ++i;
      lines += QStringLiteral("\r\n");
    } else if (c != u'\0') {
      lines += c;
    }
  }
  return EncodeStored(lines);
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

std::string TextFileToStored(std::string_view file_bytes, TextEncoding encoding,
                             size_t* unreadable) {
  const EncodingGuess guess = ResolveEncoding(file_bytes, encoding);
  const std::string_view body = file_bytes.substr(guess.FBomLength);
  if (guess.FEncoding == TextEncoding::kGb18030) {
    if (unreadable != nullptr) (void)DecodeFileText(body, TextEncoding::kGb18030, unreadable);
    return NormalizeStoredBytes(body);
  }
  // Qt's UTF-16 decoder lets a lone surrogate and a stray last byte through: ours does not.
  const QString text = guess.FEncoding == TextEncoding::kUtf8
                           ? DecodeUtf8Fast(body, unreadable)
                           : DecodeFileText(body, guess.FEncoding, unreadable);
  return FileTextToStored(text);
}

QString StoredPreview(std::string_view stored, int max_lines) {
  // Stored texts end their lines in CR LF, which is never part of a character.
  size_t end = 0;
  for (int line = 0; line < max_lines; ++line) {
    const size_t found = stored.find("\r\n", end);
    if (found == std::string_view::npos) return StoredToEditor(stored);
    end = found + 2;
  }
  return StoredToEditor(stored.substr(0, end - 2));
}

QString TextFilePreview(std::string_view file_bytes, TextEncoding encoding, int max_lines) {
  return StoredPreview(TextFileToStored(file_bytes, encoding), max_lines);
}

Status ReadFileStart(const QString& path, size_t max_bytes, std::string* bytes) {
  QFile file(path);
  if (QFileInfo(path).isDir() || !file.open(QIODevice::ReadOnly)) {
    std::string reason = QFileInfo(path).isDir() ? "Is a directory" : file.errorString().toStdString();
    if (!QFileInfo::exists(path)) return Status::NotFound(Named("Cannot open file ", path), reason);
    return Status::IOError(Named("Cannot open file ", path), reason);
  }
  const QByteArray start = file.read(qint64(max_bytes));
  if (file.error() != QFileDevice::NoError) {
    return Status::IOError(Named("Cannot open file ", path), file.errorString().toStdString());
  }
  bytes->assign(start.constData(), size_t(start.size()));
  return Status::Ok();
}

std::string StoredToExport(std::string_view stored, ExportEncoding encoding) {
  if (encoding == ExportEncoding::kGb18030) return std::string(stored);
  const QString text = DecodeStored(stored);
  std::string out = encoding == ExportEncoding::kUtf8Bom ? "\xEF\xBB\xBF" : "";
  out.reserve(out.size() + stored.size() * 3 / 2);
  qsizetype run = 0;
  auto flush = [&](qsizetype end) {
    const QByteArray utf8 = QStringView(text).mid(run, end - run).toUtf8();
    out.append(utf8.constData(), size_t(utf8.size()));
  };
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t c = text[i].unicode();
    if (c >= 0xDC80 && c <= 0xDCFF && (i == 0 || !text[i - 1].isHighSurrogate())) {
      flush(i);
      out += char(c - 0xDC00);
      run = i + 1;
    }
  }
  flush(text.size());
  return out;
}

Status LoadTextFile(const QString& path, std::string* stored, TextEncoding encoding) {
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
  *stored = TextFileToStored(std::string_view(bytes.constData(), size_t(bytes.size())), encoding);
  return Status::Ok();
}

Status LoadTextFileForEditor(const QString& path, QString* text, TextEncoding encoding) {
  std::string stored;
  Status status = LoadTextFile(path, &stored, encoding);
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

Status SaveEditorTextFile(const QString& path, QStringView text, ExportEncoding encoding) {
  return SaveTextFile(path, StoredToExport(EditorToStored(text), encoding));
}

}  // namespace veltrane::text
