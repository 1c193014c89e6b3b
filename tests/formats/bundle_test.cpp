// The bundle's directory and trailer, and what check_bundle refuses.
#include "formats/bundle.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/byte_span.h"
#include "formats/endian.h"
#include "support/pe_program.h"
#include "text/cp1252.h"

namespace {

using namespace cp1252::literals;
using formats::BundleEintrag;
using formats::BundleLage;

using Bytes = std::vector<std::uint8_t>;

Bytes Launcher() { return support::pe_image(); }

// The packed length is all a case has to give; `Eintraege` derives the other fields from it.
struct Datei {
  std::string name;
  std::size_t gepackt;
};

// Lays the files out without gaps, as check_bundle demands, with made-up lengths and checksums
// that differ from field to field. For packed lengths 20 and 7 the offsets are 0 and 20, the
// lengths 60 and 21, and the checksums {1, 20} and {21, 7}.
std::vector<BundleEintrag> Eintraege(const std::vector<Datei>& dateien) {
  std::vector<BundleEintrag> out;
  std::uint64_t offset = 0;
  for (const Datei& d : dateien) {
    out.push_back({d.name, offset, d.gepackt, d.gepackt * 3, {offset + 1, d.gepackt}});
    offset += d.gepackt;
  }
  return out;
}

// A launcher, the payload (the codec does not look into the streams), the directory of
// `eintraege` and a trailer with its right checksum.
Bytes Bundle(const std::vector<BundleEintrag>& eintraege, std::uint64_t nutzlast_laenge) {
  // The payload's length is a parameter of its own and not the sum of the entries, so a test can
  // build a bundle whose directory and payload disagree. The directory's checksum is computed from
  // the entries as given, so such a bundle gets past the checksum and fails at the rule under
  // test.
  Bytes out = Launcher();
  const std::uint64_t nutzlast = out.size();
  for (std::uint64_t i = 0; i < nutzlast_laenge; ++i) out.push_back(static_cast<std::uint8_t>(i));
  const std::string verzeichnis = formats::encode_bundle_verzeichnis(eintraege);
  out.insert(out.end(), verzeichnis.begin(), verzeichnis.end());
  std::array<std::uint8_t, formats::kBundleTrailerGroesse> trailer{};
  formats::BundleTrailer{nutzlast, verzeichnis.size(),
                         formats::bundle_verzeichnissumme(formats::as_bytes(verzeichnis))}
      .encode(trailer);
  out.insert(out.end(), trailer.begin(), trailer.end());
  return out;
}

// The default bundle has a payload of 27 bytes: setup.exe at 0 to 19 and the second file at 20 to
// 26. Several tests below count on these numbers.
Bytes Bundle(const std::vector<Datei>& dateien = {{"setup.exe", 20}, {"w_eiherX.000", 7}}) {
  std::uint64_t laenge = 0;
  for (const Datei& d : dateien) laenge += d.gepackt;
  return Bundle(Eintraege(dateien), laenge);
}

// An empty text means that check_bundle accepts the file; the positions it found are dropped.
std::string Problem(const Bytes& datei) {
  BundleLage lage;
  const std::optional<formats::Problem> p = formats::check_bundle(datei, lage);
  return p ? p->text : "";
}

TEST(Bundle, TrailerEncodesAsTheWorkedExample) {
  std::array<std::uint8_t, formats::kBundleTrailerGroesse> bytes{};
  const formats::BundleTrailer trailer{0x1c00, 0x73, 0x0123456789abcdefULL};
  trailer.encode(bytes);
  // Eight letters of signature, then three 64-bit numbers, low byte first: the payload's start at
  // 8, the directory's length at 16 and its checksum at 24. 0x1c00 thus becomes 00 1c and six
  // zeros.
  const Bytes expected = {'W',  'X',  'B',  'U',  'N',  'D',  'L',  'E',  0x00, 0x1c, 0x00,
                          0x00, 0x00, 0x00, 0x00, 0x00, 0x73, 0x00, 0x00, 0x00, 0x00, 0x00,
                          0x00, 0x00, 0xef, 0xcd, 0xab, 0x89, 0x67, 0x45, 0x23, 0x01};
  EXPECT_EQ(Bytes(bytes.begin(), bytes.end()), expected);
  EXPECT_EQ(formats::BundleTrailer::decode(bytes), trailer);
  // One wrong letter in the signature is enough for decode to return nothing.
  bytes[7] = 'X';
  EXPECT_EQ(formats::BundleTrailer::decode(bytes), std::nullopt);
}

TEST(Bundle, DirectoryRoundTripsAndPutsChecksumsHighHalfFirst) {
  std::vector<BundleEintrag> eintraege =
      Eintraege({{"setup.exe", 5}, {std::string("Ratgeber für.pdf"_cp), 9}});
  // The second entry keeps zlib, so a kind that is lost or given to the wrong entry shows up in
  // the comparison.
  eintraege[0].art = formats::StromArt::lzma_x86;
  const std::string bytes = formats::encode_bundle_verzeichnis(eintraege);
  // A head of 12 bytes, then for each file one byte for the name's length, the name, and 41 bytes:
  // kind 1, offset, packed length and length 8 each, checksum 16. The second name counts 16 bytes
  // because ü is a single byte in code page 1252.
  ASSERT_EQ(bytes.size(), 12 + (1 + 9 + 41) + (1 + 16 + 41));
  // The version is the byte at 7, and the number of files follows at 8, low byte first.
  EXPECT_EQ(bytes.substr(0, 12), std::string("WXDIR\0\0\2\2\0\0\0", 12));
  // The first entry's kind, then its offset 0 and packed length 5.
  EXPECT_EQ(bytes.substr(12 + 1 + 9, 17), std::string("\2\0\0\0\0\0\0\0\0\5\0\0\0\0\0\0\0", 17));
  // Its checksum {1, 5}: high half 1 first, both big-endian.
  EXPECT_EQ(bytes.substr(12 + 1 + 9 + 25, 16), std::string("\0\0\0\0\0\0\0\1\0\0\0\0\0\0\0\5", 16));
  // 14 is the payload's length, 5 + 9, which the entries have to fill exactly.
  const formats::BundleVerzeichnisRead read =
      formats::decode_bundle_verzeichnis(formats::as_bytes(bytes), 14);
  ASSERT_EQ(read.error(), nullptr) << read.error()->text;
  EXPECT_EQ(read.eintraege, eintraege);
  EXPECT_EQ(read.version, 2);
}

// Bundles written before the kinds of stream: version 1, every file a zlib stream.
TEST(Bundle, ReadsTheDirectoryOfVersionOneAsZlibOnly) {
  const std::vector<BundleEintrag> eintraege = Eintraege({{"setup.exe", 5}, {"a.pdf", 9}});
  const std::string bytes = formats::encode_bundle_verzeichnis(eintraege, 1);
  // Without the byte for the kind an entry has 40 bytes behind its name, so the offset follows the
  // name directly.
  ASSERT_EQ(bytes.size(), 12 + (1 + 9 + 40) + (1 + 5 + 40));
  EXPECT_EQ(bytes.substr(0, 8), std::string("WXDIR\0\0\1", 8));
  EXPECT_EQ(bytes.substr(12 + 1 + 9, 9), std::string("\0\0\0\0\0\0\0\0\5", 9));
  const formats::BundleVerzeichnisRead read =
      formats::decode_bundle_verzeichnis(formats::as_bytes(bytes), 14);
  ASSERT_EQ(read.error(), nullptr) << read.error()->text;
  // Version 1 stores no kind, so the reader has to fill in zlib for the entries to compare equal.
  EXPECT_EQ(read.eintraege, eintraege);
  EXPECT_EQ(read.version, 1);
  // The neighbours on both sides of the two known versions. The directory is decoded directly,
  // without a trailer, so no checksum hides the complaint about the version.
  for (const char version : {'\0', '\3'}) {
    std::string andere = bytes;
    andere[7] = version;
    EXPECT_EQ(formats::decode_bundle_verzeichnis(formats::as_bytes(andere), 14).error()->text,
              "no bundle directory of version 1 or 2");
  }
}

TEST(Bundle, RefusesAKindOfStreamNoReaderKnows) {
  std::vector<BundleEintrag> eintraege = Eintraege({{"setup.exe", 20}, {"w_eiherX.000", 7}});
  eintraege[1].art = formats::StromArt::lzma_x86;
  // A known kind passes although the payload is no LZMA stream: check_bundle looks at the entry
  // and leaves the stream to the unpacker.
  EXPECT_EQ(Problem(Bundle(eintraege, 27)), "");
  // 3 is the first value behind the known kinds and 255 the largest a byte holds. Files are
  // counted from 1 in the messages, so entry 1 is file 2.
  eintraege[1].art = formats::StromArt{3};
  EXPECT_EQ(Problem(Bundle(eintraege, 27)), "file 2: stream of the unknown kind 3");
  eintraege[1].art = formats::StromArt{255};
  EXPECT_EQ(Problem(Bundle(eintraege, 27)), "file 2: stream of the unknown kind 255");
}

TEST(Bundle, FindsTheDirectoryOfASoundBundle) {
  const Bytes datei = Bundle();
  BundleLage lage;
  ASSERT_EQ(formats::check_bundle(datei, lage), std::nullopt);
  // The launcher's image has 512 bytes, so the payload starts there, the directory follows 27
  // bytes later and the trailer takes the last 32 bytes.
  EXPECT_EQ(lage.nutzlast, 512u);
  EXPECT_EQ(lage.verzeichnis, 512u + 27);
  EXPECT_EQ(lage.trailer, datei.size() - 32);
  EXPECT_EQ(lage.eintraege, Eintraege({{"setup.exe", 20}, {"w_eiherX.000", 7}}));
}

TEST(Bundle, FindsTheTrailerBeforeASignatureAndItsPadding) {
  // A signature table starts at a multiple of 8, so up to 7 bytes of padding can stand between the
  // trailer and the table.
  for (std::size_t fuellung = 0; fuellung <= 7; ++fuellung) {
    const Bytes datei = support::with_signature(Bundle(), fuellung);
    BundleLage lage;
    ASSERT_EQ(formats::check_bundle(datei, lage), std::nullopt) << fuellung;
    // The signature takes the last 100 bytes; before it come the padding and then the trailer's 32
    // bytes.
    EXPECT_EQ(lage.trailer, datei.size() - 100 - fuellung - 32) << fuellung;
  }
  // Not a zero byte of padding, more than 7 of them, a table outside the file.
  Bytes bunt = support::with_signature(Bundle(), 3);
  // The last byte of padding, directly before the 100 bytes of the signature.
  bunt[bunt.size() - 101] = 1;
  EXPECT_EQ(Problem(bunt), "no bundle trailer at the end of the file");
  EXPECT_EQ(Problem(support::with_signature(Bundle(), 8)),
            "no bundle trailer at the end of the file");
  Bytes draussen = support::with_signature(Bundle(), 0);
  // The headers still state the table's full length, so it now reaches one byte beyond the file's
  // end.
  draussen.pop_back();
  EXPECT_EQ(Problem(draussen), "the signature lies outside the file");
  // Padding without a signature is no bundle either: the trailer ends the file.
  Bytes angehaengt = Bundle();
  angehaengt.push_back(0);
  EXPECT_EQ(Problem(angehaengt), "");
  angehaengt.back() = 7;
  EXPECT_EQ(Problem(angehaengt), "no bundle trailer at the end of the file");
}

TEST(Bundle, RefusesBadDirectories) {
  const std::string lang(64, 'a');
  const struct {
    std::vector<Datei> dateien;
    // The start of the expected text. Where it is just "file 2: ", the case leaves open which rule
    // about names refuses the file. A valid setup.exe comes first in those cases, so the missing
    // program is not what gets reported.
    const char* problem;
  } faelle[] = {
      {{}, "0 files, at most 64 allowed"},
      {{{"setup.exe", 1}, {"", 1}}, "file 2: name of 0 bytes"},
      {{{"setup.exe", 1}, {lang, 1}}, "file 2: name of 64 bytes"},
      {{{"setup.exe", 1}, {"a\\b", 1}}, "file 2: "},
      {{{"setup.exe", 1}, {"C:x", 1}}, "file 2: "},
      {{{"setup.exe", 1}, {"..", 1}}, "file 2: "},
      {{{"setup.exe", 1}, {"a\tb", 1}}, "file 2: "},
      {{{"setup.exe", 1}, {"a?", 1}}, "file 2: "},
      {{{"setup.exe", 1}, {"SETUP.EXE", 1}}, "file 2: name twice in the directory"},
      {{{std::string("Äpfel"_cp), 1}, {std::string("äPFEL"_cp), 1}},
       "file 2: name twice in the directory"},
      {{{"w_eiherX.000", 1}}, "no setup.exe in the directory"},
  };
  for (const auto& fall : faelle) {
    const std::string text = Problem(Bundle(fall.dateien));
    EXPECT_TRUE(text.starts_with(fall.problem) && text != "") << fall.problem << ": " << text;
  }
  std::vector<Datei> viele;
  for (int i = 0; i < 65; ++i) viele.push_back({"f" + std::to_string(i), 1});
  // Without setup.exe the list of 64 files below would be refused for that reason.
  viele[0].name = "setup.exe";
  EXPECT_EQ(Problem(Bundle(viele)), "65 files, at most 64 allowed");
  // One file less gives 64, the most that is allowed.
  viele.pop_back();
  EXPECT_EQ(Problem(Bundle(viele)), "");
}

TEST(Bundle, RefusesEntriesOutsideThePayload) {
  const struct {
    // File 1 takes the bytes 0 to 4, so file 2 must start at 5: 6 leaves a gap and 4 overlaps.
    // With 3 bytes it fills the payload of 8. A packed length of 2^64 - 1 would wrap 5 + length
    // around to 4, which looks as if it fitted.
    std::uint64_t offset2, gepackt2, nutzlast;
    const char* problem;
  } faelle[] = {
      {5, 3, 8, ""},
      {6, 2, 8, "file 2: does not start where the file before it ends"},
      {4, 4, 8, "file 2: does not start where the file before it ends"},
      {5, 4, 8, "file 2: ends behind the payload"},
      {5, ~std::uint64_t{0}, 8, "file 2: ends behind the payload"},
      {5, 2, 8, "the payload is longer than its files"},
  };
  for (const auto& fall : faelle) {
    std::vector<BundleEintrag> e = Eintraege({{"setup.exe", 5}, {"b", 0}});
    e[1].offset = fall.offset2;
    e[1].gepackt = fall.gepackt2;
    EXPECT_EQ(Problem(Bundle(e, fall.nutzlast)), fall.problem) << fall.problem;
  }
}

TEST(Bundle, RefusesLengthsWhoseSumOverflows) {
  constexpr std::uint64_t kHalb = std::uint64_t{1} << 63;
  const struct {
    std::uint64_t laenge1, laenge2, laenge3;
    const char* problem;
  } faelle[] = {
      {kHalb, kHalb - 1, 0, ""},  // 2^64 - 1: the most a sum may be
      {kHalb, kHalb, 0, "file 2: the files' lengths add up to more than 64 bits hold"},
      {kHalb, kHalb - 1, 1, "file 3: the files' lengths add up to more than 64 bits hold"},
      {~std::uint64_t{0}, ~std::uint64_t{0}, 0,
       "file 2: the files' lengths add up to more than 64 bits hold"},
  };
  for (const auto& fall : faelle) {
    // The packed lengths 5 + 2 + 1 fill the payload of 8 bytes exactly, so the unpacked lengths
    // set below are the one thing that can be refused.
    std::vector<BundleEintrag> e = Eintraege({{"setup.exe", 5}, {"b", 2}, {"c", 1}});
    e[0].laenge = fall.laenge1;
    e[1].laenge = fall.laenge2;
    e[2].laenge = fall.laenge3;
    EXPECT_EQ(Problem(Bundle(e, 8)), fall.problem) << fall.laenge1 << " " << fall.laenge2;
  }
}

TEST(Bundle, RefusesBadTrailerFields) {
  const Bytes gut = Bundle();
  const std::size_t t = gut.size() - 32;
  const struct {
    // The field's offset in the trailer: 8 for the payload's start, 16 for the directory's length,
    // 24 for its checksum. A start of 513 leaves 26 bytes of payload for files that need 27. A
    // directory of 11 bytes is shorter than its head of 12, and one of t - 511 bytes would begin
    // at 511, inside the launcher.
    std::size_t feld;
    std::uint64_t wert;
    std::string problem;
  } faelle[] = {
      {8, 100, "the payload's start lies outside the file"},
      {8, t + 1, "the payload's start lies outside the file"},
      {8, 513, "file 2: ends behind the payload"},
      {16, 11, "directory of 11 bytes does not fit"},
      {16, t - 511, "directory of " + std::to_string(t - 511) + " bytes does not fit"},
      {16, ~std::uint64_t{0}, "directory of 18446744073709551615 bytes does not fit"},
      {24, 0, "directory checksum differs"},
  };
  for (const auto& fall : faelle) {
    Bytes datei = gut;
    formats::put_u64le(std::span(datei).subspan(t + fall.feld).first<8>(), fall.wert);
    EXPECT_EQ(Problem(datei), fall.problem) << fall.problem;
  }
}

TEST(Bundle, RefusesEveryShortenedFileAndEveryChangedDirectoryByte) {
  const Bytes gut = Bundle();
  for (std::size_t laenge = 0; laenge < gut.size(); ++laenge) {
    // Every length from 0 to one byte less than the whole file, so a cut in the launcher, the
    // payload, the directory or the trailer must be noticed.
    EXPECT_NE(Problem(Bytes(gut.begin(), gut.begin() + laenge)), "") << laenge;
  }
  BundleLage lage;
  ASSERT_EQ(formats::check_bundle(gut, lage), std::nullopt);
  // Runs over the directory and the trailer. The payload is left out because check_bundle does not
  // read the streams; a change there is for the unpacker to find.
  for (std::size_t at = lage.verzeichnis; at < gut.size(); ++at) {
    Bytes datei = gut;
    datei[at] ^= 0x10;
    EXPECT_NE(Problem(datei), "") << at;
  }
}

TEST(Bundle, RefusesWhatIsNoWindowsProgram) {
  Bytes datei = Bundle();
  datei[0] = 'X';
  EXPECT_EQ(Problem(datei), "no Windows program before the payload: no DOS header (\"MZ\")");
  datei = Bundle();
  // The second letter of the "PE" signature.
  datei[support::kPeSignatureAt + 1] = 'X';
  EXPECT_EQ(Problem(datei), "no Windows program before the payload: no PE header");
  datei = Bundle();
  // 0x3c holds the position of the PE header. With 0xfffffff0, adding the size of a header in 32
  // bits could wrap around to a small number, so the position must be refused as lying outside the
  // file.
  formats::put_u32le(std::span(datei).subspan<0x3c, 4>(), 0xfffffff0u);
  EXPECT_EQ(Problem(datei), "no Windows program before the payload: no PE header");
  EXPECT_EQ(Problem(Bytes{'M', 'Z'}),
            "no Windows program before the payload: no DOS header (\"MZ\")");
}

// The launcher is checked before a file is compressed: a program whose headers check_bundle
// takes, and that carries no signature of its own, which would end the file before the
// payload.
TEST(Bundle, ALauncherNeedsPeHeadersAndNoSignature) {
  const auto problem = [](const Bytes& launcher) {
    // The launcher is passed as a size and a reading function, not as bytes, so the check can
    // fetch just the parts it needs.
    const std::optional<formats::Problem> p = formats::launcher_problem(
        launcher.size(), [&launcher](std::uint64_t offset, std::span<std::uint8_t> out) {
          if (offset > launcher.size() || launcher.size() - offset < out.size()) return false;
          std::copy_n(launcher.begin() + static_cast<std::ptrdiff_t>(offset), out.size(),
                      out.begin());
          return true;
        });
    return p ? p->text : "";
  };
  EXPECT_EQ(problem(Launcher()), "");
  EXPECT_EQ(problem(support::with_signature(Launcher(), 0)),
            "the launcher is signed: sign the bundle instead");
  // What is no program at all is refused as a bundle's head is.
  Bytes kein_mz = Launcher();
  kein_mz[0] = 'X';
  Bytes kein_pe = Launcher();
  kein_pe[support::kPeSignatureAt + 1] = 'X';
  for (const Bytes& datei : {Bytes{'M', 'Z'}, kein_mz, kein_pe}) {
    // Both checks must give the same text for the same broken program. The next line then rules
    // out that they agree by both accepting it.
    EXPECT_EQ(problem(datei), Problem(datei)) << datei.size();
    EXPECT_NE(problem(datei), "");
  }
}

}  // namespace
