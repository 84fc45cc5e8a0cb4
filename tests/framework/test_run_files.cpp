// A run's files against other programs and planted entries: the journal's
// checksum and its two versions, links and special files in the data
// directory, the locks of a live run, a run broken off before its first
// trial, and a result file replaced, removed or made unreachable while its
// run is going.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "framework/result_file.h"
#include "framework/run_lock.h"
#include "framework/timing_record.h"
#include "framework/run_support.h"
#include "framework/trial_journal.h"
#include "framework_rig.h"
#include "platform/cp437.h"
#include "support/test_support.h"

namespace kal::test {
namespace {

const std::string kHead = "kopf\r\nTestergebnisse :\r\n================\r\n";
const std::vector<std::string> kLines = {"1 A    0.523", "0 b    1.234"};
const std::string kEnd = "\r\nKommentar nach Testende : \r\n\r\n";

std::string Records(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += JournalRecord(l);
  return s;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\r\n";
  return s;
}

std::string Hex16(uint64_t v) {
  char text[20];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(v));
  return text;
}

// FNV-1a 64 from the offset basis that version 1 journals used.
uint64_t Version1Hash(const std::string& bytes) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

// A descriptor holding LOCK_EX, as a live run holds its files.
class HeldLock {
 public:
  explicit HeldLock(const fs::path& file) : fd_(::open(file.c_str(), O_RDONLY | O_CLOEXEC)) {
    EXPECT_GE(fd_, 0) << file;
    EXPECT_EQ(::flock(fd_, LOCK_EX | LOCK_NB), 0) << file;
  }
  ~HeldLock() { ::close(fd_); }

 private:
  int fd_;
};

TEST(JournalChecksum, IsFnv1a64AndJournalsOfVersion1AreStillRead) {
  // The published FNV-1a 64 values.
  EXPECT_EQ(Fnv1a64(""), 14695981039346656037ull);
  EXPECT_EQ(Fnv1a64("a"), 0xaf63dc4c8601ec8cull);
  EXPECT_EQ(Fnv1a64("foobar"), 0x85944171f73967e8ull);
  EXPECT_EQ(JournalHead("MAX.N01", kHead).rfind("KALVORIN-Trial-Journal 2\r\nMAX.N01\r\n", 0), 0u);

  struct Case {
    const char* what;
    uint64_t hash;  // of the head, as the journal states it
    RecoveryOutcome outcome;
  };
  const Case cases[] = {
      {"a version 1 journal with its own checksum", Version1Hash(kHead), RecoveryOutcome::kRecovered},
      {"a version 1 journal with the checksum of version 2", Fnv1a64(kHead), RecoveryOutcome::kUnmatched},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    dir.Write("erg_inf/MAX.N01", kHead);
    const fs::path jp = dir.Write("erg_inf/MAX.N01.kal-journal",
                                  "KALVORIN-Trial-Journal 1\r\nMAX.N01\r\n" + std::to_string(kHead.size()) + "\r\n" +
                                      Hex16(c.hash) + "\r\n" + Records(kLines));
    const JournalRecovery r = RecoverJournal(jp, true);
    EXPECT_EQ(r.outcome, c.outcome) << c.what;
    if (c.outcome == RecoveryOutcome::kRecovered) {
      EXPECT_EQ(ReadFile(dir.data() / "MAX.N01"), kHead + Joined(kLines) + kEnd);
    }
  }
}

TEST(JournalRecoveryEntries, LinksAndSpecialFilesAreNamedAndLeftAlone) {
  struct Case {
    const char* what;
    bool journal_is_link;  // else the result file is planted
    bool fifo;             // a FIFO instead of a link
    std::string named;
  };
  const Case cases[] = {
      {"the result file is a link to a file elsewhere", false, false, "X.N01"},
      {"the journal is a link to a journal elsewhere", true, false, "X.N01.kal-journal"},
      {"the result file is a FIFO", false, true, "X.N01"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    // The file an attacker wants rewritten: its start looks like the head.
    const fs::path victim = dir.Write("victim.txt", kHead + "wertvoll\r\n");
    const std::string journal = JournalHead("X.N01", kHead) + Records(kLines);
    fs::create_directories(dir.data());
    if (c.journal_is_link) {
      dir.Write("erg_inf/X.N01", kHead);
      const fs::path elsewhere = dir.Write("journal.txt", journal);
      fs::create_symlink(elsewhere, dir.data() / "X.N01.kal-journal");
    } else {
      dir.Write("erg_inf/X.N01.kal-journal", journal);
      if (c.fifo) {
        ASSERT_EQ(::mkfifo((dir.data() / "X.N01").c_str(), 0600), 0);
      } else {
        fs::create_symlink(victim, dir.data() / "X.N01");
      }
    }
    const std::vector<JournalRecovery> all = RecoverJournals(dir.data());
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].outcome, RecoveryOutcome::kRefused);
    EXPECT_EQ(ReadFile(victim), kHead + "wertvoll\r\n");
    EXPECT_TRUE(fs::exists(fs::symlink_status(dir.data() / "X.N01.kal-journal")));
    EXPECT_TRUE(fs::exists(fs::symlink_status(dir.data() / "X.N01")));
    EXPECT_NE(RecoveryMessage(all).find(c.named + " ist keine gew\x94hnliche Datei (bleibt)"), std::string::npos)
        << RecoveryMessage(all);
  }
}

TEST(JournalRecoveryEntries, AJournalOfALiveRunIsLeftAlone) {
  for (const char* held : {"MAX.N01.kal-journal", "MAX.N01"}) {
    SCOPED_TRACE(std::string("held: ") + held);
    ScratchDir dir;
    dir.Write("erg_inf/MAX.N01", kHead + kLines[0] + "\r\n");
    const std::string journal = JournalHead("MAX.N01", kHead) + Records(kLines);
    dir.Write("erg_inf/MAX.N01.kal-journal", journal);
    {
      const HeldLock lock(dir.data() / held);
      EXPECT_TRUE(ResultFileBusy(dir.data() / "MAX.N01"));
      const std::vector<JournalRecovery> all = RecoverJournals(dir.data());
      ASSERT_EQ(all.size(), 1u);
      EXPECT_EQ(all[0].outcome, RecoveryOutcome::kBusy);
      EXPECT_EQ(RecoveryMessage(all), "MAX.N01 l\x84uft gerade");
      EXPECT_EQ(dir.Read("erg_inf/MAX.N01"), kHead + kLines[0] + "\r\n");
      EXPECT_EQ(dir.Read("erg_inf/MAX.N01.kal-journal"), journal);
    }
    // Once the run is gone (the kernel let go of its lock) the journal is taken.
    EXPECT_FALSE(ResultFileBusy(dir.data() / "MAX.N01"));
    const std::vector<JournalRecovery> all = RecoverJournals(dir.data());
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].outcome, RecoveryOutcome::kRecovered);
    EXPECT_EQ(dir.Read("erg_inf/MAX.N01"), kHead + Joined(kLines) + kEnd);
  }
}

TEST(JournalRecoveryEntries, ARunBrokenOffBeforeItsFirstTrialLeavesNoFile) {
  const std::string header = "  Buchstaben lesen 1.2 ---\r\n\r\nx\r\ny\r\n---\r\nFilename: Max.n01   Datum: 8.11.1995\r\n";
  const std::string pending = JournalPendingHead("MAX.N01");
  struct Case {
    const char* what;
    std::string journal;
    std::optional<std::string> file;  // none: no result file
    RecoveryOutcome outcome;
  };
  const Case cases[] = {
      {"killed before the result file was made", pending, std::nullopt, RecoveryOutcome::kDiscarded},
      {"killed before the head was written (an empty file)", pending, "", RecoveryOutcome::kDiscarded},
      {"killed after the head", pending, header + "\r\nTrials      : 4\r\n", RecoveryOutcome::kDiscarded},
      {"the journal's second step cut off", pending + "12", header, RecoveryOutcome::kDiscarded},
      {"killed before the pending head was written (an empty journal)", "", std::nullopt,
       RecoveryOutcome::kDiscarded},
      {"the pending head cut off", pending.substr(0, 30), std::nullopt, RecoveryOutcome::kDiscarded},
      {"a file with an end comment is no such run", pending, header + kEnd, RecoveryOutcome::kUnmatched},
      {"a file of another name is no such run", pending, "a\r\nb\r\nc\r\nd\r\ne\r\nFilename: Max.n011\r\n",
       RecoveryOutcome::kUnmatched},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    fs::create_directories(dir.data());
    if (c.file) dir.Write("erg_inf/MAX.N01", *c.file);
    dir.Write("erg_inf/MAX.N01.kal-journal", c.journal);
    const std::vector<JournalRecovery> all = RecoverJournals(dir.data());
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].outcome, c.outcome);
    const bool gone = c.outcome == RecoveryOutcome::kDiscarded;
    EXPECT_EQ(fs::exists(dir.data() / "MAX.N01"), c.file.has_value() && !gone);
    EXPECT_EQ(fs::exists(dir.data() / "MAX.N01.kal-journal"), !gone);
    if (gone) {
      EXPECT_EQ(RecoveryMessage(all), "MAX.N01 vor dem ersten Trial abgebrochen (entfernt)");
    }
  }
}

TEST(JournalRecoveryEntries, TheCallerCountsTheTrialsOfARecoveredFile) {
  ScratchDir dir;
  dir.Write("erg_inf/MAX.G01", kHead);
  // A buffer of three lines of which the caller's counting sees one trial.
  dir.Write("erg_inf/MAX.G01.kal-journal", JournalHead("MAX.G01", kHead) + Records({"Liste A", "1 Haus  0.512", ""}));
  std::vector<std::string> seen;
  const TrialCounter count = [&](const std::string& name, const std::vector<std::string>& lines) {
    seen = lines;
    EXPECT_EQ(name, "MAX.G01");
    return std::optional<size_t>(1);
  };
  const std::vector<JournalRecovery> all = RecoverJournals(dir.data(), count);
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(RecoveryMessage(all), "MAX.G01: 1 Trials aus dem Journal gerettet");
  // The counting saw the recovered file.
  EXPECT_EQ(Joined(seen), kHead + Joined({"Liste A", "1 Haus  0.512", ""}) + kEnd);
}

// --- a run's own files ----------------------------------------------------------

const char kCloseAnswers[] = "type {Enter}\ntype {Enter}\n";  // no end comment, no floppy copy

void StartRun(ProgramState& st, const std::string& file_name = "Max.n01") {
  st.header.file_name = file_name;
  st.header.examiner = "Frau Kah";
  WriteTestHeader(st, "Buchstaben lesen");
  WriteResultLine(st, "Testergebnisse :");
}

TEST(RunFiles, ALiveRunLocksItsFilesFromTheHeadToTheClose) {
  FrameworkRig rig(kCloseAnswers);
  ProgramState& st = rig.state();
  StartRun(st);
  const fs::path file = rig.data() / "MAX.N01";
  // Before its trials the run's journal is pending: it keeps the number.
  EXPECT_TRUE(RunFilesBusy(file));
  EXPECT_TRUE(RunFilesBusy(JournalPath(file)));
  EXPECT_EQ(NextFreeRunNumber(st, "Max", 'n'), 2);
  {
    TrialJournal journal;
    journal.Start(st);
    BufferTrialLine(st, kLines[0]);
    journal.Record(st);
  }
  EXPECT_TRUE(ResultFileBusy(file));
  const std::vector<JournalRecovery> other = RecoverJournals(rig.data());
  ASSERT_EQ(other.size(), 1u);
  EXPECT_EQ(other[0].outcome, RecoveryOutcome::kBusy);
  FlushTrialLines(st);
  CloseResultFile(st);
  EXPECT_FALSE(ResultFileBusy(file));
  EXPECT_FALSE(fs::exists(JournalPath(file)));
  EXPECT_NE(ReadFile(file).find("Testergebnisse :\r\n" + kLines[0] + "\r\n" + kEnd), std::string::npos);
}

TEST(RunFiles, ARunUnwoundBeforeItsTrialsLeavesNoFile) {
  FrameworkRig rig("");
  ProgramState& st = rig.state();
  try {
    StartRun(st);
    TrialLinesGuard keep(st);
    throw QuitRequest{};  // a closed window before the trials
  } catch (const QuitRequest&) {
  }
  EXPECT_FALSE(fs::exists(rig.data() / "MAX.N01"));
  EXPECT_FALSE(fs::exists(rig.data() / "MAX.N01.kal-journal"));
  EXPECT_FALSE(ResultFileBusy(rig.data() / "MAX.N01"));
}

TEST(RunFiles, AKilledRunBeforeItsTrialsIsRemovedAtTheNextStart) {
  ScratchDir left;
  {
    FrameworkRig rig("");
    ProgramState& st = rig.state();
    StartRun(st);
    // The kill: what is written stays, the kernel lets go of the locks.
    st.result_file.writer.Close();
    st.result_file.lock.Release();
    const std::vector<JournalRecovery> all = RecoverJournals(rig.data());
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].outcome, RecoveryOutcome::kDiscarded);
    EXPECT_FALSE(fs::exists(rig.data() / "MAX.N01"));
    EXPECT_FALSE(fs::exists(rig.data() / "MAX.N01.kal-journal"));
    EXPECT_EQ(NextFreeRunNumber(st, "Max", 'n'), 1);
  }
}

// Another program changes the run's file while the run goes on: a restore
// puts another file in its place, a patient deletion removes it, the
// program directory is renamed.
enum class Change { kReplaced, kRemoved, kDirectoryRenamed };

TEST(RunFiles, AFileReplacedDuringTheRunKeepsTheTrialsUnderAFreeNumber) {
  struct Case {
    const char* what;
    Change change;
    std::string kept_in;  // the file that then holds the run ("" : none, the journal stays)
  };
  const Case cases[] = {
      {"replaced by a restore", Change::kReplaced, "MAX.N02"},
      {"removed", Change::kRemoved, "MAX.N01"},
      {"its directory renamed", Change::kDirectoryRenamed, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FrameworkRig rig(kCloseAnswers);
    ProgramState& st = rig.state();
    StartRun(st);
    TrialJournal journal;
    journal.Start(st);
    for (const std::string& l : kLines) BufferTrialLine(st, l);
    journal.Record(st);
    FlushTrialLines(st);
    // The run's writer is closed between trials and the end (a presenter ran).
    st.result_file.writer.Close();
    const std::string other = "eine andere Datei\r\n";
    // The run's timing record, written beside its file after the trials.
    TimingRecord timing;
    timing.result_name = "MAX.N01";
    timing.rows.push_back({1, 1000, std::nullopt, 438000, 437, 150, ""});
    rig.dir().Write("erg_inf/MAX.N01.kal-timing", FormatTimingRecord(timing));
    switch (c.change) {
      case Change::kReplaced: {
        const fs::path temp = rig.dir().Write("restored.tmp", other);
        fs::rename(temp, rig.data() / "MAX.N01");
        break;
      }
      case Change::kRemoved:
        fs::remove(rig.data() / "MAX.N01");
        fs::remove(rig.data() / "MAX.N01.kal-journal");
        break;
      case Change::kDirectoryRenamed:
        fs::rename(rig.data(), rig.dir().path() / "erg_alt");
        break;
    }
    CloseResultFile(st);
    if (c.change == Change::kReplaced) {
      EXPECT_EQ(ReadFile(rig.data() / "MAX.N01"), other);
    }
    if (c.kept_in.empty()) {
      // Nothing could be written where the data directory was: the run's
      // file and journal went with the directory, complete.
      const fs::path moved = rig.dir().path() / "erg_alt";
      EXPECT_NE(ReadFile(moved / "MAX.N01").find(Joined(kLines) + kEnd), std::string::npos);
      EXPECT_TRUE(fs::exists(moved / "MAX.N01.kal-journal"));
      EXPECT_NE(rig.Screens().find("MAX.N01 nicht erreichbar - die Trials bleiben im Journal"), std::string::npos);
      continue;
    }
    const std::string kept = ReadFile(rig.data() / c.kept_in);
    EXPECT_NE(kept.find("Testergebnisse :\r\n" + Joined(kLines) + kEnd), std::string::npos) << kept;
    const std::string name = c.kept_in == "MAX.N02" ? "Max.n02" : "Max.n01";
    EXPECT_NE(kept.find("Filename: " + name + " "), std::string::npos) << kept;
    EXPECT_EQ(st.header.result_file_name, name);
    EXPECT_FALSE(fs::exists(rig.data() / "MAX.N01.kal-journal"));
    EXPECT_NE(rig.Screens().find("MAX.N01 wurde ersetzt oder entfernt: die Trials stehen in " + Cp437Upper(name)),
              std::string::npos);
    EXPECT_FALSE(ResultFileBusy(rig.data() / c.kept_in));
    // The timing record went with the trials and names their file.
    const std::optional<TimingRecord> moved = ParseTimingRecord(ReadFile(rig.data() / (c.kept_in + ".kal-timing")));
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->result_name, c.kept_in);
    EXPECT_EQ(moved->rows.size(), 1u);
    if (c.change == Change::kReplaced) {
      EXPECT_FALSE(fs::exists(rig.data() / "MAX.N01.kal-timing"));
    }
  }
}

TEST(RunFiles, DeletingARunLeavesAFileThatTookItsPlaceAlone) {
  FrameworkRig rig("");
  ProgramState& st = rig.state();
  StartRun(st);
  st.result_file.writer.Close();
  const fs::path temp = rig.dir().Write("restored.tmp", "wiederhergestellt\r\n");
  fs::rename(temp, rig.data() / "MAX.N01");
  DeleteResultFile(st);
  EXPECT_EQ(ReadFile(rig.data() / "MAX.N01"), "wiederhergestellt\r\n");
  EXPECT_FALSE(fs::exists(rig.data() / "MAX.N01.kal-journal"));
}

}  // namespace
}  // namespace kal::test
