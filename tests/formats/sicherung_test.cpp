// The layouts of backup sets: blocks, header, counter and names; the walk of a set.
#include "formats/sicherung.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "formats/byte_span.h"
#include "formats/set_check.h"
#include "support/system_test.h"

using namespace formats;

namespace {

using Bytes = std::vector<std::uint8_t>;

using Block = std::array<std::uint8_t, block_groesse>;

// Encodes records of one file into blocks, as a save does.
std::vector<Bytes> Encode(const std::vector<Bytes>& records, std::uint16_t satzlaenge,
                          bool kopfsatz = false) {
  // blocks grows only inside the callback below, so its size is the number of blocks the encoder
  // handed over.
  std::vector<Bytes> blocks;
  Block block;
  const Tdateiinfo datei{"TEST.DAT", satzlaenge, kopfsatz, true};
  // The encoder works in the single buffer `block`, so each full block is copied out here before
  // the next one is built in it.
  BlockEncoder encoder(datei, block, [&](auto voll) {
    blocks.emplace_back(voll.begin(), voll.end());
    return true;
  });
  for (const Bytes& r : records) EXPECT_TRUE(encoder.add(r));
  // add() hands a block over only when the next record no longer fits; the last, partly filled
  // block comes out through finish().
  EXPECT_TRUE(encoder.finish());
  EXPECT_EQ(encoder.entry().bloecke, blocks.size());
  return blocks;
}

// Appends the records of one block to `records`. The fixed-size span demands that b holds exactly
// block_groesse bytes; a vector of another size would be undefined behaviour.
bool DecodeBlock(const Bytes& b, std::uint16_t satzlaenge, std::vector<Bytes>& records) {
  Bytes record(puffer_groesse);
  return decode_block(std::span<const std::uint8_t, block_groesse>(b), satzlaenge, record,
                      [&](auto satz) {
                        // Copied at once, since `satz` may point into the one record buffer used
                        // for the whole block.
                        records.emplace_back(satz.begin(), satz.end());
                        return true;
                      });
}

std::vector<Bytes> Decode(const std::vector<Bytes>& blocks, std::uint16_t satzlaenge) {
  std::vector<Bytes> records;
  // Each block is decoded by itself: no record runs over from one block into the next.
  for (const Bytes& b : blocks) EXPECT_TRUE(DecodeBlock(b, satzlaenge, records));
  return records;
}

TEST(Sicherung, TheWorkedExample) {
  Bytes ab(41, 0);
  ab[0] = 'A';
  ab[1] = 'B';
  const auto blocks = Encode({ab, Bytes(41, 0)}, 41);
  ASSERT_EQ(blocks.size(), 1u);
  const Bytes start(blocks[0].begin(), blocks[0].begin() + 12);
  // High byte first: 2 records, then for each its stored length and that many bytes. "AB" is
  // stored as 3 bytes (41 42 00), the zero record also as 3. Trailing zeros are cut, but the
  // length stays at 3 even where fewer bytes are set; decoding fills up to the 41 bytes again.
  EXPECT_EQ(start, (Bytes{0x00, 0x02, 0x00, 0x03, 0x41, 0x42, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00}));
  EXPECT_EQ(Decode(blocks, 41), (std::vector<Bytes>{ab, Bytes(41, 0)}));
}

TEST(Sicherung, StoredLengths) {
  Bytes first(20, 0), last(20, 0), head(20, 7);
  first[0] = 1;
  last[19] = 9;
  const auto blocks = Encode({first, last}, 20);
  EXPECT_EQ(blocks[0][2] * 256 + blocks[0][3], 3) << "only the first byte set";
  // The second length stands at 7: 2 bytes of count, 2 of length and the 3 stored bytes of the
  // first record come before it.
  EXPECT_EQ(blocks[0][7] * 256 + blocks[0][8], 20) << "the last byte set";
  // A header record keeps 14 bytes, the rest comes back as zeros.
  Bytes expected(20, 0);
  std::fill_n(expected.begin(), 14, 7);
  // Both records go in alike, and only the first comes back cut: kopfsatz concerns the first
  // record of a file, not the later ones.
  EXPECT_EQ(Decode(Encode({head, head}, 20, true), 20), (std::vector<Bytes>{expected, head}));
}

TEST(Sicherung, RecordsSpreadOverBlocksAndComeBack) {
  std::vector<Bytes> records;
  // The fill value wraps at 256, so the record with i = 255 is all zeros and takes 3 stored bytes.
  // The other records store their full 254 bytes plus 2 of length.
  for (int i = 0; i < 300; ++i) records.push_back(Bytes(254, static_cast<std::uint8_t>(i + 1)));
  const auto blocks = Encode(records, 254);
  // Four full blocks take 4 * 63 = 252 records, the fifth the other 48.
  EXPECT_EQ(blocks.size(), 5u);  // 63 records of 256 bytes fit before a block is full
  EXPECT_EQ(Decode(blocks, 254), records);
  EXPECT_TRUE(Encode({}, 254).empty()) << "an empty file has no block";
}

TEST(Sicherung, TheEncoderRefusesRecordsOfAnotherLengthAndStopsWhenABlockIsNotWritten) {
  Block block;
  // One record of 10000 bytes to a block.
  const Tdateiinfo datei{"TEST.DAT", 10000, false, true};
  int geschrieben = 0;
  // Accepts the first block and refuses the second, as a full disk would.
  BlockEncoder encoder(datei, block, [&](auto) { return ++geschrieben < 2; });
  // A record of the wrong length is refused without touching the state: the adds after it run as
  // if it had never come.
  EXPECT_FALSE(encoder.add(Bytes(9999, 1)));
  EXPECT_TRUE(encoder.add(Bytes(10000, 1)));
  EXPECT_TRUE(encoder.add(Bytes(10000, 1))) << "the first block is written";
  EXPECT_FALSE(encoder.add(Bytes(10000, 1))) << "the second is not";
  EXPECT_EQ(encoder.entry().pfad.view(), "\\WWEIHERIXD\\TEICH\\TEST.DAT");
  // Only blocks the callback accepted are counted, so the refused second one is missing here.
  EXPECT_EQ(encoder.entry().bloecke, 1);
}

TEST(Sicherung, AFileNeedingMoreBlocksThanAHeaderEntryCountsIsRefused) {
  Block block;
  // One record of 16000 bytes to a block: 65535 records fill the most blocks an entry
  // counts, the next one needs one block more.
  const Tdateiinfo datei{"TEST.DAT", 16000, false, true};
  const Bytes satz(16000, 1);
  std::uint32_t geschrieben = 0;
  // Accepts every block and only counts them.
  BlockEncoder encoder(datei, block, [&](auto) { return ++geschrieben > 0; });
  // Each add writes the block of the record before it: after the loop 65534 blocks are written and
  // one is still in the buffer.
  for (std::uint32_t r = 0; r < kMaxBloecke; ++r) ASSERT_TRUE(encoder.add(satz)) << r;
  EXPECT_TRUE(encoder.add(satz)) << "block 65535 is written";
  EXPECT_FALSE(encoder.finish()) << "block 65536 cannot be counted";
  EXPECT_TRUE(encoder.too_many_blocks());
  // The limit is checked before the callback is called, so the block too many never reaches the
  // file.
  EXPECT_EQ(geschrieben, kMaxBloecke);
  EXPECT_EQ(encoder.entry().bloecke, 65535);
}

TEST(Sicherung, DamagedBlocksAreRefusedWithoutReadingOutside) {
  std::vector<Bytes> records;
  Bytes b(block_groesse, 0);
  b[1] = 1;     // one record
  b[3] = 42;    // stored length above the record length
  EXPECT_FALSE(DecodeBlock(b, 41, records));
  b[3] = 3;
  // Together with b[1] the count is now 0x7F01 = 32513. The stored length was put right first, so
  // that the count alone is the reason for the refusal.
  b[0] = 0x7F;  // more entries than the block can hold
  EXPECT_FALSE(DecodeBlock(b, 41, records));
  EXPECT_FALSE(DecodeBlock(b, 0, records));
  Bytes klein(40);
  EXPECT_FALSE(decode_block(std::span<const std::uint8_t, block_groesse>(b), 41, klein, [](auto) {
    return true;
  })) << "a record buffer too small for the record length";
}

TEST(Sicherung, HeaderAndCounterLayouts) {
  Tsichkopf k;
  k.anzahl = 24;
  k.teiler = 2;
  k.eintrag[0] = {"\\WWEIHERIXD\\TEICH\\STAMM.DAT", 0, 11770, 1};
  k.eintrag[49].bloecke = 0x0102;
  std::array<std::uint8_t, kSichkopfGroesse> out;
  k.encode(out);
  EXPECT_EQ(out[0], 24);
  EXPECT_EQ(out[6], 2);
  EXPECT_EQ(out[9], 27) << "path length";
  // Words of the header stand low byte first, unlike the counts and lengths in a block: 11770 =
  // 0x2DFA is stored as FA 2D.
  EXPECT_EQ(out[9 + 43] | out[9 + 44] << 8, 11770);
  EXPECT_EQ(out[2406], 0x02);
  EXPECT_EQ(out[2407], 0x01);
  const Tsichkopf back = Tsichkopf::decode(out);
  EXPECT_EQ(back.eintrag[0].pfad.view(), "\\WWEIHERIXD\\TEICH\\STAMM.DAT");
  EXPECT_EQ(back.eintrag[0].bloecke, 1);

  Tsichstand s{9998, {1, 2, 3, 4, 5}};
  // After 9998 the counter starts again at 1. The stempel values move one place forward, the
  // oldest drops out and 0 takes the last place.
  s.weiter();
  EXPECT_EQ(s.zaehler, 1);
  EXPECT_EQ(s.stempel, (std::array<std::int32_t, 5>{2, 3, 4, 5, 0}));
  std::array<std::uint8_t, kSichstandGroesse> st;
  s.encode(st);
  EXPECT_EQ(Tsichstand::decode(st).stempel[3], 5);
  // A counter file too short for its record counts as all zeros.
  EXPECT_EQ(Tsichstand::from_file(st).zaehler, 1);
  EXPECT_EQ(Tsichstand::from_file(std::span(st).first(23)).zaehler, 0);

  // The next set's number, as long as one can follow the counter.
  const std::pair<std::int32_t, std::optional<std::uint32_t>> naechste[] = {
      {0, 1}, {9998, 9999}, {65534, 65535}, {65535, std::nullopt}, {-1, std::nullopt},
      {2147483647, std::nullopt}, {-2147483647 - 1, std::nullopt}};
  // Numbers end at 65535, so a counter of 65535 has no successor, nor has a negative one. The two
  // extreme values of int32 must give an empty result too, without an overflow on the way.
  for (const auto& [zaehler, nummer] : naechste) {
    EXPECT_EQ((Tsichstand{zaehler, {}}.naechste_nummer()), nummer) << zaehler;
  }
}

TEST(Sicherung, Teiler) {
  // One for each full hundred of records, held between 1 and 65535: 199 gives 1, 250 gives 2,
  // 6553599 gives 65535, and 6553600 would give 65536 and is cut back.
  const std::pair<std::uint64_t, std::uint16_t> cases[] = {
      {0, 1}, {24, 1}, {199, 1}, {250, 2}, {6553599, 65535}, {6553600, 65535}, {1u << 31, 65535}};
  for (const auto& [saetze, teiler] : cases) EXPECT_EQ(sich_teiler(saetze), teiler) << saetze;
}

TEST(Sicherung, NamesAndPaths) {
  EXPECT_EQ(satz_name(12), "TEI00012");
  EXPECT_EQ(satz_name(0), "TEI00000");
  EXPECT_EQ(satz_name(65535), "TEI65535");
  EXPECT_FALSE(pfad_fehler("\\WWEIHERIXD\\TEICH\\STAMM.DAT"));
  EXPECT_FALSE(pfad_fehler("\\wweiherixd\\teich\\stamm.dat"));
  // In turn: a file outside the data folder, a step upwards, a folder too many, another root and
  // an empty file name.
  for (const char* bad : {"\\WWEIHERIXD\\ss.dat", "\\WWEIHERIXD\\TEICH\\..\\x",
                          "\\WWEIHERIXD\\TEICH\\A\\B", "C:\\x", "\\WWEIHERIXD\\TEICH\\"}) {
    EXPECT_TRUE(pfad_fehler(bad)) << bad;
  }
  // The length 21 is given by hand, because a view made from the literal alone would end at the
  // NUL.
  EXPECT_EQ(pfad_fehler(std::string_view("\\WWEIHERIXD\\TEICH\\A\0B", 21)).value().text,
            "a NUL byte in the name");
  const struct {
    const char* name;
    int nummer;  // -1: not a set file's name
    const char* rest;
  } kNames[] = {{"TEI00012.001", 12, ".001"}, {"tei65535.W01", 65535, ".W01"}, {"TEI00004", 4, ""},
                {"TEI65536.001", -1, ""},     {"TEI0001a.001", -1, ""},        {"TE1.001", -1, ""}};
  for (const auto& n : kNames) {
    const auto name = parse_set_name(n.name);
    // The prefix may be in either case, and the five digits must stay within 65535; a name without
    // an extension still counts, with an empty rest.
    EXPECT_EQ(name ? static_cast<int>(name->nummer) : -1, n.nummer) << n.name;
    if (name) {
      EXPECT_EQ(name->rest, n.rest) << n.name;
    }
  }
  int used = 0;
  // Unused places in the table have an empty name and are not counted.
  for (const auto& d : datei_tabelle) used += d.name.empty() ? 0 : 1;
  EXPECT_EQ(used, 24);
}

}  // namespace

namespace {

// Counts what the walk hands over and stops after `stop_after` records.
class Counting : public SetReceiver {
 public:
  explicit Counting(int stop_after) : stop_after_(stop_after) {}
  bool begin_file(const Tsichdatei& e) override {
    files.emplace_back(e.pfad.view());
    return true;
  }
  // The record that reaches the limit is counted and then answered with false: with a limit of 10
  // the walk ends at records == 10.
  bool record(std::span<const std::uint8_t>) override { return ++records < stop_after_; }
  bool end_file() override { return true; }

  std::vector<std::string> files;
  int records = 0;

 private:
  int stop_after_;
};

struct SetFiles {
  support::Satz satz = support::satz_bauen(
      {{"FISCH.DAT", std::vector<std::string>(400, std::string(45, 'f'))}, {"STAMM.DAT", {"s"}}});
  std::size_t gelesen = 0;
  // The blocks of the data file in order (FISCH.DAT takes two); fails from block `ende` on.
  BlockSource Blocks(std::size_t ende = SIZE_MAX) {
    // The position lives in the SetFiles object, which must outlive the source; a second source
    // from the same object goes on where the first ended.
    return [this, ende](std::span<std::uint8_t, block_groesse> block) {
      // `ende` counts from 0, so Blocks(1) delivers one block and fails at the second. Past the
      // end of the data it fails as well.
      if (gelesen == ende || (gelesen + 1) * block_groesse > satz.daten.size()) return false;
      const auto bytes = as_bytes(satz.daten).subspan(gelesen++ * block_groesse, block_groesse);
      std::copy(bytes.begin(), bytes.end(), block.begin());
      return true;
    };
  }
  // Without a receiver the set is only checked; the records are decoded and handed to nobody.
  SetCheck Check(const BlockSource& blocks, SetReceiver* receiver = nullptr) {
    return check_set(as_bytes(satz.kopf), satz.daten.size(), blocks, receiver);
  }
};

TEST(SetCheck, WalksEveryFileInOrder) {
  SetFiles set;
  // Above the 401 records of the set, so this receiver never stops the walk.
  Counting counting(1000);
  const SetCheck check = set.Check(set.Blocks(), &counting);
  EXPECT_TRUE(check.ok());
  EXPECT_TRUE(check.problems.empty());
  EXPECT_EQ(check.records, 401u);
  EXPECT_EQ(counting.files, (std::vector<std::string>{"\\WWEIHERIXD\\TEICH\\FISCH.DAT",
                                                      "\\WWEIHERIXD\\TEICH\\STAMM.DAT"}));
}

TEST(SetCheck, ABlockThatCannotBeReadIsAnError) {
  SetFiles set;
  const SetCheck check = set.Check(set.Blocks(1));
  ASSERT_NE(check.error(), nullptr);
  EXPECT_EQ(check.error()->text,
            "entry 1 (\\WWEIHERIXD\\TEICH\\FISCH.DAT): block 2 of 2 cannot be read");
  EXPECT_FALSE(check.ok());
}

TEST(SetCheck, AReceiverThatStopsEndsTheWalkWithoutAnError) {
  SetFiles set;
  Counting counting(10);
  const SetCheck check = set.Check(set.Blocks(), &counting);
  EXPECT_TRUE(check.stopped);
  // A stopped walk is neither ok nor an error: a caller has to look at `stopped` to tell it from a
  // damaged set.
  EXPECT_FALSE(check.ok());
  EXPECT_EQ(check.error(), nullptr);
  EXPECT_EQ(check.records, 10u);
  // The stop falls among the 400 records of FISCH.DAT, so STAMM.DAT is never begun.
  EXPECT_EQ(counting.files.size(), 1u);
}

}  // namespace
