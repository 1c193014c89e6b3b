// What only a posix system sets up for a test: a device or a pipe where a medium's file
// belongs, which the operations refuse at once (/dev/zero never ends, a pipe never
// answers), a limit on the size of a file, as a full disk sets it, and two names that
// differ only in case.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <functional>
#include <string>

#include "support/archive_files.h"
#include "support/backup_files.h"
#include "support/tree.h"

namespace {

TEST_F(ArchiveFiles, VerifyRefusesDevicesAndPipes) {
  const struct {
    std::string what;
    std::function<void()> damage;
    std::string error;
  } kCases[] = {
      {"catalog leading to a device",
       [&] {
         fs::remove(Katalog());
         fs::create_symlink("/dev/zero", Katalog());
       },
       Katalog() + ": not a plain file"},
      {"data file leading to a device",
       [&] {
         fs::remove(Daten());
         fs::create_symlink("/dev/zero", Daten());
       },
       Daten() + ": not a plain file"},
      {"data file a pipe",
       [&] {
         fs::remove(Daten());
         ASSERT_EQ(mkfifo(Daten().c_str(), 0600), 0);
       },
       Daten() + ": not a plain file"},
  };
  for (const auto& c : kCases) {
    ASSERT_EQ(Pack(kSmallArchive), 0);
    c.damage();
    EXPECT_EQ(Verify(), 1) << c.what;
    EXPECT_EQ(err_.str(), c.error + "\n") << c.what;
  }
}

// A data folder holding an older state of every data file (KALK.DAT as "kalk.dat") and a
// file of the user's. Whatever step of a restore into it fails, it is afterwards byte for
// byte as it was, and the problem is named.
TEST_F(BackupFiles, AFailedRestoreLeavesTheDataFolderAsItWas) {
  static constexpr std::uint16_t kBloecke = 10;  // empty CHRONIK.DAT records: 504 MB from 164 KB
  const struct {
    std::string what;
    std::function<void()> arrange;
    std::string problem;
    bool small_disk = false;  // no file may grow beyond 4 MB
  } kCases[] = {
      {"a folder named like a data file", [&] { Write("restored/KALK.DAT/sub/x", "x"); },
       Path("restored/KALK.DAT") + ": a folder is in the way"},
      {"the set expands beyond the disk",
       [&] {
         std::string daten = platform::host::read_whole_file(Daten(1)).value();
         std::string bloecke;
         for (std::size_t b = 0; b < kBloecke; ++b) {
           std::string block(formats::block_groesse, '\0');
           block[0] = 0x0c;  // 3276 records of the least stored length, 3
           block[1] = static_cast<char>(0xcc);
           for (std::size_t i = 0; i < 3276; ++i) block[2 + i * 5 + 1] = 3;
           bloecke += block;
         }
         daten.insert(BlockOffset(1, 10, 0), bloecke);
         std::ofstream(Daten(1), std::ios::binary) << daten;
         EditKopf(1, [](Tsichkopf& k) { k.eintrag[9].bloecke = kBloecke; });
         fs::remove(Summen(1));  // a list would refuse CHRONIK.DAT's new records
       },
       "CHRONIK.DAT: cannot write (File too large)", true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(Save(1), 0) << err_.str();
    fs::remove_all(Path("restored"));
    for (const formats::Tdateiinfo& info : formats::datei_tabelle) {
      if (info.name.empty()) continue;
      const std::string name = info.name == "KALK.DAT" ? "kalk.dat" : std::string(info.name);
      Write("restored/" + name, "old " + name);
    }
    Write("restored/notiz.txt", "the user's own");
    c.arrange();
    ASSERT_EQ(Verify(1), 0) << err_.str();
    const support::Tree before = support::snapshot(Path("restored"));

    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
    const rlimit unlimited = limit;
    if (c.small_disk) {
      std::signal(SIGXFSZ, SIG_IGN);  // a write beyond the limit fails instead of killing
      limit.rlim_cur = 4 << 20;
      ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    }
    const int exit_code = Restore(1);
    setrlimit(RLIMIT_FSIZE, &unlimited);

    EXPECT_EQ(exit_code, 1);
    EXPECT_NE(err_.str().find(c.problem), std::string::npos) << err_.str();
    EXPECT_EQ(support::snapshot(Path("restored")), before);
  }
}

TEST_F(BackupFiles, SaveRefusesTwoNamesThatDifferOnlyInCase) {
  Write("daten/Fisch.dat", "");
  EXPECT_EQ(Save(1), 1);
  EXPECT_EQ(err_.str(), "FISCH.DAT: both Fisch.dat and fisch.dat match\n" + Path("daten") +
                            ": no set written\n");
}

}  // namespace
