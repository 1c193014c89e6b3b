// The checksum list: the checksum itself, the text form, and what a reader refuses.
#include "formats/checksums.h"

#include <gtest/gtest.h>

#include <string>

#include "formats/byte_span.h"
#include "text/cp1252.h"

namespace {

using namespace cp1252::literals;
using formats::Checksum;
using formats::ChecksumEntry;
using formats::ChecksumList;

TEST(Checksums, AreXxh3In128BitsWrittenHighHalfFirst) {
  // The published XXH3-128 of no bytes, in the canonical form that xxh128sum prints.
  EXPECT_EQ(formats::checksum_hex(formats::checksum_of({})), "99aa06d3014798d86001c324468d497f");
  // The first number is the high half and is printed first, with its highest digit leading, so the
  // text reads like the two numbers written one after the other.
  EXPECT_EQ(formats::checksum_hex({0x0123456789abcdefULL, 0xfedcba9876543210ULL}),
            "0123456789abcdeffedcba9876543210");
  EXPECT_EQ(formats::checksum_from_hex("0123456789abcdeffedcba9876543210"),
            (Checksum{0x0123456789abcdefULL, 0xfedcba9876543210ULL}));
  // Nothing, 31 digits, capital letters, 33 digits, and 32 characters of which the last is no hex
  // digit. Capitals are refused so that a checksum has a single written form.
  for (const char* bad : {"", "0123456789abcdeffedcba987654321", "0123456789ABCDEFfedcba9876543210",
                          "0123456789abcdeffedcba98765432100", "0123456789abcdeffedcba987654321g"}) {
    EXPECT_EQ(formats::checksum_from_hex(bad), std::nullopt) << bad;
  }
}

TEST(Checksums, PiecesSumAsTheWhole) {
  std::string bytes;
  // The pattern repeats after 251 bytes, which divides none of the piece sizes between 1 and the
  // whole, so those pieces do not start at the same place in it.
  for (int i = 0; i < 70000; ++i) bytes += static_cast<char>(i * 7 % 251);
  const Checksum whole = formats::checksum_of(formats::as_bytes(bytes));
  // Pieces that the unpacker and the copy pass: blocks, 4096-byte pieces, odd ones.
  for (const std::size_t piece : {std::size_t{1}, std::size_t{4096}, std::size_t{16384},
                                  std::size_t{16385}, bytes.size()}) {
    formats::ChecksumHasher hasher;
    // The last piece may be shorter, as `substr` stops at the end: in steps of 4096 there are 17
    // full pieces and one of 368 bytes. The sum must not depend on where the cuts fall.
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
      hasher.add(formats::as_bytes(std::string_view(bytes).substr(at, piece)));
    }
    EXPECT_EQ(hasher.sum(), whole) << piece;
    EXPECT_EQ(hasher.length(), bytes.size());
  }
  // A single flipped bit must change the checksum.
  bytes[12345] ^= 1;
  EXPECT_NE(formats::checksum_of(formats::as_bytes(bytes)), whole);
}

ChecksumList Beispiel() {
  ChecksumList list;
  list.entries.push_back({1, "\\WWEIHERIXD\\TDB\\text.txt", 3008, {1, 2}});
  // An empty file is a valid entry, and its name has letters outside ASCII, which are one byte in
  // memory and UTF-8 in the list's text.
  list.entries.push_back({2, std::string("\\WWEIHERIXD\\Größe.txt"_cp), 0, {3, 4}});
  // Entry 0 marks a file beside the archive, which `medium_file` finds by name. The reader refuses
  // a written 0 as an entry, so the line has to carry the "-" seen in the cases below. The length
  // is 2^64 - 1, the largest that fits.
  list.entries.push_back({0, std::string("Ratgeber für Vereinsbuchführung.pdf"_cp), 18446744073709551615ULL, {5, 6}});
  return list;
}

TEST(ChecksumList, ReadsWhatItWrites) {
  const ChecksumList beispiel = Beispiel();
  const std::string text = formats::encode_checksum_list(beispiel);
  // The first line has 29 characters and a line end, so the search from 30 finds the end of the
  // second line; the text compared is the head and the first entry.
  EXPECT_EQ(text.substr(0, text.find('\n', 30) + 1),
            "WEIHERIX-Pruefsummen XXH3-128\n1\t3008\t00000000000000010000000000000002\t"
            "\\WWEIHERIXD\\TDB\\text.txt\n");
  const formats::ChecksumListRead read = formats::decode_checksum_list(text);
  ASSERT_TRUE(read.list) << read.error()->text;
  ASSERT_EQ(read.list->entries.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    const ChecksumEntry& a = beispiel.entries[i];
    const ChecksumEntry& b = read.list->entries[i];
    EXPECT_EQ(std::tie(a.eintrag, a.name, a.length), std::tie(b.eintrag, b.name, b.length));
    EXPECT_EQ(a.sum, b.sum);
  }
  EXPECT_EQ(read.list->archive_entry(2)->name, "\\WWEIHERIXD\\Größe.txt"_cp);
  // No file with entry 3 is in the list; the lookup goes by the entry's number, not by the
  // position in the list, where a third file does exist.
  EXPECT_EQ(read.list->archive_entry(3), nullptr);
  // The name is found regardless of case, Ü included, which plain ASCII folding would miss.
  EXPECT_EQ(read.list->medium_file("RATGEBER FÜR VEREINSBUCHFÜHRUNG.PDF"_cp)->length,
            18446744073709551615ULL);
  // A file of an archive entry is not found as a file of the medium, even by its exact name.
  EXPECT_EQ(read.list->medium_file("\\WWEIHERIXD\\TDB\\text.txt"), nullptr);
}

TEST(ChecksumList, RefusesEveryMalformedLine) {
  // 30 bytes with the line end. The oversized case adds 65536 more and thus arrives at 65566.
  const std::string kopf = "WEIHERIX-Pruefsummen XXH3-128\n";
  // Carries the tabs on both sides, so a case writes the entry and length before it and the name
  // directly after it.
  const std::string sum = "\t00000000000000010000000000000002\t";
  struct Fall {
    std::string text;
    std::string problem;
  };
  // Each text breaks one rule, and the message names the line, counted from 1 with the head
  // included. Numbers have one form, so 01 is refused, and 18446744073709551616 is 2^64, one too
  // large. The repeated entry 1 has another line in between, so comparing neighbours would not
  // find it; names are compared without regard to case.
  const Fall faelle[] = {
      {"", "empty"},
      {"WEIHERIX-Pruefsummen XXH3-64\n", "line 1: not \"WEIHERIX-Pruefsummen XXH3-128\""},
      {kopf.substr(0, kopf.size() - 1), "line 1: no line end"},
      {kopf + "1\t3" + sum + "\\WWEIHERIXD\\a\r\n", "line 2: name: character not allowed in a file name"},
      {kopf + "1\t3" + sum + "\\WWEIHERIXD\\a", "line 2: no line end"},
      {kopf + "1\t3\t\\WWEIHERIXD\\a\n", "line 2: not four fields"},
      {kopf + "0\t3" + sum + "\\WWEIHERIXD\\a\n", "line 2: entry is no number from 1 to 30"},
      {kopf + "31\t3" + sum + "\\WWEIHERIXD\\a\n", "line 2: entry is no number from 1 to 30"},
      {kopf + "01\t3" + sum + "\\WWEIHERIXD\\a\n", "line 2: entry is no number from 1 to 30"},
      {kopf + "1\t-3" + sum + "\\WWEIHERIXD\\a\n", "line 2: length is no number"},
      {kopf + "1\t18446744073709551616" + sum + "\\WWEIHERIXD\\a\n", "line 2: length is no number"},
      {kopf + "1\t3\tXYZ\t\\WWEIHERIXD\\a\n", "line 2: checksum is not 32 hex digits"},
      {kopf + "1\t3" + sum + "\\evil.txt\n", "line 2: name: not below \\WWEIHERIXD\\"},
      {kopf + "-\t3" + sum + "..\\x.pdf\n", "line 2: name: character not allowed in a file name"},
      {kopf + "-\t3" + sum + "CON.pdf\n", "line 2: name: device name"},
      {kopf + "-\t3" + sum + "a\xFF\n", "line 2: name is not in UTF-8 of code page 1252"},
      {kopf + "1\t3" + sum + "\\WWEIHERIXD\\a\n2\t3" + sum + "\\WWEIHERIXD\\b\n1\t3" + sum +
           "\\WWEIHERIXD\\c\n",
       "line 4: entry 1 listed twice"},
      {kopf + "-\t3" + sum + "a.pdf\n-\t3" + sum + "A.PDF\n", "line 3: \"A.PDF\" listed twice"},
      {kopf + std::string(formats::kPruefsummenMaxBytes, '#'), "65566 bytes, at most 65536"},
  };
  for (const Fall& f : faelle) {
    const formats::ChecksumListRead read = formats::decode_checksum_list(f.text);
    EXPECT_FALSE(read.list) << f.text;
    // Has to end the test when there is no error, because the next line reads the error's text.
    ASSERT_NE(read.error(), nullptr) << f.text;
    EXPECT_EQ(read.error()->text, f.problem) << f.text;
  }
  // The head alone is a valid list without files, unlike the empty text, which is refused.
  EXPECT_TRUE(formats::decode_checksum_list(kopf).list) << "a list of no files";
}

TEST(ChecksumList, NamesWhatDiffers) {
  // The expected entry; each check below changes one value, first the length and then the low half
  // of the checksum, so each message has one possible cause.
  const ChecksumEntry soll{2, "\\WWEIHERIXD\\a", 3, {7, 8}};
  EXPECT_FALSE(formats::checksum_problem(soll, 3, {7, 8}));
  EXPECT_EQ(formats::checksum_problem(soll, 4, {7, 8}).value().text,
            "4 bytes, the checksum list says 3");
  EXPECT_EQ(formats::checksum_problem(soll, 3, {7, 9}).value().text,
            "checksum differs from the checksum list");
}

}  // namespace
