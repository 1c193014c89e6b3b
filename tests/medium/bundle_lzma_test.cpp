// The LZMA streams of medium bundle: what the launcher expands back to the file, read in
// pieces of any size, the same stream whatever the pieces, and a failed read or write
// said as such.
#include "medium/bundle_lzma.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "support/bundle_image.h"

namespace {

using medium::LzmaFehler;

// Code-like bytes: calls to a few targets among patterned and random bytes.
std::string Programm() {
  std::mt19937 zufall(9);
  std::string out;
  while (out.size() < 600000) {
    const std::uint32_t ziel = 0x1000 * (zufall() % 16) - static_cast<std::uint32_t>(out.size());
    out += '\xe8';
    for (int i = 0; i < 4; ++i) out += static_cast<char>((ziel >> (8 * i)) & 0xff);
    for (std::uint32_t i = zufall() % 40; i > 0; --i) out += static_cast<char>(zufall() % 7);
  }
  return out;
}

// The stream of `datei`, read `stueck` bytes at a time.
LzmaFehler Packe(const std::string& datei, std::size_t stueck, bool x86, std::string& stream) {
  std::size_t bei = 0;
  stream.clear();
  return medium::lzma_stream(
      [&](std::span<std::uint8_t> into, std::size_t& count) {
        count = std::min({into.size(), stueck, datei.size() - bei});
        std::copy_n(datei.begin() + static_cast<std::ptrdiff_t>(bei), count, into.begin());
        bei += count;
        return true;
      },
      [&](std::span<const std::uint8_t> bytes) {
        stream.append(bytes.begin(), bytes.end());
        return true;
      },
      datei.size(), x86);
}

formats::BundleEintrag Eintrag(const std::string& datei, bool x86) {
  return {"setup.exe",
          0,
          0,
          datei.size(),
          formats::checksum_of(formats::as_bytes(datei)),
          x86 ? formats::StromArt::lzma_x86 : formats::StromArt::lzma};
}

TEST(BundleLzma, ExpandsToTheFileAndIsTheSameStreamInPiecesOfAnySize) {
  const std::string programm = Programm();
  for (const std::string& datei : {std::string(), std::string("kurz"), programm}) {
    for (const bool x86 : {false, true}) {
      std::string ganz, stueckweise;
      ASSERT_EQ(Packe(datei, SIZE_MAX, x86, ganz), LzmaFehler::keiner);
      EXPECT_EQ(support::Expand(ganz, Eintrag(datei, x86)), datei) << datei.size() << x86;
      for (const std::size_t stueck : {1, 3, 4096}) {
        ASSERT_EQ(Packe(datei.substr(0, 20000), stueck, x86, stueckweise), LzmaFehler::keiner);
        std::string erwartet;
        Packe(datei.substr(0, 20000), SIZE_MAX, x86, erwartet);
        EXPECT_EQ(stueckweise, erwartet) << stueck << x86;
      }
    }
  }
  // The filter pays on code: the stream of the program behind it is smaller.
  std::string ohne, mit;
  Packe(programm, SIZE_MAX, false, ohne);
  Packe(programm, SIZE_MAX, true, mit);
  EXPECT_LT(mit.size(), ohne.size() * 9 / 10);
}

TEST(BundleLzma, SaysAFailedReadOrWrite) {
  const std::string datei = Programm();
  std::size_t gelesen = 0;
  EXPECT_EQ(medium::lzma_stream(
                [&](std::span<std::uint8_t> into, std::size_t& count) {
                  count = std::min(into.size(), datei.size() - gelesen);
                  gelesen += count;
                  return gelesen < 300000;
                },
                [](std::span<const std::uint8_t>) { return true; }, datei.size(), true),
            LzmaFehler::lesen);
  std::size_t bei = 0, geschrieben = 0;
  EXPECT_EQ(medium::lzma_stream(
                [&](std::span<std::uint8_t> into, std::size_t& count) {
                  count = std::min(into.size(), datei.size() - bei);
                  std::copy_n(datei.begin() + static_cast<std::ptrdiff_t>(bei), count,
                              into.begin());
                  bei += count;
                  return true;
                },
                [&](std::span<const std::uint8_t> bytes) {
                  geschrieben += bytes.size();
                  return geschrieben < 1000;
                },
                datei.size(), false),
            LzmaFehler::schreiben);
}

}  // namespace
