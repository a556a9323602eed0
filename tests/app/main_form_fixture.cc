#include "tests/app/main_form_fixture.h"

#include <chrono>
#include <fstream>
#include <iterator>

#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>

#include "library/library_store.h"
#include "outline/title_model.h"
#include "outline/title_view.h"
#include "text/codepage.h"
#include "tests/app/window_probe.h"

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace veltrane::testing {

namespace {

void AppendLe32(std::string* out, int32_t value) {
  const auto v = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) out->push_back(char((v >> (8 * i)) & 0xFF));
}

std::string Stored(const std::string& utf8) {
  return text::EncodeStored(QString::fromUtf8(utf8.data(), qsizetype(utf8.size())));
}

void WriteFile(const std::filesystem::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
  ASSERT_TRUE(out.good()) << file;
}

#ifdef Q_OS_WIN
// On Windows the program keeps its settings in the registry, which every test of a run (and every
// later run in the same Wine prefix) shares: each test starts without the program's keys, as a
// first run does. That includes the reading view's key, whose last title would otherwise be
// shown at the start of the next test.
void RemoveProgramsSettingsKeys() {
  ::RegDeleteTreeW(HKEY_USERS, L".DEFAULT\\SOFTWARE\\Tarnwick\\Brindlex");
  ::RegDeleteTreeW(HKEY_CURRENT_USER, L"SOFTWARE\\Tarnwick\\Brindlex");
  ::RegDeleteTreeW(HKEY_CURRENT_USER, L"SOFTWARE\\Tarnwick\\Veltrane");
}
#endif

const auto kPast = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24);

}  // namespace

void MainFormTest::SetUp() {
  // Whatever the form reads or writes in the user's folders goes to a test location.
  QStandardPaths::setTestModeEnabled(true);
  ASSERT_TRUE(FDir.isValid());
  FBase = std::filesystem::path(FDir.path().toStdString()) / "lib.tre";
  // Settings of one test, kept across its reopens, never seen by the next test.
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, FDir.path() + "/settings");
#ifdef Q_OS_WIN
  RemoveProgramsSettingsKeys();
#endif
}

void MainFormTest::TearDown() {
  if (form) form->close();
  form.reset();
#ifdef Q_OS_WIN
  RemoveProgramsSettingsKeys();
#endif
}

void MainFormTest::WriteLibrary(const std::vector<TitleSpec>& titles) {
  std::string outline, index, data;
  for (const TitleSpec& t : titles) {
    outline += std::string(size_t(t.depth), '\t') + Stored(t.title) + "\r\n";
    if (t.text.empty()) {
      AppendLe32(&index, -1);
      continue;
    }
    AppendLe32(&index, int32_t(data.size()));
    const std::string bytes = Stored(t.text);
    AppendLe32(&data, int32_t(bytes.size() + 1));
    data += bytes;
    data.push_back('\0');
  }
  WriteFile(Paths().outline, outline);
  WriteFile(Paths().index, index);
  WriteFile(Paths().data, data);
}

void MainFormTest::WriteOutlineBytes(const std::string& bytes) {
  WriteFile(Paths().outline, bytes);
  WriteFile(Paths().index, {});
  WriteFile(Paths().data, {});
}

std::unique_ptr<TMainForm> MainFormTest::OpenForm(RecordingMessages* boxes, Env* env) {
  auto f = std::make_unique<TMainForm>(FBase, boxes, env);
  f->show();
  QCoreApplication::processEvents();
  return f;
}

TMainForm& MainFormTest::Open() {
  messages = std::make_unique<RecordingMessages>();
  form = OpenForm(messages.get(), &faults);
  form->activateWindow();
  EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
  return *form;
}

bool MainFormTest::Close() {
  const bool closed = form->close();
  if (closed) form.reset();
  return closed;
}

TMainForm& MainFormTest::Reopen() {
  EXPECT_TRUE(Close());
  return Open();
}

void MainFormTest::Select(TMainForm& f, int position) {
  TitleModel* model = f.Session().Model();
  OutlineOf(f)->SelectTitle(model->IndexOf(model->GetOutline().AtPosition(position)));
}

void MainFormTest::Type(const QString& text) {
  EditorOf(*form)->setFocus();
  // Key events that carry the character, as a keyboard layout delivers it (QTest's own key
  // clicks only know Latin-1).
  for (QChar ch : text) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(EditorOf(*form), &press);
    QApplication::sendEvent(EditorOf(*form), &release);
  }
}

QString MainFormTest::EditorText() const {
  // The editor's text as the program stores it: blocks joined by "\n", nothing else changed.
  return form->EditorText().replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
}

std::string MainFormTest::ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

int64_t MainFormTest::FileSize(const std::filesystem::path& file) const {
  return int64_t(std::filesystem::file_size(file));
}

std::vector<int32_t> MainFormTest::IndexEntries() const {
  const std::string bytes = ReadFile(Paths().index);
  std::vector<int32_t> entries;
  for (size_t i = 0; i + 4 <= bytes.size(); i += 4) {
    uint32_t v = 0;
    for (int k = 0; k < 4; ++k) v |= uint32_t(uint8_t(bytes[i + k])) << (8 * k);
    entries.push_back(int32_t(v));
  }
  return entries;
}

QString MainFormTest::RecordAt(int32_t offset) const {
  const std::string data = ReadFile(Paths().data);
  if (offset < 0 || size_t(offset) + 4 > data.size()) return QStringLiteral("<no record>");
  uint32_t length = 0;
  for (int k = 0; k < 4; ++k) length |= uint32_t(uint8_t(data[size_t(offset) + k])) << (8 * k);
  if (length == 0 || size_t(offset) + 4 + length > data.size()) return QStringLiteral("<bad record>");
  // The record holds the text and its closing NUL.
  return text::DecodeStored(std::string_view(data).substr(size_t(offset) + 4, length - 1));
}

void MainFormTest::AgeLibraryFiles() {
  FAgedTimes.clear();
  for (const auto& file : {Paths().outline, Paths().index, Paths().data}) {
    std::filesystem::last_write_time(file, kPast);
    FAgedTimes.push_back(std::filesystem::last_write_time(file));
  }
}

bool MainFormTest::LibraryFilesUntouched() const {
  size_t i = 0;
  for (const auto& file : {Paths().outline, Paths().index, Paths().data}) {
    if (std::filesystem::last_write_time(file) != FAgedTimes.at(i++)) return false;
  }
  for (const auto& file : {Paths().newOutline, Paths().newIndex, Paths().compaction, Paths().commit}) {
    if (std::filesystem::exists(file)) return false;
  }
  return true;
}

}  // namespace veltrane::testing
