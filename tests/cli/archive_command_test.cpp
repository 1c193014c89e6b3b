// "archive" as a user runs it: exit codes and what it prints.
#include <gtest/gtest.h>

#include <string>

#include "support/archive_files.h"
#include "support/tool_process.h"

namespace {

using ArchiveCommands = WithTool<ArchiveFiles>;

TEST_F(ArchiveCommands, ListPrintsWhatCanBeKnown) {
  ASSERT_EQ(Pack(kSmallArchive), 0);
  EXPECT_EQ(Run("archive list " + Path("medium")), 0);
  // The 16385 bytes of x.dll take two blocks, 94 bytes take one, and an empty file takes none.
  EXPECT_EQ(Read("stdout"),
            "nr  blocks       bytes  name\n"
            " 1       1          94  \\WWEIHERIXD\\TDB\\text.txt\n"
            " 2       2       16385  \\WWEIHERIXD\\DLL\\x.dll\n"
            " 3       0           0  \\WWEIHERIXD\\PROT\\leer.txt\n");

  // The cut falls inside the first of x.dll's two blocks, so text.txt keeps its size while that of
  // x.dll prints as "?". With entry 3 nameless as well, one run meets both faults, still prints
  // all three rows and exits with 1.
  Truncate(Daten(), 97);
  Rename(3, "");
  EXPECT_EQ(Run("archive list " + Path("medium")), 1);
  EXPECT_EQ(Read("stdout"),
            "nr  blocks       bytes  name\n"
            " 1       1          94  \\WWEIHERIXD\\TDB\\text.txt\n"
            " 2       2           ?  \\WWEIHERIXD\\DLL\\x.dll\n"
            " 3       0           -  (empty, passed over)\n");
  // The text is compared whole, so the order counts too: the warning for entry 3 precedes the
  // error for entry 2.
  EXPECT_EQ(Read("stderr"),
            "warning: entry 3: empty name, passed over\n"
            "entry 2 (\\WWEIHERIXD\\DLL\\x.dll): data file ends in block 1 of 2\n");
}

// The rows depend on their order: the first packs the medium that list, extract and verify then
// read. Exit code 2 stands for a wrong command line, 1 for a well-formed command that fails.
TEST_F(ArchiveCommands, ToolExitCodes) {
  const std::string list = List(kSmallArchive);
  const std::string bad = Write("bad.lst", "\\WWEIHERIXD\\CON\tsrc/leer.txt\n");
  const std::string medium = Path("medium");
  const struct {
    std::string args;
    int exit_code;
  } kCases[] = {
      {"archive pack " + list + " " + medium, 0},
      {"archive list " + medium, 0},
      {"archive extract " + medium + " " + Path("ziel"), 0},
      {"archive verify " + medium, 0},
      {"archive verify " + Path("missing"), 1},
      {"archive pack " + bad + " " + Path("bad"), 1},
      {"archive", 2},
      {"archive verify", 2},
      {"archive pack " + list, 2},
      {"archive unpack " + medium, 2},
      {"archive --help", 0},
      {"archive pack --help", 0},
      {"archive list --help", 0},
      {"archive verify --help", 0},
      {"archive extract --help", 0},
  };
  for (const auto& c : kCases) EXPECT_EQ(Run(c.args), c.exit_code) << c.args;
  // The last row printed help, so verify runs again before its output is read: 94 + 16385 + 0 =
  // 16479 bytes.
  ASSERT_EQ(Run("archive verify " + medium), 0);
  EXPECT_EQ(Read("stdout"), "ok: 3 files, 16479 bytes\n");
}

}  // namespace
