// "backup" as a user runs it: exit codes and what it prints.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <string>

#include "support/backup_files.h"
#include "support/tool_process.h"

namespace {

namespace fs = std::filesystem;
using BackupCommands = WithTool<BackupFiles>;

// A file time for a local date and time, as the list prints it.
fs::file_time_type LocalTime(int year, int month, int day, int hour) {
  std::tm tm{};
  // tm counts years from 1900 and months from 0, so May 2024 is stored as 124 and 4.
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  // A negative value lets mktime work out whether summer time applies; a fixed 0 would shift the
  // May times by an hour in zones that have it.
  tm.tm_isdst = -1;
  return std::chrono::file_clock::from_sys(
      std::chrono::system_clock::from_time_t(std::mktime(&tm)));
}

// TEI00005 shows that lower-case names count, TEI00007 that an empty .001 file still makes a set.
// TEI99999 has both its files but is passed over without a warning, its number being beyond the
// 65535 that fits 16 bits.
TEST_F(BackupCommands, ListSortsByTimeAndIgnoresOtherNames) {
  const struct {
    std::string name;
    std::size_t bytes;
    int day;
  } kFiles[] = {
      {"TEI00003.001", 32768, 3}, {"TEI00003.W01", 2408, 3}, {"tei00005.001", 16384, 1},
      {"TEI00005.w01", 2408, 1},  {"TEI00007.001", 0, 3},    {"TEI00007.W01", 2408, 3},
      {"TEI00008.001", 0, 2},     {"TEIxyz.001", 0, 1},      {"TEI99999.001", 0, 1},
      {"TE1.001", 0, 1},          {"TEI99999.W01", 0, 1},
  };
  for (const auto& f : kFiles) {
    Write("sets/" + f.name, std::string(f.bytes, '\0'));
    // The time is set after the write, which would otherwise stamp the file with the current time.
    fs::last_write_time(Path("sets/" + f.name), LocalTime(2024, 5, f.day, 10));
  }
  EXPECT_EQ(Run("backup list " + Path("sets")), 0);
  // Sets 3 and 7 have the same time and follow in order of number. The bytes are those of the .001
  // file alone: 32768 for set 3, without the 2408 of its .W01.
  EXPECT_EQ(Read("stdout"),
            "   nr  written                     bytes\n"
            "    5  2024-05-01 10:00:00         16384\n"
            "    3  2024-05-03 10:00:00         32768\n"
            "    7  2024-05-03 10:00:00             0\n");
  // An incomplete set is left out of the table and warned about, yet the exit code stays 0.
  EXPECT_EQ(Read("stderr"),
            "warning: TEI00008: header file TEI00008.W01 missing, not a complete set\n");
}

// The two saves come first because the later rows read their sets: number 0 is given, and the
// counter yields number 1, so asking for set 2 fails with 1. Giving both --number and --counter,
// or neither, is a wrong command line, as are the numbers 65536 and -1.
TEST_F(BackupCommands, ToolExitCodes) {
  const std::string daten = Path("daten"), sets = Path("sets");
  const struct {
    std::string args;
    int exit_code;
  } kCases[] = {
      {"backup save --number 0 " + daten + " " + sets, 0},
      {"backup save --counter " + Path("ss.dat") + " " + daten + " " + sets, 0},
      {"backup list " + sets, 0},
      {"backup verify " + sets, 0},
      {"backup verify " + sets + " 1", 0},
      {"backup restore " + sets + " 0 " + Path("restored"), 0},
      {"backup verify " + sets + " 2", 1},
      {"backup restore " + sets + " 2 " + Path("restored"), 1},
      {"backup list " + Path("missing"), 1},
      {"backup save " + daten + " " + sets, 2},
      {"backup save --number 1 --counter " + Path("ss.dat") + " " + daten + " " + sets, 2},
      {"backup save --number 65536 " + daten + " " + sets, 2},
      {"backup save --number -1 " + daten + " " + sets, 2},
      {"backup restore " + sets + " 0", 2},
      {"backup", 2},
      {"backup --help", 0},
      {"backup save --help", 0},
  };
  for (const auto& c : kCases) EXPECT_EQ(Run(c.args), c.exit_code) << c.args;
}

TEST_F(BackupCommands, SaveWithoutACounterOrANumberSaysSo) {
  EXPECT_EQ(Run("backup save " + Path("daten") + " " + Path("sets")), 2);
  EXPECT_EQ(Read("stderr"), "backup save: give --counter FILE or --number N\n");
  // The same 24 files and 463 records must be reported by save, verify and restore, each reading
  // what the step before left, hence ASSERT on the runs.
  ASSERT_EQ(Run("backup save --number 1 " + Path("daten") + " " + Path("sets")), 0);
  EXPECT_EQ(Read("stdout"), "TEI00001: 24 files, 463 records, 10 blocks\n");
  ASSERT_EQ(Run("backup verify " + Path("sets") + " 1"), 0);
  EXPECT_EQ(Read("stdout"),
            "TEI00001: ok: 24 files, 463 records, every file as listed in TEI00001.SUM\n");
  ASSERT_EQ(Run("backup restore " + Path("sets") + " 1 " + Path("restored")), 0);
  EXPECT_EQ(Read("stdout"), "TEI00001: restored 24 files, 463 records\n");
}

}  // namespace
