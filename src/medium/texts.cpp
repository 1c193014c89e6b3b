/*
 * Converts message texts between a tab-separated UTF-8 source and a file of fixed-size records,
 * and checks such a file against the texts in use. On the way in, parse_text_source cuts the
 * source into lines and feeds them in order to one SourceChecker, which collects errors instead of
 * stopping at the first; encode_text_file then relies on those checks. On the way out, dump_texts
 * lets not_a_text_file judge the bytes before dump_text_file decodes them. text_file_problems
 * works on finished bytes alone, grouping their records into blocks before it looks up single
 * texts.
 */
#include "medium/texts.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <map>
#include <optional>
#include <utility>

#include "formats/byte_span.h"
#include "medium/paths.h"
#include "medium/utf8.h"
#include "platform/host/host_files.h"
#include "text/cp1252.h"

namespace medium {

namespace host = platform::host;

namespace {

using formats::kMessageCategories;
using formats::kMessageRecordSize;
using formats::kMessageTextCapacity;
using formats::MessageRecord;

// A category of the text file as the setup's index forms it: a record whose letter comes
// after the letter of the block before begins a new block; every other record joins the
// block it follows.
struct TextBlock {
  char letter;
  // first indexes the decoded records; count takes in the records that joined the block under
  // another letter.
  std::size_t first = 0, count = 0;
};

// Controls would break the message boxes and, as tab or line feed, the source format.
bool is_control(char32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp < 0xA0); }

// The columns are views into line, so they live no longer than its buffer. The piece after the
// last tab always counts, even when empty: "E<TAB>5<TAB>" gives three columns, an empty line one.
std::vector<std::string_view> split_columns(std::string_view line) {
  std::vector<std::string_view> columns;
  for (std::size_t tab; (tab = line.find('\t')) != std::string_view::npos;) {
    columns.push_back(line.substr(0, tab));
    line.remove_prefix(tab + 1);
  }
  columns.push_back(line);
  return columns;
}

std::optional<std::uint16_t> parse_number(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  std::uint32_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
    // Checked after every digit, so value stays at or below 65535 * 10 + 9 before the check and
    // cannot wrap, however long the digits run. Leading zeros pass: "007" is 7.
    if (value > 0xFFFF) return std::nullopt;
  }
  return static_cast<std::uint16_t>(value);
}

// Holds what has to be known across lines: the category reached, the categories seen and the
// numbers taken. Lines must come in source order, and finish comes once, after the last.
class SourceChecker {
 public:
  explicit SourceChecker(std::string_view name) : name_(name) {}

  void add_line(std::size_t line_no, std::string_view line) {
    // Comes first because check_text decodes the line without looking for broken sequences itself.
    if (!is_valid_utf8(line)) return error(line_no, "invalid UTF-8");
    const auto columns = split_columns(line);
    if (columns.size() != 3) {
      error(line_no, columns.size() > 3
                         ? "tab inside the text"
                         : "expected three tab-separated columns: category, number, text");
      // A line with a category still counts for the order, so one stray tab does not also
      // report its category as missing.
      if (columns.size() > 1) check_category(line_no, columns[0]);
      return;
    }
    // All three columns are checked before the line is given up, so one line can report several
    // errors; comparing the count afterwards tells whether any of them failed.
    const std::size_t errors_before = result_.errors.size();
    const std::optional<std::size_t> rank = check_category(line_no, columns[0]);
    const std::optional<std::uint16_t> number = parse_number(columns[1]);
    if (!number) error(line_no, "bad number \"" + std::string(columns[1]) + "\" (0 to 65535)");
    std::string text = check_text(line_no, columns[2]);
    // Runs even when the text was refused, so a later record with the same number is still
    // reported against this line.
    if (rank && number) check_duplicate(line_no, kMessageCategories[*rank], *number);
    // Also guards the dereferences below: an empty rank or number has added an error by now.
    if (result_.errors.size() != errors_before) return;
    // Equality, not "at least", keeps this to one report: the record is stored all the same, so
    // the size has passed the limit when the next one comes.
    if (result_.records.size() == formats::kMaxMessageRecords) {
      error(line_no, "more than " + std::to_string(formats::kMaxMessageRecords) + " records");
    }
    result_.records.push_back({kMessageCategories[*rank], *number, std::move(text)});
  }

  // Callable only on an rvalue, since it moves the result out and leaves the checker spent.
  // Missing categories can be told only here, once every line has been seen, and so carry no line
  // number.
  TextsResult finish() && {
    for (std::size_t rank = 0; rank < kMessageCategories.size(); ++rank) {
      if (!seen_[rank]) {
        result_.errors.push_back(name_ + ": category " + kMessageCategories[rank] + " missing");
      }
    }
    return std::move(result_);
  }

 private:
  // The setup expects each category as one block, the blocks in the order E F H I K T U.
  std::optional<std::size_t> check_category(std::size_t line_no, std::string_view column) {
    // The length test keeps an empty column or one such as "EF" from being searched for; only a
    // single character can have a rank.
    const std::size_t rank =
        column.size() == 1 ? kMessageCategories.find(column[0]) : std::string_view::npos;
    if (rank == std::string_view::npos) {
      error(line_no, "unknown category \"" + std::string(column) + "\" (E F H I K T U)");
      return std::nullopt;
    }
    if (current_rank_ && rank < *current_rank_) {
      error(line_no, "category " + std::string(column) + " after " +
                         kMessageCategories[*current_rank_] + " (order E F H I K T U)");
    } else {
      current_rank_ = rank;
    }
    // Set for a category out of order too, which keeps finish from also calling it missing.
    seen_.set(rank);
    return rank;
  }

  // Each code point becomes exactly one byte, with '?' standing in for one that has no byte, so
  // the size compared with the capacity is the number of characters. Only the first character of
  // each kind of fault is named.
  std::string check_text(std::size_t line_no, std::string_view utf8) {
    std::string text;
    std::optional<char32_t> outside, control;
    for (std::size_t i = 0; i < utf8.size();) {
      const char32_t cp = cp1252::next_utf8(utf8, i);
      const std::optional<std::uint8_t> byte = cp1252::from_unicode(cp);
      if (!byte && !outside) outside = cp;
      if (is_control(cp) && !control) control = cp;
      text.push_back(static_cast<char>(byte.value_or('?')));
    }
    if (outside)
      error(line_no, "character " + code_point_name(*outside) + " not in code page 1252");
    if (control) error(line_no, "control character " + code_point_name(*control));
    if (text.size() > kMessageTextCapacity) {
      error(line_no, "text longer than " + std::to_string(kMessageTextCapacity) + " characters (" +
                         std::to_string(text.size()) + ")");
    }
    return text;
  }

  // The setup takes the first record of a number, so a later one is only dead weight.
  void check_duplicate(std::size_t line_no, char category, std::uint16_t number) {
    // try_emplace leaves an existing entry alone, so a third record with the number still points
    // to the line of the first.
    const auto [it, inserted] = first_line_.try_emplace({category, number}, line_no);
    if (inserted) return;
    result_.warnings.push_back(location(line_no) + "duplicate number " + category + " " +
                               std::to_string(number) + ", first on line " +
                               std::to_string(it->second) + "; the first one counts");
  }

  void error(std::size_t line_no, const std::string& message) {
    result_.errors.push_back(location(line_no) + message);
  }

  std::string location(std::size_t line_no) const {
    return name_ + ":" + std::to_string(line_no) + ": ";
  }

  std::string name_;
  TextsResult result_;
  // Position in kMessageCategories of the furthest category so far; empty until the first valid
  // one.
  std::optional<std::size_t> current_rank_;
  std::bitset<kMessageCategories.size()> seen_;
  std::map<std::pair<char, std::uint16_t>, std::size_t> first_line_;
};

}  // namespace

// Blank lines and lines starting with '#' are skipped but still counted, so the reported numbers
// match what an editor shows.
TextsResult parse_text_source(std::string_view utf8_source, std::string_view source_name) {
  if (utf8_source.starts_with(kBom)) utf8_source.remove_prefix(kBom.size());
  SourceChecker checker(source_name);
  for (std::size_t line_no = 1; !utf8_source.empty(); ++line_no) {
    const std::size_t end = std::min(utf8_source.find('\n'), utf8_source.size());
    std::string_view line = utf8_source.substr(0, end);
    // A last line without a line feed has end equal to the size, and removing end + 1 characters
    // would go past the view.
    utf8_source.remove_prefix(std::min(end + 1, utf8_source.size()));
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.empty() || line.starts_with('#')) continue;
    checker.add_line(line_no, line);
  }
  return std::move(checker).finish();
}

std::string encode_text_file(const std::vector<MessageRecord>& records) {
  std::string bytes;
  std::array<std::uint8_t, formats::kMessageRecordSize> satz{};
  // Taken by value, so that the cut below leaves the caller's record as it was.
  for (MessageRecord record : records) {
    // The checked records fit; a longer text is cut, as the program's short strings cut.
    record.text.resize(std::min(record.text.size(), kMessageTextCapacity));
    formats::encode_message_record(record, satz);
    bytes.append(satz.begin(), satz.end());
  }
  return bytes;
}

std::string dump_text_file(std::string_view bytes) {
  std::string out;
  for (const MessageRecord& record : formats::decode_message_records(formats::as_bytes(bytes))) {
    out += cp1252::to_utf8(std::string_view(&record.category, 1));
    out += '\t';
    out += std::to_string(record.number);
    out += '\t';
    out += cp1252::to_utf8(record.text);
    out += '\n';
  }
  return out;
}

std::vector<std::string> text_file_problems(std::string_view bytes,
                                            std::span<const formats::UsedText> used) {
  std::vector<std::string> problems;
  const std::size_t n = bytes.size() / kMessageRecordSize;
  if (const std::size_t rest = bytes.size() % kMessageRecordSize; rest != 0) {
    problems.push_back(std::to_string(rest) + " bytes after the last whole record of " +
                       std::to_string(kMessageRecordSize));
  }
  if (n > formats::kMaxMessageRecords) {
    problems.push_back(std::to_string(n) + " records, at most " +
                       std::to_string(formats::kMaxMessageRecords));
  }
  const std::vector<formats::MessageRecord> records =
      formats::decode_message_records(formats::as_bytes(bytes));
  std::vector<TextBlock> blocks;
  for (std::size_t r = 0; r < n; ++r) {
    // Compared as unsigned, so a byte from 0x80 up ranks after the letters where char is signed.
    const auto letter = static_cast<unsigned char>(records[r].category);
    const auto last = static_cast<unsigned char>(blocks.empty() ? 'A' : blocks.back().letter);
    // The letters E E F E H give three blocks, E with two records, F with two (the second E joins
    // it) and H with one. Records before the first letter above 'A' belong to no block.
    if (letter > last) blocks.push_back({records[r].category, r});
    if (!blocks.empty()) ++blocks.back().count;
  }
  std::string letters;
  for (const TextBlock& block : blocks) letters += block.letter;
  if (letters != kMessageCategories) {
    // May stay empty although the letters are wrong: an extra block, say G between F and H, leaves
    // all seven present.
    std::string missing;
    for (char c : kMessageCategories) {
      if (letters.find(c) == std::string::npos)
        missing += std::string(missing.empty() ? "" : " ") + c;
    }
    problems.push_back("categories " + (letters.empty() ? "none" : cp1252::to_utf8(letters)) +
                       ", the setup needs the seven E F H I K T U in this order" +
                       (missing.empty() ? "" : "; missing: " + missing));
  }
  // The search below indexes blocks by rank, which holds only when the block letters equal
  // kMessageCategories.
  if (!problems.empty()) return problems;

  for (const formats::UsedText& u : used) {
    const std::string label = std::string(1, u.category) + " " + std::to_string(u.number);
    const std::size_t rank = kMessageCategories.find(u.category);
    if (rank == std::string_view::npos) {
      problems.push_back(label + " missing");
      continue;
    }
    const TextBlock& block = blocks[rank];
    const auto end = records.begin() + static_cast<std::ptrdiff_t>(block.first + block.count);
    // The setup takes the first record of the number in the block, and only when it
    // carries the letter asked for.
    const auto found =
        std::find_if(records.begin() + static_cast<std::ptrdiff_t>(block.first), end,
                     [&](const formats::MessageRecord& r) { return r.number == u.number; });
    // A stray E 12 ahead of F 12 in the F block is what the search finds, so F 12 counts as
    // missing.
    if (found == end || found->category != u.category) {
      problems.push_back(label + " missing");
    } else if (found->text.empty()) {
      problems.push_back(label + " empty");
    }
  }
  return problems;
}

Outcome compile_texts(const CompileTextsOptions& options) {
  Outcome outcome;
  if (outcome.take(first_of({file_to_read(options.source), file_to_write(options.out)}))) {
    return outcome;
  }
  const std::string source_name = host::utf8_of(options.source);
  const std::optional<std::string> source = host::read_whole_file(options.source);
  if (!source) {
    outcome.error(source_name + ": " + host::unreadable_file(options.source));
    return outcome;
  }
  const TextsResult result = parse_text_source(*source, source_name);
  // Warnings are passed on even when errors follow; they alone do not stop the file from being
  // written.
  for (const std::string& warning : result.warnings) outcome.warning(warning);
  for (const std::string& error : result.errors) outcome.error(error);
  if (!result.errors.empty()) return outcome;
  if (const host::HostResult failed =
          host::write_file_replacing(options.out, encode_text_file(result.records))) {
    outcome.error(host::utf8_of(options.out) + ": cannot write (" + failed->cause + ")");
  }
  return outcome;
}

namespace {

// Why the bytes are not those of a text file that compile could have written, or empty: a
// piece after the last whole record, a record of no category, a length beyond the capacity.
std::string not_a_text_file(std::string_view bytes) {
  namespace layout = formats::message_record;
  if (const std::size_t rest = bytes.size() % kMessageRecordSize; rest != 0) {
    return std::to_string(rest) + " bytes after the last whole record (records are " +
           std::to_string(kMessageRecordSize) + " bytes)";
  }
  // The size is a whole multiple here, so each substr yields a full record. Records are judged one
  // by one, without regard to their order, and the first bad one ends the check.
  for (std::size_t r = 0; r * kMessageRecordSize < bytes.size(); ++r) {
    const std::string_view record = bytes.substr(r * kMessageRecordSize, kMessageRecordSize);
    const char category = record[layout::kOffsetCategory];
    // Read as unsigned: a length byte of 200 must not turn negative and slip under the capacity.
    const auto length = static_cast<unsigned char>(record[layout::kOffsetLength]);
    if (kMessageCategories.find(category) == std::string_view::npos) {
      return "record " + std::to_string(r + 1) + " has no category of E F H I K T U";
    }
    if (length > formats::kMessageTextCapacity) {
      return "record " + std::to_string(r + 1) + " has a text of " + std::to_string(length) +
             " bytes, at most " + std::to_string(formats::kMessageTextCapacity);
    }
  }
  return {};
}

}  // namespace

// On failure source stays empty and the outcome carries the error. An empty file passes the check
// and gives an empty source.
DumpedTexts dump_texts(const std::filesystem::path& file) {
  DumpedTexts dumped;
  const std::string name = host::utf8_of(file);
  const std::optional<std::string> bytes = host::read_whole_file(file);
  if (!bytes) {
    dumped.error(name + ": " + host::unreadable_file(file));
    return dumped;
  }
  if (const std::string problem = not_a_text_file(*bytes); !problem.empty()) {
    dumped.error(name + ": not a text file: " + problem);
    return dumped;
  }
  dumped.source = dump_text_file(*bytes);
  return dumped;
}

}  // namespace medium
