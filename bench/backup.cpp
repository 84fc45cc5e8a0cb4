// The daily backup of 1000 result files onto a 1.44 MB floppy image
// (mtools), as the backup menu runs it: the files read, the archive
// written in-process, copied onto the image under its temporary name,
// renamed, read back and every member decoded and compared. The counters
// give the archive's size against the files' bytes.
//
// KAL_BENCH_BACKUP_KEEP=DIR leaves the 1000 files in DIR, so that another
// archiver's size can be measured on the same bytes.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "backup/archive.h"
#include "backup/lzh_writer.h"
#include "platform/process.h"

namespace {

namespace fs = std::filesystem;

// A result file as a letter reading run leaves it: the 13 header lines,
// parameter lines and 60 to 140 trial lines (CP437, CRLF).
std::string ResultFile(std::mt19937& rng, int patient, int run) {
  std::string s;
  auto line = [&](const std::string& l) { s += l + "\r\n"; };
  line("KALVORIN-DIAGNOSTIK 1.2");
  line("Buchstaben lesen");
  line("Datei : PAT" + std::to_string(patient) + ".N0" + std::to_string(run));
  line("Untersucher : Dr. Beispiel");
  line("Patient : Patient " + std::to_string(patient));
  line("Datum : " + std::to_string(rng() % 28 + 1) + ".3.2026   Zeit : 10:" + std::to_string(rng() % 50 + 10));
  for (int i = 0; i < 7; ++i) line("Kommentar " + std::to_string(i) + " : " + std::string(rng() % 30, 'x'));
  line("Darbietungsdauer ( in ms, 0 = unendlich ) : 0");
  line("Reaktionszeitbegrenzung ( in ms, 0 = unendlich ) : 3000");
  line("Reihenfolge : 2");
  const int trials = 60 + static_cast<int>(rng() % 80);
  for (int t = 1; t <= trials; ++t) {
    const char letter = static_cast<char>('A' + rng() % 26);
    line(std::to_string(t) + "  " + letter + "  " + std::to_string(rng() % 3) + "  " + std::to_string(rng() % 2) +
         "  " + std::to_string(rng() % 2) + "." + std::to_string(100 + rng() % 900));
  }
  line("Kommentar am Ende : keiner");
  return s;
}

struct Fixture {
  fs::path dir;
  uintmax_t bytes = 0;
  Fixture() {
    std::random_device rd;
    dir = fs::temp_directory_path() / ("kal-bench-backup-" + std::to_string(rd()));
    fs::create_directories(dir / "erg_inf");
    std::mt19937 rng(42);
    for (int i = 0; i < 1000; ++i) {
      const int patient = i / 4, run = i % 4 + 1;
      const std::string name = "PAT" + std::to_string(patient) + ".N0" + std::to_string(run);
      const std::string text = ResultFile(rng, patient, run);
      std::ofstream(dir / "erg_inf" / name, std::ios::binary) << text;
      bytes += text.size();
    }
    if (const char* keep = std::getenv("KAL_BENCH_BACKUP_KEEP")) {
      fs::create_directories(keep);
      for (const fs::directory_entry& e : fs::directory_iterator(dir / "erg_inf")) {
        fs::copy_file(e.path(), fs::path(keep) / e.path().filename(), fs::copy_options::overwrite_existing);
      }
    }
    // A 1.44 MB image, formatted.
    const fs::path img = dir / "a.img";
    std::ofstream(img, std::ios::binary).close();
    fs::resize_file(img, 1474560);
    kal::RunOptions o;
    o.capture = true;
    o.extra_env = {"MTOOLSRC=/dev/null"};
    kal::RunProgram("mformat", {"-i", img.string(), "-t", "80", "-h", "2", "-s", "18", "::"}, o);
  }
  ~Fixture() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

void BM_DailyBackupOf1000Files(benchmark::State& state) {
  Fixture f;
  kal::FloppyDrive drive('A', kal::DriveSetting{kal::DriveKind::kMtools, f.dir / "a.img", false});
  kal::BackupChoice all;
  all.all = true;
  uintmax_t archive = 0;
  for (auto _ : state) {
    kal::WorkDir work(f.dir);
    const kal::BackupResult r = kal::BackupToDrive(drive, f.dir / "erg_inf", all, kal::kDailyArchive, true, work.path());
    if (!r.ok() || r.saved.size() != 1000) {
      state.SkipWithError(("backup failed: " + r.detail).c_str());
      break;
    }
    std::vector<std::string> names;
    drive.List(names);
    state.PauseTiming();
    const fs::path back = work.path() / "back.lzh";
    drive.CopyFrom(kal::kDailyArchive, back);
    archive = fs::file_size(back);
    state.ResumeTiming();
  }
  state.counters["files_bytes"] = static_cast<double>(f.bytes);
  state.counters["archive_bytes"] = static_cast<double>(archive);
  state.counters["ratio_pct"] = f.bytes > 0 ? 100.0 * static_cast<double>(archive) / static_cast<double>(f.bytes) : 0;
}
BENCHMARK(BM_DailyBackupOf1000Files)->Unit(benchmark::kMillisecond)->Iterations(5);

// The writer alone on the same 1000 files in memory.
void BM_WriteArchiveOf1000Files(benchmark::State& state) {
  Fixture f;
  std::vector<kal::LzhMember> members;
  for (const fs::directory_entry& e : fs::directory_iterator(f.dir / "erg_inf")) {
    std::ifstream in(e.path(), std::ios::binary);
    members.push_back({e.path().filename().string(), std::string(std::istreambuf_iterator<char>(in), {}), 0});
  }
  size_t size = 0;
  for (auto _ : state) {
    const std::string a = kal::WriteLzhArchive(members);
    size = a.size();
    benchmark::DoNotOptimize(a.data());
  }
  state.counters["archive_bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_WriteArchiveOf1000Files)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
