// The headers of a Windows program: what they give, where they find the program's tables
// and its signature, and what is no Windows GUI program of the machine it claims.
#include "formats/pe_image.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "formats/endian.h"
#include "support/pe_program.h"

namespace {

using formats::PeRead;
using Bytes = std::vector<std::uint8_t>;

// Passes the file's own size, so the bytes given are the whole file. Callers look at problem first
// and use headers only when there is none.
PeRead Read(const Bytes& file) { return formats::read_pe_headers(file, file.size()); }

// Why the file is no Windows GUI program, or "" when it is one.
std::string Verdict(const Bytes& file) {
  // Two stages: headers that cannot be read give their problem at once, and only readable ones are
  // judged as a GUI program. The text therefore also shows which stage refused the file.
  const PeRead read = Read(file);
  if (read.problem) return read.problem->text;
  const std::optional<formats::Problem> problem = formats::windows_gui_problem(*read.headers);
  return problem ? problem->text : "";
}

// The offsets of the test program's headers.
constexpr std::size_t kCoff = support::kPeSignatureAt + 4;
// Each offset builds on the one before, as the headers follow one another without gaps.
constexpr std::size_t kOptional = kCoff + formats::pe::coff::kSize;
// Holds for a PE32+ image only, as the optional header of a PE32 image is shorter.
constexpr std::size_t kSection = kOptional + support::kPeOptional64;

// Writes little-endian, as PE fields are stored. Both bytes must lie inside b, since the span
// calls do not report an offset beyond it.
void Put16(Bytes& b, std::size_t at, std::uint16_t v) {
  formats::put_u16le(std::span(b).subspan(at).first<2>(), v);
}
void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
  formats::put_u32le(std::span(b).subspan(at).first<4>(), v);
}

TEST(PeImage, ReadsTheHeadersOfBothWidths) {
  const struct {
    std::uint16_t machine;
    bool pe32_plus;
  } kFaelle[] = {{formats::pe::kMachineAmd64, true}, {formats::pe::kMachineI386, false}};
  for (const auto& fall : kFaelle) {
    const Bytes file = support::pe_image({.machine = fall.machine, .size = 600});
    const PeRead read = Read(file);
    // The text behind << is evaluated only when the assertion fails, so an empty problem is not
    // dereferenced.
    ASSERT_FALSE(read.problem) << read.problem->text;
    const formats::PeHeaders& h = *read.headers;
    EXPECT_EQ(h.pe_offset, support::kPeSignatureAt);
    EXPECT_EQ(h.machine, fall.machine);
    EXPECT_EQ(h.pe32_plus, fall.pe32_plus);
    EXPECT_EQ(h.subsystem, formats::pe::kSubsystemWindowsGui);
    EXPECT_EQ(h.entry_point, support::kPeSectionAddress);
    EXPECT_EQ(h.size_of_headers, support::kPeSectionFile);
    // The section's data start at 512 and fill the rest of the 600 bytes, hence 88.
    EXPECT_EQ(h.sections, (std::vector<formats::PeSection>{{".text", 0x1000, 0x10, 512, 88}}));
    EXPECT_EQ(formats::windows_gui_problem(h), std::nullopt);
  }
}

// The fields a reviewer's tools read besides, each where the layout puts it.
TEST(PeImage, ReadsSymbolsChecksumAndDllCharacteristics) {
  Bytes file = support::pe_image({.size = 600});
  // 0x250 is 592, so seven symbols of 18 bytes would run past the 600-byte file; the fields are
  // still expected without a problem.
  Put32(file, kCoff + 8, 0x250);
  Put32(file, kCoff + 12, 7);
  Put32(file, kOptional + 64, 0x1234abcd);
  Put16(file, kOptional + 70, 0x8140);
  const PeRead read = Read(file);
  ASSERT_FALSE(read.problem) << read.problem->text;
  const formats::PeHeaders& h = *read.headers;
  EXPECT_EQ(h.symbol_table, 0x250u);
  EXPECT_EQ(h.symbols, 7u);
  // checksum_field is the field's offset in the file, checksum the value stored there.
  EXPECT_EQ(h.checksum_field, kOptional + 64);
  EXPECT_EQ(h.checksum, 0x1234abcdu);
  EXPECT_EQ(h.dll_characteristics, 0x8140);
  // The program has one section, so the headers end one table entry behind the start of the
  // section table.
  EXPECT_EQ(h.headers_end, kSection + formats::pe::section::kSize);
  EXPECT_EQ(h.image_end, 600u);
}

// The data directories of both widths, and an address of the loaded program found in the
// file through the section that holds it, up to where the section's part of the file ends.
TEST(PeImage, FindsTheTablesThroughTheSections) {
  // A descriptor has 20 bytes; the second is the zero one that ends the list, so the name starts
  // at 40.
  const std::uint32_t kName = support::kPeSectionAddress + 40;  // behind two descriptors
  for (const std::uint16_t machine : {formats::pe::kMachineAmd64, formats::pe::kMachineI386}) {
    Bytes file = support::pe_image({.machine = machine, .dlls = {"KERNEL32.dll"}});
    // Taken before the four bytes are appended, as image_end must stay here while the file grows.
    const std::size_t image = file.size();
    file.insert(file.end(), {'m', 'o', 'r', 'e'});
    const PeRead read = Read(file);
    ASSERT_FALSE(read.problem) << read.problem->text;
    const formats::PeHeaders& h = *read.headers;
    EXPECT_EQ(h.directories[formats::pe::kDirectoryImports],
              (formats::PeDataDirectory{support::kPeSectionAddress, 40}));
    EXPECT_EQ(h.directories[formats::pe::kDirectoryResources], formats::PeDataDirectory{});
    EXPECT_EQ(h.image_end, image) << "the bytes behind the section are none of it";
    // The section's first address has to lead to the section's first byte in the file.
    EXPECT_EQ(h.at(file, support::kPeSectionAddress, 1)->data(),
              file.data() + support::kPeSectionFile);
    // sizeof counts the closing zero, which makes 13 bytes; the name is the last thing in the
    // section, so nothing else remains.
    EXPECT_EQ(h.rest_at(file, kName)->size(), sizeof "KERNEL32.dll");
    // The byte after the name exists in the file, the m of the appended bytes, but lies outside
    // the section, so a range of 14 is refused rather than cut to 13.
    EXPECT_FALSE(h.at(file, kName, sizeof "KERNEL32.dll" + 1));
    EXPECT_FALSE(h.at(file, support::kPeSectionAddress - 1, 1));
    EXPECT_FALSE(h.at(file, support::kPeSectionAddress + 0x10000, 1));
    // The headers still describe the whole section, so the lookup must also check the bytes it is
    // handed.
    EXPECT_FALSE(h.at(std::span(file).first(support::kPeSectionFile), kName, 1))
        << "bytes cut behind the headers";
  }
}

TEST(PeImage, TakesOnlyTheDirectoriesTheHeaderNames) {
  Bytes file = support::pe_image({.dlls = {"KERNEL32.dll"}});
  // Lowers the header's count of directories to 1. Imports are the second entry, so they must read
  // as empty although their address and size still stand in the file.
  Put32(file, kOptional + formats::pe::optional::kOffsetDirectoriesPe32Plus, 1);
  const PeRead read = Read(file);
  ASSERT_FALSE(read.problem) << read.problem->text;
  EXPECT_EQ(read.headers->directories[formats::pe::kDirectoryImports], formats::PeDataDirectory{});
}

// Any program, bundle or not: whether its security directory names a certificate table
// behind the headers and inside the file.
TEST(PeImage, TellsASignedProgramFromAnUnsignedOne) {
  // Three answers: true, false, and nullopt when the file is no readable program or its
  // certificate table lies in a wrong place.
  const auto is_signed = [](const Bytes& file) { return formats::pe_signed(file, file.size()); };
  EXPECT_EQ(is_signed(support::pe_image()), false);
  EXPECT_EQ(is_signed(support::with_signature(support::pe_image(), 0)), true);
  Bytes outside = support::with_signature(support::pe_image(), 0);
  // The table ended with the file, so one byte less leaves it reaching past the end.
  outside.pop_back();
  EXPECT_EQ(is_signed(outside), std::nullopt);
  Bytes among_headers = support::with_signature(support::pe_image(), 0, 16);
  // Points the security directory at the PE signature: the 16 bytes lie inside the file but among
  // the headers, which is refused as well.
  Put32(among_headers, support::kPeSecurity, support::kPeSignatureAt);
  EXPECT_EQ(is_signed(among_headers), std::nullopt);
  EXPECT_EQ(is_signed(Bytes{'M', 'Z'}), std::nullopt);

  const Bytes file = support::with_signature(support::pe_image(), 0);
  std::uint64_t table = 0;
  // The problem is the return value, and the table's offset comes back through the last argument.
  const std::optional<formats::Problem> problem =
      formats::pe_signature(*Read(file).headers, file.size(), table);
  EXPECT_EQ(problem, std::nullopt);
  // The signature is appended, so its table starts where the unsigned image ended.
  EXPECT_EQ(table, support::pe_image().size());
  EXPECT_EQ(formats::pe_signature(*Read(outside).headers, outside.size(), table)->text,
            "the signature lies outside the file");
}

// Every header cut or pointing outside the file is refused before anything is read there;
// each case changes one field of the test program.
TEST(PeImage, RefusesHeadersOutsideTheBytes) {
  const struct {
    const char* what;
    // A change may shorten the file as well as set a field. The large values test for wrapping: a
    // section of 88 bytes at 0xffffffff would end at 87 in 32-bit arithmetic and seem to lie
    // inside the file.
    std::function<void(Bytes&)> change;
    std::string problem;
  } kFaelle[] = {
      {"empty", [](Bytes& b) { b.clear(); }, "empty"},
      {"cut in the DOS header", [](Bytes& b) { b.resize(40); }, "no DOS header (\"MZ\")"},
      {"text", [](Bytes& b) { b[0] = 'T'; }, "no DOS header (\"MZ\")"},
      {"signature beyond the end", [](Bytes& b) { Put32(b, 0x3c, 0xfffffff0); }, "no PE header"},
      {"no signature", [](Bytes& b) { b[support::kPeSignatureAt + 1] = 'X'; }, "no PE header"},
      {"cut in the section table", [](Bytes& b) { b.resize(kSection + 20); },
       "the headers reach past the end of the file"},
      {"too many sections", [](Bytes& b) { Put16(b, kCoff + 2, 0xffff); },
       "the headers reach past the end of the file"},
      {"optional header too short", [](Bytes& b) { Put16(b, kCoff + 16, 100); },
       "optional header of 100 bytes, at least 112"},
      {"optional header of no kind", [](Bytes& b) { Put16(b, kOptional, 0x107); },
       "optional header of unknown kind 0x107"},
      {"section data beyond the end", [](Bytes& b) { Put32(b, kSection + 16, 0x1000); },
       "section 1 (.text) lies beyond the end of the file"},
      {"section data far beyond the end", [](Bytes& b) { Put32(b, kSection + 20, 0xffffffff); },
       "section 1 (.text) lies beyond the end of the file"},
  };
  for (const auto& fall : kFaelle) {
    // At 600 bytes the section has only 88, so a raw size of 0x1000 from offset 512 ends at 4608,
    // well past the end.
    Bytes file = support::pe_image({.size = 600});
    fall.change(file);
    EXPECT_EQ(Verdict(file), fall.problem) << fall.what;
  }
}

TEST(PeImage, HeadersBeyondTheBytesGivenAreRefused) {
  const Bytes file = support::pe_image({.size = 600});
  // Hands over 300 bytes but names the full size. The headers need 64 + 4 + 20 + 240 + 40 = 368,
  // so they fit the file and not the bytes given, and the problem must say so instead of calling
  // the file too short.
  const PeRead read = formats::read_pe_headers(std::span(file).first(300), file.size());
  ASSERT_TRUE(read.problem);
  EXPECT_EQ(read.problem->text, "the headers are longer than 300 bytes");
}

TEST(PeImage, OnlyAWindowsGuiProgramOfTheMachineItClaims) {
  const struct {
    const char* what;
    // In the COFF flags 0x0002 marks an executable image and 0x2000 a DLL, so 0x2002 is refused as
    // a DLL and 0 as not executable. The entry point 0x2000 lies behind the section, which covers
    // 0x10 bytes from 0x1000.
    std::function<void(Bytes&)> change;
    std::string problem;
  } kFaelle[] = {
      {"ARM64", [](Bytes& b) { Put16(b, kCoff, 0xaa64); },
       "a program for machine 0xaa64, not i386 or AMD64"},
      {"i386 with a PE32+ header", [](Bytes& b) { Put16(b, kCoff, formats::pe::kMachineI386); },
       "a PE32+ header, not the one of i386"},
      {"console", [](Bytes& b) { Put16(b, kOptional + 68, 3); },
       "a console program, not a Windows GUI program"},
      {"native", [](Bytes& b) { Put16(b, kOptional + 68, 1); }, "subsystem 1, not Windows GUI"},
      {"DLL", [](Bytes& b) { Put16(b, kCoff + 18, 0x2002); }, "a DLL, not a program"},
      {"object file", [](Bytes& b) { Put16(b, kCoff + 18, 0); }, "not an executable image"},
      {"entry point outside", [](Bytes& b) { Put32(b, kOptional + 16, 0x2000); },
       "the entry point 0x2000 lies in no section"},
      {"no sections", [](Bytes& b) { Put16(b, kCoff + 2, 0); },
       "the entry point 0x1000 lies in no section"},
  };
  for (const auto& fall : kFaelle) {
    Bytes file = support::pe_image({.size = 600});
    fall.change(file);
    EXPECT_EQ(Verdict(file), fall.problem) << fall.what;
  }
  // The opposite mismatch needs an image built as PE32, so it cannot start from the PE32+ image
  // that the table's cases change.
  Bytes pe32 = support::pe_image({.machine = formats::pe::kMachineI386, .size = 600});
  Put16(pe32, kCoff, formats::pe::kMachineAmd64);
  EXPECT_EQ(Verdict(pe32), "a PE32 header, not the one of AMD64");
}

}  // namespace
