// The launcher's unpacking: every file comes out whole and checked, and a damaged stream,
// a refused write or a cancel stops the run without ending the file concerned.
#include "formats/bundle_entpacker.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "formats/byte_span.h"
#include "support/bundle_image.h"

namespace {

using formats::Ergebnis;

// A bundle of the files behind a minimal launcher, and where its parts lie.
struct Bundle {
  // `lage` is filled in directly, as no directory or trailer is written behind the payload. The
  // damage cases can therefore change an entry in `lage` or a byte in `bytes` independently of
  // each other.
  std::vector<std::uint8_t> bytes;
  formats::BundleLage lage;

  explicit Bundle(const std::map<std::string, std::string>& dateien,
                  formats::StromArt art = formats::StromArt::zlib) {
    bytes = support::pe_image();
    const support::BundlePayload payload = support::bundle_payload(dateien, art);
    // Has to be computed before the payload is appended, because `bytes.size()` is still the
    // payload's start here. The second value is the payload's end; the trailer's position stays 0,
    // there being no trailer.
    lage = {bytes.size(), bytes.size() + payload.bytes.size(), 0, payload.entries};
    bytes.insert(bytes.end(), payload.bytes.begin(), payload.bytes.end());
  }

  // The returned function refers to this bundle and copies nothing, so the bundle must outlive it,
  // and a later change to `bytes` is seen by the next read.
  formats::ReadAt Reader() const {
    return [this](std::uint64_t offset, std::span<std::uint8_t> out) {
      // The room left is compared by subtraction, since `offset + out.size()` could wrap around
      // for a huge offset. A read that does not fit completely fails as a whole.
      if (offset > bytes.size() || bytes.size() - offset < out.size()) return false;
      std::copy_n(bytes.begin() + offset, out.size(), out.begin());
      return true;
    };
  }
};

// Collects the files; `fehler_bei` makes the write of that many bytes in all fail.
struct Sammler {
  // Filled by the third callback alone, so a file listed here was ended by the unpacker and not
  // merely begun or written in part.
  std::map<std::string, std::string> fertig;
  std::string offen;
  std::string name;
  // The total is compared after a piece is counted: with 1, a file without bytes still passes, as
  // 0 < 1, and the first piece with content fails. SIZE_MAX means that no write in these tests
  // fails.
  std::size_t fehler_bei = SIZE_MAX;
  std::size_t geschrieben = 0;

  // The callbacks capture `this`, so the collector must stay in place while the returned target is
  // in use. Beginning a file clears `offen`, which drops whatever an unfinished file before it
  // left behind.
  formats::Ziel Ziel() {
    return {[this](const formats::BundleEintrag& e) {
              name = e.name;
              offen.clear();
              return true;
            },
            [this](std::span<const std::uint8_t> stueck) {
              geschrieben += stueck.size();
              offen.append(stueck.begin(), stueck.end());
              return geschrieben < fehler_bei;
            },
            [this] {
              fertig[name] = offen;
              return true;
            }};
  }
};

// Bytes with a call every 1000 bytes, which the x86 filter converts.
std::string Gross() {
  std::string out;
  // The values repeat after 253 bytes, which keeps the file compressible, and its 700000 bytes are
  // enough for a cancel to fall inside it.
  for (int i = 0; i < 700000; ++i) out += static_cast<char>((i * 31) % 253);
  // E8 is the x86 call opcode, followed by a relative distance of 4 bytes, here 0x10. The length 5
  // has to be given because the text contains NUL bytes.
  for (std::size_t i = 0; i + 5 < out.size(); i += 1000) out.replace(i, 5, "\xe8\x10\0\0\0", 5);
  return out;
}

// A map is ordered by name, so entry 0 is the empty leer.txt, entry 1 setup.exe and entry 2 the
// sum file. The damage cases below rely on these indices.
const std::map<std::string, std::string> kDateien = {
    {"setup.exe", Gross()}, {"leer.txt", ""}, {"w_eiherX.sum", "WEIHERIX-Pruefsummen\n"}};

// The first stream's FLG with `bits` and the check bits that make its header valid again.
void SetzeFlg(Bundle& b, std::uint8_t bits) {
  const unsigned cmf = b.bytes[b.lage.nutzlast];
  unsigned flg = bits;
  // zlib demands that CMF * 256 + FLG be a multiple of 31. With CMF 0x78 and bits 0x20 the
  // remainder of 0x7820 is 0, so 31 is added and FLG becomes 0x3f, which still has the bit 0x20
  // set.
  flg += 31 - ((cmf << 8) | flg) % 31;
  b.bytes[b.lage.nutzlast + 1] = static_cast<std::uint8_t>(flg);
}

// A progress callback that lets the run go on, so that a cancel cannot be the reason for a
// failure.
const auto kImmer = [](std::uint64_t) { return true; };

constexpr formats::StromArt kArten[] = {formats::StromArt::zlib, formats::StromArt::lzma,
                                        formats::StromArt::lzma_x86};

TEST(Entpacker, UnpacksEveryFileWholeOfEveryKind) {
  for (const formats::StromArt art : kArten) {
    const Bundle bundle(kDateien, art);
    Sammler sammler;
    std::uint64_t zuletzt = 0;
    // The comma expression stores the count and then yields true; returning the assignment itself
    // would cancel the run at a count of 0.
    EXPECT_EQ(formats::entpacke(bundle.lage, bundle.Reader(), sammler.Ziel(),
                                [&](std::uint64_t n) { return zuletzt = n, true; }),
              Ergebnis::ok);
    EXPECT_EQ(sammler.fertig, kDateien);
    EXPECT_EQ(zuletzt, formats::benoetigte_bytes(bundle.lage));
    // 700000 bytes of setup.exe, none of leer.txt and the 21 bytes of the sum file.
    EXPECT_EQ(zuletzt, Gross().size() + 21);
  }
}

// The LZMA stream of setup.exe with its properties' byte and its dictionary's size set.
void SetzeLzma(Bundle& b, std::uint8_t lc_lp_pb, std::uint32_t woerterbuch) {
  // An LZMA stream here starts with one byte for lc + 9 * (lp + 5 * pb), then the dictionary size
  // in four bytes, low byte first. 0x5d = 93 is lc 3, lp 0, pb 2, and 0x5e makes it lc 4; 9 * 5 *
  // 5 = 225 is the first value out of range, since 8 + 9 * (4 + 5 * 4) = 224.
  const std::uint64_t at = b.lage.nutzlast + b.lage.eintraege[1].offset;
  b.bytes[at] = lc_lp_pb;
  for (int i = 0; i < 4; ++i) b.bytes[at + 1 + i] = (woerterbuch >> (8 * i)) & 0xff;
}

TEST(Entpacker, RefusesEveryDamageOfAnLzmaStream) {
  const struct {
    const char* fall;
    // Changes either the stored bytes or the entry that describes them. Entry 0 is the empty file:
    // a packed length of 4 cuts its five bytes of properties, and one byte more takes in the first
    // byte of setup.exe's stream.
    std::function<void(Bundle&)> beschaedige;
  } faelle[] = {
      {"a flipped byte", [](Bundle& b) { b.bytes[b.lage.nutzlast + 1000] ^= 1; }},
      {"the checksum", [](Bundle& b) { b.lage.eintraege[1].summe.low ^= 1; }},
      {"decodes to more than its length", [](Bundle& b) { --b.lage.eintraege[1].laenge; }},
      {"decodes to less than its length", [](Bundle& b) { ++b.lage.eintraege[1].laenge; }},
      {"the stream cut", [](Bundle& b) { --b.lage.eintraege[1].gepackt; }},
      {"the properties cut", [](Bundle& b) { b.lage.eintraege[0].gepackt = 4; }},
      {"bytes behind the end mark", [](Bundle& b) { ++b.lage.eintraege[0].gepackt; }},
      {"lc, lp and pb out of range", [](Bundle& b) { SetzeLzma(b, 9 * 5 * 5, 1 << 16); }},
      // A hostile header must not make the reader allocate gigabytes.
      {"a dictionary above 64 MiB",
       [](Bundle& b) { SetzeLzma(b, 0x5d, formats::kLzmaMaxWoerterbuch + 1); }},
      {"a dictionary of 4 GiB", [](Bundle& b) { SetzeLzma(b, 0x5d, 0xffffffff); }},
      {"another lc", [](Bundle& b) { SetzeLzma(b, 0x5e, 1 << 16); }},
      {"read as without the filter",
       [](Bundle& b) { b.lage.eintraege[1].art = formats::StromArt::lzma; }},
      {"a kind no reader knows", [](Bundle& b) { b.lage.eintraege[0].art = formats::StromArt{3}; }},
  };
  for (const auto& fall : faelle) {
    Bundle bundle(kDateien, formats::StromArt::lzma_x86);
    fall.beschaedige(bundle);
    Sammler sammler;
    formats::Ziel ziel = sammler.Ziel();
    // No file is handed on beyond its length.
    std::uint64_t laenge = 0;
    // The original callbacks are copied before they are replaced; a wrapper that called
    // `ziel.beginne` or `ziel.schreibe` instead would call itself without end.
    const auto beginne = ziel.beginne;
    const auto schreibe = ziel.schreibe;
    // The length comes from the entry as damaged, so for the case with a shortened length the
    // limit is the shortened one.
    ziel.beginne = [&](const formats::BundleEintrag& e) { return laenge = e.laenge, beginne(e); };
    ziel.schreibe = [&](std::span<const std::uint8_t> stueck) {
      // Checked before the piece is appended: what the file already holds plus this piece must fit
      // its length. An excess has to be caught before it is handed on, not just reported at the
      // end.
      EXPECT_LE(sammler.offen.size() + stueck.size(), laenge) << fall.fall;
      return schreibe(stueck);
    };
    EXPECT_EQ(formats::entpacke(bundle.lage, bundle.Reader(), ziel, kImmer), Ergebnis::beschaedigt)
        << fall.fall;
    // Files that came before the damage may have been ended, and those must have their full
    // content. A damaged file in the list would differ from the original here.
    for (const auto& [name, inhalt] : sammler.fertig) {
      EXPECT_EQ(inhalt, kDateien.at(name)) << fall.fall << ": " << name;
    }
  }
}

TEST(Entpacker, RefusesEveryDamageAndEndsNoDamagedFile) {
  const struct {
    const char* fall;
    // The default kind is zlib, so these cases damage the zlib header, the deflate data, the
    // closing Adler-32 or the entry. Cutting the file's last byte makes the reader itself refuse,
    // which must count as damage too.
    std::function<void(Bundle&)> beschaedige;
  } faelle[] = {
      {"a flipped byte", [](Bundle& b) { b.bytes[b.lage.nutzlast + 1000] ^= 1; }},
      {"the checksum", [](Bundle& b) { b.lage.eintraege[1].summe.low ^= 1; }},
      {"one byte longer", [](Bundle& b) { ++b.lage.eintraege[1].laenge; }},
      {"one byte shorter", [](Bundle& b) { --b.lage.eintraege[1].laenge; }},
      {"the stream cut", [](Bundle& b) { --b.lage.eintraege[1].gepackt; }},
      {"bytes behind the stream", [](Bundle& b) { ++b.lage.eintraege[0].gepackt; }},
      {"the file cut", [](Bundle& b) { b.bytes.resize(b.bytes.size() - 1); }},
      {"the Adler-32",
       [](Bundle& b) { b.bytes[b.lage.nutzlast + b.lage.eintraege[0].gepackt - 1] ^= 1; }},
      {"a header that is not deflate", [](Bundle& b) { b.bytes[b.lage.nutzlast] = 0x77; }},
      {"the header's check bits", [](Bundle& b) { b.bytes[b.lage.nutzlast + 1] ^= 1; }},
      {"a preset dictionary", [](Bundle& b) { SetzeFlg(b, 0x20); }},
      {"a window above 32 KiB",
       [](Bundle& b) {
         // The low half 8 still says deflate, while the high half 8 means a window of 2^(8 + 8) =
         // 64 KiB. It must be set before `SetzeFlg`, which computes the check bits from it;
         // otherwise the header would be refused for those bits and not for the window.
         b.bytes[b.lage.nutzlast] = 0x88;
         SetzeFlg(b, 0);
       }},
  };
  for (const auto& fall : faelle) {
    Bundle bundle(kDateien);
    fall.beschaedige(bundle);
    Sammler sammler;
    EXPECT_EQ(formats::entpacke(bundle.lage, bundle.Reader(), sammler.Ziel(), kImmer),
              Ergebnis::beschaedigt)
        << fall.fall;
    for (const auto& [name, inhalt] : sammler.fertig) {
      EXPECT_EQ(inhalt, kDateien.at(name)) << fall.fall << ": " << name;
    }
  }
}

TEST(Entpacker, StopsAtARefusedWriteAndAtACancel) {
  for (const formats::StromArt art : kArten) {
    const Bundle bundle(kDateien, art);
    Sammler sammler;
    // leer.txt has nothing to write and gets past this limit, so the failure comes with
    // setup.exe's first bytes.
    sammler.fehler_bei = 1;
    EXPECT_EQ(formats::entpacke(bundle.lage, bundle.Reader(), sammler.Ziel(), kImmer),
              Ergebnis::schreibfehler);
    EXPECT_EQ(sammler.name, "setup.exe");  // the first file with bytes to write
    EXPECT_EQ(sammler.fertig.count("setup.exe"), 0u);
    // A fresh collector, as the first one already holds counts and a refused file. The callback
    // gives up at a total of 300000, well inside setup.exe, which shows that progress is reported
    // within a file and not just between files.
    Sammler abgebrochen;
    EXPECT_EQ(formats::entpacke(bundle.lage, bundle.Reader(), abgebrochen.Ziel(),
                                [](std::uint64_t n) { return n < 300000; }),
              Ergebnis::abgebrochen);
    EXPECT_EQ(abgebrochen.fertig.count("setup.exe"), 0u);
  }
}

TEST(Entpacker, NeedsTheSumOfTheLengthsAndSaysWhenItOverflows) {
  formats::BundleLage lage;
  lage.eintraege = {{"a", 0, 0, 5}, {"b", 0, 0, 7}};
  EXPECT_EQ(formats::benoetigte_bytes(lage), 12u);
  // 2^64 - 3 plus 5 would wrap around to 2. The result must be the largest 64-bit value instead,
  // so that a caller comparing it with the free space does not take the bundle for a tiny one.
  lage.eintraege[1].laenge = ~std::uint64_t{0} - 2;
  EXPECT_EQ(formats::benoetigte_bytes(lage), ~std::uint64_t{0});
}

}  // namespace
