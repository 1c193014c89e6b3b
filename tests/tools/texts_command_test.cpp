/*
 * Checks message texts along the whole path from tab-separated UTF-8 source to fixed-size binary
 * records and back. The first tests pin down the byte order helpers and the record layout, the
 * next ones the parser's rules for errors and warnings, and the last ones the round trip and the
 * command-line tool. Data runs from parse_text_source, whose records hold code page 1252 text,
 * through encode_text_file to bytes, and dump_text_file turns these into source again. Most
 * sources start from the same valid list, with a line replaced or inserted, so the position in the
 * list decides the line number expected in a message.
 */
#include "tools/texts_command.h"

#include <gtest/gtest.h>

#include "tool_test.h"
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "formats/endian.h"
#include "formats/message_text.h"
#include "text/cp1252.h"
#include "formats/byte_span.h"
#include "platform/host/host_files.h"

namespace {

using cp1252::literals::operator""_cp;
using formats::MessageRecord;

// One text of every category, in order: the smallest source that compiles.
const std::vector<std::string> kValidLines = {"E\t9403\tZu wenig Platz.",
                                              "F\t9910\tAnderes Laufwerk wählen",
                                              "H\t9420\tHilfezeile eins.",
                                              "I\t32\tDie Installation ist abgeschlossen.",
                                              "K\t1\t(nicht belegt)",
                                              "T\t9603\tAbbrechen",
                                              "U\t2300\tEinlesen der Datensicherung"};

// The end mark follows the last line too, so the result can be compared directly with dump output,
// which also ends in a newline. An empty list gives an empty string.
std::string Join(const std::vector<std::string>& lines, std::string_view end = "\n") {
  std::string source;
  for (const std::string& line : lines) source += line + std::string(end);
  return source;
}

// The valid source with line `line_no` (1-based) replaced.
std::string ValidWith(std::size_t line_no, const std::string& line) {
  // Works on a copy, so kValidLines stays intact for other tests. Because of at(), a line_no of 0
  // or above 7 throws instead of writing out of bounds.
  std::vector<std::string> lines = kValidLines;
  lines.at(line_no - 1) = line;
  return Join(lines);
}

// A valid source of n records: all but six of them in category E.
std::string SourceOfSize(std::size_t n) {
  // The numbers count up from 0, so no E line is a duplicate. The test is i + 6 < n rather than i
  // < n - 6 because n is unsigned and the subtraction would wrap for n below 6. For n = 5000 the
  // loop adds 4994 lines and the six other categories complete the count; their texts are empty,
  // which the parser accepts.
  std::vector<std::string> lines;
  for (std::size_t i = 0; i + 6 < n; ++i) lines.push_back("E\t" + std::to_string(i) + "\tx");
  for (char category : std::string_view("FHIKTU")) lines.push_back({category, '\t', '1', '\t'});
  return Join(lines);
}

// Puts one message on a line, both for substring searches and for readable failure output.
std::string Errors(const tools::TextsResult& result) { return Join(result.errors); }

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
  // Reads the first two bytes left by the 32-bit write, D4 C3, so the low half of the value comes
  // back. In the big-endian case below the same two bytes hold the high half, A1B2.
  EXPECT_EQ(formats::get_u16le(all.first<2>()), 0xC3D4);
  formats::put_u32be(all, 0xA1B2C3D4);
  EXPECT_EQ(bytes, (std::array<std::uint8_t, 4>{0xA1, 0xB2, 0xC3, 0xD4}));
  EXPECT_EQ(formats::get_u32be(all), 0xA1B2C3D4u);
  EXPECT_EQ(formats::get_u16be(all.first<2>()), 0xA1B2);
}

TEST(MessageRecord, EncodesFieldByField) {
  std::array<std::uint8_t, formats::kMessageRecordSize> bytes;
  // A non-zero fill proves that encoding clears the unused tail itself instead of relying on a
  // zeroed buffer.
  bytes.fill(0xEE);
  const std::string text("Für $$$ ist alles bereit."_cp);
  EXPECT_TRUE(formats::encode_message_record({'I', 0x1234, text}, bytes));
  EXPECT_EQ(bytes[0], 'I');
  EXPECT_EQ(bytes[1], 0x34);
  EXPECT_EQ(bytes[2], 0x12);
  // Byte 3 holds the text length in code page 1252 bytes, here 25 because ü takes one byte. The
  // text starts at byte 4, so bytes 29 to 93 must be zero.
  EXPECT_EQ(bytes[3], text.size());
  EXPECT_EQ(bytes[5], 0xFC);  // ü in code page 1252
  EXPECT_EQ(std::string(bytes.begin() + 4, bytes.begin() + 4 + text.size()), text);
  for (std::size_t i = 4 + text.size(); i < bytes.size(); ++i) EXPECT_EQ(bytes[i], 0) << i;
  EXPECT_EQ(formats::decode_message_record(bytes), (MessageRecord{'I', 0x1234, text}));
}

TEST(MessageRecord, LengthAboveCapacityReadsAsCapacity) {
  std::array<std::uint8_t, formats::kMessageRecordSize> bytes;
  bytes.fill('a');
  // The length byte can claim more than the 90 bytes that fit after the 4-byte head of a 94-byte
  // record. Decoding must cut it to 90, or it would read past the record.
  bytes[3] = 200;
  EXPECT_EQ(formats::decode_message_record(bytes).text, std::string(90, 'a'));
}

TEST(MessageRecord, RefusesTooLongTextAndWritesNothing) {
  std::array<std::uint8_t, formats::kMessageRecordSize> bytes;
  bytes.fill(0xEE);
  EXPECT_FALSE(formats::encode_message_record({'I', 1, std::string(91, 'a')}, bytes));
  // The untouched fill shows that the length is checked before the first byte is stored. The limit
  // itself, 90, is still accepted.
  for (std::uint8_t b : bytes) EXPECT_EQ(b, 0xEE);
  EXPECT_TRUE(formats::encode_message_record({'I', 1, std::string(90, 'a')}, bytes));
}

TEST(MessageRecord, AFileDecodesIntoItsWholeRecords) {
  // Two records make 188 bytes, and the two extra bytes are too few for a third, so decoding drops
  // them silently. Cut to 93 bytes, one short of a record, the same data gives an empty list.
  const std::string bytes = tools::encode_text_file({{'E', 1, "eins"}, {'F', 2, ""}}) + "Ex";
  EXPECT_EQ(formats::decode_message_records(formats::as_bytes(bytes)),
            (std::vector<MessageRecord>{{'E', 1, "eins"}, {'F', 2, ""}}));
  EXPECT_EQ(formats::decode_message_records(formats::as_bytes(bytes.substr(0, 93))),
            std::vector<MessageRecord>{});
}

TEST(ParseTextSource, ReportsEachBadLine) {
  const std::string a90(90, 'a');
  // Expected messages are given only as far as they matter. A missing category is reported without
  // a line number since it concerns the whole source. The bytes C1 A9 are a two-byte form of the
  // letter i, which UTF-8 forbids, while C2 81 is valid UTF-8 for a control character.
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
    const tools::TextsResult result = tools::parse_text_source(c.source, "t.tsv");
    // A substring search, because one bad line can cause further errors: replacing the H line with
    // an E line, for example, also leaves the source without H.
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
  const tools::TextsResult result = tools::parse_text_source(Join(lines), "t.tsv");
  // The exact comparison also shows that a line with a bad number or text still counts for its
  // category: E and U have no other line here, yet neither is reported missing.
  EXPECT_EQ(result.errors, (std::vector<std::string>{"t.tsv:1: bad number \"x\" (0 to 65535)",
                                                     "t.tsv:7: tab inside the text"}));
}

TEST(ParseTextSource, DuplicateIsWarningAndBothAreKept) {
  std::vector<std::string> lines = kValidLines;
  lines.insert(lines.begin() + 4, "I\t32\tNoch einmal.");
  lines.insert(lines.begin() + 5, "# K: nicht belegt");
  const tools::TextsResult result = tools::parse_text_source(Join(lines), "t.tsv");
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
  const tools::TextsResult plain = tools::parse_text_source(Join(kValidLines), "t.tsv");
  const tools::TextsResult windows =
      tools::parse_text_source("\xEF\xBB\xBF" + Join(lines, "\r\n"), "t.tsv");
  EXPECT_TRUE(windows.errors.empty()) << Errors(windows);
  EXPECT_EQ(windows.records, plain.records);
  // Records hold code page 1252 while the source is UTF-8, so the expected text needs the _cp
  // conversion; the plain literal would have two bytes for ä.
  EXPECT_EQ(windows.records[1].text, "Anderes Laufwerk wählen"_cp);
}

TEST(ParseTextSource, AtMost5000Records) {
  EXPECT_TRUE(tools::parse_text_source(SourceOfSize(5000), "t.tsv").errors.empty());
  EXPECT_EQ(tools::parse_text_source(SourceOfSize(5001), "t.tsv").errors,
            std::vector<std::string>{"t.tsv:5001: more than 5000 records"});
}

TEST(TextFile, CompileThenDumpGivesTheSourceBack) {
  // Uses the extremes of each column: numbers 0 and 65535, an empty text and texts of exactly 90
  // characters. It has no comments or blank lines, since records do not carry them and a dump
  // could not restore them.
  const std::string source = Join({
      "E\t0\t",
      "F\t65535\tSoll die Datei $$$ überschrieben werden",
      "H\t9420\t" + std::string(90, 'x'),
      "I\t32\t" +
          [] {
            // Five characters repeated 18 times make 90, although they take 198 bytes in UTF-8.
            // The limit therefore has to count characters, not source bytes.
            std::string umlauts;
            for (int i = 0; i < 18; ++i) umlauts += "äöüß€";
            return umlauts;
          }(),
      "K\t1\t(nicht belegt)",
      "T\t9604\tSchließen",
      "U\t2300\tEinlesen der Datensicherung",
  });
  const tools::TextsResult result = tools::parse_text_source(source, "t.tsv");
  ASSERT_TRUE(result.errors.empty()) << Errors(result);
  const std::string bytes = tools::encode_text_file(result.records);
  EXPECT_EQ(bytes.size(), 7 * formats::kMessageRecordSize);
  EXPECT_EQ(tools::dump_text_file(bytes), source);
}

// The tests from here on go through files by way of Path, Write and Run, while those above work in
// memory.
class TextFiles : public ToolTest {};

TEST_F(TextFiles, DumpPrintsWholeRecordsAndReportsTrailingBytes) {
  const std::string bytes =
      tools::encode_text_file({MessageRecord{'T', 9604, std::string("Schließen"_cp)}});
  const std::string path = Write("text.txt", bytes + "12345");
  std::ostringstream out, err;
  // Trailing bytes make the exit code 1, yet the whole record before them is still printed,
  // converted back to UTF-8.
  EXPECT_EQ(tools::run_texts_dump(path, out, err), 1);
  EXPECT_EQ(out.str(), "T\t9604\tSchließen\n");
  EXPECT_EQ(err.str(), path + ": 5 bytes after the last whole record (records are 94 bytes)\n");
}

TEST_F(TextFiles, CompileWritesNothingWhenTheSourceIsBad) {
  const std::string out = Path("text.txt");
  std::ostringstream err;
  EXPECT_EQ(tools::run_texts_compile(Write("bad.tsv", ValidWith(2, "F\t1")), out, err), 1);
  EXPECT_EQ(err.str(),
            Path("bad.tsv") + ":2: expected three tab-separated columns: category, number, text\n");
  EXPECT_FALSE(std::filesystem::exists(out));
  // A temporary file next to the target must not be left behind either.
  EXPECT_FALSE(std::filesystem::exists(out + ".tmp"));
}

TEST_F(TextFiles, ToolExitCodes) {
  const std::string good = Write("good.tsv", Join(kValidLines));
  const std::string bad = Write("bad.tsv", ValidWith(4, "I\t32\tŁ"));
  const std::string text = Path("text.txt");
  const std::string truncated = Write("truncated.txt", std::string(95, 'I'));
  const struct {
    std::string args;
    int exit_code;
  } kCases[] = {
      {"texts compile " + good + " " + text, 0},
      {"texts dump " + text, 0},
      {"texts compile " + bad + " " + Path("bad.txt"), 1},
      {"texts dump " + Path("missing.txt"), 1},
      {"texts dump " + truncated, 1},
      {"", 2},
      {"texts", 2},
      {"texts compile " + good, 2},
      {"texts dump " + text + " extra", 2},
      {"texts dump --frobnicate " + text, 2},
      {"archive", 2},
      {"--help", 0},
      {"texts --help", 0},
      {"texts compile --help", 0},
      {"texts dump --help", 0},
  };
  // The order of the cases matters: the first one creates text.txt, which the dump after it reads.
  // Code 1 stands for bad or missing input, 2 for a wrong command line.
  for (const auto& c : kCases) EXPECT_EQ(Run(c.args), c.exit_code) << c.args;
}

TEST_F(TextFiles, ToolDumpOutputCompilesAgain) {
  const std::string first = Path("first.txt");
  const std::string dumped = Path("dumped.tsv");
  const std::string second = Path("second.txt");
  ASSERT_EQ(Run("texts compile " + Write("t.tsv", Join(kValidLines)) + " " + first), 0);
  ASSERT_EQ(Run("texts dump " + first), 0);
  // The dump's output lies in the file stdout and is moved away before the next Run, to serve as
  // that run's source.
  std::filesystem::rename(Path("stdout"), dumped);
  ASSERT_EQ(Run("texts compile " + dumped + " " + second), 0);
  // ASSERT on the steps above ends the test at the first failure, so this line is reached only
  // after the second compile has reported success.
  EXPECT_EQ(tools::dump_text_file(*platform::host::read_whole_file(second)), Join(kValidLines));
}

}  // namespace
