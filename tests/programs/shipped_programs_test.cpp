// The shipped programs of a Windows build as a Windows reviewer reads their headers:
// setup.exe, launcher.exe and weiherix-medium.exe, and a bundle of the demo medium made
// with them. Each Windows preset runs this host program (built by the native preset) as its
// ctest `shipped_programs`, with WX_WINDOWS_BIN naming the preset's bin/ folder and
// WX_WINDOWS_WIDTH its width (x86 or x64).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "formats/byte_span.h"
#include "formats/pe_checksum.h"
#include "support/pe_reader.h"
#include "support/tool_process.h"

namespace {

namespace fs = std::filesystem;

// DllCharacteristics: the image may load anywhere (ASLR), its data never runs (DEP), it has
// no SEH handlers, and it needs none of Windows' shims for old programs on a terminal server.
constexpr std::uint16_t kDynamicBase = 0x40, kNxCompatible = 0x100, kNoSeh = 0x400,
                        kTerminalServerAware = 0x8000;

// Windows 7's KnownDLLs, the oldest list of the supported Windows: the DLLs that Windows
// takes from System32 whatever lies beside a program, the only ones a program may import.
const std::set<std::string> kKnownDlls = {
    "advapi32.dll", "comdlg32.dll", "gdi32.dll",    "imm32.dll",  "kernel32.dll",
    "msvcrt.dll",   "ole32.dll",    "oleaut32.dll", "rpcrt4.dll", "shell32.dll",
    "shlwapi.dll",  "user32.dll",   "ws2_32.dll"};

// The manifest's ids of Windows 7, 8, 8.1 and 10/11.
const char* const kSupportedOs[] = {
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}", "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}", "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"};

std::string Setting(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

class ShippedPrograms : public ToolProcessTest {
 protected:
  void SetUp() override {
    ASSERT_FALSE(bin_.empty()) << "WX_WINDOWS_BIN names no folder: run this as the ctest "
                                  "shipped_programs of a Windows preset";
    ASSERT_TRUE(width_ == "x86" || width_ == "x64") << "WX_WINDOWS_WIDTH: " << width_;
  }

  std::string Program(const std::string& name) const { return (fs::path(bin_) / name).string(); }

  std::string ReadHost(const std::string& path) const {
    std::ifstream in(path, std::ios::binary);
    return in ? std::string(std::istreambuf_iterator<char>(in), {}) : "(missing)";
  }

  const std::string bin_ = Setting("WX_WINDOWS_BIN");
  const std::string width_ = Setting("WX_WINDOWS_WIDTH");
};

// No symbol table and no debug sections (their long names, "/4", live in the symbols'
// string table).
bool Stripped(const support::PeFile& pe) {
  return pe.symbol_table == 0 && pe.symbols == 0 &&
         std::none_of(pe.sections.begin(), pe.sections.end(), [](const formats::PeSection& s) {
           return s.name.starts_with(".debug") || s.name.starts_with("/");
         });
}

std::string Sections(const support::PeFile& pe) {
  std::string out;
  for (const formats::PeSection& s : pe.sections) out += s.name + " ";
  return out;
}

TEST_F(ShippedPrograms, HeadersSayWhatAReviewerLooksFor) {
  const struct {
    const char* name;
    bool window;    // a window program, not a console one
    bool stripped;  // carried by every medium and bundle
  } programs[] = {
      {"setup.exe", true, true},
      {"launcher.exe", true, true},
      {"weiherix-medium.exe", false, false},
  };
  const bool x86 = width_ == "x86";
  for (const auto& p : programs) {
    const std::string bytes = ReadHost(Program(p.name));
    const support::PeFile pe = support::read_pe(formats::as_bytes(bytes));
    ASSERT_EQ(pe.fehler, "") << p.name;
    EXPECT_EQ(pe.machine, x86 ? formats::pe::kMachineI386 : formats::pe::kMachineAmd64) << p.name;
    EXPECT_EQ(pe.subsystem,
              p.window ? formats::pe::kSubsystemWindowsGui : formats::pe::kSubsystemWindowsConsole)
        << p.name;
    const std::uint16_t flags = pe.dll_characteristics;
    EXPECT_TRUE(flags & kDynamicBase) << p.name << ": DYNAMIC_BASE";
    EXPECT_TRUE(flags & kNxCompatible) << p.name << ": NX_COMPAT";
    EXPECT_EQ((flags & kTerminalServerAware) != 0, p.window) << p.name << ": TERMINAL_SERVER_AWARE";
    EXPECT_EQ((flags & kNoSeh) != 0, x86) << p.name << ": NO_SEH";
    if (p.stripped) {
      EXPECT_TRUE(Stripped(pe)) << p.name << ": " << Sections(pe);
    }
    for (const std::string& dll : pe.imports) {
      EXPECT_TRUE(kKnownDlls.contains(dll)) << p.name << " imports " << dll;
    }
    ASSERT_TRUE(pe.manifest) << p.name;
    EXPECT_NE(pe.manifest->find("level=\"asInvoker\""), std::string::npos) << p.name;
    for (const char* os : kSupportedOs) {
      EXPECT_NE(pe.manifest->find(std::string("supportedOS Id=\"") + os), std::string::npos)
          << p.name << " " << os;
    }
    EXPECT_EQ(pe.file_version, WX_VERSION ".0") << p.name << ": the version block";
    EXPECT_EQ(pe.checksum, formats::pe_checksum(formats::as_bytes(bytes), pe.checksum_field))
        << p.name << ": PE checksum";
  }
}

// The launcher's own checksum would be wrong for the bundle behind it.
TEST_F(ShippedPrograms, AnUnsignedBundleCarriesTheChecksumOfAllItsBytes) {
  ASSERT_EQ(
      Run("medium build --texts " WX_SOURCE_DIR "/data/texte.tsv " WX_SOURCE_DIR "/data/demo " +
          Path("medium")),
      0)
      << Read("stderr");
  fs::copy_file(Program("setup.exe"), Path("medium/setup.exe"));
  ASSERT_EQ(Run("medium bundle --launcher " + Program("launcher.exe") + " " + Path("medium") + " " +
                Path("demo.exe")),
            0)
      << Read("stderr");
  const std::string bundle = Read("demo.exe");
  const support::PeFile pe = support::read_pe(formats::as_bytes(bundle));
  ASSERT_EQ(pe.fehler, "");
  EXPECT_EQ(pe.checksum, formats::pe_checksum(formats::as_bytes(bundle), pe.checksum_field));
  EXPECT_NE(pe.checksum,
            support::read_pe(formats::as_bytes(ReadHost(Program("launcher.exe")))).checksum);
}

}  // namespace
