// Signing as a vendor signs today: with a key on a PKCS#11 token (SoftHSM2, generated on
// the token and never exported) and the time of an RFC 3161 authority on 127.0.0.1. Every
// program a customer receives is signed and osslsigncode accepts it; medium verify names
// each signer and time; the PIN reaches no message and no command line; a failed signing
// leaves nothing behind.
#include "support/signing.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "formats/bundle.h"
#include "formats/byte_span.h"
#include "platform/host/host_process.h"
#include "support/pe_program.h"
#include "support/tool_process.h"
#include "support/tree.h"

namespace {

namespace fs = std::filesystem;

const std::string kDemo = std::string(WX_SOURCE_DIR) + "/data/demo";
const std::string kTexts = std::string(WX_SOURCE_DIR) + "/data/texte.tsv";
const std::string kSigned = "signed by CN=WEIHERIX Test Vendor, timestamped 20";

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

class Signing : public ToolProcessTest {
 protected:
  // One token and one authority for all: making a token costs a few tenths of a second.
  static void SetUpTestSuite() {
    fixture_ = std::make_unique<support::SigningFixture>(
        fs::temp_directory_path() / ("wx_signing_" + std::to_string(getpid())));
  }
  static void TearDownTestSuite() { fixture_.reset(); }

  // The demo medium in "medium" with a small Windows program as its setup.exe, a launcher
  // beside it, and osslsigncode behind a stand-in that writes down its command lines.
  void SetUp() override {
    if (!fixture_->problem().empty()) GTEST_SKIP() << fixture_->problem();
    ASSERT_EQ(Run("medium build --texts " + kTexts + " " + kDemo + " " + Path("medium")), 0)
        << Read("stderr");
    Write("medium/setup.exe", Program(4096));
    Write("launcher.exe", Program(1024));
    const std::optional<fs::path> real = platform::host::find_program("osslsigncode");
    ASSERT_TRUE(real) << "osslsigncode is not installed (scripts/bootstrap installs it)";
    Write("shim/osslsigncode", "#!/bin/sh\nprintf '%s\\n' \"$*\" >>" + Path("commands") +
                                   "\nexec " + real->string() + " \"$@\"\n");
    fs::permissions(Path("shim/osslsigncode"), fs::perms::owner_all);
  }

  static std::string Program(std::size_t size) { return support::pe_program({.size = size}); }

  // The tool with the stand-in first on its search path.
  int Signed(const std::string& args) { return Run(args, "PATH=" + Path("shim") + ":\"$PATH\""); }

  // Nothing the tool printed and no command line it gave names the PIN.
  void ExpectPinKeptSecret() {
    const std::string pin = std::string("pin-value=") + support::SigningFixture::kPin;
    EXPECT_FALSE(Has(Read("stdout") + Read("stderr"), pin)) << Read("stdout") << Read("stderr");
    EXPECT_FALSE(Has(Read("commands"), support::SigningFixture::kPin)) << Read("commands");
  }

  static std::unique_ptr<support::SigningFixture> fixture_;
};

std::unique_ptr<support::SigningFixture> Signing::fixture_;

TEST_F(Signing, BundleAndItsSetupAreSignedWithTheTokenAndTimestamped) {
  const std::string unsigned_setup = Read("medium/setup.exe");
  ASSERT_EQ(Signed("medium bundle --launcher " + Path("launcher.exe") + " " + fixture_->options() +
                   " " + Path("medium") + " " + Path("demo.exe")),
            0)
      << Read("stderr");
  EXPECT_TRUE(Has(Read("stdout"), "  setup.exe: " + kSigned)) << Read("stdout");
  EXPECT_TRUE(Has(Read("stdout"), "  demo.exe: " + kSigned)) << Read("stdout");
  // The authority that never answers was passed over for the next.
  EXPECT_TRUE(Has(Read("stderr"), "http://127.0.0.1:1/ did not answer; the next one did"))
      << Read("stderr");
  ExpectPinKeptSecret();
  EXPECT_EQ(fixture_->verify(Host("demo.exe")), "ok");
  // The launcher finds its payload before the signature, and the medium folder is as it was.
  formats::BundleLage lage;
  ASSERT_EQ(formats::check_bundle(formats::as_bytes(Read("demo.exe")), lage), std::nullopt);
  EXPECT_EQ(Read("medium/setup.exe"), unsigned_setup);
  // medium verify names both programs; the setup.exe it unpacks is the signed one.
  ASSERT_EQ(Run("medium verify " + Path("demo.exe")), 0) << Read("stderr");
  EXPECT_TRUE(Has(Read("stdout"), "  setup.exe: " + kSigned)) << Read("stdout");
  EXPECT_TRUE(Has(Read("stdout"), "  demo.exe: " + kSigned)) << Read("stdout");
  EXPECT_TRUE(Has(Read("stderr"), "warning: demo.exe: the signature is not trusted here"))
      << Read("stderr");
  for (const fs::directory_entry& e : fs::directory_iterator(Path(""))) {
    EXPECT_FALSE(Has(e.path().filename().string(), "~wx-")) << e.path() << " is left";
  }
}

TEST_F(Signing, ImageCarriesTheSignedSetupAndMediumSignSignsInPlace) {
  const std::string unsigned_setup = Read("medium/setup.exe");
  ASSERT_EQ(
      Signed("medium iso " + fixture_->options() + " " + Path("medium") + " " + Path("cd.iso")), 0)
      << Read("stderr");
  EXPECT_TRUE(Has(Read("stdout"), "  setup.exe: " + kSigned)) << Read("stdout");
  EXPECT_EQ(Read("medium/setup.exe"), unsigned_setup);
  ASSERT_EQ(std::system(("xorriso -no_rc -report_about SORRY -osirrox on -indev " + Path("cd.iso") +
                         " -extract /setup.exe " + Path("from-cd.exe") + " 2>/dev/null")
                            .c_str()),
            0);
  EXPECT_EQ(fixture_->verify(Host("from-cd.exe")), "ok");

  ASSERT_EQ(Signed("medium sign " + fixture_->options() + " " + Path("medium")), 0)
      << Read("stderr");
  EXPECT_TRUE(Has(Read("stdout"), Path("medium/setup.exe") + ": " + kSigned)) << Read("stdout");
  EXPECT_EQ(fixture_->verify(Host("medium/setup.exe")), "ok");
  ExpectPinKeptSecret();
  EXPECT_FALSE(fs::exists(Path("medium/setup.exe.~wx-signed")));
  // Signed once, it is kept as it is, also on its way into a bundle.
  const std::string signed_setup = Read("medium/setup.exe");
  ASSERT_EQ(Signed("medium sign " + fixture_->options() + " " + Path("medium")), 0)
      << Read("stderr");
  EXPECT_TRUE(Has(Read("stdout"), "(signed before, kept)")) << Read("stdout");
  EXPECT_EQ(Read("medium/setup.exe"), signed_setup);
  ASSERT_EQ(Run("medium verify " + Path("medium")), 0) << Read("stderr");
  EXPECT_TRUE(Has(Read("stdout"), "  setup.exe: " + kSigned)) << Read("stdout");
}

// medium verify says of each program whether it is signed, and refuses a signature that no
// longer matches its program.
TEST_F(Signing, VerifyTellsUnsignedSignedAndChangedPrograms) {
  ASSERT_EQ(Run("medium verify " + Path("medium")), 0) << Read("stderr");
  EXPECT_TRUE(Has(Read("stderr"), "warning: setup.exe: not signed")) << Read("stderr");
  ASSERT_EQ(Signed("medium sign --sign " + fixture_->cert() + " '" + fixture_->key() +
                   "' --pkcs11-module " + fixture_->module() + " " + Path("medium")),
            0)
      << Read("stderr");
  EXPECT_TRUE(Has(Read("stdout"), "signed by CN=WEIHERIX Test Vendor, not timestamped"))
      << Read("stdout");
  std::string changed = Read("medium/setup.exe");
  changed[2000] ^= 1;
  Write("medium/setup.exe", changed);
  EXPECT_EQ(Run("medium verify " + Path("medium")), 1);
  EXPECT_TRUE(Has(Read("stderr"), "setup.exe: the signature does not match the program"))
      << Read("stderr");
  // A changed signature is no signature to keep: signing again mends it.
  ASSERT_EQ(Signed("medium sign " + fixture_->options() + " " + Path("medium")), 0)
      << Read("stderr");
  EXPECT_FALSE(Has(Read("stdout"), "kept")) << Read("stdout");
  EXPECT_EQ(fixture_->verify(Host("medium/setup.exe")), "ok");
}

TEST_F(Signing, AFailedSigningSaysWhyKeepsThePinSecretAndWritesNothing) {
  const std::string key = fixture_->key();
  const std::string pinless = key.substr(0, key.find(";pin-value"));
  const std::string module = " --pkcs11-module " + fixture_->module();
  const std::string cert = fixture_->cert();
  const struct {
    std::string options;
    std::string message;
  } faelle[] = {
      {"--sign " + cert + " '" + pinless + ";pin-value=999999'" + module, "PIN incorrect"},
      {"--sign " + cert + " 'pkcs11:token=wx-release;object=nokey;pin-value=123456'" + module,
       "not signed: osslsigncode failed"},
      {"--sign " + cert + " '" + key + "'",
       pinless + ": a PKCS#11 key needs its module (--pkcs11-module)"},
      {"--sign " + cert + " '" + key + "'" + module + " --timestamp http://127.0.0.1:1/",
       "Failed to get data from http://127.0.0.1:1/"},
      {"--sign " + cert + " '" + key + "'" + module + " --timestamp ftp://x",
       "ftp://x: no time-stamp authority"},
      {"--sign " + Path("none.pem") + " '" + key + "'" + module, "none.pem: no such file"},
      {"--sign " + cert + " '" + key + "' --pkcs11-module", " is required; see weiherix-medium"},
  };
  fs::remove(Path("stdout"));
  fs::remove(Path("stderr"));
  const support::Tree before = support::snapshot(Path(""));
  for (const auto& fall : faelle) {
    for (const std::string& command :
         {"medium bundle --launcher " + Path("launcher.exe") + " " + fall.options + " " +
              Path("medium") + " " + Path("demo.exe"),
          "medium iso " + fall.options + " " + Path("medium") + " " + Path("cd.iso"),
          "medium sign " + fall.options + " " + Path("medium")}) {
      EXPECT_NE(Signed(command), 0) << command;
      EXPECT_TRUE(Has(Read("stderr"), fall.message)) << command << "\n" << Read("stderr");
      ExpectPinKeptSecret();
      fs::remove(Path("commands"));
      fs::remove(Path("stdout"));
      fs::remove(Path("stderr"));
      EXPECT_EQ(support::differences(before, support::snapshot(Path(""))),
                std::vector<std::string>{})
          << command;
    }
  }
}

}  // namespace
