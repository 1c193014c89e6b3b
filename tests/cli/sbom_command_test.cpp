// "medium sbom" as a user runs it: the document of a medium, a bundle and a CD image is
// valid against the official CycloneDX 1.6 schema and lists every file with its SHA-256
// (tests/cli/check_sbom.py checks both, offline); SOURCE_DATE_EPOCH dates it.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/pe_program.h"
#include "support/tool_process.h"

namespace {

namespace fs = std::filesystem;

const std::string kDemo = std::string(WX_SOURCE_DIR) + "/data/demo";
const std::string kTexts = std::string(WX_SOURCE_DIR) + "/data/texte.tsv";

class SbomCommand : public ToolProcessTest {
 protected:
  // The demo medium with a setup.exe that lists its components, and a launcher that does.
  void SetUp() override {
    ASSERT_EQ(Run("medium build --texts " + kTexts + " " + kDemo + " " + Path("medium")), 0)
        << Read("stderr");
    Write("medium/setup.exe", Program("3.7.0"));
    Write("launcher.exe", Program("3.7.0"));
  }

  static std::string Program(const std::string& version) {
    return support::pe_program(
        {.dlls = {"KERNEL32.dll", "USER32.dll"},
         .resource_name = "COMPONENTS",
         .resource = "product\tWEIHERIX Das Weiherwerk\t" + version + "\nlibrary\tzlib\t1.2.13\n"});
  }

  // The schema and hash check of the document in `sbom`; its output is in "check".
  int Check(const std::string& sbom, const std::string& args) {
    const std::string command = "/usr/bin/python3 " + std::string(WX_SOURCE_DIR) +
                                "/tests/cli/check_sbom.py " + Path(sbom) + " " + args + " >" +
                                Path("check") + " 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

TEST_F(SbomCommand, MediumBundleAndImageGiveValidDocumentsWithEveryFile) {
  const std::string epoch = "SOURCE_DATE_EPOCH=1799112311";
  ASSERT_EQ(Run("medium sbom " + Path("medium"), epoch), 0) << Read("stderr");
  EXPECT_EQ(Read("stderr"), "");
  fs::rename(Path("stdout"), Path("medium.json"));
  EXPECT_EQ(Check("medium.json", Path("medium")), 0) << Read("check");
  EXPECT_NE(Read("medium.json").find("\"timestamp\": \"2027-01-05T01:25:11Z\""), std::string::npos);

  ASSERT_EQ(Run("medium bundle --launcher " + Path("launcher.exe") + " " + Path("medium") + " " +
                Path("demo.exe")),
            0)
      << Read("stderr");
  ASSERT_EQ(Run("medium sbom " + Path("demo.exe"), epoch), 0) << Read("stderr");
  fs::rename(Path("stdout"), Path("bundle.json"));
  EXPECT_EQ(Check("bundle.json", Path("medium") + " --container " + Path("demo.exe")), 0)
      << Read("check");
  // The bundle is the launcher, with the launcher's components.
  EXPECT_NE(Read("bundle.json").find("\"bom-ref\": \"file:demo.exe#zlib\""), std::string::npos);

  if (std::system("command -v xorriso >/dev/null 2>&1") != 0) return;
  ASSERT_EQ(Run("medium iso " + Path("medium") + " " + Path("demo.iso"), epoch), 0);
  ASSERT_EQ(Run("medium sbom " + Path("demo.iso"), epoch), 0) << Read("stderr");
  fs::rename(Path("stdout"), Path("image.json"));
  EXPECT_EQ(Check("image.json", Path("medium") + " --container " + Path("demo.iso")), 0)
      << Read("check");
}

TEST_F(SbomCommand, TheCheckFindsAWrongDigestAndAFileLeftOut) {
  ASSERT_EQ(Run("medium sbom " + Path("medium"), "SOURCE_DATE_EPOCH=0"), 0) << Read("stderr");
  fs::rename(Path("stdout"), Path("medium.json"));
  Write("medium/setup.exe", Program("3.7.1"));
  Write("medium/extra.txt", "not listed");
  EXPECT_EQ(Check("medium.json", Path("medium")), 1);
  EXPECT_NE(Read("check").find("setup.exe: SHA-256 differs"), std::string::npos) << Read("check");
  EXPECT_NE(Read("check").find("extra.txt"), std::string::npos);
}

TEST_F(SbomCommand, NothingOnTheStandardOutputWhenItFails) {
  EXPECT_EQ(Run("medium sbom " + Path("nonexist")), 1);
  EXPECT_EQ(Read("stdout"), "");
  EXPECT_NE(Read("stderr").find("nonexist"), std::string::npos) << Read("stderr");
  EXPECT_EQ(Run("medium sbom " + Path("medium"), "SOURCE_DATE_EPOCH=-5"), 1);
  EXPECT_EQ(Read("stdout"), "");
  EXPECT_NE(Read("stderr").find("SOURCE_DATE_EPOCH: not a number"), std::string::npos);
}

}  // namespace
