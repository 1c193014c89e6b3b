// The journal of the data conversion: the worked example of its format document, and
// every way a journal can be incomplete or damaged.
#include "formats/umsetzung.h"

#include <gtest/gtest.h>

#include <string>

#include "formats/byte_span.h"

namespace {

using formats::UmsetzProtokoll;

// docs/formats/conversion-journal.md: four pond records with the codes 0, 1, 2 and 255.
const std::string kBeispiel(
    "WXUMSETZ"
    "\x04\x00\x00\x00"
    "\x03\x01\x0a\x01"
    "\x78\x56\x34\x12"
    "\x00\x01\x02\xff",
    24);

// The literal needs its explicit length of 24 because it contains zero bytes. At offset 16 stands
// the pond checksum, low byte first (0x12345678 as 78 56 34 12), and from 20 on the codes, one
// byte per record.
TEST(UmsetzProtokoll, TheWorkedExample) {
  UmsetzProtokoll p;
  p.codes = {0, 1, 2, 255};
  p.teich_pruefsumme = 0x12345678;
  EXPECT_EQ(p.encode(), kBeispiel);
  const auto back = UmsetzProtokoll::decode(formats::as_bytes(kBeispiel));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->codes, p.codes);
  EXPECT_EQ(back->teich_pruefsumme, 0x12345678u);
}

TEST(UmsetzProtokoll, AnEmptyPondFileHasAJournalToo) {
  UmsetzProtokoll p;
  const std::string bytes = p.encode();
  EXPECT_EQ(bytes.size(), UmsetzProtokoll::kKopfLaenge);
  const auto back = UmsetzProtokoll::decode(formats::as_bytes(bytes));
  ASSERT_TRUE(back);
  EXPECT_TRUE(back->codes.empty());
}

TEST(UmsetzProtokoll, IncompleteOrDamagedJournalsAreRefused) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  // Works on a copy, so each case differs from the sound example in one byte: offset 0 is in the
  // mark, 8 is the low byte of the count, 22 the third code.
  auto changed = [](std::size_t at, char to) {
    std::string b = kBeispiel;
    b[at] = to;
    return b;
  };
  const Case cases[] = {
      {"nothing", ""},
      {"half a header", kBeispiel.substr(0, 10)},
      {"a code missing", kBeispiel.substr(0, kBeispiel.size() - 1)},
      {"a code too many", kBeispiel + "\x07"},
      {"another mark", changed(0, 'X')},
      {"another count", changed(8, '\x05')},
      {"a code changed", changed(22, '\x03')},
      {"zeros where the codes were", kBeispiel.substr(0, 20) + std::string(4, '\0')},
  };
  // In the last two cases length, count and header are intact, so decode can refuse them only by
  // looking at the codes themselves.
  for (const Case& c : cases) {
    EXPECT_FALSE(UmsetzProtokoll::decode(formats::as_bytes(c.bytes))) << c.what;
  }
}

TEST(UmsetzProtokoll, CodesAboveOneAreLoweredOnce) {
  // Lowering is not repeatable: 3 becomes 2, and a second pass would make it 1, which is why an
  // interrupted conversion needs the old codes from a journal.
  const std::pair<int, int> cases[] = {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {255, 254}};
  for (auto [alt, neu] : cases) {
    EXPECT_EQ(formats::umgesetzter_code(static_cast<std::uint8_t>(alt)), neu) << alt;
  }
}

}  // namespace
