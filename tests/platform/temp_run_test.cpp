// The files and folders of a run below the temporary folder, against the system itself:
// natively on posix and under Wine on Windows, with names outside ASCII as well.
#include "platform/temp_run/temp_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/host_folder.h"

namespace {

namespace run = platform::temp_run;

class TempRun : public support::HostFolderTest {
 protected:
  std::string In(const std::string& name) { return run::join(Path(""), name); }

  bool WriteInPieces(const std::string& path, const std::string& bytes, std::size_t piece) {
    run::OutputFile file;
    if (!file.create(path)) return false;
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
      const std::string_view part = std::string_view(bytes).substr(at, piece);
      if (!file.write({reinterpret_cast<const std::uint8_t*>(part.data()), part.size()})) {
        return false;
      }
    }
    return file.finish();
  }

  std::string ReadAt(run::InputFile& file, std::uint64_t offset, std::size_t count, bool& ok) {
    std::string out(count, '\0');
    ok = file.read_at(offset, {reinterpret_cast<std::uint8_t*>(out.data()), count});
    return out;
  }
};

std::string Bytes(std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out += static_cast<char>((i * 13) % 251);
  return out;
}

TEST_F(TempRun, TheSystemGivesATemporaryFolderWithItsFreeSpace) {
  const std::optional<std::string> temp = run::temp_folder();
  ASSERT_TRUE(temp);
  EXPECT_TRUE(run::free_bytes(*temp).has_value());
  EXPECT_FALSE(run::free_bytes(In("fehlt/nicht da")).has_value());
  const std::optional<std::string> self = run::own_program();
  ASSERT_TRUE(self);
  EXPECT_NE(self->find("wx_platform_tests"), std::string::npos) << *self;
  const std::optional<std::string> shared = run::shared_folder();
  ASSERT_TRUE(shared);
  EXPECT_TRUE(std::filesystem::is_directory(*shared)) << *shared;
}

TEST_F(TempRun, AFolderListsTheNamesOfItsEntries) {
  bool made = false;
  ASSERT_TRUE(run::create_new_folder(In("Папка"), made));
  ASSERT_TRUE(run::create_new_folder(run::join(In("Папка"), "tief"), made));
  ASSERT_TRUE(WriteInPieces(run::join(In("Папка"), "Größe.dat"), "x", 1));
  std::vector<std::string> names = run::entry_names(In("Папка"));
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Größe.dat", "tief"}));
  EXPECT_TRUE(run::entry_names(In("fehlt")).empty());
}

// A link is removed as itself, inside a folder or as the path given: what it points to
// stays. The test makes its links with std::filesystem, which mingw-w64 does not do on
// Windows (and Wine 8 makes no link that it then finds): there it is skipped.
TEST_F(TempRun, RemoveAllRemovesALinkAndNeverWhatItPointsTo) {
  Write("draussen/wichtig.dat", "bleibt");
  Write("ordner/a.dat", "weg");
  std::error_code error;
  std::filesystem::create_directory_symlink(Path("draussen"), Path("ordner/verweis"), error);
  if (error) GTEST_SKIP() << "no link can be made here: " << error.message();
  std::filesystem::create_directory_symlink(Path("draussen"), Path("verweis"), error);
  ASSERT_FALSE(error) << error.message();
  EXPECT_TRUE(run::remove_all(In("ordner")));
  EXPECT_TRUE(run::remove_all(In("verweis")));
  EXPECT_FALSE(std::filesystem::exists(Path("ordner")));
  EXPECT_FALSE(std::filesystem::is_symlink(Path("verweis")));
  EXPECT_EQ(Read("draussen/wichtig.dat"), "bleibt");
}

// A lock left behind is a file that no one holds: what a run that ends without removing
// its lock leaves, by a kill too.
TEST_F(TempRun, ALockIsHeldUntilItsHolderLetsGoAndIsThenTakenOver) {
  const std::string lock = In("Ordner.lock");  // plain letters, for std::filesystem on Windows
  {
    run::LockFile holder;
    ASSERT_TRUE(holder.create(lock));
    run::LockFile other;
    EXPECT_FALSE(other.create(lock));
    EXPECT_FALSE(other.take_over(lock));
  }
  ASSERT_TRUE(std::filesystem::is_regular_file(lock));
  run::LockFile heir;
  ASSERT_TRUE(heir.take_over(lock));
  run::LockFile third;
  EXPECT_FALSE(third.take_over(lock));
  EXPECT_TRUE(heir.remove());
  EXPECT_FALSE(std::filesystem::exists(lock));
  EXPECT_FALSE(third.take_over(lock));  // not there
  run::LockFile again;
  EXPECT_TRUE(again.create(lock));  // the name is free again
  EXPECT_TRUE(again.remove());
  bool made = false;
  ASSERT_TRUE(run::create_new_folder(In("ordner.lock"), made));
  EXPECT_FALSE(third.take_over(In("ordner.lock")));  // no plain file
  EXPECT_FALSE(third.create(In("ordner.lock")));
}

TEST_F(TempRun, ANewFolderIsMadeOnceAndNeverTakenOver) {
  const struct {
    std::string name;
    bool ok, made;
  } faelle[] = {
      {"neu", true, true},         {"neu", true, false},  // made a moment ago
      {"datei", true, false},                             // a file of that name
      {"fehlt/neu", false, false},                        // no parent
      {"Папка äöü", true, true},                          // neither ASCII nor code page 1252
  };
  Write("datei", "x");
  for (const auto& fall : faelle) {
    bool made = !fall.made;
    EXPECT_EQ(run::create_new_folder(In(fall.name), made), fall.ok) << fall.name;
    if (fall.ok) {
      EXPECT_EQ(made, fall.made) << fall.name;
    }
  }
}

TEST_F(TempRun, FilesWrittenInPiecesReadBackAtAnyOffset) {
  const std::string bytes = Bytes(600000);  // more than one buffer
  bool made = false;
  ASSERT_TRUE(run::create_new_folder(In("Папка"), made));
  const std::string path = run::join(In("Папка"), "setup.exe");
  ASSERT_TRUE(WriteInPieces(path, bytes, 70001));
  run::InputFile file;
  ASSERT_TRUE(file.open(path));
  EXPECT_EQ(file.size(), bytes.size());
  const struct {
    std::uint64_t offset;
    std::size_t count;
    bool ok;
  } faelle[] = {
      {0, 10, true},     {299999, 4096, true}, {599990, 10, true},           {599990, 11, false},
      {600000, 0, true}, {600001, 0, false},   {~std::uint64_t{0}, 1, false}};
  for (const auto& fall : faelle) {
    bool ok = false;
    const std::string got = ReadAt(file, fall.offset, fall.count, ok);
    EXPECT_EQ(ok, fall.ok) << fall.offset << "+" << fall.count;
    if (ok) {
      EXPECT_EQ(got, bytes.substr(fall.offset, fall.count)) << fall.offset;
    }
  }
  run::InputFile missing;
  EXPECT_FALSE(missing.open(run::join(In("Папка"), "fehlt.exe")));
  run::OutputFile nowhere;
  EXPECT_FALSE(nowhere.create(run::join(In("fehlt"), "datei")));
}

TEST_F(TempRun, RemoveAllTakesTheFolderWithEverythingInIt) {
  bool made = false;
  ASSERT_TRUE(run::create_new_folder(In("Папка"), made));
  ASSERT_TRUE(run::create_new_folder(run::join(In("Папка"), "tief"), made));
  ASSERT_TRUE(WriteInPieces(run::join(run::join(In("Папка"), "tief"), "a.dat"), Bytes(10), 3));
  ASSERT_TRUE(WriteInPieces(run::join(In("Папка"), "b.dat"), "", 1));
  EXPECT_TRUE(run::remove_all(In("Папка")));
  EXPECT_TRUE(std::filesystem::is_empty(Path("")));
  EXPECT_TRUE(run::remove_all(In("Папка")));  // not there: nothing to do
  EXPECT_EQ(run::short_path(In("fehlt")), In("fehlt"));
}

}  // namespace
