// Beside the file layer of the drives (files_contract_test.cpp), the launcher's removal of
// its folder and the tool's host files try again while a scanner holds a fresh file for a
// moment, sharing reading and writing but not deletion. Only Windows has such holders.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/held_files.h"
#include "platform/host/host_files.h"
#include "platform/process.h"
#include "platform/temp_run/temp_run.h"
#include "support/held_file.h"
#include "support/host_folder.h"

namespace {

namespace fs = std::filesystem;
namespace host = platform::host;

constexpr std::uint32_t kHoldMs = 300;

using HeldFiles = support::HostFolderTest;

TEST_F(HeldFiles, EachRemovalAndRenameWaitsUntilTheFileIsFree) {
  struct Case {
    const char* what;
    bool (*run)(const std::string& held, const std::string& folder);
    bool held_there;  // whether a file is under the held file's name afterwards
  };
  const Case cases[] = {
      {"the launcher's removal of its folder",
       [](const std::string&, const std::string& folder) {
         return platform::temp_run::remove_all(folder);
       },
       false},
      {"a removal of the tool's",
       [](const std::string& held, const std::string&) { return !host::remove(held); }, false},
      {"a removal of a whole folder of the tool's",
       [](const std::string&, const std::string& folder) { return !host::remove_all(folder); },
       false},
      {"a rename of the tool's",
       [](const std::string& held, const std::string& folder) {
         return !host::rename(held, fs::path(folder) / "frei.dat");
       },
       false},
      {"a replace of the tool's",
       [](const std::string& held, const std::string& folder) {
         return !host::rename(fs::path(folder) / "neu.dat", held);
       },
       true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string folder = "ordner" + std::to_string(++n);
    const std::string held = Write(folder + "/halt.dat", "old");
    Write(folder + "/neu.dat", "new");
    support::HeldFile holder(held, kHoldMs);
    const std::uint32_t start = platform::tick_count();
    EXPECT_TRUE(c.run(held, Path(folder)));
    const std::uint32_t took = platform::tick_count() - start;
    EXPECT_EQ(fs::exists(held), c.held_there);
    EXPECT_GE(took, kHoldMs - 50) << "done while the file was held";
    EXPECT_LT(took, platform::kHeldFileRetryMs);
  }
}

}  // namespace
