// The trial journal: its records, torn writes, and the recovery of a result
// file in each state a hard end can leave it in.
#include "framework/trial_journal.h"

#include <gtest/gtest.h>

#include <memory>

#include "framework/result_file.h"
#include "framework/run_support.h"
#include "framework_rig.h"
#include "support/test_support.h"

namespace kal::test {
namespace {

const std::string kHead = "kopf\r\nTestergebnisse :\r\n================\r\n";
// The last line has no time and ends in a space, which must come back unchanged through the
// journal and the recovery.
const std::vector<std::string> kLines = {"1 A    0.523", "0 b    1.234", "2 c "};
// What recovery appends when it finishes a file: a blank line, the end comment label with nothing
// after it, and another blank line.
const std::string kEnd = "\r\nKommentar nach Testende : \r\n\r\n";

// Builds the journal bytes for a result file whose content before the first trial is head. The
// journal stores only the length and hash of head, and recovery uses them to recognise the file.
std::string Journal(const std::string& name, const std::string& head, const std::vector<std::string>& lines) {
  std::string j = JournalHead(name, head);
  for (const std::string& l : lines) j += JournalRecord(l);
  return j;
}

// Gives the lines as the result file holds them, each with its own CRLF, the last one included.
std::string Joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\r\n";
  return s;
}

TEST(TrialJournalFormat, RecordsReadBackAndATornRecordEndsTheJournal) {
  const std::string j = Journal("MAX.N01", kHead, kLines);
  std::optional<JournalContents> c = ParseJournal(j);
  ASSERT_TRUE(c.has_value());
  EXPECT_EQ(c->result_name, "MAX.N01");
  EXPECT_EQ(c->prefix_length, kHead.size());
  EXPECT_EQ(c->prefix_hash, Fnv1a64(kHead));
  EXPECT_EQ(c->lines, kLines);
  struct Case { const char* what; std::string bytes; size_t lines; };
  // Cutting three bytes removes the CRLF and one character of the line; cutting one byte removes
  // only the LF. Both lose the last record and leave two of the three lines. The last case claims
  // 0xfff = 4095 bytes where only a few follow.
  const Case cases[] = {
      {"last record cut in its line", j.substr(0, j.size() - 3), 2},
      {"last record without its line end", j.substr(0, j.size() - 1), 2},
      {"zeros after the records (a torn write)", j + std::string(40, '\0'), 3},
      {"a changed byte in the second record", [&] {
         std::string b = j;
         // The length stays the same, so only the record's checksum can show the change. The third
         // record is intact but is dropped as well, because reading stops at the first bad record,
         // which leaves one line.
         b[b.find("0 b") + 2] = 'X';
         return b;
       }(), 1},
      {"a length beyond the bytes", JournalHead("MAX.N01", kHead) + "T 00000fff 00000000 x\r\n", 0},
  };
  for (const Case& k : cases) {
    c = ParseJournal(k.bytes);
    ASSERT_TRUE(c.has_value()) << k.what;
    EXPECT_EQ(c->lines.size(), k.lines) << k.what;
  }
  // Damage to the head makes the whole journal unreadable, unlike damage to a record, which only
  // shortens the list. A length written as 0x10 is refused too.
  EXPECT_FALSE(ParseJournal("").has_value());
  EXPECT_FALSE(ParseJournal("KALVORIN-Trial-Journal 3\r\nMAX.N01\r\n1\r\n0000000000000000\r\n").has_value());
  EXPECT_FALSE(ParseJournal("KALVORIN-Trial-Journal 1\r\nMAX.N01\r\n0x10\r\n0000000000000000\r\n").has_value());
}

struct RecoveryCase {
  const char* what;
  std::string file;     // the result file as the hard end left it
  // Passed to RecoverJournal: true finishes the file with an empty end comment, false stops after
  // the last trial line so that the run can append more.
  bool end_comment;
  RecoveryOutcome outcome;
  std::string expected;  // the file afterwards
  // The journal is deleted once the file holds all its trials. It stays when the file does not
  // match, since it may then be the only copy of them.
  bool journal_stays;
};

TEST(TrialJournalRecovery, EachStateOfTheResultFile) {
  const std::string lines = Joined(kLines);
  // In the torn case, 17 bytes are the first line with its CRLF (12 + 2) and three characters of
  // the second. Recovery must replace this partial tail, not append after it. A file that already
  // has its end comment keeps the examiner's text, and an unmatched file is left byte for byte as
  // it was.
  const RecoveryCase cases[] = {
      {"no trial in the file", kHead, true, RecoveryOutcome::kRecovered, kHead + lines + kEnd, false},
      {"a part of the trials, torn", kHead + lines.substr(0, 17), true, RecoveryOutcome::kRecovered,
       kHead + lines + kEnd, false},
      {"zeros of a torn write", kHead + std::string(30, '\0'), true, RecoveryOutcome::kRecovered,
       kHead + lines + kEnd, false},
      {"all trials but no end", kHead + lines, true, RecoveryOutcome::kRecovered, kHead + lines + kEnd, false},
      {"complete, with the examiner's end comment", kHead + lines + "\r\nKommentar nach Testende : gut\r\n\r\n", true,
       RecoveryOutcome::kComplete, kHead + lines + "\r\nKommentar nach Testende : gut\r\n\r\n", false},
      {"trials put in for the run to go on", kHead, false, RecoveryOutcome::kRecovered, kHead + lines, false},
      {"another head", "anderer\r\n" + lines, true, RecoveryOutcome::kUnmatched, "anderer\r\n" + lines, true},
      {"shorter than the head", "ko", true, RecoveryOutcome::kUnmatched, "ko", true},
  };
  for (const RecoveryCase& c : cases) {
    ScratchDir dir;
    dir.Write("erg_inf/MAX.N01", c.file);
    const std::string journal = Journal("MAX.N01", kHead, kLines);
    const fs::path jp = dir.Write("erg_inf/MAX.N01.kal-journal", journal);
    const JournalRecovery r = RecoverJournal(jp, c.end_comment);
    EXPECT_EQ(r.outcome, c.outcome) << c.what;
    // The number of trials in the journal is reported for unmatched files too.
    EXPECT_EQ(r.trials, kLines.size()) << c.what;
    EXPECT_EQ(ReadFile(dir.data() / "MAX.N01"), c.expected) << c.what;
    EXPECT_EQ(fs::exists(jp), c.journal_stays) << c.what;
  }
}

TEST(TrialJournalRecovery, AJournalNeverReachesBeyondItsOwnResultFile) {
  struct Case { const char* what; std::string journal_name; std::string named; };
  const Case cases[] = {
      {"names a file outside the data directory", "X.N01.kal-journal", "../Drucker.dat"},
      {"names another result file", "X.N01.kal-journal", "Y.N01"},
      {"no result file at all", "Z.N01.kal-journal", "Z.N01"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    // Both possible targets hold exactly kHead, so length and hash would match. Only the check of
    // the name in the journal against the journal's own file name can refuse them.
    dir.Write("Drucker.dat", kHead);
    dir.Write("erg_inf/Y.N01", kHead);
    const fs::path jp = dir.Write("erg_inf/" + c.journal_name, Journal(c.named, kHead, kLines));
    // Goes through the data directory as a whole, so the one journal there must be reported even
    // though nothing can be recovered from it.
    const std::vector<JournalRecovery> all = RecoverJournals(dir.data());
    ASSERT_EQ(all.size(), 1u) << c.what;
    EXPECT_EQ(all[0].outcome, RecoveryOutcome::kUnmatched) << c.what;
    EXPECT_TRUE(fs::exists(jp)) << c.what;
    EXPECT_EQ(ReadFile(dir.path() / "Drucker.dat"), kHead) << c.what;
    EXPECT_EQ(ReadFile(dir.data() / "Y.N01"), kHead) << c.what;
    EXPECT_NE(RecoveryMessage(all).find("Journal " + c.journal_name + " ohne passende Datei"), std::string::npos);
  }
}

TEST(TrialJournalWriting, LinesBecomeDurableOneTrialAtATimeAndGoWithTheClosedFile) {
  FrameworkRig rig("type {Enter}\ntype {Enter}\ntype {Enter}\n");
  ProgramState& st = rig.state();
  st.header.file_name = "Max.n01";
  WriteTestHeader(st, "Buchstaben lesen");
  WriteResultLine(st, "Testergebnisse :");
  // Read before Start, when the last header line may still be waiting in the writer. The larger
  // size after Start shows that Start wrote it out.
  const std::string head = ReadFile(rig.data() / "MAX.N01");
  {
    TrialJournal journal;
    journal.Start(st);
    const fs::path jp = rig.data() / "MAX.N01.kal-journal";
    EXPECT_EQ(journal.path(), jp);
    // The head is durable before the first trial: the journal checks it.
    const std::string on_disk = ReadFile(rig.data() / "MAX.N01");
    EXPECT_GT(on_disk.size(), head.size());
    // Record returns whether it had anything to write, so a call without a new line gives false.
    EXPECT_FALSE(journal.Record(st)) << "no new line";
    BufferTrialLine(st, kLines[0]);
    EXPECT_TRUE(journal.Record(st));
    BufferTrialLine(st, kLines[1]);
    BufferTrialLine(st, kLines[2]);
    // One call takes in both lines buffered since the last one.
    EXPECT_TRUE(journal.Record(st));
    const std::optional<JournalContents> c = ParseJournal(ReadFile(jp));
    ASSERT_TRUE(c.has_value());
    EXPECT_EQ(c->lines, kLines);
    // The prefix is everything on disk when the journal started, so recovery puts the trial lines
    // directly after it.
    EXPECT_EQ(c->prefix_length, on_disk.size());
  }
  // The journal file outlives its TrialJournal object. It is removed only when the result file has
  // been closed with all trial lines in it.
  FlushTrialLines(st);
  CloseResultFile(st);
  EXPECT_FALSE(fs::exists(rig.data() / "MAX.N01.kal-journal"));
  EXPECT_NE(ReadFile(rig.data() / "MAX.N01").find(Joined(kLines) + kEnd), std::string::npos);
}

// A test that lays out the buffer itself (the word list: its end time in
// line 1, an open line filled by the next trial, a closing section after
// the lists) changes lines after they were journaled; the journal follows
// every change, so the recovered file holds the buffer and closing lines as
// they stood at the last trial.
TEST(TrialJournalWriting, LinesChangedInPlaceAndClosingLinesAreJournaled) {
  FrameworkRig rig("type {Enter}\ntype {Enter}\ntype {Enter}\n");
  ProgramState& st = rig.state();
  st.header.file_name = "Max.l01";
  WriteTestHeader(st, "Wortliste");
  WriteResultLine(st, "Testergebnisse :");
  std::vector<std::string>& lines = st.run.trial_lines.lines;
  const fs::path jp = rig.data() / "MAX.L01.kal-journal";
  struct Step {
    const char* what;
    std::vector<std::string> lines, closing;
  };
  // The journal holds the buffer followed by the closing lines as one list, so a longer buffer
  // moves every closing line down. The totals are 8, 9, 13 and 13 lines, and the last step equals
  // the one before it to show that an unchanged state writes nothing.
  const Step steps[] = {
      {"first trial", {"Ende 09:05:01", "Liste A", "1 Haus  0.512", ""}, {"", "Kennungen", "1 A", ""}},
      {"end time changed, open line filled", {"Ende 09:05:02", "Liste A", "1 Haus  0.512", "0 Maus  0.700", ""},
       {"", "Kennungen", "1 A", ""}},
      {"a new list, its label", {"Ende 09:05:03", "Liste A", "1 Haus  0.512", "0 Maus  0.700", "", "Liste B",
       "1 Tor  0.433", ""}, {"", "Kennungen", "1 A", "2 B", ""}},
      {"nothing changed", {"Ende 09:05:03", "Liste A", "1 Haus  0.512", "0 Maus  0.700", "", "Liste B",
       "1 Tor  0.433", ""}, {"", "Kennungen", "1 A", "2 B", ""}},
  };
  // Held by pointer so that it can be destroyed before the recovery below, as happens when a
  // process ends.
  auto journal = std::make_unique<TrialJournal>();
  journal->Start(st);
  // Read after Start, so it is the full prefix that the recovered file must begin with.
  const std::string head = ReadFile(rig.data() / "MAX.L01");
  for (const Step& step : steps) {
    lines = step.lines;
    EXPECT_EQ(journal->Record(st, step.closing), std::string(step.what) != "nothing changed") << step.what;
    std::optional<JournalContents> c = ParseJournal(ReadFile(jp));
    ASSERT_TRUE(c.has_value()) << step.what;
    std::vector<std::string> all = step.lines;
    all.insert(all.end(), step.closing.begin(), step.closing.end());
    EXPECT_EQ(c->lines, all) << step.what;
  }
  // A change record cut off ends the journal there; one that names a line
  // not yet journaled is damage too.
  const std::string bytes = ReadFile(jp);
  // Cuts the CRLF off the last record, so fewer than the 13 lines of the last step come back.
  std::optional<JournalContents> c = ParseJournal(bytes.substr(0, bytes.size() - 2));
  ASSERT_TRUE(c.has_value());
  EXPECT_LT(c->lines.size(), steps[3].lines.size() + steps[3].closing.size());
  c = ParseJournal(JournalHead("MAX.L01", head) + JournalRecord("a") + JournalChangeRecord(1, "b") +
                   JournalRecord("c"));
  ASSERT_TRUE(c.has_value());
  EXPECT_EQ(c->lines, std::vector<std::string>{"a"});
  c = ParseJournal(JournalHead("MAX.L01", head) + JournalRecord("a") + JournalChangeRecord(0, "b") +
                   JournalRecord("c"));
  ASSERT_TRUE(c.has_value());
  EXPECT_EQ(c->lines, (std::vector<std::string>{"b", "c"}));

  // The kill (the kernel lets go of the run's locks): the file is
  // recovered with the lines of the last trial.
  journal.reset();
  // The buffered lines are deliberately not flushed and CloseResultFile is not called, so the
  // trial lines and the end comment can reach the file only through the recovery.
  st.result_file.writer.Close();
  st.result_file.lock.Release();
  const JournalRecovery r = RecoverJournal(jp, true);
  EXPECT_EQ(r.outcome, RecoveryOutcome::kRecovered);
  std::vector<std::string> all = steps[3].lines;
  all.insert(all.end(), steps[3].closing.begin(), steps[3].closing.end());
  // The closing lines end with an empty one and kEnd starts with another, so two blank lines stand
  // before the end comment.
  EXPECT_EQ(ReadFile(rig.data() / "MAX.L01"), head + Joined(all) + kEnd);
}

}  // namespace
}  // namespace kal::test
