// The tool's operations with their file operations failed or stopped one at a time, in
// the process itself, through the wrapper of the host files (support/fault_host_files.h):
// a failed save or restore says so and leaves the old state byte for byte, and one stopped
// at any moment, as a kill stops it, leaves the old state or the new one whole, which the
// next run makes good.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "support/backup_files.h"
#include "support/fault_host_files.h"
#include "support/tree.h"

namespace {

namespace fs = std::filesystem;

class HostFaults : public BackupFiles {
 protected:
  HostFaults() { fault_host_files::install(); }
  ~HostFaults() override { fault_host_files::uninstall(); }

  // The number of file operations of a run.
  template <class F>
  std::size_t Count(F run) {
    fault_host_files::record_operations(true);
    run();
    fault_host_files::record_operations(false);
    return fault_host_files::recorded_operations().size();
  }
};

// A save over set 1 with new data, failed at each of its operations in turn: it says
// why, and the folder of the sets is as it was.
TEST_F(HostFaults, AFailedSaveLeavesTheOldSet) {
  ASSERT_EQ(Save(1), 0) << err_.str();
  const support::Tree old_sets = support::snapshot(Host("sets"));
  Write("daten/ARBEIT.DAT", Records(900, 41, 9, 1));
  const support::Tree daten = support::snapshot(Host("daten"));
  const std::size_t n = Count([&] { ASSERT_EQ(Save(1), 0) << err_.str(); });
  ASSERT_GT(n, 50u);
  for (std::size_t i = 0; i < n; ++i) {
    const fault_host_files::Operation failed = fault_host_files::recorded_operations()[i];
    SCOPED_TRACE(std::to_string(i) + ": op " + std::to_string(static_cast<int>(failed.op)) + " " +
                 failed.path);
    fs::remove_all(Host("sets"));
    for (const auto& [name, bytes] : old_sets) Write("sets/" + name, bytes);
    // The nth operation of its kind on that path.
    int nth = 0;
    for (std::size_t j = 0; j <= i; ++j) {
      const fault_host_files::Operation& o = fault_host_files::recorded_operations()[j];
      if (o.op == failed.op && o.path == failed.path) ++nth;
    }
    fault_host_files::clear();
    fault_host_files::inject_fault(failed.op, failed.path, nth, ENOSPC);
    const int exit_code = Save(1);
    fault_host_files::clear();
    const support::Tree sets = support::snapshot(Host("sets"));
    if (exit_code == 0) {
      // A failure the save may pass over: forcing a folder, closing a data file it has
      // read whole, removing the old set (with a warning) once the new one is in place.
      EXPECT_TRUE(failed.op == fault_host_files::Op::force_folder ||
                  (failed.op == fault_host_files::Op::close &&
                   failed.path.find("daten") != std::string::npos) ||
                  (failed.op == fault_host_files::Op::remove &&
                   failed.path.find("~wx-alt.") != std::string::npos &&
                   err_.str().starts_with("warning: ")))
          << err_.str();
      EXPECT_EQ(Verify(1), 0) << err_.str();
    } else {
      EXPECT_NE(err_.str(), "");
      EXPECT_EQ(sets, old_sets) << testing::PrintToString(support::differences(old_sets, sets));
    }
    EXPECT_EQ(support::snapshot(Host("daten")), daten);
  }
}

// The same save stopped at each of its operations, as a kill stops it: the folder then
// shows set 1 old or new and whole, and the next save makes it good, leaving nothing of
// the stopped one.
TEST_F(HostFaults, ASaveStoppedAnywhereLeavesOneWholeSet) {
  ASSERT_EQ(Save(1), 0) << err_.str();
  const support::Tree old_sets = support::snapshot(Host("sets"));
  Write("daten/ARBEIT.DAT", Records(900, 41, 9, 1));
  const std::size_t n = Count([&] { ASSERT_EQ(Save(1), 0) << err_.str(); });
  const support::Tree new_sets = support::snapshot(Host("sets"));
  for (std::size_t stop = 1; stop <= n; ++stop) {
    SCOPED_TRACE(stop);
    fs::remove_all(Host("sets"));
    for (const auto& [name, bytes] : old_sets) Write("sets/" + name, bytes);
    fault_host_files::stop_at_operation(static_cast<int>(stop));
    // What it says no longer counts: a killed run says nothing.
    Save(1);
    EXPECT_TRUE(fault_host_files::stopped());
    fault_host_files::clear();
    ASSERT_EQ(Verify(1), 0) << err_.str();
    const std::string records = Sound();
    EXPECT_TRUE(records == "TEI00001 24 files 463 records own list\n" ||
                records == "TEI00001 24 files 1063 records own list\n")
        << records;
    ASSERT_EQ(Save(1), 0) << err_.str();
    EXPECT_EQ(support::snapshot(Host("sets")), new_sets)
        << testing::PrintToString(support::differences(new_sets, support::snapshot(Host("sets"))));
  }
}

}  // namespace
