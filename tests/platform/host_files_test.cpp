// The host files the tool works through: each failure names its path and the system's
// cause, and a replaced file is either the old or the new one.
#include "platform/host/host_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/byte_span.h"
#include "support/host_folder.h"

namespace {

namespace fs = std::filesystem;
namespace host = platform::host;

using HostFiles = support::HostFolderTest;

TEST_F(HostFiles, RenameReplacesAFile) {
  Write("neu", "new");
  Write("alt", "old");
  EXPECT_FALSE(host::rename(Path("neu"), Path("alt")));
  EXPECT_EQ(Read("alt"), "new");
  EXPECT_FALSE(fs::exists(Path("neu")));
}

TEST_F(HostFiles, FailuresNameThePathAndTheSystemsCause) {
  const fs::path missing = Path("missing/file");
  const host::HostResult renamed = host::rename(missing, Path("x"));
  ASSERT_TRUE(renamed);
  EXPECT_EQ(host::message(*renamed), Path("missing/file") + ": No such file or directory");
  host::OutputFile out;
  const host::HostResult created = out.create(missing);
  ASSERT_TRUE(created);
  EXPECT_EQ(host::message(*created), Path("missing/file") + ": No such file or directory");
  std::vector<fs::directory_entry> entries;
  const host::HostResult listed = host::list_folder(Path("missing"), entries);
  ASSERT_TRUE(listed);
  EXPECT_EQ(listed->path, Path("missing"));
  EXPECT_EQ(listed->cause, "No such file or directory");
}

TEST_F(HostFiles, WriteFileReplacingLeavesNoTemporaryFile) {
  Write("datei", "old");
  EXPECT_FALSE(host::write_file_replacing(Path("datei"), "new"));
  EXPECT_EQ(Read("datei"), "new");
  EXPECT_FALSE(fs::exists(Path("datei.tmp")));
  // A folder under the temporary name: the write fails and the old file stays.
  fs::create_directories(Path("datei.tmp/x"));
  EXPECT_TRUE(host::write_file_replacing(Path("datei"), "newer"));
  EXPECT_EQ(Read("datei"), "new");
}

TEST_F(HostFiles, AnOutputFileWritesThroughItsBufferAndCanBeForcedToTheDisk) {
  const std::string bytes(3 * host::kBufferSize + 5, 'b');
  host::OutputFile out(host::OutputFile::Sync::later);
  ASSERT_FALSE(out.create(Path("datei")));
  EXPECT_FALSE(out.write(formats::as_bytes(bytes)));
  EXPECT_FALSE(out.finish());
  EXPECT_FALSE(host::force_to_disk(Path("datei")));
  EXPECT_EQ(Read("datei"), bytes);
  EXPECT_TRUE(out.finish()) << "a closed file";
}

}  // namespace
