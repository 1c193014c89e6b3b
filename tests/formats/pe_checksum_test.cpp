// The checksum of a Windows program's PE header: where its field lies, the sum over the
// file, and what is no PE image. The expected sums are worked out by hand (one of them in
// docs/formats/bundle.md); the test of the shipped programs holds the routine against the
// sums the linker writes.
#include "formats/pe_checksum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include "formats/endian.h"
#include "support/pe_program.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Where the field lies in support::pe_image: e_lfanew 64, + 4 + 20 + 64.
constexpr std::size_t kFeld = 152;

TEST(PeChecksum, SumsTheWordsFoldingTheirCarriesAndAddsTheLength) {
  const struct {
    const char* fall;
    std::size_t groesse;
    std::function<void(Bytes&)> aendern;
    std::uint32_t summe;
  } faelle[] = {
      // The headers' words: 5a4d + 0040 + 4550 + 8664 + 0001 + 00f0 + 0002 + 020b + 1000
      // + 0200 + 0002 + 0010 = 1_3b51, the section's name and place 742e + 7865 + 0074 + 0010
      // + 1000 + 0200 = ff17, together 2_3a68, folded 3a6a; with the length 0x200: 3c6a.
      {"the smallest image", 512, [](Bytes&) {}, 0x3c6a},
      {"the field's own bytes count as zero", 512,
       [](Bytes& b) { std::fill_n(b.begin() + kFeld, 4, 0xff); }, 0x3c6a},
      // 128 words of 8001 in the section, whose raw size becomes 0100: 2_3a68 + 0100 +
      // 40_0080 = 42_3be8, folded 3be8 + 42 = 3c2a, with the length 0x300: 3f2a.
      {"carries fold back", 768,
       [](Bytes& b) {
         for (std::size_t i = 512; i < 768; i += 2) {
           formats::put_u16le(std::span(b).subspan(i).first<2>(), 0x8001);
         }
       },
       0x3f2a},
      // The byte 01 as a word, the section's raw size one more, the length one more.
      {"a last odd byte is a word of its own", 513, [](Bytes& b) { b[512] = 1; }, 0x3c6d},
  };
  for (const auto& f : faelle) {
    Bytes image = support::pe_image({.size = f.groesse});
    f.aendern(image);
    ASSERT_EQ(formats::pe_checksum_field(image), kFeld) << f.fall;
    EXPECT_EQ(formats::pe_checksum(image, kFeld), f.summe) << f.fall;
    ASSERT_TRUE(formats::set_pe_checksum(image)) << f.fall;
    EXPECT_EQ(formats::get_u32le(std::span<const std::uint8_t>(image).subspan<kFeld, 4>()), f.summe)
        << f.fall;
    EXPECT_EQ(formats::pe_checksum(image, kFeld), f.summe) << f.fall << ": the written sum";
  }
}

// A bundle is summed as it is written: the pieces may split a word, or the field, anywhere.
TEST(PeChecksum, SumsAFileInPiecesAsWhole) {
  Bytes image = support::pe_image({.size = 769});
  for (std::size_t i = 512; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 37);
  std::fill_n(image.begin() + kFeld, 4, 0xab);
  const std::uint32_t whole = formats::pe_checksum(image, kFeld);
  for (const std::size_t piece : {1, 2, 3, 150, 151, 153, 154, 155, 768}) {
    formats::PeChecksum checksum(kFeld);
    for (std::size_t at = 0; at < image.size(); at += piece) {
      checksum.add(std::span(image).subspan(at, std::min(piece, image.size() - at)));
    }
    EXPECT_EQ(checksum.value(), whole) << "pieces of " << piece;
  }
}

TEST(PeChecksum, FindsNoFieldInWhatIsNoPeImage) {
  const struct {
    const char* fall;
    std::function<void(Bytes&)> aendern;
  } faelle[] = {
      {"no MZ", [](Bytes& b) { b[0] = 'X'; }},
      {"no PE signature", [](Bytes& b) { b[64 + 1] = 'X'; }},
      {"its header behind the end",
       [](Bytes& b) { formats::put_u32le(std::span(b).subspan<0x3c, 4>(), 500); }},
      {"an optional header without the field",
       [](Bytes& b) { formats::put_u16le(std::span(b).subspan(64 + 4 + 16).first<2>(), 64); }},
  };
  for (const auto& f : faelle) {
    Bytes image = support::pe_image();
    f.aendern(image);
    const Bytes vorher = image;
    EXPECT_EQ(formats::pe_checksum_field(image), std::nullopt) << f.fall;
    EXPECT_FALSE(formats::set_pe_checksum(image)) << f.fall;
    EXPECT_EQ(image, vorher) << f.fall;
  }
  EXPECT_EQ(formats::pe_checksum_field(Bytes{'M', 'Z'}), std::nullopt) << "two bytes";
}

}  // namespace
