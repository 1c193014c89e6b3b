// "medium iso" and "medium verify" of an image: the image carries the medium under its
// Joliet names and the label WEIHERIX, a medium that fails its check gives no image, the
// check of an image follows no link out of it and leaves no scratch folder behind, also
// when it is stopped.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/pe_program.h"
#include "support/tool_process.h"
#include "support/tree.h"

namespace {

namespace fs = std::filesystem;

const std::string kDemo = std::string(WX_SOURCE_DIR) + "/data/demo";
const std::string kTexts = std::string(WX_SOURCE_DIR) + "/data/texte.tsv";

bool HaveXorriso() { return std::system("command -v xorriso >/dev/null 2>&1") == 0; }

class IsoCommand : public ToolProcessTest {
 protected:
  void SetUp() override {
    if (!HaveXorriso()) GTEST_SKIP() << "xorriso is not installed (scripts/bootstrap installs it)";
    ASSERT_EQ(Run("medium build --texts " + kTexts + " " + kDemo + " " + Path("medium")), 0)
        << Read("stderr");
    Write("medium/setup.exe", support::pe_program({.tail = "the setup's bytes"}));
    fs::create_directories(Path("tmp"));
  }

  // Extracts only the Joliet tree of the image, as Windows reads it, into `folder`.
  void ExtractJoliet(const std::string& image, const std::string& folder) {
    const std::string command =
        "xorriso -no_rc -report_about SORRY -local_charset UTF-8 "
        "-read_fs norock -osirrox on -indev " +
        Path(image) + " -extract / " + Path(folder) + " 2>" + Path("xorriso.log");
    ASSERT_EQ(std::system(command.c_str()), 0) << Read("xorriso.log");
  }
};

TEST_F(IsoCommand, ImageCarriesTheMediumUnderJolietNamesAndTheLabel) {
  ASSERT_EQ(Run("medium iso " + Path("medium") + " " + Path("cd.iso")), 0) << Read("stderr");
  // xorriso's banner and reports are kept to itself.
  EXPECT_EQ(Read("stderr"), "");
  EXPECT_TRUE(Read("stdout").starts_with("ok: " + Path("medium") + "\n")) << Read("stdout");
  EXPECT_EQ(Read("stdout").find("xorriso"), std::string::npos) << Read("stdout");
  ExtractJoliet("cd.iso", "joliet");
  EXPECT_EQ(
      support::differences(support::snapshot(Path("medium")), support::snapshot(Path("joliet"))),
      std::vector<std::string>{});
  EXPECT_TRUE(fs::exists(fs::path(Path("joliet")) / "Ratgeber für Vereinsbuchführung.pdf"));
  // The volume identifier: 32 characters at byte 40 of the primary volume descriptor.
  EXPECT_EQ(Read("cd.iso").substr(16 * 2048 + 40, 32), "WEIHERIX" + std::string(24, ' '));
  EXPECT_FALSE(fs::exists(Path("cd.iso.~wx-iso")));
}

TEST_F(IsoCommand, SameMediumAndSourceDateGiveTheSameImageWhoeverBuiltItWhen) {
  const std::string epoch = "SOURCE_DATE_EPOCH=1799112311";  // 2027-01-05 01:25:11 UTC
  ASSERT_EQ(Run("medium iso " + Path("medium") + " " + Path("one.iso"), epoch), 0)
      << Read("stderr");
  // The same files, copied later into another folder, with other modes.
  fs::copy(Path("medium"), Path("copy"));
  fs::permissions(Path("copy/setup.exe"), fs::perms::owner_read | fs::perms::owner_write);
  fs::permissions(Path("copy"), fs::perms::owner_all);
  ASSERT_EQ(Run("medium iso " + Path("copy") + " " + Path("two.iso"), epoch), 0) << Read("stderr");
  EXPECT_TRUE(Read("one.iso") == Read("two.iso"));
  // The volume's creation date: 16 digits at byte 813 of the primary volume descriptor.
  EXPECT_EQ(Read("one.iso").substr(16 * 2048 + 813, 16), "2027010501251100");
  EXPECT_EQ(
      Run("medium iso " + Path("medium") + " " + Path("three.iso"), "SOURCE_DATE_EPOCH=yesterday"),
      1);
  EXPECT_NE(Read("stderr").find("SOURCE_DATE_EPOCH: not a number"), std::string::npos);
  EXPECT_FALSE(fs::exists(Path("three.iso")));
}

TEST_F(IsoCommand, VerifyChecksTheMediumInTheImageAndLeavesNoScratchFolder) {
  ASSERT_EQ(Run("medium iso " + Path("medium") + " " + Path("cd.iso")), 0) << Read("stderr");
  // A damaged medium cannot be made into an image by the tool: xorriso makes it directly.
  std::string bytes = Read("medium/" + std::string(formats::kDatenDatei));
  bytes[100] ^= 0x20;
  Write("medium/" + std::string(formats::kDatenDatei), bytes);
  ASSERT_EQ(std::system(("xorriso -no_rc -report_about SORRY -outdev stdio:" + Path("bad.iso") +
                         " -joliet on -map " + Path("medium") + " / 2>/dev/null")
                            .c_str()),
            0);
  // The temporary folder in the test's folder, so that a scratch folder left behind shows.
  const std::string temp = "TMPDIR=" + Path("tmp");
  EXPECT_EQ(Run("medium verify " + Path("cd.iso"), temp), 0) << Read("stderr");
  EXPECT_NE(Read("stdout").find("ok: " + Path("cd.iso")), std::string::npos);
  EXPECT_EQ(Read("stderr"), "warning: setup.exe: not signed\n");
  EXPECT_EQ(Run("medium verify " + Path("bad.iso"), temp), 1);
  EXPECT_NE(Read("stderr").find("checksum differs from the checksum list"), std::string::npos)
      << Read("stderr");
  EXPECT_TRUE(fs::is_empty(Path("tmp")));
}

// A symbolic link in an image (Rock Ridge) is no file of the medium: Windows sees none,
// and the check never follows one out of the image, to a file of the machine, a file of a
// terabyte or one of /proc that never ends.
TEST_F(IsoCommand, ALinkInTheImageIsNoFileOfTheMedium) {
  const std::string handbuch = "WEIHERIX-Handbuch.pdf";
  Write("tera", "");
  fs::resize_file(Path("tera"), std::uint64_t{1} << 40);
  const struct {
    std::string file, target;
    std::string error;  // the line of stderr after the warnings
  } kFaelle[] = {
      {handbuch, "/etc/passwd", handbuch + ": in w_eiherX.sum, but missing"},
      {handbuch, Path("tera"), handbuch + ": in w_eiherX.sum, but missing"},
      {handbuch, "/proc/self/pagemap", handbuch + ": in w_eiherX.sum, but missing"},
      {std::string(formats::kKatalogDatei), "/proc/self/pagemap",
       Path("linked.iso") + "/w_eiherX.000: no such file"},
  };
  for (const auto& fall : kFaelle) {
    fs::remove_all(Path("linked"));
    fs::copy(Path("medium"), Path("linked"), fs::copy_options::recursive);
    fs::remove(Path("linked/" + fall.file));
    fs::create_symlink(fall.target, Path("linked/" + fall.file));
    fs::remove(Path("linked.iso"));
    ASSERT_EQ(
        std::system(("xorriso -no_rc -report_about SORRY -outdev stdio:" + Path("linked.iso") +
                     " -joliet on -map " + Path("linked") + " / 2>/dev/null")
                        .c_str()),
        0);
    // Killed after a minute, so that a check that follows the link fails and never hangs.
    EXPECT_EQ(
        Run("medium verify " + Path("linked.iso"), "TMPDIR=" + Path("tmp") + " timeout -s KILL 60"),
        1)
        << fall.target;
    const std::string err = Read("stderr");
    EXPECT_NE(err.find("warning: " + Path("linked.iso") + "/" + fall.file +
                       ": a link, device or pipe in the image, no file of the medium\n"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("\n" + fall.error + "\n"), std::string::npos) << err;
    EXPECT_EQ(err.find("bytes, the checksum list says"), std::string::npos) << err;
    EXPECT_TRUE(fs::is_empty(Path("tmp")));
  }
}

// An image of a medium without setup.exe is written as asked, with a warning that it
// cannot install.
TEST_F(IsoCommand, AMediumWithoutSetupGivesAnImageAndAWarning) {
  fs::remove(Path("medium/setup.exe"));
  ASSERT_EQ(Run("medium iso " + Path("medium") + " " + Path("cd.iso")), 0) << Read("stderr");
  EXPECT_EQ(Read("stderr"), "warning: " + Path("medium") +
                                ": no setup.exe in the medium, so the CD cannot install\n");
  EXPECT_TRUE(fs::exists(Path("cd.iso")));
}

TEST_F(IsoCommand, MediumThatFailsItsCheckGivesNoImage) {
  Write("medium/" + std::string(formats::kKatalogDatei), "short");
  EXPECT_EQ(Run("medium iso " + Path("medium") + " " + Path("cd.iso")), 1);
  EXPECT_NE(Read("stderr").find("does not pass \"medium verify\""), std::string::npos);
  EXPECT_FALSE(fs::exists(Path("cd.iso")));
  EXPECT_FALSE(fs::exists(Path("cd.iso.~wx-iso")));
}

// A stop while xorriso extracts an image ends xorriso, removes the folder it extracted
// into, and then ends the tool by the same signal. A stand-in for xorriso writes a file
// there and waits to be ended.
TEST_F(ToolProcessTest, AStopWhileTheImageIsExtractedLeavesNothing) {
  Write("bin/xorriso", "#!/bin/sh\necho $$ >" + Path("xorriso.pid") +
                           "\nfor last; do :; done\necho halb >\"$last/halb\"\nexec sleep 600\n");
  fs::permissions(Path("bin/xorriso"), fs::perms::owner_all);
  std::string image(17 * 2048, '\0');
  image.replace(16 * 2048 + 1, 5, "CD001");  // the primary volume descriptor's mark
  Write("cd.iso", image);
  fs::create_directories(Path("tmp"));
  for (const int stop : {SIGINT, SIGTERM}) {
    fs::remove(Path("xorriso.pid"));
    std::string exe = WX_MEDIUM_EXE, medium = "medium", verify = "verify", iso = Path("cd.iso"),
                path = "PATH=" + Path("bin") + ":/usr/bin:/bin", tmpdir = "TMPDIR=" + Path("tmp");
    char* argv[] = {exe.data(), medium.data(), verify.data(), iso.data(), nullptr};
    char* envp[] = {path.data(), tmpdir.data(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, envp), 0);
    const fs::path halb = fs::path(Path("tmp")) / "weiherix-medium-iso-1" / "halb";
    for (int i = 0; i < 6000 && !fs::exists(halb); ++i) ::usleep(10000);
    EXPECT_TRUE(fs::exists(halb)) << "xorriso did not start";
    ::kill(pid, stop);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == stop) << stop << ": status " << status;
    EXPECT_TRUE(fs::is_empty(Path("tmp"))) << stop;
    const pid_t xorriso = std::stoi(Read("xorriso.pid"));
    EXPECT_NE(::kill(xorriso, 0), 0) << "xorriso still runs";
    if (::kill(xorriso, 0) == 0) ::kill(xorriso, SIGKILL);
  }
}

// When xorriso fails, the tool says so first, and xorriso's last lines follow.
TEST_F(IsoCommand, AFailingXorrisoIsQuotedAfterTheToolsMessage) {
  Write("bin/xorriso",
        "#!/bin/sh\necho 'xorriso 9.9 : banner'\nfor i in 1 2 3 4 5 6; do echo \"line $i\" >&2; "
        "done\nexit 5\n");
  fs::permissions(Path("bin/xorriso"), fs::perms::owner_all);
  EXPECT_EQ(Run("medium iso " + Path("medium") + " " + Path("cd.iso"),
                "PATH=" + Path("bin") + ":/usr/bin:/bin"),
            1);
  EXPECT_EQ(Read("stderr"), Path("cd.iso") +
                                ": not written: xorriso failed with exit code 5\n"
                                "  line 2\n  line 3\n  line 4\n  line 5\n  line 6\n");
  EXPECT_FALSE(fs::exists(Path("cd.iso")));
  EXPECT_FALSE(fs::exists(Path("cd.iso.~wx-iso")));
}

TEST_F(ToolProcessTest, IsoWithoutXorrisoSaysSoAndWritesNothing) {
  Write("medium/setup.exe", support::pe_program({.tail = "the setup's bytes"}));
  EXPECT_EQ(Run("medium iso " + Path("medium") + " " + Path("cd.iso"), "PATH=" + Path("none")), 1);
  EXPECT_EQ(Read("stderr"), "xorriso is not installed (Debian package xorriso)\n");
  EXPECT_FALSE(fs::exists(Path("cd.iso")));
}

}  // namespace
