/*
 * Follows message texts from a tab-separated UTF-8 source into records in code page 1252, on to a
 * file of fixed 94-byte records, and back to source. The tests work outwards: byte order of
 * integers, a single record, the parser with its errors and warnings, then files on disk through
 * compile_texts and dump_texts. Many parser tests change one line of a small valid source, so the
 * line number in the error points at the change. Bad input has to leave no output behind, be it a
 * buffer, a dump or a file.
 */
#include "medium/texts.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "formats/byte_span.h"
#include "formats/endian.h"
#include "formats/message_text.h"
#include "platform/host/host_files.h"
#include "support/text_sources.h"
#include "support/tool_test.h"
#include "text/cp1252.h"

namespace {

using cp1252::literals::operator""_cp;
using formats::MessageRecord;

// A valid source of n records: all but six of them in category E.
std::string SourceOfSize(std::size_t n) {
  std::vector<std::string> lines;
  // Written as i + 6 < n because n - 6 would wrap round for n below 6. For n = 5000 this gives
  // 4994 lines with the numbers 0 to 4993, so no number repeats.
  for (std::size_t i = 0; i + 6 < n; ++i) lines.push_back("E\t" + std::to_string(i) + "\tx");
  // One record for each remaining category, in the order the parser demands. The trailing tab
  // keeps the third column, here an empty text.
  for (char category : std::string_view("FHIKTU")) lines.push_back({category, '\t', '1', '\t'});
  return Join(lines);
}

std::string Errors(const medium::TextsResult& result) { return Join(result.errors); }

TEST(Endian, FieldsInBothByteOrders) {
  std::array<std::uint8_t, 4> bytes{};
  const std::span<std::uint8_t, 4> all(bytes);
  formats::put_u16le(all.first<2>(), 0x1234);
  EXPECT_EQ(bytes[0], 0x34);
  EXPECT_EQ(bytes[1], 0x12);
  formats::put_u16be(all.first<2>(), 0x1234);
  EXPECT_EQ(bytes[0], 0x12);
  EXPECT_EQ(bytes[1], 0x34);
  formats::put_u32le(all, 0xA1B2C3D4);
  EXPECT_EQ(bytes, (std::array<std::uint8_t, 4>{0xD4, 0xC3, 0xB2, 0xA1}));
  EXPECT_EQ(formats::get_u32le(all), 0xA1B2C3D4u);
  // The two low bytes come first in little-endian order, so the first two bytes D4 C3 read as
  // 0xC3D4.
  EXPECT_EQ(formats::get_u16le(all.first<2>()), 0xC3D4);
  formats::put_u32be(all, 0xA1B2C3D4);
  EXPECT_EQ(bytes, (std::array<std::uint8_t, 4>{0xA1, 0xB2, 0xC3, 0xD4}));
  EXPECT_EQ(formats::get_u32be(all), 0xA1B2C3D4u);
  EXPECT_EQ(formats::get_u16be(all.first<2>()), 0xA1B2);
}

TEST(MessageRecord, EncodesFieldByField) {
  std::array<std::uint8_t, formats::kMessageRecordSize> bytes;
  // A fill other than zero shows that the encoder itself clears the rest of the record.
  bytes.fill(0xEE);
  const std::string text("Für $$$ ist alles bereit."_cp);
  EXPECT_TRUE(formats::encode_message_record({'I', 0x1234, text}, bytes));
  EXPECT_EQ(bytes[0], 'I');
  EXPECT_EQ(bytes[1], 0x34);
  EXPECT_EQ(bytes[2], 0x12);
  EXPECT_EQ(bytes[3], text.size());
  EXPECT_EQ(bytes[5], 0xFC);  // ü in code page 1252
  EXPECT_EQ(std::string(bytes.begin() + 4, bytes.begin() + 4 + text.size()), text);
  // The text has 25 bytes in code page 1252, so bytes 29 to 93 must be zero.
  for (std::size_t i = 4 + text.size(); i < bytes.size(); ++i) EXPECT_EQ(bytes[i], 0) << i;
  EXPECT_EQ(formats::decode_message_record(bytes), (MessageRecord{'I', 0x1234, text}));
}

// Decoding caps a length byte of 200 at the 90 bytes left after the 4-byte head, so it cannot read
// past the record. Encoding is stricter and refuses a text that is too long.
TEST(MessageRecord, LengthAboveCapacityReadsAsCapacity) {
  std::array<std::uint8_t, formats::kMessageRecordSize> bytes;
  bytes.fill('a');
  bytes[3] = 200;
  EXPECT_EQ(formats::decode_message_record(bytes).text, std::string(90, 'a'));
}

TEST(MessageRecord, RefusesTooLongTextAndWritesNothing) {
  std::array<std::uint8_t, formats::kMessageRecordSize> bytes;
  bytes.fill(0xEE);
  EXPECT_FALSE(formats::encode_message_record({'I', 1, std::string(91, 'a')}, bytes));
  // The refusal comes before the first write: even category and number are not in the buffer.
  for (std::uint8_t b : bytes) EXPECT_EQ(b, 0xEE);
  EXPECT_TRUE(formats::encode_message_record({'I', 1, std::string(90, 'a')}, bytes));
}

// Two records make 188 bytes; the "Ex" after them is dropped without an error, and 93 bytes, one
// short of a record, give an empty list. dump_texts reports such a remainder instead.
TEST(MessageRecord, AFileDecodesIntoItsWholeRecords) {
  const std::string bytes = medium::encode_text_file({{'E', 1, "eins"}, {'F', 2, ""}}) + "Ex";
  EXPECT_EQ(formats::decode_message_records(formats::as_bytes(bytes)),
            (std::vector<MessageRecord>{{'E', 1, "eins"}, {'F', 2, ""}}));
  EXPECT_EQ(formats::decode_message_records(formats::as_bytes(bytes.substr(0, 93))),
            std::vector<MessageRecord>{});
}

TEST(ParseTextSource, ReportsEachBadLine) {
  const std::string a90(90, 'a');
  // With one more character this is 91, just over the limit. Other cases sit on an edge too: 65536
  // is one more than 16 bits hold, and the bytes C1 A9 would decode to a plain 'i' but are refused
  // as an overlong form.
  const struct {
    std::string source;
    std::string error;
  } kCases[] = {
      {ValidWith(4, "I\t32\t" + a90 + "b"), "t.tsv:4: text longer than 90 characters (91)"},
      {ValidWith(4, "I\t32\tŁódź"), "t.tsv:4: character U+0141 not in code page 1252"},
      {ValidWith(4, "I\t32\tzwei\x01teile"), "t.tsv:4: control character U+0001"},
      {ValidWith(4, "I\t32\tC1 \xC2\x81"), "t.tsv:4: control character U+0081"},
      {ValidWith(4, "I\t32\tLatin-1 \xE4"), "t.tsv:4: invalid UTF-8"},
      {ValidWith(4, "I\t32\toverlong \xC1\xA9"), "t.tsv:4: invalid UTF-8"},
      {ValidWith(4, "I\t32\tmit\tTab"), "t.tsv:4: tab inside the text"},
      {ValidWith(4, "I\t32"), "t.tsv:4: expected three tab-separated columns"},
      {ValidWith(4, "i\t32\tklein"), "t.tsv:4: unknown category \"i\""},
      {ValidWith(4, "IX\t32\tzwei"), "t.tsv:4: unknown category \"IX\""},
      {ValidWith(4, "I\t\tleer"), "t.tsv:4: bad number \"\""},
      {ValidWith(4, "I\t65536\tgroß"), "t.tsv:4: bad number \"65536\""},
      {ValidWith(4, "I\t-1\tnegativ"), "t.tsv:4: bad number \"-1\""},
      {ValidWith(4, "I\t 32\tLeerzeichen"), "t.tsv:4: bad number \" 32\""},
      {ValidWith(3, "E\t1\tzurück"), "t.tsv:3: category E after F (order E F H I K T U)"},
      {ValidWith(7, "H\t1\tzu spät"), "t.tsv:7: category H after T"},
      {ValidWith(5, "# K fehlt"), "t.tsv: category K missing"},
      {"", "t.tsv: category E missing"},
  };
  for (const auto& c : kCases) {
    const medium::TextsResult result = medium::parse_text_source(c.source, "t.tsv");
    // Searched for as a part, since a message may go on after the expected text, as with the
    // category order in brackets.
    EXPECT_NE(Errors(result).find(c.error), std::string::npos)
        << "source:\n"
        << c.source << "expected: " << c.error << "\nerrors:\n"
        << Errors(result);
  }
}

TEST(ParseTextSource, ReportsAllErrorsNotJustTheFirst) {
  std::vector<std::string> lines = kValidLines;
  lines[0] = "E\tx\tFehler";
  lines[6] = "U\t1\tmit\tTab";
  // The comparison is exact: the bad number on the only E line must not bring a second error that
  // category E is missing.
  const medium::TextsResult result = medium::parse_text_source(Join(lines), "t.tsv");
  EXPECT_EQ(result.errors, (std::vector<std::string>{"t.tsv:1: bad number \"x\" (0 to 65535)",
                                                     "t.tsv:7: tab inside the text"}));
}

TEST(ParseTextSource, DuplicateIsWarningAndBothAreKept) {
  std::vector<std::string> lines = kValidLines;
  lines.insert(lines.begin() + 4, "I\t32\tNoch einmal.");
  lines.insert(lines.begin() + 5, "# K: nicht belegt");
  const medium::TextsResult result = medium::parse_text_source(Join(lines), "t.tsv");
  EXPECT_TRUE(result.errors.empty()) << Errors(result);
  EXPECT_EQ(result.warnings,
            (std::vector<std::string>{"t.tsv:5: duplicate number I 32, first on line 4; "
                                      "the first one counts"}));
  ASSERT_EQ(result.records.size(), 8u);
  EXPECT_EQ(result.records[3].text, "Die Installation ist abgeschlossen.");
  EXPECT_EQ(result.records[5], (MessageRecord{'K', 1, "(nicht belegt)"}));
}

TEST(ParseTextSource, ToleratesBomCrlfCommentsAndEmptyLines) {
  std::vector<std::string> lines = kValidLines;
  lines.insert(lines.begin(), "# Meldungstexte");
  lines.insert(lines.begin() + 1, "");
  const medium::TextsResult plain = medium::parse_text_source(Join(kValidLines), "t.tsv");
  const medium::TextsResult windows =
      medium::parse_text_source("\xEF\xBB\xBF" + Join(lines, "\r\n"), "t.tsv");
  EXPECT_TRUE(windows.errors.empty()) << Errors(windows);
  EXPECT_EQ(windows.records, plain.records);
  EXPECT_EQ(windows.records[1].text, "Anderes Laufwerk wählen"_cp);
}

TEST(ParseTextSource, AtMost5000Records) {
  EXPECT_TRUE(medium::parse_text_source(SourceOfSize(5000), "t.tsv").errors.empty());
  // The limit is inclusive. The record over it is the U line at the very end, and it is named by
  // its own line.
  EXPECT_EQ(medium::parse_text_source(SourceOfSize(5001), "t.tsv").errors,
            std::vector<std::string>{"t.tsv:5001: more than 5000 records"});
}

// The source holds one record per category, with the extremes: numbers 0 and 65535, an empty text
// and texts of full length. It has no comments or empty lines, as records could not carry them
// back.
TEST(TextFile, CompileThenDumpGivesTheSourceBack) {
  const std::string source = Join({
      "E\t0\t",
      "F\t65535\tSoll die Datei $$$ überschrieben werden",
      "H\t9420\t" + std::string(90, 'x'),
      "I\t32\t" +
          [] {
            std::string umlauts;
            // 18 times 5 characters are 90 bytes in code page 1252 but 198 in UTF-8, so the limit
            // has to be checked after the conversion.
            for (int i = 0; i < 18; ++i) umlauts += "äöüß€";
            return umlauts;
          }(),
      "K\t1\t(nicht belegt)",
      "T\t9604\tSchließen",
      "U\t2300\tEinlesen der Datensicherung",
  });
  const medium::TextsResult result = medium::parse_text_source(source, "t.tsv");
  ASSERT_TRUE(result.errors.empty()) << Errors(result);
  const std::string bytes = medium::encode_text_file(result.records);
  EXPECT_EQ(bytes.size(), 7 * formats::kMessageRecordSize);
  EXPECT_EQ(medium::dump_text_file(bytes), source);
}

class TextFiles : public ToolTest {};

TEST_F(TextFiles, DumpOfAFileThatIsNoTextFileStopsBeforeItPrints) {
  // A single T record is enough here: dumping does not ask for every category, as parsing a source
  // does.
  const std::string bytes =
      medium::encode_text_file({MessageRecord{'T', 9604, std::string("Schließen"_cp)}});
  std::string long_text = bytes;
  // decode_message_record would quietly cut this length to 90; the dump has to report it.
  long_text[formats::message_record::kOffsetLength] = 91;
  const struct {
    std::string bytes, problem;
  } kCases[] = {
      {bytes + "12345", "5 bytes after the last whole record (records are 94 bytes)"},
      {bytes + "X" + bytes.substr(1), "record 2 has no category of E F H I K T U"},
      {long_text, "record 1 has a text of 91 bytes, at most 90"},
  };
  for (const auto& c : kCases) {
    const std::string path = Write("text.txt", c.bytes);
    const medium::DumpedTexts dumped = medium::dump_texts(At("text.txt"));
    EXPECT_EQ(Take(dumped), 1) << c.problem;
    // Two of the cases begin with a sound record, yet nothing of it may be given out: the whole
    // file is checked first.
    EXPECT_EQ(dumped.source, "") << c.problem;
    EXPECT_EQ(err_.str(), path + ": not a text file: " + c.problem + "\n");
  }
  Write("text.txt", bytes);
  const medium::DumpedTexts dumped = medium::dump_texts(At("text.txt"));
  EXPECT_EQ(Take(dumped), 0) << err_.str();
  EXPECT_EQ(dumped.source, "T\t9604\tSchließen\n");
}

TEST_F(TextFiles, CompileWritesNothingWhenTheSourceIsBad) {
  Write("bad.tsv", ValidWith(2, "F\t1"));
  EXPECT_EQ(Take(medium::compile_texts({At("bad.tsv"), At("text.txt")})), 1);
  EXPECT_EQ(err_.str(),
            Path("bad.tsv") + ":2: expected three tab-separated columns: category, number, text\n");
  EXPECT_FALSE(std::filesystem::exists(Host("text.txt")));
  // The temporary name is checked as well, so a failed compile leaves no half-written file beside
  // the target.
  EXPECT_FALSE(std::filesystem::exists(Host("text.txt.tmp")));
}

}  // namespace
