// "medium bundle": the program it writes carries every file of the medium, the same inputs
// give the same bytes, and a medium or launcher that will not do leaves nothing behind.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "formats/bundle.h"
#include "formats/byte_span.h"
#include "formats/endian.h"
#include "formats/pe_checksum.h"
#include "medium/bundle_writer.h"
#include "support/bundle_image.h"
#include "support/medium_files.h"
#include "support/pe_program.h"
#include "support/tool_process.h"
#include "text/cp1252.h"

namespace {

namespace fs = std::filesystem;

const std::string kDemo = std::string(WX_SOURCE_DIR) + "/data/demo";
const std::string kTexts = std::string(WX_SOURCE_DIR) + "/data/texte.tsv";

class BundleCommand : public ToolProcessTest {
 protected:
  // The demo medium in "medium", with a setup.exe, and a launcher beside it; a copy of the
  // tool in "tool/native/bin", so that the Windows builds beside it are the test's own.
  void SetUp() override {
    ASSERT_EQ(Run("medium build --texts " + kTexts + " " + kDemo + " " + Path("medium")), 0)
        << Read("stderr");
    Write("medium/setup.exe", support::pe_program({.tail = "the setup's bytes"}));
    Write("launcher.exe", Launcher(512));
    fs::create_directories(Path("tool/native/bin"));
    fs::copy_file(WX_MEDIUM_EXE, Path(kTool), fs::copy_options::overwrite_existing);
  }

  static std::string Launcher(std::size_t size) { return support::pe_program({.size = size}); }

  int Bundle(const std::string& medium, const std::string& out) {
    return Run(
        "medium bundle --launcher " + Path("launcher.exe") + " " + Path(medium) + " " + Path(out),
        "", Path(kTool));
  }

  // The bytes with the PE checksum field zero, as the test's launchers have it: a bundle
  // carries the checksum of all its bytes there.
  static std::string WithoutChecksum(std::string bytes) {
    if (const auto feld = formats::pe_checksum_field(formats::as_bytes(bytes))) {
      bytes.replace(*feld, 4, 4, '\0');
    }
    return bytes;
  }

  // The bytes of the bundle's file `name`.
  std::string Carried(const std::string& bundle_file, const std::string& name);

  static constexpr const char* kTool = "tool/native/bin/weiherix-medium";

  bool Exists(const std::string& name) const { return fs::exists(Path(name)); }
};

std::string BundleCommand::Carried(const std::string& bundle_file, const std::string& name) {
  const std::string bundle = Read(bundle_file);
  formats::BundleLage lage;
  if (formats::check_bundle(formats::as_bytes(bundle), lage)) return "(no bundle)";
  for (const formats::BundleEintrag& e : lage.eintraege) {
    if (cp1252::to_utf8(e.name) == name) {
      return support::Expand(std::string_view(bundle).substr(lage.nutzlast + e.offset, e.gepackt),
                             e);
    }
  }
  return "(not in the bundle)";
}

TEST_F(BundleCommand, CarriesEveryFileOfTheMediumBehindTheLauncher) {
  ASSERT_EQ(Bundle("medium", "demo.exe"), 0) << Read("stderr");
  const std::string bundle = Read("demo.exe");
  formats::BundleLage lage;
  ASSERT_EQ(formats::check_bundle(formats::as_bytes(bundle), lage), std::nullopt);
  EXPECT_EQ(WithoutChecksum(bundle.substr(0, lage.nutzlast)), Read("launcher.exe"));
  std::vector<std::string> names;
  std::vector<formats::StromArt> kinds;
  for (const formats::BundleEintrag& e : lage.eintraege) {
    const std::string name = cp1252::to_utf8(e.name);
    names.push_back(name);
    const std::string file = Read("medium/" + name);
    EXPECT_EQ(
        support::Expand(std::string_view(bundle).substr(lage.nutzlast + e.offset, e.gepackt), e),
        file)
        << name;
    EXPECT_EQ(e.summe, formats::checksum_of(formats::as_bytes(file))) << name;
    kinds.push_back(e.art);
  }
  // Each file in the kind of stream that packs it smallest: LZMA for the archive and the
  // data set, zlib for the test's small setup.exe, three of the documents and the checksum
  // list, whose LZMA streams come out longer.
  using formats::StromArt;
  EXPECT_EQ(kinds,
            (std::vector<StromArt>{StromArt::zlib, StromArt::lzma, StromArt::lzma, StromArt::zlib,
                                   StromArt::zlib, StromArt::zlib, StromArt::lzma, StromArt::lzma,
                                   StromArt::lzma, StromArt::zlib}));
  EXPECT_EQ(names,
            (std::vector<std::string>{
                "setup.exe", "w_eiherX.000", "w_eiherX.dat", "WEIHERIX-Handbuch.pdf",
                "Informationen zu WEIHERIX-Demo.pdf", "Ratgeber für Vereinsbuchführung.pdf",
                "Struktur des Kontenrahmens.pdf", "TEI00000.W01", "TEI00000.001", "w_eiherX.sum"}));
  // Only the bundle is left in its folder (beside the medium, the launcher, the tool's copy
  // and its output): the temporary names are gone.
  EXPECT_EQ(std::distance(fs::directory_iterator(Path("")), fs::directory_iterator()), 6);
}

// A bundle or a CD image is bundled as the medium it carries: the same bytes as the
// bundle of the folder, even where the Windows build beside the tool has a setup.exe of
// its own that a bundle of no medium would carry alone.
TEST_F(BundleCommand, ABundleOrAnImageIsBundledAsTheMediumItCarries) {
  Write("tool/windows32/bin/setup.exe", support::pe_program({.tail = "the build's setup"}));
  ASSERT_EQ(Bundle("medium", "demo.exe"), 0) << Read("stderr");
  ASSERT_EQ(Bundle("demo.exe", "again.exe"), 0) << Read("stderr");
  EXPECT_EQ(Read("again.exe"), Read("demo.exe"));
  if (std::system("command -v xorriso >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "xorriso is not installed (scripts/bootstrap installs it)";
  }
  ASSERT_EQ(Run("medium iso " + Path("medium") + " " + Path("cd.iso")), 0) << Read("stderr");
  ASSERT_EQ(Bundle("cd.iso", "from-cd.exe"), 0) << Read("stderr");
  EXPECT_EQ(Read("from-cd.exe"), Read("demo.exe"));
  // What carries no medium is refused, and nothing is written.
  Write("leer.iso", Read("cd.iso").substr(0, 17 * 2048));
  EXPECT_EQ(Bundle("leer.iso", "leer.exe"), 1);
  EXPECT_FALSE(Exists("leer.exe"));
}

// Tools that check a program's PE checksum find it right: the launcher's own would be wrong
// for the bundle behind it.
TEST_F(BundleCommand, CarriesThePeChecksumOfAllItsBytes) {
  ASSERT_EQ(Bundle("medium", "demo.exe"), 0) << Read("stderr");
  const std::string bundle = Read("demo.exe");
  const std::optional<std::size_t> feld = formats::pe_checksum_field(formats::as_bytes(bundle));
  ASSERT_TRUE(feld);
  EXPECT_EQ(formats::get_u32le(formats::as_bytes(bundle).subspan(*feld).first<4>()),
            formats::pe_checksum(formats::as_bytes(bundle), *feld));
  EXPECT_NE(formats::pe_checksum(formats::as_bytes(bundle), *feld), 0u);
}

TEST_F(BundleCommand, SameInputsGiveTheSameBytes) {
  fs::copy(Path("medium"), Path("kopie"), fs::copy_options::recursive);
  ASSERT_EQ(Bundle("medium", "eins.exe"), 0) << Read("stderr");
  ASSERT_EQ(Bundle("kopie", "zwei.exe"), 0) << Read("stderr");
  EXPECT_EQ(Read("eins.exe"), Read("zwei.exe"));
}

TEST_F(BundleCommand, RefusesWhatCannotBecomeABundleAndWritesNothing) {
  const struct {
    const char* file;
    const char* bytes;  // nullptr: the file is removed
    std::string message;
  } faelle[] = {
      {"medium/setup.exe", nullptr, "no setup.exe"},
      {"medium/w_eiherX.dat", nullptr, "does not pass \"medium verify\""},
      {"launcher.exe", "MZ but no program", "launcher.exe: no Windows GUI program: no DOS header"},
      {"launcher.exe", nullptr, "launcher.exe: no such file"},
  };
  for (const auto& fall : faelle) {
    SetUp();
    if (fall.bytes) {
      Write(fall.file, fall.bytes);
    } else {
      fs::remove(Path(fall.file));
    }
    EXPECT_EQ(Bundle("medium", "demo.exe"), 1) << fall.message;
    EXPECT_NE(Read("stderr").find(fall.message), std::string::npos) << Read("stderr");
    EXPECT_FALSE(Exists("demo.exe")) << fall.message;
    EXPECT_FALSE(Exists("demo.exe.~wx-bundle")) << fall.message;
  }
}

// A setup.exe or launcher.exe that Windows would not start as a program with a window
// gives no medium: verify, bundle and iso refuse it, and nothing is written.
TEST_F(BundleCommand, OnlyWindowsGuiProgramsOfTheirMachineAreShipped) {
  const bool xorriso = std::system("command -v xorriso >/dev/null 2>&1") == 0;
  const struct {
    std::string bytes;
    std::string problem;
  } kFaelle[] = {
      {"", "empty"},
      {"MZ, then text", "no DOS header (\"MZ\")"},
      {support::pe_program({.subsystem = formats::pe::kSubsystemWindowsConsole, .tail = "console"}),
       "a console program, not a Windows GUI program"},
      {support::pe_program({.machine = 0xaa64, .tail = "ARM64"}),
       "a program for machine 0xaa64, not i386 or AMD64"},
      {support::pe_program({.tail = "cut"}).substr(0, 300),
       "the headers reach past the end of the file"},
  };
  for (const auto& fall : kFaelle) {
    Write("medium/setup.exe", fall.bytes);
    const std::string line = "setup.exe: no Windows GUI program: " + fall.problem;
    EXPECT_EQ(Run("medium verify " + Path("medium")), 1) << fall.problem;
    EXPECT_NE(Read("stderr").find(line), std::string::npos) << Read("stderr");
    EXPECT_EQ(Bundle("medium", "demo.exe"), 1) << fall.problem;
    EXPECT_NE(Read("stderr").find(line), std::string::npos) << Read("stderr");
    EXPECT_FALSE(Exists("demo.exe"));
    if (xorriso) {
      EXPECT_EQ(Run("medium iso " + Path("medium") + " " + Path("cd.iso")), 1) << fall.problem;
      EXPECT_NE(Read("stderr").find(line), std::string::npos) << Read("stderr");
      EXPECT_FALSE(Exists("cd.iso"));
    }
    Write("launcher.exe", fall.bytes);
    Write("medium/setup.exe", support::pe_program({.tail = "the setup's bytes"}));
    EXPECT_EQ(Bundle("medium", "demo.exe"), 1) << fall.problem;
    EXPECT_NE(
        Read("stderr").find(Path("launcher.exe") + ": no Windows GUI program: " + fall.problem),
        std::string::npos)
        << Read("stderr");
    EXPECT_FALSE(Exists("demo.exe"));
    Write("launcher.exe", Launcher(512));
  }
  // A bundle whose launcher became a console program: its files are all sound.
  ASSERT_EQ(Bundle("medium", "demo.exe"), 0) << Read("stderr");
  std::string bundle = Read("demo.exe");
  bundle[support::kPeSignatureAt + 4 + formats::pe::coff::kSize +
         formats::pe::optional::kOffsetSubsystem] = formats::pe::kSubsystemWindowsConsole;
  Write("demo.exe", bundle);
  EXPECT_EQ(Run("medium verify " + Path("demo.exe")), 1);
  EXPECT_TRUE(Read("stderr").starts_with(
      Path("demo.exe") +
      ": its launcher is no Windows GUI program: a console program, not a Windows GUI program\n"))
      << Read("stderr");
}

// A write that fails names the bundle as typed, not the temporary file beside it that was
// to become the bundle; neither is left.
TEST_F(BundleCommand, AFailedWriteNamesTheBundleAsTyped) {
  // Files of at most 16 blocks of 512 bytes; a write beyond fails instead of killing.
  EXPECT_EQ(Run("medium bundle --launcher " + Path("launcher.exe") + " " + Path("medium") + " " +
                    Path("demo.exe"),
                "trap '' XFSZ; ulimit -f 16;", Path(kTool)),
            1);
  EXPECT_TRUE(HasLine(Read("stderr"), Path("demo.exe") + ": File too large")) << Read("stderr");
  EXPECT_FALSE(Exists("demo.exe"));
  EXPECT_FALSE(Exists("demo.exe.~wx-bundle"));
}

TEST_F(BundleCommand, FindsTheLauncherBesideSetupExeByDefault) {
  fs::copy_file(Path("launcher.exe"), Path("medium/launcher.exe"));
  ASSERT_EQ(Run("medium bundle " + Path("medium") + " " + Path("demo.exe")), 0) << Read("stderr");
  EXPECT_EQ(WithoutChecksum(Read("demo.exe").substr(0, 512)), Read("launcher.exe"));
  // launcher.exe is none of the medium's files.
  formats::BundleLage lage;
  ASSERT_EQ(formats::check_bundle(formats::as_bytes(Read("demo.exe")), lage), std::nullopt);
  EXPECT_EQ(lage.eintraege.size(), 10u);
}

// Without setup.exe and launcher.exe of its own, the medium gets those of the Windows build
// of the chosen width beside the tool's build: 32 bits unless --arch x64 says otherwise.
TEST_F(BundleCommand, TakesTheProgramsOfTheChosenWidthFromTheBuild) {
  fs::remove(Path("medium/setup.exe"));
  for (const std::string build : {"windows32", "windows"}) {
    Write("tool/" + build + "/bin/setup.exe",
          support::pe_program({.tail = "the setup of " + build}));
    Write("tool/" + build + "/bin/launcher.exe", Launcher(build == "windows" ? 1024 : 768));
  }
  const struct {
    const char* arch;
    std::string build;
  } faelle[] = {{"", "windows32"}, {"--arch x86 ", "windows32"}, {"--arch x64 ", "windows"}};
  for (const auto& fall : faelle) {
    ASSERT_EQ(
        Run(std::string("medium bundle ") + fall.arch + Path("medium") + " " + Path("demo.exe"), "",
            Path(kTool)),
        0)
        << Read("stderr");
    const std::string launcher = Read("tool/" + fall.build + "/bin/launcher.exe");
    EXPECT_EQ(WithoutChecksum(Read("demo.exe").substr(0, launcher.size() + 1)), launcher + '\x78')
        << fall.arch;
    EXPECT_EQ(Carried("demo.exe", "setup.exe"), Read("tool/" + fall.build + "/bin/setup.exe"))
        << fall.arch;
  }
  // The medium's own setup.exe goes before the build's.
  Write("medium/setup.exe", support::pe_program({.tail = "the setup's bytes"}));
  ASSERT_EQ(
      Run("medium bundle --arch x64 " + Path("medium") + " " + Path("demo.exe"), "", Path(kTool)),
      0)
      << Read("stderr");
  EXPECT_EQ(Carried("demo.exe", "setup.exe"), Read("medium/setup.exe"));
}

TEST_F(BundleCommand, RefusesAnUnknownWidth) {
  EXPECT_NE(
      Run("medium bundle --arch arm64 " + Path("medium") + " " + Path("demo.exe"), "", Path(kTool)),
      0);
  EXPECT_NE(Read("stderr").find("arm64"), std::string::npos) << Read("stderr");
  EXPECT_FALSE(Exists("demo.exe"));
}

TEST_F(BundleCommand, SaysSoWhenTheSignerIsMissing) {
  Write("cert.pem", "");
  Write("key.pem", "");
  const std::string args = "medium bundle --sign " + Path("cert.pem") + " " + Path("key.pem") +
                           " --launcher " + Path("launcher.exe") + " " + Path("medium") + " " +
                           Path("demo.exe");
  // A search path without osslsigncode; the shell of Run is found without it.
  const std::string path = std::getenv("PATH");
  setenv("PATH", Path("").c_str(), 1);
  const int code = Run(args);
  setenv("PATH", path.c_str(), 1);
  ASSERT_EQ(code, 1);
  EXPECT_NE(Read("stderr").find("cannot sign: osslsigncode is not installed"), std::string::npos)
      << Read("stderr");
  EXPECT_FALSE(Exists("demo.exe"));
}

// A key in a PEM file signs as a token's does (signing_test.cpp): setup.exe, which must be a
// Windows program then, and the bundle last.
TEST_F(BundleCommand, SignedBundleVerifiesAndKeepsItsFiles) {
  Write("medium/setup.exe", Launcher(4096));
  ASSERT_EQ(Bundle("medium", "ohne.exe"), 0) << Read("stderr");
  // No certificate yet: osslsigncode fails at setup.exe, the first program it signs, and its
  // last words follow the tool's.
  Write("cert.pem", "no certificate");
  Write("key.pem", "no key");
  ASSERT_EQ(Run("medium bundle --launcher " + Path("launcher.exe") + " --sign " + Path("cert.pem") +
                " " + Path("key.pem") + " " + Path("medium") + " " + Path("demo.exe")),
            1);
  EXPECT_FALSE(Exists("demo.exe"));
  const std::vector<std::string> said = Lines(Read("stderr"));
  ASSERT_GE(said.size(), 2u) << Read("stderr");
  EXPECT_TRUE(said[0].starts_with("setup.exe: not signed: osslsigncode failed with exit code "))
      << said[0];
  EXPECT_TRUE(said[1].starts_with("  ")) << said[1];
  // A throwaway certificate, trusted for the check as its own authority.
  ASSERT_EQ(std::system(("openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=test -days 1 "
                         "-keyout " +
                         Path("key.pem") + " -out " + Path("cert.pem") + " >/dev/null 2>&1")
                            .c_str()),
            0);
  ASSERT_EQ(Run("medium bundle --launcher " + Path("launcher.exe") + " --sign " + Path("cert.pem") +
                " " + Path("key.pem") + " " + Path("medium") + " " + Path("demo.exe")),
            0)
      << Read("stderr");
  // osslsigncode's own "Succeeded" is kept to itself.
  EXPECT_EQ(Read("stderr"), "");
  EXPECT_TRUE(Read("stdout").starts_with("ok: ")) << Read("stdout");
  EXPECT_EQ(Read("stdout").find("Succeeded"), std::string::npos) << Read("stdout");
  EXPECT_EQ(std::system(("osslsigncode verify -CAfile " + Path("cert.pem") + " -in " +
                         Path("demo.exe") + " >/dev/null 2>&1")
                            .c_str()),
            0);
  Write("carried.exe", Carried("demo.exe", "setup.exe"));
  EXPECT_EQ(std::system(("osslsigncode verify -CAfile " + Path("cert.pem") + " -in " +
                         Path("carried.exe") + " >/dev/null 2>&1")
                            .c_str()),
            0);
  const std::string signiert = Read("demo.exe");
  formats::BundleLage mit, ohne;
  ASSERT_EQ(formats::check_bundle(formats::as_bytes(signiert), mit), std::nullopt);
  ASSERT_EQ(formats::check_bundle(formats::as_bytes(Read("ohne.exe")), ohne), std::nullopt);
  // Only setup.exe, now signed, differs.
  ASSERT_EQ(mit.eintraege.size(), ohne.eintraege.size());
  for (std::size_t i = 1; i < mit.eintraege.size(); ++i) {
    EXPECT_EQ(mit.eintraege[i].name, ohne.eintraege[i].name);
    EXPECT_EQ(mit.eintraege[i].summe, ohne.eintraege[i].summe) << mit.eintraege[i].name;
  }
  EXPECT_GT(signiert.size(), mit.trailer + formats::kBundleTrailerGroesse);
}

// medium verify and medium simulate take a bundle for the medium it carries; the folder
// they unpack it into is gone afterwards, and a damaged bundle is named with its fault.
class BundleRead : public BundleCommand {
 protected:
  void SetUp() override {
    BundleCommand::SetUp();
    fs::create_directory(Path("tmp"));
    setenv("TMPDIR", Path("tmp").c_str(), 1);
    ASSERT_EQ(Bundle("medium", "demo.exe"), 0) << Read("stderr");
  }
  void TearDown() override { unsetenv("TMPDIR"); }

  bool TempEmpty() const { return fs::is_empty(Path("tmp")); }
};

TEST_F(BundleRead, VerifyAndSimulateCheckTheMediumInside) {
  ASSERT_EQ(Run("medium verify " + Path("demo.exe")), 0) << Read("stderr");
  EXPECT_NE(Read("stdout").find("ok: " + Path("demo.exe")), std::string::npos) << Read("stdout");
  EXPECT_TRUE(TempEmpty());
  ASSERT_EQ(Run("medium simulate " + Path("demo.exe")), 0) << Read("stderr");
  ASSERT_EQ(Run("medium simulate " + Path("medium")), 0) << Read("stderr");
  const std::string folder = Read("stdout");
  ASSERT_EQ(Run("medium simulate " + Path("demo.exe")), 0) << Read("stderr");
  EXPECT_EQ(Read("stdout"), folder);
  EXPECT_NE(folder.find("result: installed, exit code 0"), std::string::npos) << folder;
  EXPECT_TRUE(TempEmpty());
}

TEST_F(BundleRead, DamagedBundleIsNamedAndLeavesNothing) {
  const std::string heil = Read("demo.exe");
  formats::BundleLage lage;
  ASSERT_EQ(formats::check_bundle(formats::as_bytes(heil), lage), std::nullopt);
  std::string flipped = heil;
  flipped[lage.nutzlast + (lage.verzeichnis - lage.nutzlast) / 2] ^= 0x40;
  const struct {
    std::string bytes;
    std::string message;
  } faelle[] = {
      {flipped, "no sound bundle: a file does not unpack to its length and checksum"},
      {heil.substr(0, heil.size() / 2), "no sound bundle"},
      {heil.substr(0, heil.size() - 1), "no sound bundle"},
      {"neither a folder nor a program", "not a folder"},
  };
  for (const auto& fall : faelle) {
    Write("demo.exe", fall.bytes);
    for (const std::string command : {"verify ", "simulate "}) {
      EXPECT_EQ(Run("medium " + command + Path("demo.exe")), 1) << command << fall.message;
      EXPECT_NE(Read("stderr").find(Path("demo.exe") + ": " + fall.message), std::string::npos)
          << command << Read("stderr");
      EXPECT_TRUE(TempEmpty()) << command << fall.message;
    }
  }
}

}  // namespace
