/*
 * Pins down how NarrowDataDirectory tightens the mode of a data directory and what it reports: a
 * CP437 message when the mode changed, an empty string when it did not or when the path is a link
 * or missing.
 */
#include "shell/data_privacy.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/cp437.h"
#include "support/test_support.h"

namespace kal {
namespace {

namespace fs = std::filesystem;

// The mask 07777 keeps the setgid bit, so 02770 and 0770 count as different; 0 stands for a failed
// stat.
unsigned ModeOf(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 ? (st.st_mode & 07777u) : 0u;
}

TEST(NarrowDataDirectory, OthersLoseAccessTheGroupOnlyWithoutFullAccess) {
  struct Case {
    unsigned before, after;
    const char* note;  // UTF-8; empty: nothing to say
  };
  // Group bits survive only as full rwx: 0777 becomes 0770, but 0750 becomes 0700. The message
  // leaves out setgid, so 02775 reads as 775.
  const Case cases[] = {
      {0755, 0700, "erg_inf war für andere zugänglich (755), jetzt 700"},
      {0750, 0700, "erg_inf war für andere zugänglich (750), jetzt 700"},
      {0777, 0770, "erg_inf war für andere zugänglich (777), jetzt 770"},  // a group share stays one
      {02775, 02770, "erg_inf war für andere zugänglich (775), jetzt 770"},
      {02770, 02770, ""},
      {0700, 0700, ""},
      {0500, 0500, ""},  // never widened
  };
  for (const Case& c : cases) {
    test::ScratchDir dir;
    ASSERT_EQ(::chmod(dir.data().c_str(), c.before), 0);
    EXPECT_EQ(Cp437ToUtf8(NarrowDataDirectory(dir.data())), c.note) << std::oct << c.before;
    EXPECT_EQ(ModeOf(dir.data()), c.after) << std::oct << c.before;
    ::chmod(dir.data().c_str(), 0700);
  }
}

TEST(NarrowDataDirectory, ALinkOrAMissingDirectoryIsLeftAlone) {
  test::ScratchDir dir;
  const fs::path target = dir.path() / "elsewhere";
  fs::create_directory(target);
  ::chmod(target.c_str(), 0755);
  fs::create_directory_symlink(target, dir.path() / "link");
  EXPECT_EQ(NarrowDataDirectory(dir.path() / "link"), "");
  // stat follows links, hence the mode is checked on the target itself.
  EXPECT_EQ(ModeOf(target), 0755u);
  EXPECT_EQ(NarrowDataDirectory(dir.path() / "missing"), "");
}

}  // namespace
}  // namespace kal
