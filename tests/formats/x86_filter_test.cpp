// The x86 branch filter: the standard filter's bytes, the same in pieces of any size as in
// one, and back again to the very bytes it was given.
#include "formats/x86_filter.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "formats/byte_span.h"

namespace {

using formats::X86Filter;

// The file through the filter in pieces of the given sizes (the last one repeated), each
// rest carried to the front of the next piece as the bundle's streams carry it.
std::string Gefiltert(std::string datei, X86Filter::Richtung richtung,
                      std::vector<std::size_t> stuecke) {
  X86Filter filter(richtung);
  std::string out, offen;
  std::size_t bei = 0, k = 0;
  while (bei < datei.size()) {
    const std::size_t n = std::min(stuecke[std::min(k++, stuecke.size() - 1)], datei.size() - bei);
    offen += datei.substr(bei, n);
    bei += n;
    const std::size_t fertig = filter.wandle(formats::as_writable_bytes(offen));
    EXPECT_LE(offen.size() - fertig, X86Filter::kMaxRest);
    out += offen.substr(0, fertig);
    offen.erase(0, fertig);
  }
  return out + offen;
}

std::string Ganz(const std::string& datei, X86Filter::Richtung richtung) {
  return Gefiltert(datei, richtung, {datei.size() + 1});
}

// Calls and jumps near and far, opcodes among the bytes of others' displacements, and
// what the .xz tools' x86 filter makes of them.
const std::string kCode(
    "\xe8\x00\x00\x00\x00\xe8\xfb\xff\xff\xff\xe9\x10\x20\x30\x12\xe8\xe8\x00\x00\x00\x00\xe8\xe9"
    "\x00"
    "\xfe\x12\x00\xff\x90\xe8\xff\xff\xff\x00\xe9\xe8\xe8\xff\x00\x00\xff\xff\xe7\xff\xe9\xf3\xe8"
    "\x00"
    "\xe8\x15\xff\x50\x07\xe8\xe9\x7b\xff\xff\x64\x00\xe8\xff\xff\x00\xe9\xe8\x23\xff\x00\xe8\xe8"
    "\xe9"
    "\xff\xff\xe8\x00\xe8\x00\xff\xe9\xe8\xe8\xff\x5a\xff\xe9\xff\xff\xe9\x00\xe8\xe9\xc9\xe8\xe9"
    "\x00",
    96);
const std::string kGefiltert(
    "\xe8\x05\x00\x00\x00\xe8\x05\x00\x00\x00\xe9\x10\x20\x30\x12\xe8\xfc\x00\x00\x00\x00\xe8\xe9"
    "\x1b"
    "\xfe\x12\x00\xff\x90\xe8\x21\x00\x00\xff\xe9\x0f\xe9\xff\x00\x00\xff\xff\xe7\xff\xe9\xf3\xe8"
    "\x33"
    "\xe8\x15\xff\x50\x07\xe8\x23\x7c\xff\xff\x64\x00\xe8\xff\xff\x00\xe9\x2d\x24\xff\x00\xe8\x32"
    "\xea"
    "\xff\xff\xe8\x4f\xe8\x00\xff\xe9\xe8\x3d\x00\x5b\xff\xe9\x59\x00\xea\x00\xe8\xe9\x29\xe9\xe9"
    "\x00",
    96);

TEST(X86Filter, WritesTheBytesOfTheStandardFilter) {
  EXPECT_EQ(Ganz(kCode, X86Filter::Richtung::hin), kGefiltert);
  EXPECT_EQ(Ganz(kGefiltert, X86Filter::Richtung::zurueck), kCode);
  // Fewer than 5 bytes hold no instruction: they stay as they are.
  EXPECT_EQ(Ganz(std::string("\xe8\x00\x00\x00", 4), X86Filter::Richtung::hin),
            std::string("\xe8\x00\x00\x00", 4));
}

// Real code: the start of the test program itself, x86 as every build of it here.
std::string DiesesProgramm() {
  std::ifstream in("/proc/self/exe", std::ios::binary);
  std::string bytes(512 * 1024, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

TEST(X86Filter, GivesTheSameInPiecesOfAnySizeAndBackTheSameBytes) {
  std::mt19937 zufall(5);
  std::string dicht(200000, '\0');  // opcodes and near bytes everywhere
  for (char& c : dicht) {
    const char arten[] = {'\xe8', '\xe9', '\x00', '\xff', static_cast<char>(zufall())};
    c = arten[zufall() % 5];
  }
  const std::string programm = DiesesProgramm();
  for (const std::string* datei : {&kCode, static_cast<const std::string*>(&dicht), &programm}) {
    const std::string hin = Ganz(*datei, X86Filter::Richtung::hin);
    EXPECT_NE(hin, *datei);
    for (const std::vector<std::size_t>& stuecke :
         std::vector<std::vector<std::size_t>>{{1}, {4}, {5}, {7, 1, 3}, {65536}, {9999, 2}}) {
      EXPECT_EQ(Gefiltert(*datei, X86Filter::Richtung::hin, stuecke), hin) << stuecke[0];
      EXPECT_EQ(Gefiltert(hin, X86Filter::Richtung::zurueck, stuecke), *datei) << stuecke[0];
    }
  }
}

}  // namespace
