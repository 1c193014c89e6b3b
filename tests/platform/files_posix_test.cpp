// The parts of the posix stand-in that exist for tests: space quotas and how program
// names reach the host; and the faults and records of the table that wraps it.
#include "platform/drives/files_posix.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/drives/files.h"
#include "platform/held_files.h"
#include "platform/process.h"
#include "support/fault_drives.h"
#include "support/test_drives.h"
#include "text/cp1252.h"

using namespace platform;
using namespace cp1252::literals;

namespace {

class PosixFiles : public test_drives::DriveTest {
 protected:
  // Returns how many of the n bytes were stored, which a quota can make fewer than asked. The
  // count is not checked here and the pending code not taken, so that a test can provoke a short
  // write and look at both.
  std::uint32_t WriteBytes(std::string_view name, std::size_t n) {
    RecordFile f;
    EXPECT_TRUE(f.create(path(name), 1));
    const std::string data(n, 'x');
    const std::uint32_t put = f.block_write(data.data(), static_cast<std::uint32_t>(n));
    f.close();
    return put;
  }
};

TEST_F(PosixFiles, AQuotaLimitsWhatFitsAndIsGivenBack) {
  posix::set_free_bytes('D', 1000);
  EXPECT_EQ(free_bytes('D'), 1000);
  EXPECT_EQ(WriteBytes("a.dat", 600), 600u);
  EXPECT_EQ(free_bytes('D'), 400);
  // The write that does not fit writes what fits and reports a failed write.
  EXPECT_EQ(WriteBytes("b.dat", 500), 400u);
  EXPECT_EQ(io_result(), 101);
  EXPECT_EQ(free_bytes('D'), 0);
  // Replacing and deleting files give their space back.
  EXPECT_EQ(WriteBytes("a.dat", 100), 100u);
  EXPECT_EQ(free_bytes('D'), 500);
  ASSERT_TRUE(delete_file(path("b.dat")));
  EXPECT_EQ(free_bytes('D'), 900);
  posix::set_free_bytes('D', -1);
  EXPECT_LT(free_bytes('D'), 0);
  // Other drives keep the host's figure, which other programs change meanwhile: not D's
  // quota, and known.
  EXPECT_GT(free_bytes('E'), 900) << "other drives keep the host's figure";
}

TEST_F(PosixFiles, TheNthMatchingOperationFails) {
  WriteBytes("stamm.dat", 30);
  fault_drives::inject_fault(posix::FileOp::read, "STAMM.DAT", 2, 21);
  RecordFile f;
  ASSERT_TRUE(f.open(path("stamm.dat"), 10, open_mode::kReadOnly));
  char rec[10];
  EXPECT_TRUE(f.read(rec));
  EXPECT_FALSE(f.read(rec));
  EXPECT_EQ(io_result(), 21);
  EXPECT_TRUE(f.read(rec)) << "a fault fires once";
  EXPECT_EQ(f.position(), 2u);
}

TEST_F(PosixFiles, ARecordingSeesRecordOperationsAndAResetEndsFaultsAndRecording) {
  WriteBytes("stamm.dat", 30);
  fault_drives::record_operations(true);
  RecordFile f;
  ASSERT_TRUE(f.open(path("stamm.dat"), 10, open_mode::kReadOnly));
  char recs[20];
  EXPECT_EQ(f.block_read(recs, 2), 2u);
  EXPECT_TRUE(f.seek(0));
  EXPECT_TRUE(f.read(recs));
  EXPECT_TRUE(f.close());
  std::vector<std::pair<posix::FileOp, std::string>> seen;
  for (const auto& o : fault_drives::recorded_operations()) seen.emplace_back(o.op, o.path);
  using Op = posix::FileOp;
  const std::string stamm = path("stamm.dat");
  const std::vector<std::pair<Op, std::string>> expected = {{Op::open, stamm},
                                                            {Op::read, stamm},
                                                            {Op::seek, stamm},
                                                            {Op::read, stamm},
                                                            {Op::close, stamm}};
  EXPECT_EQ(seen, expected) << "one read for a block of two records, none for the buffer";

  fault_drives::inject_fault(Op::open, "", 1, 21);
  test_drives::prepare();
  EXPECT_TRUE(fault_drives::recorded_operations().empty());
  EXPECT_TRUE(f.open(stamm, 10, open_mode::kReadOnly)) << "no fault outlives a reset";
  EXPECT_TRUE(fault_drives::recorded_operations().empty()) << "nor the recording";
}

TEST_F(PosixFiles, FaultsReachEveryKindOfOperation) {
  WriteBytes("x.dat", 4);
  struct Case {
    posix::FileOp op;
    int code;
    bool (*run)(const std::string& dir);
  };
  const Case cases[] = {
      {posix::FileOp::open, 5,
       [](const std::string& d) { RecordFile f; return f.open(d + "\\x.dat", 1, 0); }},
      {posix::FileOp::create, 19,
       [](const std::string& d) { RecordFile f; return f.create(d + "\\y.dat", 1); }},
      {posix::FileOp::write, 101,
       [](const std::string& d) {
         RecordFile f;
         f.create(d + "\\z.dat", 1);
         return f.block_write("abc", 3) == 3;
       }},
      {posix::FileOp::close, 162,
       [](const std::string& d) { RecordFile f; f.open(d + "\\x.dat", 1, 0); return f.close(); }},
      {posix::FileOp::create_folder, 21,
       [](const std::string& d) { return create_folder(d + "\\neu"); }},
      {posix::FileOp::remove, 32, [](const std::string& d) { return delete_file(d + "\\x.dat"); }},
      {posix::FileOp::change_dir, 3, [](const std::string& d) { return change_directory(d); }},
      {posix::FileOp::rename, 5,
       [](const std::string& d) { return rename_file(d + "\\x.dat", d + "\\w.dat"); }},
      {posix::FileOp::flush, 21,
       [](const std::string& d) { RecordFile f; f.open(d + "\\x.dat", 1, 0); return f.flush(); }},
  };
  for (const auto& c : cases) {
    io_result();
    fault_drives::inject_fault(c.op, "", 1, c.code);
    EXPECT_FALSE(c.run(dir_)) << c.code;
    EXPECT_EQ(io_result(), c.code);
    fault_drives::clear_faults();
  }
  fault_drives::inject_fault(posix::FileOp::search, "", 1, 21);
  std::vector<DirEntry> found;
  EXPECT_EQ(find_entries(path("*.*"), 0, found), 21);
  fault_drives::inject_fault(posix::FileOp::free_bytes, "D:", 1, 21);
  EXPECT_LT(free_bytes('D'), 0);
  // A current folder that the program cannot name gives no name at all, never a wrong one.
  ASSERT_TRUE(change_directory(dir_));
  fault_drives::inject_fault(posix::FileOp::current_dir, dir_, 1, 123);
  EXPECT_EQ(current_directory(), "");
  EXPECT_EQ(io_result(), 123);
  EXPECT_EQ(current_directory(), dir_);
  EXPECT_TRUE(file_exists(path("x.dat"))) << "the created file of the open fault is untouched";
  EXPECT_FALSE(file_exists(path("w.dat"))) << "the failed rename did nothing";
}

// A fault of code 5 or 32 on a create, rename or remove is a file that another program
// holds: by default it outlasts the file layer's tries, which end with its code; a short
// hold is a scanner's, which the tries outlast. A 5 where a folder, a read-only file or
// nothing stands in the way is not tried again, nor is an open, whose fault strikes once.
TEST_F(PosixFiles, AHeldFileOutlastsTheTriesOrLetsGoAsAScannerDoes) {
  using Op = posix::FileOp;
  constexpr std::uint32_t kScanMs = 300;
  constexpr std::uint32_t kRetryMs = platform::kHeldFileRetryMs;
  WriteBytes("alt.dat", 4);
  WriteBytes("nur-lesen.dat", 4);
  ASSERT_EQ(::chmod((posix::host_path(path("nur-lesen.dat"))).c_str(), 0444), 0);
  ASSERT_TRUE(create_folder(path("ORDNER")));
  const auto create = [](const std::string& file) {
    RecordFile f;
    return f.create(file, 1) && f.close();
  };
  struct Case {
    const char* what;
    Op op;
    int code;
    std::uint32_t held_ms;
    std::function<bool()> run;
    bool done;
    std::uint32_t from_ms, to_ms;  // how long it took, in virtual time
  };
  const Case cases[] = {
      {"a delete of a file that stays held", Op::remove, 32, fault_drives::kHeldThroughRetries,
       [&] { return delete_file(path("alt.dat")); }, false, kRetryMs, kRetryMs + 50},
      {"a rename of a file a scanner holds", Op::rename, 32, kScanMs,
       [&] { return rename_file(path("alt.dat"), path("neu.dat")); }, true, kScanMs, kScanMs + 200},
      {"a create over a file whose deletion waits", Op::create, 5, kScanMs,
       [&] { return create(path("neu.dat")); }, true, kScanMs, kScanMs + 200},
      {"a create over a file that stays so", Op::create, 5, fault_drives::kHeldThroughRetries,
       [&] { return create(path("neu.dat")); }, false, kRetryMs, kRetryMs + 50},
      {"a create over a read-only file", Op::create, 5, kScanMs,
       [&] { return create(path("nur-lesen.dat")); }, false, 0, 10},
      {"a create where no file is", Op::create, 5, kScanMs,
       [&] { return create(path("frei.dat")); }, false, 0, 10},
      {"a rename onto a folder", Op::rename, 5, kScanMs,
       [&] { return rename_file(path("neu.dat"), path("ordner")); }, false, 0, 10},
      {"an open", Op::open, 32, kScanMs,
       [&] {
         RecordFile f;
         return f.open(path("neu.dat"), 1, open_mode::kReadOnly);
       },
       false, 0, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    io_result();
    fault_drives::inject_fault(c.op, "", 1, c.code, c.held_ms);
    const std::uint32_t start = tick_count();
    EXPECT_EQ(c.run(), c.done);
    const std::uint32_t took = tick_count() - start;
    EXPECT_EQ(io_result(), c.done ? 0 : c.code);
    EXPECT_GE(took, c.from_ms);
    EXPECT_LE(took, c.to_ms);
    fault_drives::clear_faults();
  }
  RecordFile f;
  EXPECT_TRUE(f.open(path("neu.dat"), 1, open_mode::kReadOnly)) << "an open's fault strikes once";
}

// 300 and 200 bytes leave 500 of 1000 free. The rename gives back only the 200 bytes of the
// replaced file, hence 700. A rename to another drive fails with 17 and leaves the source where it
// was.
TEST_F(PosixFiles, ARenameStaysOnItsDriveAndGivesBackTheReplacedSpace) {
  posix::set_free_bytes('D', 1000);
  WriteBytes("a.dat", 300);
  WriteBytes("b.dat", 200);
  EXPECT_EQ(free_bytes('D'), 500);
  ASSERT_TRUE(rename_file(path("a.dat"), path("b.dat"))) << io_result();
  EXPECT_EQ(free_bytes('D'), 700);
  EXPECT_FALSE(rename_file(path("b.dat"), "E:\\b.dat"));
  EXPECT_EQ(io_result(), 17);
  EXPECT_TRUE(file_exists(path("b.dat")));
}

// The program's names are cp1252 and the host's are UTF-8, so ignoring case has to work for "ö"
// and "Ö" too. The "ß" has no capital in cp1252 and stays the same in all three spellings.
TEST_F(PosixFiles, NamesAreStoredInUtf8AndFoundInAnyCase) {
  const std::string name("Größe.txt"_cp);
  WriteBytes(name, 1);
  EXPECT_TRUE(posix::host_path(path("GRÖßE.TXT"_cp)).ends_with("/Größe.txt"));
  EXPECT_TRUE(file_exists(path("größe.TXT"_cp)));
}

// A character that names may not contain gives 123, an unknown drive 3 as for a missing folder,
// and a folder opened as a file 5.
TEST_F(PosixFiles, InvalidNamesAndUnknownDrivesAreRefused) {
  RecordFile f;
  EXPECT_FALSE(f.create(path("a|b.dat"), 1));
  EXPECT_EQ(io_result(), 123);
  EXPECT_FALSE(f.create("Q:\\a.dat", 1));
  EXPECT_EQ(io_result(), 3);
  EXPECT_FALSE(f.open(dir_, 1, 0));
  EXPECT_EQ(io_result(), 5);
}

// A pipe or a device behind a name is not opened, as Windows refuses to open a folder as a
// file: a pipe that nobody writes to must not hold the program up.
TEST_F(PosixFiles, PipesAndDevicesAreNoFilesToRead) {
  const std::string folder = posix::host_path(dir_);
  ASSERT_EQ(::mkfifo((folder + "/pipe.pdf").c_str(), 0644), 0);
  ASSERT_EQ(::symlink("/dev/zero", (folder + "/null.dat").c_str()), 0);
  for (const char* name : {"PIPE.pdf", "null.dat"}) {
    RecordFile f;
    EXPECT_FALSE(f.open(path(name), 1, 0)) << name;
    EXPECT_EQ(io_result(), 5) << name;
    EXPECT_FALSE(file_exists(path(name))) << name;
  }
}

}  // namespace
