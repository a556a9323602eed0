// A main window on a library of its own in a temporary folder, with message boxes that record
// what they show and answer what they are asked.
#ifndef VELTRANE_TESTS_APP_MAIN_FORM_FIXTURE_H_
#define VELTRANE_TESTS_APP_MAIN_FORM_FIXTURE_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <QString>
#include <QTemporaryDir>

#include "app/library_session/library_session.h"
#include "app/main_form.h"
#include "app/message_boxes.h"
#include "library/library_paths.h"
#include "tests/library/fault_env.h"

// Readable failure messages for QString comparisons.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace veltrane::testing {

class RecordingMessages : public MessageBoxes {
 public:
  void ShowError(const QString& message) override { errors.push_back(message); }
  Answer Question(const QString& caption, const QString& text, Icon icon,
                  Buttons buttons) override {
    questions.push_back(text);
    return answer;
  }
  void Information(const QString& caption, const QString& text, Icon icon) override {
    informations.push_back(text);
  }

  std::vector<QString> errors;
  std::vector<QString> questions;
  std::vector<QString> informations;
  Answer answer = Answer::kNo;
};

// One title of a fixture library: its depth, title and text (UTF-8 here, stored in the library's
// code page; an empty text means no record).
struct TitleSpec {
  int depth;
  std::string title;
  std::string text;
};

class MainFormTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::filesystem::path Base() const { return FBase; }
  LibraryPaths Paths() const { return LibraryPaths::FromBase(FBase); }

  // Writes the three files byte for byte: outline lines, index entries, one record per text.
  void WriteLibrary(const std::vector<TitleSpec>& titles);
  // Writes an outline file as given, with an empty index and data file.
  void WriteOutlineBytes(const std::string& bytes);

  // A shown form on the fixture library, its files reached through env (nullptr: directly).
  std::unique_ptr<TMainForm> OpenForm(RecordingMessages* messages, Env* env = nullptr);
  // Opens form (and messages) as members, the files reached through faults.
  TMainForm& Open();
  // Closes the member form; true when it closed.
  bool Close();
  // Closes and opens the form again on the same library.
  TMainForm& Reopen();

  void Select(TMainForm& form, int position);
  void Select(int position) { Select(*form, position); }
  // Types text at the editor's caret, as key presses.
  void Type(const QString& text);
  QString EditorText() const;

  static std::string ReadFile(const std::filesystem::path& file);
  int64_t FileSize(const std::filesystem::path& file) const;
  std::vector<int32_t> IndexEntries() const;
  // The text stored at offset in the data file, decoded.
  QString RecordAt(int32_t offset) const;
  // Sets the three files' modification times into the past, to see later whether any changed.
  void AgeLibraryFiles();
  bool LibraryFilesUntouched() const;

  QTemporaryDir FDir;
  std::vector<std::filesystem::file_time_type> FAgedTimes;
  std::filesystem::path FBase;
  FaultEnv faults;
  std::unique_ptr<RecordingMessages> messages;
  std::unique_ptr<TMainForm> form;
};

}  // namespace veltrane::testing

#endif  // VELTRANE_TESTS_APP_MAIN_FORM_FIXTURE_H_
