// Short strings and code page 1252: the two ways texts of the program are held.
#include <gtest/gtest.h>

#include <cstring>

#include "text/cp1252.h"
#include "text/short_string.h"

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
  static_assert("€ „Größe“ …"_cp == std::string_view("\x80 \x84Gr\xF6\xDF" "e\x93 \x85"));
  EXPECT_EQ("Schließen"_cp.size(), 9u);
}

TEST(Cp1252, EveryByteSurvivesUtf8AndUtf16) {
  std::string all;
  for (int b = 1; b < 256; ++b) all.push_back(static_cast<char>(b));
  EXPECT_EQ(cp1252::from_utf8(cp1252::to_utf8(all)), all);
  EXPECT_EQ(cp1252::from_utf16(cp1252::to_utf16(all)), all);
  EXPECT_EQ(cp1252::to_utf8("\x80"), "€");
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
