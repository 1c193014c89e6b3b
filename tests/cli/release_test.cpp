// "medium release": OUTDIR gets the medium folder, the CD image, the bundle, its bill of
// materials and SHA256SUMS, every program signed with the token's key and timestamped,
// every part as checked; or, when a step fails, keeps exactly what it held.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "support/pe_program.h"
#include "support/signing.h"
#include "support/tool_process.h"
#include "support/tree.h"

namespace {

namespace fs = std::filesystem;

const std::string kSigned = "signed by CN=WEIHERIX Test Vendor, timestamped 20";

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

class Release : public ToolProcessTest {
 protected:
  static void SetUpTestSuite() {
    fixture_ = std::make_unique<support::SigningFixture>(
        fs::temp_directory_path() / ("wx_release_" + std::to_string(getpid())));
  }
  static void TearDownTestSuite() { fixture_.reset(); }

  // The demo's sources with their texts and a setup.exe of their own, a launcher, and a
  // file of the user's in OUTDIR.
  void SetUp() override {
    if (!fixture_->problem().empty()) GTEST_SKIP() << fixture_->problem();
    if (std::system("command -v xorriso >/dev/null 2>&1") != 0) {
      GTEST_SKIP() << "xorriso is not installed (scripts/bootstrap installs it)";
    }
    fs::copy(std::string(WX_SOURCE_DIR) + "/data/demo", Path("quelle"),
             fs::copy_options::recursive);
    fs::copy(std::string(WX_SOURCE_DIR) + "/data/texte.tsv", Path("quelle/texte.tsv"));
    Write("quelle/setup.exe", Program(4096));
    Write("launcher.exe", Program(1024));
    Write("out/notiz.txt", "the user's own");
  }

  // A Windows program that lists what it is made of, as the built ones do; `size` bytes at
  // the least, so that setup.exe and the launcher differ.
  static std::string Program(std::size_t size) {
    return support::pe_program(
        {.dlls = {"KERNEL32.dll", "USER32.dll"},
         .resource_name = "COMPONENTS",
         .resource = "product\tWEIHERIX Das Weiherwerk\t3.7.0\nlibrary\tzlib\t1.2.13\n",
         .size = size});
  }

  // The release of "quelle" into "out", with the launcher beside them unless the options
  // name another.
  int Release_(const std::string& options) {
    const std::string launcher =
        Has(options, "--launcher") ? "" : "--launcher " + Path("launcher.exe");
    return Run("medium release " + launcher + " " + options + " " + Path("quelle") + " " +
               Path("out"));
  }

  static std::unique_ptr<support::SigningFixture> fixture_;
};

std::unique_ptr<support::SigningFixture> Release::fixture_;

TEST_F(Release, WritesEveryPartSignedCheckedAndSummed) {
  ASSERT_EQ(Release_(fixture_->options()), 0) << Read("stderr");
  const std::string out = Read("stdout");
  for (const std::string& line : std::vector<std::string>{
           "release written to " + Path("out") + ", every part checked after it was written:",
           "  medium/                    10 files", "    setup.exe: " + kSigned,
           "  weiherix-setup.iso           ", "  weiherix-setup.exe         10 files",
           "    weiherix-setup.exe: " + kSigned, "  weiherix-setup.cdx.json",
           "  SHA256SUMS                 13 files"}) {
    EXPECT_TRUE(Has(out, line)) << line << "\n" << out;
  }
  EXPECT_FALSE(Has(Read("stdout") + Read("stderr"), "pin-value=123456"));
  std::vector<std::string> names;
  for (const fs::directory_entry& e : fs::directory_iterator(Path("out"))) {
    names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"SHA256SUMS", "medium", "notiz.txt",
                                             "weiherix-setup.cdx.json", "weiherix-setup.exe",
                                             "weiherix-setup.iso"}));
  EXPECT_EQ(std::system(("cd " + Path("out") + " && sha256sum --quiet -c SHA256SUMS").c_str()), 0);
  EXPECT_EQ(fixture_->verify(Host("out/medium/setup.exe")), "ok");
  EXPECT_EQ(fixture_->verify(Host("out/weiherix-setup.exe")), "ok");
  // The bill of materials names every file the bundle carries, valid against the schema.
  const std::string check = "/usr/bin/python3 " + std::string(WX_SOURCE_DIR) +
                            "/tests/cli/check_sbom.py " + Path("out/weiherix-setup.cdx.json") +
                            " " + Path("out/medium") + " --container " +
                            Path("out/weiherix-setup.exe") + " >" + Path("check") + " 2>&1";
  EXPECT_EQ(std::system(check.c_str()), 0) << Read("check");
  ASSERT_EQ(Run("medium verify " + Path("out/weiherix-setup.iso")), 0) << Read("stderr");
  EXPECT_TRUE(Has(Read("stdout"), "  setup.exe: " + kSigned)) << Read("stdout");
  EXPECT_EQ(Read("out/notiz.txt"), "the user's own");
}

TEST_F(Release, AFailedStepKeepsTheOldReleaseWhole) {
  // --quiet: the release is written and nothing is said but errors.
  ASSERT_EQ(Release_("--quiet"), 0) << Read("stderr");
  EXPECT_EQ(Read("stdout"), "");
  EXPECT_EQ(Read("stderr"), "");
  ASSERT_TRUE(fs::exists(Path("out/SHA256SUMS")));
  Write("out/medium/alt.txt", "of the old release");
  fs::remove(Path("stdout"));
  fs::remove(Path("stderr"));
  const support::Tree before = support::snapshot(Path(""));
  const std::string key = fixture_->key();
  const struct {
    std::string options;
    std::string message;
  } faelle[] = {
      {"--sign " + fixture_->cert() + " '" + key.substr(0, key.find("pin-value")) +
           "pin-value=999999' --pkcs11-module " + fixture_->module(),
       "setup.exe: not signed"},
      {"--launcher " + Path("quelle/archiv.lst"), "no Windows GUI program"},
      {"--texts " + Path("none.tsv"), "none.tsv"},
  };
  for (const auto& fall : faelle) {
    EXPECT_EQ(Release_(fall.options), 1) << fall.options;
    EXPECT_TRUE(Has(Read("stderr"), fall.message)) << Read("stderr");
    EXPECT_TRUE(Has(Read("stderr"), "no release written")) << Read("stderr");
    fs::remove(Path("stdout"));
    fs::remove(Path("stderr"));
    EXPECT_EQ(support::differences(before, support::snapshot(Path(""))), std::vector<std::string>{})
        << fall.options;
  }
  // The next release replaces the old one whole: the medium folder too.
  ASSERT_EQ(Release_(fixture_->options()), 0) << Read("stderr");
  EXPECT_FALSE(fs::exists(Path("out/medium/alt.txt")));
  EXPECT_EQ(fixture_->verify(Host("out/medium/setup.exe")), "ok");
  for (const fs::directory_entry& e : fs::directory_iterator(Path("out"))) {
    EXPECT_FALSE(Has(e.path().filename().string(), "~wx-")) << e.path();
  }
}

}  // namespace
