// The layouts of backup sets: blocks, header, counter and names.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "formats/sicherung.h"

using namespace formats;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Encodes records of one file into blocks, as a save does.
std::vector<Bytes> Encode(const std::vector<Bytes>& records, std::uint16_t satzlaenge,
                          bool kopfsatz = false) {
  std::vector<Bytes> blocks;
  Bytes block(block_groesse);
  Blockschreiber w(block.data(), satzlaenge, kopfsatz);
  for (const Bytes& r : records) {
    if (w.voll()) {
      blocks.push_back(block);
      w.neuer_block();
    }
    w.satz(r.data());
  }
  if (!w.leer()) blocks.push_back(block);
  return blocks;
}

std::vector<Bytes> Decode(const std::vector<Bytes>& blocks, std::uint16_t satzlaenge) {
  std::vector<Bytes> records;
  Bytes record(satzlaenge);
  for (const Bytes& b : blocks) {
    EXPECT_TRUE(block_lesen(b.data(), satzlaenge, record.data(), [&] {
      records.push_back(record);
      return true;
    }));
  }
  return records;
}

TEST(Sicherung, TheWorkedExample) {
  Bytes ab(41, 0);
  ab[0] = 'A';
  ab[1] = 'B';
  const auto blocks = Encode({ab, Bytes(41, 0)}, 41);
  ASSERT_EQ(blocks.size(), 1u);
  const Bytes start(blocks[0].begin(), blocks[0].begin() + 12);
  EXPECT_EQ(start, (Bytes{0x00, 0x02, 0x00, 0x03, 0x41, 0x42, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00}));
  EXPECT_EQ(Decode(blocks, 41), (std::vector<Bytes>{ab, Bytes(41, 0)}));
}

TEST(Sicherung, StoredLengths) {
  Bytes first(20, 0), last(20, 0), head(20, 7);
  first[0] = 1;
  last[19] = 9;
  const auto blocks = Encode({first, last}, 20);
  EXPECT_EQ(blocks[0][2] * 256 + blocks[0][3], 3) << "only the first byte set";
  EXPECT_EQ(blocks[0][7] * 256 + blocks[0][8], 20) << "the last byte set";
  // A header record keeps 14 bytes, the rest comes back as zeros.
  Bytes expected(20, 0);
  std::fill_n(expected.begin(), 14, 7);
  EXPECT_EQ(Decode(Encode({head, head}, 20, true), 20), (std::vector<Bytes>{expected, head}));
}

TEST(Sicherung, RecordsSpreadOverBlocksAndComeBack) {
  std::vector<Bytes> records;
  for (int i = 0; i < 300; ++i) records.push_back(Bytes(254, static_cast<std::uint8_t>(i + 1)));
  const auto blocks = Encode(records, 254);
  EXPECT_EQ(blocks.size(), 5u);  // 63 records of 256 bytes fit before a block is full
  EXPECT_EQ(Decode(blocks, 254), records);
  EXPECT_TRUE(Encode({}, 254).empty()) << "an empty file has no block";
}

TEST(Sicherung, DamagedBlocksAreRefusedWithoutReadingOutside) {
  Bytes record(41);
  const auto ok = [] { return true; };
  Bytes b(block_groesse, 0);
  b[1] = 1;     // one record
  b[3] = 42;    // stored length above the record length
  EXPECT_FALSE(block_lesen(b.data(), 41, record.data(), ok));
  b[3] = 3;
  b[0] = 0x7F;  // more entries than the block can hold
  EXPECT_FALSE(block_lesen(b.data(), 41, record.data(), ok));
  EXPECT_FALSE(block_lesen(b.data(), 0, record.data(), ok));
}

TEST(Sicherung, HeaderAndCounterLayouts) {
  Tsichkopf k;
  k.anzahl = 24;
  k.teiler = 2;
  k.eintrag[0] = {"\\WWEIHERIXD\\TEICH\\STAMM.DAT", 0, 11770, 1};
  k.eintrag[49].bloecke = 0x0102;
  Bytes out(kSichkopfGroesse);
  k.encode(out.data());
  EXPECT_EQ(out[0], 24);
  EXPECT_EQ(out[6], 2);
  EXPECT_EQ(out[9], 27) << "path length";
  EXPECT_EQ(out[9 + 43] | out[9 + 44] << 8, 11770);
  EXPECT_EQ(out[2406], 0x02);
  EXPECT_EQ(out[2407], 0x01);
  const Tsichkopf back = Tsichkopf::decode(out.data());
  EXPECT_EQ(back.eintrag[0].pfad.view(), "\\WWEIHERIXD\\TEICH\\STAMM.DAT");
  EXPECT_EQ(back.eintrag[0].bloecke, 1);

  Tsichstand s{9998, {1, 2, 3, 4, 5}};
  s.weiter();
  EXPECT_EQ(s.zaehler, 1);
  EXPECT_EQ(s.stempel, (std::array<std::int32_t, 5>{2, 3, 4, 5, 0}));
  Bytes st(kSichstandGroesse);
  s.encode(st.data());
  EXPECT_EQ(Tsichstand::decode(st.data()).stempel[3], 5);
}

TEST(Sicherung, Teiler) {
  const std::pair<std::uint64_t, std::uint16_t> cases[] = {
      {0, 1}, {24, 1}, {199, 1}, {250, 2}, {6553599, 65535}, {6553600, 65535}, {1u << 31, 65535}};
  for (const auto& [saetze, teiler] : cases) EXPECT_EQ(sich_teiler(saetze), teiler) << saetze;
}

TEST(Sicherung, NamesAndPaths) {
  EXPECT_EQ(satz_name(12), "TEI00012");
  EXPECT_EQ(satz_name(0), "TEI00000");
  EXPECT_EQ(satz_name(65535), "TEI65535");
  EXPECT_EQ(pfad_fehler("\\WWEIHERIXD\\TEICH\\STAMM.DAT"), "");
  EXPECT_EQ(pfad_fehler("\\wweiherixd\\teich\\stamm.dat"), "");
  for (const char* bad : {"\\WWEIHERIXD\\ss.dat", "\\WWEIHERIXD\\TEICH\\..\\x",
                          "\\WWEIHERIXD\\TEICH\\A\\B", "C:\\x", "\\WWEIHERIXD\\TEICH\\"}) {
    EXPECT_NE(pfad_fehler(bad), "") << bad;
  }
  int used = 0;
  for (const auto& d : datei_tabelle) used += d.name.empty() ? 0 : 1;
  EXPECT_EQ(used, 24);
}

}  // namespace
