// No trial is lost on a hard end of the program: a letter reading run, a
// word-picture and a sentence-picture run (main program and presenter) and
// a word list run are killed with SIGKILL at a trial chosen from a table,
// the program is started again, and the result file then reads exactly like
// the same run broken off at that trial and
// kept; its evaluation draws the sheet. Besides: a journal whose result file
// is gone is kept and named, and a disk that fills up during a run stops it
// with a report while the trials made durable are kept.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <regex>
#include <sstream>

#include "framework/trial_journal.h"
#include "platform/process.h"
#include "support/menu_rig.h"
#include "support/test_support.h"

namespace kal::test {
namespace {

constexpr int kPractice = 5;
constexpr int kRecorded = 4;

struct KillCase {
  const char* what;
  int trial;  // the trial the program sits in when it is killed (practice included)
};

const KillCase kKillCases[] = {
    {"a practice trial", 3},
    {"the first recorded trial", kPractice + 1},
    {"a middle trial", kPractice + 3},
    {"the last trial", kPractice + kRecorded},
};

std::string Repeat(const std::string& event, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += event + "\n";
  return s;
}

// Answers for the trials before `stop`: practice trials at 300 ms, recorded
// trial r (1-based) right after 400 + 37 r ms (left for even r).
std::string AnswersBefore(int stop) {
  std::string s;
  for (int t = 1; t < stop; ++t) {
    if (t <= kPractice) {
      s += "respond right 300\n";
    } else {
      const int r = t - kPractice;
      s += std::string("respond ") + (r % 2 == 0 ? "left " : "right ") + std::to_string(400 + 37 * r) + "\n";
    }
  }
  return s;
}

// Process ids of the children of pid (the presenter a main program started).
std::vector<pid_t> ChildrenOf(pid_t pid) {
  std::vector<pid_t> kids;
  std::istringstream in(ReadFile("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children"));
  pid_t k;
  while (in >> k) kids.push_back(k);
  return kids;
}

// One program directory in which runs are made, killed and started again.
class Session {
 public:
  Session() : dir_(/*with_stock_data=*/true) { dir_.Write("Drucker.dat", PrinterSettingsFile("pdfwrite")); }

  const ScratchDir& dir() const { return dir_; }

  RunOutcome Run(const std::string& script) {
    const fs::path file = dir_.Write("script.txt", script);
    const fs::path screens = dir_.path() / "screens.log";
    fs::remove(screens);
    RunOutcome r = RunBin("kalvorin", dir_.path(), HeadlessArgs(file, screens));
    screens_ = ParseScreenLog(ReadFile(screens));
    return r;
  }

  // Starts the script, waits until the program (or the presenter it
  // started) sits in a trial that waits for ever, and kills every program
  // of the run with SIGKILL: a power cut.
  void RunAndKill(const std::string& script) { Kill(Start(script)); }

  // Starts the script and waits until the program sits in the trial that
  // waits for ever.
  pid_t Start(const std::string& script) {
    const fs::path file = dir_.Write("script.txt", script);
    const fs::path frames = dir_.path() / "frames";
    fs::remove_all(frames);
    fs::create_directories(frames);
    const pid_t pid = SpawnQuiet({std::string(KAL_BIN_DIR) + "/kalvorin", "--headless", "--script", file.string(),
                                  "--frames", frames.string(), "--now", "1995-11-08 09:05:00"},
                                 dir_.path());
    EXPECT_GT(pid, 0);
    // The last trial waits for ever: no frame for 3 s means it is there
    // (the trials before it run on the virtual clock, one frame after another).
    WaitForFramesToSettle(frames, 3000);
    return pid;
  }

  void Kill(pid_t pid) {
    ASSERT_GT(pid, 0);
    // The main program goes first, so it cannot see its presenter end.
    const std::vector<pid_t> kids = ChildrenOf(pid);
    ASSERT_EQ(kill(pid, SIGKILL), 0);
    for (pid_t kid : kids) kill(kid, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
  }

  std::string Result(const std::string& name) const { return ReadFile(dir_.data() / name); }
  bool Exists(const std::string& name) const { return fs::exists(dir_.data() / name); }

  const LoggedScreen* FirstScreenWith(const std::string& what) const {
    for (const LoggedScreen& s : screens_)
      if (s.Text().find(what) != std::string::npos) return &s;
    return nullptr;
  }

  std::string PdfText(const std::string& name) const { return test::PdfText(dir_.data() / name); }

 private:
  ScratchDir dir_;
  std::vector<LoggedScreen> screens_;
};

std::string Describe(const RunOutcome& r) {
  return "exit " + std::to_string(r.exit_code) + "\nstdout:\n" + r.out + "\nstderr:\n" + r.err;
}

// What differs between the two tests of the table.
struct TestKind {
  const char* name;       // test name for the messages
  std::string start;      // menu key, header form and parameters, up to the instructions
  std::string file;       // the result file on disk
  std::string pdf;        // its sheet
  std::string evaluate;   // menu key and name of the evaluation
  // After "J" to the abort question: the delete question answered "N",
  // an empty end comment, no floppy copy, the sheet as a PDF.
  std::string kept_after_abort;
};

TestKind LetterReading() {
  return {"letter reading",
          HeaderForm('1', "Kill", kRecorded) + "type {Enter}\ntype {Enter}\ntype {Space}\n",
          "KILL.N01",
          "KILL_N01.PDF",
          "type 2\ntype Kill{Enter}\n",
          "type N\ntype {Enter}\ntype {Enter}\ntype {Enter}\ntype 1{Enter}\n"};
}

TestKind WordPicture() {
  // Word then picture, no reaction-time limit, the stock file in fixed order.
  return {"word-picture",
          HeaderForm('9', "Kill", kRecorded) +
              "type 1{Enter}\ntype 0{Enter}\ntype 200{Enter}\ntype 100{Enter}\ntype 200{Enter}\ntype 0{Enter}\n"
              "type {Enter}\ntype 3{Enter}\ntype {Space}\n",
          "KILL.J01",
          "KILL_J01.PDF",
          "type 0\ntype Kill{Enter}\n",
          "type N\ntype {Enter}\ntype {Enter}\ntype {Enter}\ntype 1{Enter}\n"};
}

TestKind SentencePicture() {
  // Sentence then picture, no reaction-time limit, the stock file in fixed
  // order; the presenter kalSB2 runs the trials.
  return {"sentence-picture",
          HeaderForm('K', "Kill", kRecorded) + PictureSettings(1, {500, 400, 300, 600, 0}) +
              "type {Enter}\ntype 3{Enter}\ntype {Space}\n",
          "KILL.T01",
          "KILL_T01.PDF",
          "type L\ntype Kill{Enter}\n",
          "type N\ntype {Enter}\ntype {Enter}\ntype {Enter}\ntype 1{Enter}\n"};
}

void KillAndRecover(const TestKind& kind) {
  for (const KillCase& c : kKillCases) {
    SCOPED_TRACE(std::string(kind.name) + ", killed in " + c.what);
    const int done = c.trial > kPractice ? c.trial - kPractice - 1 : 0;

    // The same run broken off at that trial and kept, as the examiner does it.
    Session aborted;
    RunOutcome r = aborted.Run(kind.start + AnswersBefore(c.trial) + "respond both 100\ntype J\n" +
                               kind.kept_after_abort + "type e\n");
    ASSERT_EQ(r.exit_code, 0) << Describe(r);
    const std::string expected = aborted.Result(kind.file);
    ASSERT_EQ(TrialLinesOf(expected).size(), static_cast<size_t>(done)) << expected;

    // Killed in that trial, then a normal start that evaluates the file.
    Session killed;
    killed.RunAndKill(kind.start + AnswersBefore(c.trial) + "respond right 100000000\n");
    EXPECT_TRUE(killed.Exists(kind.file + kJournalSuffix));
    r = killed.Run(kind.evaluate + "type {Enter}\ntype 1{Enter}\ntype e\n");
    ASSERT_EQ(r.exit_code, 0) << Describe(r);
    EXPECT_EQ(killed.Result(kind.file), expected);
    EXPECT_FALSE(killed.Exists(kind.file + kJournalSuffix));
    const LoggedScreen* menu = killed.FirstScreenWith("Hauptmen");
    ASSERT_NE(menu, nullptr);
    EXPECT_NE(menu->Row(25).find(kind.file + ": " + std::to_string(done) + " Trials aus dem Journal gerettet"), std::string::npos)
        << menu->Text();
    const std::string pdf = killed.PdfText(kind.pdf);
    EXPECT_NE(pdf.find("Trialanzahl : " + std::to_string(done)), std::string::npos) << pdf;
  }
}

TEST(TrialJournalRun, LetterReadingKilledAtATrialKeepsTheTrialsDone) { KillAndRecover(LetterReading()); }

TEST(TrialJournalRun, WordPictureKilledAtATrialKeepsTheTrialsDone) { KillAndRecover(WordPicture()); }

TEST(TrialJournalRun, SentencePictureKilledAtATrialKeepsTheTrialsDone) { KillAndRecover(SentencePicture()); }

// The word list lays out its buffer itself: the end time in its first line,
// the list headers between the trials, an open line that the next trial
// fills, the label section after the lists. Only list 1 (20 words, no
// limit) is presented, so breaking it off with both buttons ends the whole
// run; the file of a run killed in word k then reads like that one without
// its "Abbruch" line (the kill left the word's judgement open).
std::string WordListStart() {
  return "type 7\ntype Kill{Enter}\ntype Frau Kah{Enter}\ntype Max{Enter}\ntype Listen{Enter}\n"
         "type 300{Enter}\ntype 0{Enter}\ntype n\ntype {Enter}\n"  // 300 ms, no limit, no mask, WORTLIS1
         "type {Enter}\ntype 0\ntype {Enter}\ntype 0\ntype {Esc}\n"  // lists 2 and 3 excluded
         "type {Space}\n"                                            // instructions
         "respond right 0\n";                                        // the list's start screen
}

// The sheet looked at, printed once; the listing left with ESC and its end
// confirmed; no copies of the file.
const char kWordListSheet[] = "type {Enter}\ntype 1{Enter}\ntype {Esc}\ntype {Enter}\ntype {Enter}\n";
// After the run: an empty end comment, no floppy copy, then the sheet.
const std::string kWordListEndAndSheet = std::string("type {Enter}\ntype {Enter}\n") + kWordListSheet;

std::string WordAnswersBefore(int stop) {
  std::string s;
  for (int w = 1; w < stop; ++w) {
    s += std::string("respond ") + (w % 3 == 0 ? "left " : "right ") + std::to_string(400 + 37 * w) + "\n";
  }
  return s;
}

std::string WithoutAbortLine(const std::string& file) {
  const size_t at = file.find("\r\nAbbruch");
  if (at == std::string::npos) return file;
  const size_t end = file.find("\r\n", at + 2);
  return file.substr(0, at) + file.substr(end);
}

TEST(TrialJournalRun, WordListKilledInAWordKeepsItsListsAndLabels) {
  for (const int word : {2, 11, 20}) {
    SCOPED_TRACE("word list, killed in word " + std::to_string(word));
    Session aborted;
    RunOutcome r = aborted.Run(WordListStart() + WordAnswersBefore(word) + "respond both 100\n" +
                               kWordListEndAndSheet + std::string("type e\n"));
    ASSERT_EQ(r.exit_code, 0) << Describe(r);
    const std::string broken_off = aborted.Result("KILL.G01");
    ASSERT_NE(broken_off.find("\r\nAbbruch"), std::string::npos) << broken_off;

    Session killed;
    killed.RunAndKill(WordListStart() + WordAnswersBefore(word) + "respond right 100000000\n");
    EXPECT_TRUE(killed.Exists("KILL.G01" + std::string(kJournalSuffix)));
    r = killed.Run(std::string("type 8\ntype Kill{Enter}\n") + kWordListSheet + "type e\n");
    ASSERT_EQ(r.exit_code, 0) << Describe(r);
    EXPECT_EQ(killed.Result("KILL.G01"), WithoutAbortLine(broken_off));
    EXPECT_FALSE(killed.Exists("KILL.G01" + std::string(kJournalSuffix)));
    // The start-up tells the words judged before the kill, not the lines
    // of the buffer (end time, list header, labels).
    const LoggedScreen* menu = killed.FirstScreenWith("Hauptmen");
    ASSERT_NE(menu, nullptr);
    EXPECT_NE(menu->Row(25).find("KILL.G01: " + std::to_string(word - 1) + " Trials aus dem Journal gerettet"),
              std::string::npos)
        << menu->Text();
    // The sheet's legend comes from the recovered label section.
    EXPECT_NE(killed.FirstScreenWith("E1     = Einsilbig"), nullptr);
  }
}

// Killed in the third word of list 2, after all 20 words of list 1: the
// start-up counts the 22 words judged, not the journal's lines (end time,
// list headers, empty and label lines).
TEST(TrialJournalRun, TheRecoveryMessageCountsTheWordsJudged) {
  std::string script = "type 7\ntype Kill{Enter}\ntype Frau Kah{Enter}\ntype Max{Enter}\ntype Listen{Enter}\n"
                       "type 300{Enter}\ntype 0{Enter}\ntype n\ntype {Enter}\n"  // 300 ms, no limit, no mask
                       "type {Esc}\n"                                              // every list presented
                       "type {Space}\n"                                            // instructions
                       "respond right 0\n" +                                       // list 1 begins
                       WordAnswersBefore(21) +
                       "respond left 0\n"                                          // list 2 begins
                       "respond right 650\nrespond left 700\n"
                       "respond right 100000000\n";
  Session s;
  s.RunAndKill(script);
  ASSERT_TRUE(s.Exists("KILL.G01" + std::string(kJournalSuffix)));
  const RunOutcome r = s.Run("type e\n");
  ASSERT_EQ(r.exit_code, 0) << Describe(r);
  // The file holds the 22 judged words (a word, its outcome and time).
  const std::regex judged("[012] \\S+ +[0-9]+\\.[0-9]{3}\r");
  std::istringstream in(s.Result("KILL.G01"));
  int words = 0;
  for (std::string line; std::getline(in, line);) words += std::regex_match(line, judged) ? 1 : 0;
  EXPECT_EQ(words, 22) << s.Result("KILL.G01");
  const LoggedScreen* menu = s.FirstScreenWith("Hauptmen");
  ASSERT_NE(menu, nullptr);
  EXPECT_NE(menu->Row(25).find("KILL.G01: 22 Trials aus dem Journal gerettet"), std::string::npos) << menu->Text();
}

TEST(TrialJournalRun, JournalsLieBesideTheResultFileOnlyWhileTheTrialsRunAndArePrivate) {
  Session s;
  ::umask(022);
  const RunOutcome r = s.Run(LetterReading().start + AnswersBefore(kPractice + kRecorded + 1) +
                             "type {Enter}\ntype {Enter}\ntype {Enter}\ntype 1{Enter}\ntype e\n");
  ASSERT_EQ(r.exit_code, 0) << Describe(r);
  EXPECT_FALSE(s.Exists("KILL.N01" + std::string(kJournalSuffix)));
  EXPECT_EQ(TrialLinesOf(s.Result("KILL.N01")).size(), static_cast<size_t>(kRecorded));
  // Patient data is for the owner only, whatever the umask.
  for (const char* name : {"KILL.N01", "KILL_N01.PDF"}) {
    struct stat st {};
    ASSERT_EQ(::stat((s.dir().data() / name).c_str(), &st), 0) << name;
    EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
  }
}

TEST(TrialJournalRun, TheJournalIsWrittenBetweenTrialsNeverInsideOne) {
  // The timing log's journal_us: each recorded trial's line is durable
  // after the poll that saw its response and before the next trial's
  // stimulus appears; practice trials write nothing.
  for (const TestKind& kind : {LetterReading(), WordPicture()}) {
    SCOPED_TRACE(kind.name);
    Session s;
    const fs::path log = s.dir().path() / "timing.tsv";
    const fs::path script = s.dir().Write("script.txt", kind.start + AnswersBefore(kPractice + kRecorded + 1) +
                                                          "type {Enter}\ntype {Enter}\ntype {Enter}\ntype {Enter}\ntype e\n");
    std::vector<std::string> args = HeadlessArgs(script, s.dir().path() / "screens.log");
    args.insert(args.end(), {"--timing-log", log.string()});
    const RunOutcome r = RunBin("kalvorin", s.dir().path(), args);
    ASSERT_EQ(r.exit_code, 0) << Describe(r);
    const std::vector<TimingRow> rows = ReadTimingLog(log);
    ASSERT_EQ(rows.size(), static_cast<size_t>(kPractice + kRecorded));
    for (size_t i = 0; i < rows.size(); ++i) {
      const TimingRow& t = rows[i];
      if (t.trial <= kPractice) {
        EXPECT_EQ(t.journal, -1) << "trial " << t.trial;
        continue;
      }
      EXPECT_GT(t.journal, std::max(t.response, t.offset)) << "trial " << t.trial;
      if (i + 1 < rows.size()) {
        EXPECT_LT(t.journal, rows[i + 1].onset) << "trial " << t.trial;
      }
    }
  }
}

TEST(TrialJournalRun, AJournalWhoseResultFileIsGoneIsKeptAndNamed) {
  Session s;
  const std::string journal = "WEG.N01" + std::string(kJournalSuffix);
  const std::string bytes = JournalHead("WEG.N01", "kopf\r\n") + JournalRecord("1 A    0.500");
  s.dir().Write("erg_inf/" + journal, bytes);
  // A new run of the same patient does not take the number of the lost one.
  const RunOutcome r = s.Run(HeaderForm('1', "Weg", 1) + "type {Enter}\ntype {Enter}\ntype {Esc}\ntype e\n");
  ASSERT_EQ(r.exit_code, 0) << Describe(r);
  EXPECT_EQ(s.Result(journal), bytes);
  const LoggedScreen* menu = s.FirstScreenWith("Hauptmen");
  ASSERT_NE(menu, nullptr);
  EXPECT_NE(menu->Row(25).find("Journal " + journal + " ohne passende Datei (bleibt)"), std::string::npos) << menu->Text();
  const LoggedScreen* form = s.FirstScreenWith("Weg.n02");
  EXPECT_NE(form, nullptr) << "the run takes number 2";
}

// Runs kalvorin with every file limited to `max_bytes` (writes beyond it
// fail with EFBIG, as on a full disk); stderr goes to err_file.
int RunWithFileLimit(const fs::path& dir, const std::vector<std::string>& args, rlim_t max_bytes,
                     const fs::path& err_file) {
  const std::string program = std::string(KAL_BIN_DIR) + "/kalvorin";
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    const int err = ::open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (err >= 0) dup2(err, 2);
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{max_bytes, max_bytes};
    setrlimit(RLIMIT_FSIZE, &limit);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(TrialJournalRun, ADiskThatFillsUpStopsTheRunAndKeepsTheDurableTrials) {
  Session s;
  const int trials = 40;
  const std::string start = HeaderForm('1', "Voll", trials) + "type {Enter}\ntype {Enter}\ntype {Space}\n";
  std::string answers = Repeat("respond right 300", kPractice);
  for (int r = 1; r <= trials; ++r) answers += "respond right " + std::to_string(400 + r) + "\n";
  // A complete run shows how long the file is up to its first trial line.
  RunOutcome r = s.Run(start + answers + "type {Enter}\ntype {Enter}\ntype {Enter}\ntype {Enter}\ntype e\n");
  ASSERT_EQ(r.exit_code, 0) << Describe(r);
  const std::string complete = s.Result("VOLL.N01");
  const size_t rule = complete.find("================\r\n");
  ASSERT_NE(rule, std::string::npos);
  const size_t head = rule + 18;

  // The second run (number 02, a head of the same length) has room for its
  // head and a part of the journal only.
  const fs::path script = s.dir().Write("script.txt", start + answers);
  const fs::path err = s.dir().path() / "err.txt";
  const int code = RunWithFileLimit(s.dir().path(), {"--headless", "--script", script.string(), "--now",
                                                     "1995-11-08 09:05:00"},
                                    head + 2, err);
  EXPECT_EQ(code, 2) << ReadFile(err);
  // The examiner is told what failed, and that the trials so far are kept.
  EXPECT_NE(ReadFile(err).find("Trial-Journal VOLL.N02.kal-journal (die Trials bis hierher sind gesichert)"),
            std::string::npos)
      << ReadFile(err);
  const std::optional<JournalContents> journal = ParseJournal(s.Result("VOLL.N02" + std::string(kJournalSuffix)));
  ASSERT_TRUE(journal.has_value());
  const size_t durable = journal->lines.size();
  EXPECT_GT(durable, 0u);
  EXPECT_LT(durable, static_cast<size_t>(trials));

  // With room again, a normal start puts the durable trials into the file.
  r = s.Run("type e\n");
  ASSERT_EQ(r.exit_code, 0) << Describe(r);
  const std::vector<std::string> lines = TrialLinesOf(s.Result("VOLL.N02"));
  ASSERT_EQ(lines.size(), durable);
  for (size_t i = 0; i < durable; ++i) {
    char time[16];
    std::snprintf(time, sizeof time, "%8.3f", (401 + static_cast<int>(i)) / 1000.0);
    EXPECT_EQ(lines[i].substr(4), time) << i;
    EXPECT_EQ(lines[i], journal->lines[i]);
  }
  const std::string recovered = s.Result("VOLL.N02");
  const std::string end = "\r\n\r\nKommentar nach Testende : \r\n\r\n";
  EXPECT_EQ(recovered.substr(recovered.size() - end.size()), end);
  EXPECT_FALSE(s.Exists("VOLL.N02" + std::string(kJournalSuffix)));
}

// A second program started in the same program directory while a run is
// going leaves the run's journal and file alone; once the run is killed, the
// next start recovers every trial it answered.
TEST(TrialJournalRun, ASecondProgramLeavesALiveRunsFilesAlone) {
  const TestKind kind = LetterReading();
  const int stop = kPractice + 4;  // three recorded trials answered
  Session aborted;
  RunOutcome r = aborted.Run(kind.start + AnswersBefore(stop) + "respond both 100\ntype J\n" + kind.kept_after_abort +
                             "type e\n");
  ASSERT_EQ(r.exit_code, 0) << Describe(r);
  const std::string expected = aborted.Result(kind.file);

  Session s;
  const pid_t live = s.Start(kind.start + AnswersBefore(stop) + "respond right 100000000\n");
  const std::string file = s.Result(kind.file);
  const std::string journal = s.Result(kind.file + kJournalSuffix);
  r = s.Run("type e\n");
  ASSERT_EQ(r.exit_code, 0) << Describe(r);
  const LoggedScreen* menu = s.FirstScreenWith("Hauptmen");
  ASSERT_NE(menu, nullptr);
  EXPECT_NE(menu->Row(25).find(kind.file + " l\xC3\xA4uft gerade"), std::string::npos) << menu->Text();
  EXPECT_EQ(s.Result(kind.file), file);
  EXPECT_EQ(s.Result(kind.file + kJournalSuffix), journal);
  s.Kill(live);
  r = s.Run(kind.evaluate + "type {Enter}\ntype 1{Enter}\ntype e\n");
  ASSERT_EQ(r.exit_code, 0) << Describe(r);
  EXPECT_EQ(s.Result(kind.file), expected);
  menu = s.FirstScreenWith("Hauptmen");
  ASSERT_NE(menu, nullptr);
  EXPECT_NE(menu->Row(25).find(kind.file + ": 3 Trials aus dem Journal gerettet"), std::string::npos) << menu->Text();
}

// A link planted in erg_inf with a journal made for it: the start never
// writes through it, names it and leaves it.
TEST(TrialJournalRun, APlantedLinkIsNamedAndNeverWrittenThrough) {
  Session s;
  const std::string precious = "kopf\r\nwertvoll\r\n";
  const fs::path victim = s.dir().Write("elsewhere/victim.txt", precious);
  fs::create_symlink(victim, s.dir().data() / "X.N01");
  const std::string journal = JournalHead("X.N01", "kopf\r\n") + JournalRecord("1 A    0.500");
  s.dir().Write("erg_inf/X.N01" + std::string(kJournalSuffix), journal);
  const RunOutcome r = s.Run("type e\n");
  ASSERT_EQ(r.exit_code, 0) << Describe(r);
  EXPECT_EQ(ReadFile(victim), precious);
  EXPECT_TRUE(fs::is_symlink(s.dir().data() / "X.N01"));
  EXPECT_EQ(s.Result("X.N01" + std::string(kJournalSuffix)), journal);
  const LoggedScreen* menu = s.FirstScreenWith("Hauptmen");
  ASSERT_NE(menu, nullptr);
  EXPECT_NE(menu->Row(25).find("X.N01 ist keine gew\xC3\xB6hnliche Datei (bleibt)"), std::string::npos) << menu->Text();
}

// Runs kalvorin under strace, killed with SIGKILL at the n-th call of
// `syscall`; false when strace is not there.
bool RunKilledAt(const Session& s, const std::string& script, const std::string& syscall, int n) {
  if (::access("/usr/bin/strace", X_OK) != 0) return false;
  const fs::path file = s.dir().Write("script.txt", script);
  const pid_t pid = SpawnQuiet({"/usr/bin/strace", "-f", "-o", "/dev/null", "-e", "trace=" + syscall, "-e",
                                "inject=" + syscall + ":signal=KILL:when=" + std::to_string(n),
                                std::string(KAL_BIN_DIR) + "/kalvorin", "--headless", "--script", file.string(), "--now",
                                "1995-11-08 09:05:00"},
                               s.dir().path());
  int status = 0;
  waitpid(pid, &status, 0);
  return true;
}

// Killed between the start of the run and its first trial (the journal's
// pending head made durable, then the result file's head): nothing of the
// run is left after the next start, and its number is free again.
TEST(TrialJournalRun, ARunKilledBeforeItsFirstTrialLeavesNoFile) {
  for (const int n : {1, 2}) {
    SCOPED_TRACE("killed at fdatasync " + std::to_string(n));
    Session s;
    if (!RunKilledAt(s, LetterReading().start + AnswersBefore(kPractice + kRecorded + 1), "fdatasync", n))
      GTEST_SKIP() << "no strace";
    EXPECT_TRUE(s.Exists("KILL.N01" + std::string(kJournalSuffix)));
    const RunOutcome r = s.Run(HeaderForm('1', "Kill", 1) + "type {Enter}\ntype {Enter}\ntype {Esc}\ntype e\n");
    ASSERT_EQ(r.exit_code, 0) << Describe(r);
    EXPECT_FALSE(s.Exists("KILL.N01"));
    EXPECT_FALSE(s.Exists("KILL.N01" + std::string(kJournalSuffix)));
    const LoggedScreen* menu = s.FirstScreenWith("Hauptmen");
    ASSERT_NE(menu, nullptr);
    EXPECT_NE(menu->Row(25).find("KILL.N01 vor dem ersten Trial abgebrochen (entfernt)"), std::string::npos)
        << menu->Text();
    EXPECT_NE(s.FirstScreenWith("Kill.n01"), nullptr) << "the next run takes number 1";
  }
}

}  // namespace
}  // namespace kal::test
