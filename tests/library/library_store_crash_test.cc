// Faults at every step of Save and compaction: failed calls, a crashed process and a power cut.
// Afterwards the library must open as the old state or the new one, each title's text intact.
#include "library/library_store.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <iterator>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <unordered_map>

#include "library/crc32c.h"
#include "library/env.h"
#include "library/library_check.h"
#include "library/outline_file.h"
#include "library/title_split.h"
#include "tests/library/fault_env.h"
#include "tests/library/store_fixture.h"

namespace veltrane {
namespace {

struct Scenario {
  const char* name;
  std::function<Status(LibraryStore&)> run;
  bool compaction = false;  // same texts afterwards: the data file tells old from new
};
void PrintTo(const Scenario& scenario, std::ostream* out) { *out << scenario.name; }

// A small library with stale records (so compaction has work) and a nested title.
const char kOutline[] = "A\r\n\tA1\r\n\tA2\r\nB\r\nC\r\n";

const Scenario kScenarios[] = {
    {"save text, titles unchanged",
     [](LibraryStore& store) {
       store.SetCurrentNode(store.GetOutline().AtPosition(1));
       return store.SaveTitleText("a1, second version");
     }},
    {"save text after a move",
     [](LibraryStore& store) {
       Outline& outline = store.GetOutline();
       EXPECT_TRUE(outline.MoveBefore(outline.AtPosition(4), outline.First()));
       store.MarkOutlineChanged();
       store.SetCurrentNode(outline.First());
       return store.SaveTitleText("c, second version");
     }},
    {"empty a text",
     [](LibraryStore& store) {
       store.SetCurrentNode(store.GetOutline().AtPosition(3));
       return store.SaveTitleText("");
     }},
    {"save outline after rename and remove",
     [](LibraryStore& store) {
       Outline& outline = store.GetOutline();
       outline.SetTitle(outline.AtPosition(3), "B renamed");
       store.RemoveTitle(outline.AtPosition(2));
       return store.SaveOutline();
     }},
    {"compact",
     [](LibraryStore& store) { return store.CompactLibrary(); }, true},
    {"split a title into parts",
     [](LibraryStore& store) {
       TitleSplit split;
       Status s = StoreSplitTexts(store, store.GetOutline().AtPosition(3), "b head",
                                  {{"B1", "b one"}, {"B2", "b two"}}, SplitPlacement::kChildren,
                                  &split);
       return s.IsOk() ? SplitTitle(store, split) : s;
     }},
};

class StoreFaults : public StoreTest, public ::testing::WithParamInterface<Scenario> {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    MakeLibrary(kOutline, {"a", "a1", "", "b", "c"});
    {
      LibraryStore store(nullptr, Paths());
      ASSERT_TRUE(store.Open().IsOk());
      store.SetCurrentNode(store.GetOutline().First());
      ASSERT_TRUE(store.SaveTitleText("a, second version").IsOk());
    }
    for (const auto* file : {&Paths().outline, &Paths().index, &Paths().data}) {
      FOldFiles.push_back(ReadBytes(*file));
    }
    FOld = Snapshot();
    // The new state, and how many steps the operation takes.
    FaultEnv env;
    {
      LibraryStore store(&env, Paths());
      ASSERT_TRUE(store.Open().IsOk());
      env.StartCounting();
      ASSERT_TRUE(GetParam().run(store).IsOk());
    }
    FSteps = env.Steps();
    FNew = Snapshot();
    FNewData = ReadBytes(Paths().data);
    if (GetParam().compaction) {
      ASSERT_EQ(FOld, FNew);
      ASSERT_LT(FNewData.size(), FOldFiles[2].size());
    } else {
      ASSERT_NE(FOld, FNew) << "the operation must change something visible";
    }
  }

  void RestoreOld() {
    int i = 0;
    for (const auto* file : {&Paths().outline, &Paths().index, &Paths().data}) {
      WriteBytes(*file, FOldFiles[i++]);
    }
    for (const auto* file : {&Paths().compaction, &Paths().newOutline, &Paths().newIndex,
                             &Paths().commit}) {
      std::filesystem::remove(*file);
    }
  }

  void ExpectOldOrNew(const std::string& trace) {
    SCOPED_TRACE(trace);
    {
      // A crash during an append leaves a torn record at the end, which the next open cuts off:
      // the data file is records laid end to end again.
      LibraryStore store(nullptr, Paths());
      ASSERT_TRUE(store.Open().IsOk());
      for (const std::string& w : store.Warnings()) {
        EXPECT_NE(w.find("ended in an incomplete record"), std::string::npos) << w;
      }
    }
    for (const LibraryProblem& p : CheckLibrary(Paths()).problems) {
      ADD_FAILURE() << p.file << " at " << p.offset << ": " << p.message;
    }
    const LibraryState state = Snapshot();
    EXPECT_TRUE(state == FOld || state == FNew) << state << "\nold " << FOld << "\nnew " << FNew;
    if (GetParam().compaction) {
      const std::string data = ReadBytes(Paths().data);
      EXPECT_TRUE(data == FOldFiles[2] || data == FNewData) << "a mix of old and new data file";
    }
    EXPECT_TRUE(Leftovers().empty());
  }

  // The old files back, then the operation run through env with the process gone at step k.
  void RunCrashingAt(FaultEnv& env, int k) {
    RestoreOld();
    LibraryStore store(&env, Paths());
    ASSERT_TRUE(store.Open().IsOk());
    env.StartCounting();
    env.CrashAt(k);
    EXPECT_FALSE(GetParam().run(store).IsOk());
  }

  static std::string Trace(const FaultEnv& env, const std::string& what) {
    std::string trace = what + ", steps:";
    for (const std::string& step : env.Log()) trace += "\n  " + step;
    return trace;
  }

  std::vector<std::string> FOldFiles;
  LibraryState FOld, FNew;
  std::string FNewData;
  int FSteps = 0;
};

TEST_P(StoreFaults, FailureAtAnyStep_IsReportedAndLeavesAConsistentLibrary) {
  ASSERT_GT(FSteps, 3);
  for (int k = 0; k < FSteps; ++k) {
    RestoreOld();
    FaultEnv env;
    LibraryStore store(&env, Paths());
    ASSERT_TRUE(store.Open().IsOk());
    std::map<const Outline::Node*, std::string> oldTexts;
    for (const Outline::Node* n = store.GetOutline().First(); n; n = store.GetOutline().Next(n)) {
      ASSERT_TRUE(store.LoadTitleText(n, &oldTexts[n]).IsOk());
    }
    env.StartCounting();
    env.FailAt(k);
    const Status s = GetParam().run(store);
    const std::string trace = Trace(env, "failure at step " + std::to_string(k));
    SCOPED_TRACE(trace);
    ASSERT_FALSE(s.IsOk()) << "a failed step must not be reported as success";
    EXPECT_FALSE(s.Message().empty());
    if (store.IsOpen()) {
      // Failed before its commit point: nothing changed on disk, and the store goes on working.
      EXPECT_EQ(RawState(), FOld);
      // A text that was not stored leaves its title with the old record.
      if (const Outline::Node* current = store.CurrentNode()) {
        std::string text;
        ASSERT_TRUE(store.LoadTitleText(current, &text).IsOk());
        EXPECT_EQ(text, oldTexts[current]);
      }
      env.ClearFaults();
      const LibraryState memory = StateOf(store);
      ASSERT_TRUE(store.SaveOutline().IsOk());
      store.Close();
      EXPECT_EQ(Snapshot(), memory);
    } else {
      // Failed after its commit point: the store closed itself, and reopening completes the change.
      store.Close();
      ExpectOldOrNew(trace);
      EXPECT_EQ(Snapshot(), FNew);
      if (GetParam().compaction) {
        EXPECT_EQ(ReadBytes(Paths().data), FNewData);
      }
    }
  }
}

TEST_P(StoreFaults, CrashAtAnyStep_ReopensAsOldOrNewState) {
  for (int k = 0; k < FSteps; ++k) {
    // The process dies: what it wrote stays, nothing else happens.
    {
      FaultEnv env;
      RunCrashingAt(env, k);
      ExpectOldOrNew(Trace(env, "process crash at step " + std::to_string(k)));
    }
    // The power fails: unsynced bytes are lost, and of the unsynced folder changes those in the
    // set `kept` reach the disk; every set is tried.
    for (uint64_t kept = 0;; ++kept) {
      FaultEnv env;
      RunCrashingAt(env, k);
      const int unsynced = env.UnsyncedFolderChanges();
      env.DropUnsynced(kept);
      ExpectOldOrNew(Trace(env, "power cut at step " + std::to_string(k) +
                                    " keeping the folder changes of bit set " +
                                    std::to_string(kept)));
      ASSERT_LT(unsynced, 12) << "too many folder changes between syncs to try every set";
      if (kept + 1 >= (uint64_t{1} << unsynced)) break;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Operations, StoreFaults, ::testing::ValuesIn(kScenarios),
                         [](const ::testing::TestParamInfo<Scenario>& info) {
                           std::string name;
                           for (const char* c = info.param.name; *c; ++c) {
                             if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                           }
                           return name;
                         });

using StoreDiskFaults = StoreTest;

TEST_F(StoreDiskFaults, DiskFullOnAppend_CutsDataBackAndKeepsOffset) {
  MakeLibrary("A\r\nB\r\n", {"a", "b"});
  const std::string data = ReadBytes(Paths().data);
  FaultEnv env;
  LibraryStore store(&env, Paths());
  ASSERT_TRUE(store.Open().IsOk());
  Outline::Node* a = store.GetOutline().First();
  store.SetCurrentNode(a);
  env.FailNext(FaultEnv::Op::kWrite, ENOSPC);
  Status s = store.SaveTitleText("a much longer text that does not fit");
  ASSERT_TRUE(s.IsIOError());
  EXPECT_EQ(s.Message(), "Cannot write file " + Paths().data.string());
  EXPECT_EQ(s.Reason(), std::strerror(ENOSPC));
  EXPECT_EQ(ReadBytes(Paths().data), data);  // the half-written record is gone
  EXPECT_EQ(store.DataFileSize(), int64_t(data.size()));
  EXPECT_EQ(store.GetOutline().TextOffset(a), 0);

  ASSERT_TRUE(store.SaveTitleText("a2").IsOk());  // room again: lands at the old end
  EXPECT_EQ(store.GetOutline().TextOffset(a), int32_t(data.size()));
  store.Close();
  EXPECT_EQ(Snapshot().texts, (std::vector<std::string>{"a2", "b"}));
}

TEST_F(StoreDiskFaults, FailedDataSync_IsReportedOnceAndRecordGivenUp) {
  MakeLibrary("A\r\n", {"a"});
  const std::string data = ReadBytes(Paths().data);
  FaultEnv env;
  LibraryStore store(&env, Paths());
  ASSERT_TRUE(store.Open().IsOk());
  store.SetCurrentNode(store.GetOutline().First());
  env.StartCounting();
  env.FailNext(FaultEnv::Op::kSync, EIO);
  Status s = store.SaveTitleText("unsure");
  EXPECT_EQ(s.Message(), "Cannot sync file " + Paths().data.string());
  int syncs = 0;
  for (const std::string& step : env.Log()) syncs += step.starts_with("sync ");
  EXPECT_EQ(syncs, 1) << "a failed sync must not be repeated";
  EXPECT_EQ(ReadBytes(Paths().data), data);
  EXPECT_EQ(ReadBytes(Paths().index), Int32LE(0));
  EXPECT_EQ(store.GetOutline().TextOffset(store.GetOutline().First()), 0);
}

TEST_F(StoreDiskFaults, DiskFullDuringCompaction_KeepsOldDataFileInUse) {
  MakeLibrary("A\r\nB\r\n", {"a", "b"});
  {
    LibraryStore store(nullptr, Paths());
    ASSERT_TRUE(store.Open().IsOk());
    store.SetCurrentNode(store.GetOutline().First());
    ASSERT_TRUE(store.SaveTitleText("a2").IsOk());
  }
  const std::string data = ReadBytes(Paths().data);
  FaultEnv env;
  LibraryStore store(&env, Paths());
  ASSERT_TRUE(store.Open().IsOk());
  env.FailNext(FaultEnv::Op::kAppend, ENOSPC);
  Status s = store.CompactLibrary();
  ASSERT_FALSE(s.IsOk());
  EXPECT_EQ(s.Reason(), std::strerror(ENOSPC));
  EXPECT_TRUE(Leftovers().empty());
  EXPECT_EQ(ReadBytes(Paths().data), data);
  EXPECT_EQ(StateOf(store).texts, (std::vector<std::string>{"a2", "b"}));
  store.SetCurrentNode(store.GetOutline().AtPosition(1));
  ASSERT_TRUE(store.SaveTitleText("b2").IsOk());
  store.Close();
  EXPECT_EQ(Snapshot().texts, (std::vector<std::string>{"a2", "b2"}));
}

TEST_F(StoreDiskFaults, CompactionOverDamagedRecord_FailsAndChangesNothing) {
  WriteLibraryFiles("A\r\nB\r\n", Int32LE(0) + Int32LE(6), Record("a") + Int32LE(-3) + "xx");
  LibraryStore store(nullptr, Paths());
  ASSERT_TRUE(store.Open().IsOk());
  Status s = store.CompactLibrary();
  EXPECT_TRUE(s.IsCorruption()) << s.ToString();
  EXPECT_NE(s.Message().find("offset 6"), std::string::npos) << s.Message();
  EXPECT_EQ(ReadBytes(Paths().data), Record("a") + Int32LE(-3) + "xx");
  EXPECT_TRUE(Leftovers().empty());
  EXPECT_TRUE(store.IsOpen());
}

using StoreRecovery = StoreTest;

// A marker as a commit writes it, for the temporary files as they lie now (each replacing its
// target as it lies now).
std::string MarkerFor(std::initializer_list<std::pair<std::filesystem::path, std::filesystem::path>> files) {
  std::string marker = "veltrane commit 2\n";
  for (const auto& [temp, target] : files) {
    std::ifstream in(temp, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    char head[64];
    std::snprintf(head, sizeof head, " %zu %08x ", bytes.size(), unsigned(ExtendCrc32c(0, bytes)));
    marker += temp.filename().string() + head;
    FileIdentity id;
    if (Env::Default()->GetFileIdentity(target, &id).IsOk()) {
      marker += std::to_string(id.size) + " " + std::to_string(id.modifiedNs) + " " +
                std::to_string(id.device) + " " + std::to_string(id.inode) + "\n";
    } else {
      marker += "-\n";
    }
  }
  return marker + "end\n";
}

TEST_F(StoreRecovery, MarkerForms_RollForwardOnlyWhenComplete) {
  struct Case {
    const char* name;
    std::string marker;  // "" for the marker of the two files
    bool rollForward;
  };
  const Case cases[] = {
      {"complete", "", true},
      {"torn", "veltrane commit 2\nlib.tre.new 11 0", false},
      {"empty", "-", false},
      {"names a file outside the library", "veltrane commit 2\n../lib.tre.new 11 00000000 -\nend\n", false},
      {"names an unknown file", "veltrane commit 2\nlib.dat 11 00000000 -\nend\n", false},
      {"earlier layout", "veltrane commit 1\nlib.tre.new\nlib.idx.new\nend\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& entry : std::filesystem::directory_iterator(Folder())) {
      std::filesystem::remove_all(entry.path());
    }
    WriteLibraryFiles("Old\r\n", Int32LE(0), Record("old"));
    WriteBytes(Paths().newOutline, "New\r\nTwo\r\n");
    WriteBytes(Paths().newIndex, Int32LE(-1) + Int32LE(0));
    WriteBytes(Paths().commit,
               c.marker.empty() ? MarkerFor({{Paths().newOutline, Paths().outline},
                                             {Paths().newIndex, Paths().index}})
               : c.marker == "-" ? "" : c.marker);
    LibraryStore store(nullptr, Paths());
    ASSERT_TRUE(store.Open().IsOk());
    const bool complete = c.marker.empty() || c.marker.ends_with("end\n");
    // A complete marker that cannot be checked is set aside with a warning, never rolled forward.
    EXPECT_EQ(store.Warnings().size(), complete && !c.rollForward ? 1u : 0u);
    const LibraryState state = StateOf(store);
    if (c.rollForward) {
      EXPECT_EQ(state, (LibraryState{"New\r\nTwo\r\n", {"", "old"}}));
    } else {
      EXPECT_EQ(state, (LibraryState{"Old\r\n", {"old"}}));
    }
    EXPECT_TRUE(Leftovers().empty() || (complete && !c.rollForward));
  }
}

TEST_F(StoreRecovery, MarkerWithSomeRenamesDone_FinishesTheRest) {
  WriteLibraryFiles("Old\r\n", Int32LE(0), Record("old"));
  WriteBytes(Paths().newOutline, "New\r\n");
  WriteBytes(Paths().newIndex, Int32LE(-1));
  WriteBytes(Paths().commit, MarkerFor({{Paths().newOutline, Paths().outline},
                                        {Paths().newIndex, Paths().index}}));
  std::filesystem::rename(Paths().newOutline, Paths().outline);  // the outline was renamed already
  EXPECT_EQ(Snapshot(), (LibraryState{"New\r\n", {""}}));
  EXPECT_TRUE(Leftovers().empty());
}

// A crash left a complete marker and one of its files; the user then copied another library in.
// Rolling the old file forward would put the old index under the new outline.
TEST_F(StoreRecovery, StaleMarkerOverACopiedInLibrary_IsSetAsideAndTheCopyKept) {
  struct Case {
    const char* name;
    bool renamedOutline;  // the crash came after the outline's rename
  };
  for (const Case c : {Case{"before any rename", false}, Case{"after the outline's rename", true}}) {
    SCOPED_TRACE(c.name);
    for (const auto& entry : std::filesystem::directory_iterator(Folder())) {
      std::filesystem::remove_all(entry.path());
    }
    WriteLibraryFiles("Old\r\n", Int32LE(0), Record("old"));
    WriteBytes(Paths().newOutline, "New\r\n");
    WriteBytes(Paths().newIndex, Int32LE(-1));
    WriteBytes(Paths().commit, MarkerFor({{Paths().newOutline, Paths().outline},
                                          {Paths().newIndex, Paths().index}}));
    if (c.renamedOutline) std::filesystem::rename(Paths().newOutline, Paths().outline);
    // The copy from another machine: three titles, each with its text.
    const std::string data = Record("one") + Record("two") + Record("three");
    std::filesystem::remove(Paths().outline);
    std::filesystem::remove(Paths().index);
    WriteLibraryFiles("One\r\nTwo\r\nThree\r\n", Int32LE(0) + Int32LE(8) + Int32LE(16), data);
    const std::string commit = ReadBytes(Paths().commit);
    const std::string newIndex = ReadBytes(Paths().newIndex);

    // Reading changes nothing, not even the leftovers.
    {
      LibraryStore reader(nullptr, Paths());
      ASSERT_TRUE(reader.OpenReadOnly().IsOk());
      EXPECT_EQ(StateOf(reader).texts, (std::vector<std::string>{"one", "two", "three"}));
      EXPECT_EQ(ReadBytes(Paths().commit), commit);
    }
    LibraryStore store(nullptr, Paths());
    ASSERT_TRUE(store.Open().IsOk());
    ASSERT_EQ(store.Warnings().size(), 1u);
    EXPECT_NE(store.Warnings()[0].find("moved aside"), std::string::npos) << store.Warnings()[0];
    EXPECT_EQ(StateOf(store), (LibraryState{"One\r\nTwo\r\nThree\r\n", {"one", "two", "three"}}));
    EXPECT_TRUE(Leftovers().empty());
    // Set aside, not deleted.
    EXPECT_EQ(ReadBytes(Folder() / "lib.commit.stale"), commit);
    EXPECT_EQ(ReadBytes(Folder() / "lib.idx.new.stale"), newIndex);
  }
}

// A folder copied after a crash (cp, rsync, a backup restore, another machine) gives every file a
// new identity; the copy must come back as the original folder does, never as a mix.
TEST_P(StoreFaults, CrashAtAnyStepThenCopiedFolder_RecoversAsTheOriginalWould) {
#ifdef _WIN32
  GTEST_SKIP() << "copies with cp";
#else
  const std::filesystem::path copy = Folder().parent_path() / (Folder().filename().string() + "-copy");
  for (int k = 0; k < FSteps; ++k) {
    FaultEnv env;
    RunCrashingAt(env, k);
    const std::string trace = Trace(env, "crash at step " + std::to_string(k) + ", then cp -r");
    SCOPED_TRACE(trace);
    std::filesystem::remove_all(copy);
    ASSERT_EQ(std::system(("cp -r '" + Folder().string() + "' '" + copy.string() + "'").c_str()), 0);
    LibraryStore copied(nullptr, LibraryPaths::FromBase(copy / "lib.exe"));
    ASSERT_TRUE(copied.Open().IsOk());
    for (const std::string& w : copied.Warnings()) {
      EXPECT_NE(w.find("ended in an incomplete record"), std::string::npos) << w;
    }
    const LibraryState fromCopy = StateOf(copied);
    copied.Close();
    ExpectOldOrNew(trace);
    EXPECT_EQ(fromCopy, Snapshot());
  }
  std::filesystem::remove_all(copy);
#endif
}

// However many markers were set aside before, a new one never replaces one of them.
TEST_F(StoreRecovery, ManyMarkersSetAsideBefore_NoneIsReplaced) {
  WriteLibraryFiles("Old\r\n", Int32LE(0), Record("old"));
  for (int n = 1; n <= 999; ++n) {
    WriteBytes(Folder() / ("lib.commit.stale" + (n == 1 ? std::string() : std::to_string(n))),
               "set aside " + std::to_string(n));
  }
  const std::string marker = "veltrane commit 2\nlib.tre.new 11 00000000 -\nend\n";
  WriteBytes(Paths().commit, marker);  // fits no files: set aside
  LibraryStore store(nullptr, Paths());
  ASSERT_TRUE(store.Open().IsOk());
  for (int n : {1, 2, 999}) {
    EXPECT_EQ(ReadBytes(Folder() / ("lib.commit.stale" + (n == 1 ? std::string() : std::to_string(n)))),
              "set aside " + std::to_string(n));
  }
  EXPECT_EQ(ReadBytes(Folder() / "lib.commit.stale1000"), marker);
}

// The clean-up after a failed folder sync right after the marker: a crash at any of its steps
// must not leave a marker beside only some of its files.
TEST_P(StoreFaults, CrashDuringCleanUpAfterFailedMarkerSync_ReopensAsOldOrNewState) {
  FaultEnv probe;
  int markerSync = -1;
  {
    RestoreOld();
    LibraryStore store(&probe, Paths());
    ASSERT_TRUE(store.Open().IsOk());
    probe.StartCounting();
    ASSERT_TRUE(GetParam().run(store).IsOk());
    for (size_t i = 1; i < probe.Log().size(); ++i) {
      if (probe.Log()[i - 1].starts_with("rename lib.commit.new") &&
          probe.Log()[i].starts_with("syncdir")) {
        markerSync = int(i);
      }
    }
  }
  if (markerSync < 0) GTEST_SKIP() << "one file, no marker";
  for (int k = markerSync + 1; k < markerSync + 6; ++k) {
    RestoreOld();
    FaultEnv env;
    {
      LibraryStore store(&env, Paths());
      ASSERT_TRUE(store.Open().IsOk());
      env.StartCounting();
      env.FailAt(markerSync);
      env.CrashAt(k);
      EXPECT_FALSE(GetParam().run(store).IsOk());
    }
    ExpectOldOrNew(Trace(env, "sync after the marker failed, crash at step " + std::to_string(k)));
  }
}

// "X.tmp" is the compaction file's name, and may be a user's own file beside the library.
TEST_F(StoreRecovery, UsersFileWithTheCompactionName_IsNeverRemoved) {
  MakeLibrary("A\r\n", {"a"});
  WriteBytes(Paths().compaction, "my own notes");
  {
    LibraryStore store(nullptr, Paths());
    ASSERT_TRUE(store.Open().IsOk());
    EXPECT_EQ(ReadBytes(Paths().compaction), "my own notes");
    const Status s = store.CompactLibrary();
    EXPECT_FALSE(s.IsOk());
    EXPECT_NE(s.Message().find("in the way"), std::string::npos) << s.ToString();
  }
  EXPECT_EQ(ReadBytes(Paths().compaction), "my own notes");
  // Whatever it holds and however new it is: without a marker naming it, nothing proves it is a
  // compaction's, so it stays.
  for (const std::string& bytes : {std::string(), std::string("ab"), Record("x")}) {
    WriteBytes(Paths().compaction, bytes);
    { LibraryStore store(nullptr, Paths()); ASSERT_TRUE(store.Open().IsOk()); }
    EXPECT_EQ(ReadBytes(Paths().compaction), bytes);
  }
  // A compaction's own leftover: the marker a compaction writes first names it.
  WriteBytes(Paths().commit, "veltrane commit 2\nlib.tmp\n");
  { LibraryStore store(nullptr, Paths()); ASSERT_TRUE(store.Open().IsOk()); }
  EXPECT_FALSE(std::filesystem::exists(Paths().compaction));
  EXPECT_TRUE(Leftovers().empty());
}

}  // namespace
}  // namespace veltrane

namespace veltrane {
namespace {

// A save whose commit fails (a folder made read-only after opening) leaves the data file as it
// was; when even the cut fails, trying again with the same text adds no second copy.
TEST_F(StoreDiskFaults, FailedCommit_CutsTheRecordOffAndNeverAppendsTheSameTextTwice) {
  MakeLibrary("A\r\nB\r\n", {"a", ""});
  const std::string data = ReadBytes(Paths().data);
  FaultEnv env;
  LibraryStore store(&env, Paths());
  ASSERT_TRUE(store.Open().IsOk());
  store.SetCurrentNode(store.GetOutline().AtPosition(1));
  env.FailNext(FaultEnv::Op::kCreate, EACCES);
  EXPECT_FALSE(store.SaveTitleText("b").IsOk());
  EXPECT_EQ(ReadBytes(Paths().data), data);
  EXPECT_EQ(store.DataFileSize(), int64_t(data.size()));

  env.StartCounting();
  env.FailAt(2);  // write, sync, then the new index cannot be created
  env.FailNext(FaultEnv::Op::kTruncate, EIO);
  EXPECT_FALSE(store.SaveTitleText("b").IsOk());
  EXPECT_EQ(ReadBytes(Paths().data), data + Record("b")) << "the cut failed: the record stays";
  env.ClearFaults();
  env.FailNext(FaultEnv::Op::kCreate, EACCES);
  EXPECT_FALSE(store.SaveTitleText("b").IsOk());
  EXPECT_EQ(ReadBytes(Paths().data), data + Record("b")) << "no second copy";
  ASSERT_TRUE(store.SaveTitleText("b").IsOk());
  EXPECT_EQ(ReadBytes(Paths().data), data + Record("b"));
  store.Close();
  EXPECT_EQ(Snapshot().texts, (std::vector<std::string>{"a", "b"}));
}

// The record kept from a failed save is taken again only for the very same text: another text
// of the same length and CRC-32C must get its own record.
TEST_F(StoreDiskFaults, KeptRecordOfAFailedSave_IsNotTakenForAnotherTextWithTheSameChecksum) {
  // Two such texts, found by the birthday paradox among random letters.
  std::string first, second;
  {
    std::unordered_map<uint32_t, std::string> seen;
    std::mt19937 random(7);
    std::uniform_int_distribution<int> letter('a', 'z');
    while (first.empty()) {
      std::string text(12, ' ');
      for (char& c : text) c = char(letter(random));
      const auto [it, added] = seen.emplace(ExtendCrc32c(0, text), text);
      if (!added && it->second != text) {
        first = it->second;
        second = text;
      }
    }
  }
  ASSERT_EQ(ExtendCrc32c(0, first), ExtendCrc32c(0, second));
  MakeLibrary("A\r\nB\r\n", {"", ""});
  FaultEnv env;
  LibraryStore store(&env, Paths());
  ASSERT_TRUE(store.Open().IsOk());
  store.SetCurrentNode(store.GetOutline().First());
  env.StartCounting();
  env.FailAt(2);  // write, sync, then the new index cannot be created
  env.FailNext(FaultEnv::Op::kTruncate, EIO);
  EXPECT_FALSE(store.SaveTitleText(first).IsOk());
  env.ClearFaults();
  store.SetCurrentNode(store.GetOutline().AtPosition(1));
  ASSERT_TRUE(store.SaveTitleText(second).IsOk());
  store.Close();
  EXPECT_EQ(Snapshot().texts, (std::vector<std::string>{"", second}));
}

}  // namespace
}  // namespace veltrane
