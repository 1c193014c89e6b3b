// "medium iso" and "medium verify" of an image: the image carries the medium under its
// Joliet names and the label WEIHERIX, a medium that fails its check gives no image, and
// the check of an image leaves no scratch folder behind.
#include <cstdlib>
#include <filesystem>
#include <string>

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
    Write("medium/setup.exe", "the setup's bytes");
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
  EXPECT_EQ(Read("stderr"), "");
  EXPECT_EQ(Run("medium verify " + Path("bad.iso"), temp), 1);
  EXPECT_NE(Read("stderr").find("checksum differs from the checksum list"), std::string::npos)
      << Read("stderr");
  EXPECT_TRUE(fs::is_empty(Path("tmp")));
}

TEST_F(IsoCommand, MediumThatFailsItsCheckGivesNoImage) {
  Write("medium/" + std::string(formats::kKatalogDatei), "short");
  EXPECT_EQ(Run("medium iso " + Path("medium") + " " + Path("cd.iso")), 1);
  EXPECT_NE(Read("stderr").find("does not pass \"medium verify\""), std::string::npos);
  EXPECT_FALSE(fs::exists(Path("cd.iso")));
  EXPECT_FALSE(fs::exists(Path("cd.iso.~wx-iso")));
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
  Write("medium/setup.exe", "the setup's bytes");
  EXPECT_EQ(Run("medium iso " + Path("medium") + " " + Path("cd.iso"), "PATH=" + Path("none")), 1);
  EXPECT_EQ(Read("stderr"), "xorriso is not installed (Debian package xorriso)\n");
  EXPECT_FALSE(fs::exists(Path("cd.iso")));
}

}  // namespace
