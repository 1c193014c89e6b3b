// Short strings and code page 1252: the two ways texts of the program are held.
#include <gtest/gtest.h>

#include <cstring>

#include "text/cp1252.h"
#include "text/short_string.h"
#include "text/unicode.h"

using namespace cp1252::literals;

namespace {

TEST(ShortString, AssigningALongerTextCutsIt) {
  ShortString<5> s = "Weiherwerk";
  EXPECT_EQ(s.view(), "Weihe");
  s = "ab";
  EXPECT_EQ(s.size(), 2u);
  ShortString<3> t = s + std::string("cdef");
  EXPECT_EQ(t.view(), "abc");
  ShortString<80> wide = ShortString<2>("D:");
  EXPECT_EQ(wide.view(), "D:");
}

TEST(ShortString, EncodesLengthByteAndAllCharacterBytes) {
  ShortString<4> s = "abcd";
  s = "xy";  // the bytes after the length keep what was there
  std::uint8_t out[5];
  s.encode(out);
  const std::uint8_t expected[5] = {2, 'x', 'y', 'c', 'd'};
  EXPECT_EQ(0, std::memcmp(out, expected, 5));
  EXPECT_EQ(decltype(s)::kEncodedSize, 5u);

  const std::uint8_t stored[5] = {200, 'a', 'b', 'c', 'd'};  // a length above N counts as N
  const auto d = ShortString<4>::decode(stored);
  EXPECT_EQ(d.view(), "abcd");
  std::uint8_t again[5];
  ShortString<4>::decode(expected).encode(again);
  EXPECT_EQ(0, std::memcmp(again, expected, 5)) << "decode and encode keep every byte";
}

TEST(Cp1252, LiteralsAreConvertedAtCompileTime) {
  static_assert("läuft"_cp == std::string_view("l\xE4uft"));
  static_assert("€ „Größe“ …"_cp == std::string_view("\x80 \x84Gr\xF6\xDF"
                                                     "e\x93 \x85"));
  EXPECT_EQ("Schließen"_cp.size(), 9u);
}

TEST(Cp1252, EveryByteSurvivesUtf8AndUtf16) {
  std::string all;
  for (int b = 1; b < 256; ++b) all.push_back(static_cast<char>(b));
  EXPECT_EQ(cp1252::from_utf8(cp1252::to_utf8(all)), all);
  EXPECT_EQ(cp1252::from_utf16(cp1252::to_utf16(all)), all);
  EXPECT_EQ(cp1252::to_utf8("\x80"), "€");
}

TEST(Cp1252, WideTextHasOneUtf16UnitPerByte) {
  // 0x80 to 0x9F are where the code page differs from Latin-1; its five undefined bytes
  // become the C1 controls of their value.
  std::string high;
  for (int b = 0x80; b < 0xA0; ++b) high.push_back(static_cast<char>(b));
  const struct {
    std::string_view text;
    std::wstring_view wide;
  } kCases[] = {
      {high, L"€\u0081‚ƒ„…†‡ˆ‰Š‹Œ\u008DŽ\u008F\u0090‘’“”•–—˜™š›œ\u009DžŸ"},
      {"Größe läuft: Ärger, Öfen, Übel"_cp, L"Größe läuft: Ärger, Öfen, Übel"},
      {"", L""},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(cp1252::to_wide(c.text), c.wide) << cp1252::to_utf8(c.text);
    const std::u16string utf16 = cp1252::to_utf16(c.text);
    EXPECT_EQ(std::wstring(utf16.begin(), utf16.end()), c.wide) << cp1252::to_utf8(c.text);
  }
}

TEST(Unicode, Utf16BecomesUtf8) {
  const struct {
    std::u16string_view utf16;
    std::string_view utf8;
  } kCases[] = {
      {u"Größe € Ÿ", "Größe € Ÿ"},
      {u"Fisch 🐟", "Fisch 🐟"},            // a surrogate pair: one code point
      {u"a\xD83D-b", "a\xED\xA0\xBD-b"},  // an unpaired high surrogate
      {u"\xDC1F", "\xED\xB0\x9F"},        // an unpaired low surrogate
      {u"\xD83D", "\xED\xA0\xBD"},        // a high surrogate at the end
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(unicode::utf8_from_utf16(c.utf16), c.utf8) << c.utf8;
    const std::wstring wide(c.utf16.begin(), c.utf16.end());
    EXPECT_EQ(unicode::utf8_from_wide(wide), c.utf8) << c.utf8;
  }
  EXPECT_EQ(unicode::utf8_from_wide(L"Fisch 🐟"), "Fisch 🐟");
}

TEST(Cp1252, CharactersOutsideTheCodePageAreRefused) {
  EXPECT_FALSE(cp1252::from_utf8("Fisch 🐟"));
  EXPECT_FALSE(cp1252::from_utf8("Ω"));
  EXPECT_FALSE(cp1252::from_utf8("\xC3"));  // cut UTF-8 sequence
  EXPECT_EQ(cp1252::from_utf16(u"Ω"), "?");
}

TEST(Cp1252, CaseIsIgnoredForLettersOfTheCodePage) {
  EXPECT_TRUE(cp1252::equal_ignoring_case("wweiherixd", "WWEIHERIXD"));
  EXPECT_TRUE(cp1252::equal_ignoring_case("größe"_cp, "GRÖßE"_cp));
  EXPECT_TRUE(cp1252::equal_ignoring_case("šœžÿ"_cp, "ŠŒŽŸ"_cp));
  EXPECT_FALSE(cp1252::equal_ignoring_case("÷"_cp, "×"_cp));
  EXPECT_FALSE(cp1252::equal_ignoring_case("a", "ab"));
}

}  // namespace
