/*
 * Turns lines of text into fixed-size records and back. Compiling reads the source whole, feeds
 * its lines to a SourceChecker in file order and gets records, errors and warnings back in one
 * TextsResult; the output file is written only when the error list is empty. The checker carries
 * state from line to line (the category reached, the categories seen, the first line of each
 * number), so the order of the lines matters and finish comes last. Dumping skips these checks and
 * prints the whole records before it reports leftover bytes.
 */
#include "tools/texts_command.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <bitset>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <utility>

#include "formats/byte_span.h"
#include "platform/host/host_files.h"
#include "text/cp1252.h"
#include "tools/exit_codes.h"
#include "tools/utf8.h"

namespace tools {

namespace host = platform::host;

namespace {

using formats::kMessageCategories;
using formats::kMessageTextCapacity;
using formats::MessageRecord;

// Controls would break the message boxes and, as tab or line feed, the source format.
bool is_control(char32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp < 0xA0); }

// Gives one column more than the line has tabs: "E TAB 5 TAB Hallo" makes three, a line without a
// tab makes one, and a tab at the end adds an empty column. The views point into the caller's
// line.
std::vector<std::string_view> split_columns(std::string_view line) {
  std::vector<std::string_view> columns;
  for (std::size_t tab; (tab = line.find('\t')) != std::string_view::npos;) {
    columns.push_back(line.substr(0, tab));
    line.remove_prefix(tab + 1);
  }
  columns.push_back(line);
  return columns;
}

// Takes decimal digits alone, no sign or space; leading zeros pass, so "007" and "7" are the same
// number.
std::optional<std::uint16_t> parse_number(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  std::uint32_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
    // Tested after each digit, so that a long column cannot wrap the 32-bit value: at most 65535
    // enters a round and at most 655359 leaves it. "65536" is refused at its last digit, by 6553 *
    // 10 + 6.
    if (value > 0xFFFF) return std::nullopt;
  }
  return static_cast<std::uint16_t>(value);
}

// Findings are collected instead of stopping at the first, so one run shows the faults of the
// whole source.
class SourceChecker {
 public:
  explicit SourceChecker(std::string_view name) : name_(name) {}

  void add_line(std::size_t line_no, std::string_view line) {
    // Must come first: check_text decodes the line afterwards, and the messages below quote its
    // columns.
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
    // The checks below run one after the other even when an earlier one fails, so a line can
    // report several faults; comparing the counts then tells whether this line added one.
    const std::size_t errors_before = result_.errors.size();
    const std::optional<std::size_t> rank = check_category(line_no, columns[0]);
    const std::optional<std::uint16_t> number = parse_number(columns[1]);
    if (!number) error(line_no, "bad number \"" + std::string(columns[1]) + "\" (0 to 65535)");
    std::string text = check_text(line_no, columns[2]);
    // Runs even when the text was refused, so later duplicates still name this line as the first.
    // A duplicate is a warning and its record is kept.
    if (rank && number) check_duplicate(line_no, kMessageCategories[*rank], *number);
    // A missing rank or number has added an error, so both hold a value past this point.
    if (result_.errors.size() != errors_before) return;
    // Equality reports the excess once: the record is still added below, which moves the count
    // past the limit for good.
    if (result_.records.size() == formats::kMaxMessageRecords) {
      error(line_no, "more than " + std::to_string(formats::kMaxMessageRecords) + " records");
    }
    result_.records.push_back({kMessageCategories[*rank], *number, std::move(text)});
  }

  // Moves the result out, hence callable on an expiring checker only. A missing category can be
  // known only after the last line, so its error has no line number.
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
    // The length test keeps an empty column from being indexed and "EF" from passing as E.
    const std::size_t rank =
        column.size() == 1 ? kMessageCategories.find(column[0]) : std::string_view::npos;
    if (rank == std::string_view::npos) {
      error(line_no, "unknown category \"" + std::string(column) + "\" (E F H I K T U)");
      return std::nullopt;
    }
    // The same category again continues its block. A misplaced one does not move current_rank_
    // back: in E, H, F, H only the F is reported. It still counts as seen, so it is not reported
    // as missing too.
    if (current_rank_ && rank < *current_rank_) {
      error(line_no, "category " + std::string(column) + " after " +
                         kMessageCategories[*current_rank_] + " (order E F H I K T U)");
    } else {
      current_rank_ = rank;
    }
    seen_.set(rank);
    return rank;
  }

  // Converts to code page 1252 and reports only the first character of each kind of fault, so a
  // text in a foreign script gives one message, not dozens.
  std::string check_text(std::size_t line_no, std::string_view utf8) {
    std::string text;
    std::optional<char32_t> outside, control;
    for (std::size_t i = 0; i < utf8.size();) {
      const char32_t cp = cp1252::next_utf8(utf8, i);
      const std::optional<std::uint8_t> byte = cp1252::from_unicode(cp);
      if (!byte && !outside) outside = cp;
      if (is_control(cp) && !control) control = cp;
      // The '?' stands in for a character without a byte, so text.size() counts characters and the
      // length check holds: "Größe" is 7 bytes in UTF-8 but 5 here.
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
    // try_emplace leaves an existing entry alone, so a third duplicate also names the first line.
    // The category is part of the key: E 5 and F 5 do not clash.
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
  std::optional<std::size_t> current_rank_;
  std::bitset<kMessageCategories.size()> seen_;
  std::map<std::pair<char, std::uint16_t>, std::size_t> first_line_;
};

}  // namespace

TextsResult parse_text_source(std::string_view utf8_source, std::string_view source_name) {
  if (utf8_source.starts_with(kBom)) utf8_source.remove_prefix(kBom.size());
  SourceChecker checker(source_name);
  for (std::size_t line_no = 1; !utf8_source.empty(); ++line_no) {
    const std::size_t end = std::min(utf8_source.find('\n'), utf8_source.size());
    std::string_view line = utf8_source.substr(0, end);
    // The last line may lack its line feed; then end is the whole size, and end + 1 would reach
    // past the view.
    utf8_source.remove_prefix(std::min(end + 1, utf8_source.size()));
    if (line.ends_with('\r')) line.remove_suffix(1);
    // Skipped lines still raise line_no, so messages match the line numbers of an editor. The
    // carriage return is gone by now, so a blank CR LF line counts as empty.
    if (line.empty() || line.starts_with('#')) continue;
    checker.add_line(line_no, line);
  }
  return std::move(checker).finish();
}

std::string encode_text_file(const std::vector<MessageRecord>& records) {
  std::string bytes;
  std::array<std::uint8_t, formats::kMessageRecordSize> satz{};
  // A copy, because the cut below must not change the caller's records.
  for (MessageRecord record : records) {
    // The checked records fit; a longer text is cut, as the program's short strings cut.
    record.text.resize(std::min(record.text.size(), kMessageTextCapacity));
    formats::encode_message_record(record, satz);
    bytes.append(satz.begin(), satz.end());
  }
  return bytes;
}

// Keeps the order of the file and neither sorts nor drops duplicates.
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

int run_texts_compile(const std::string& source_path, const std::string& out_path,
                      std::ostream& err) {
  const std::optional<std::string> source =
      host::read_whole_file(host::path_from_utf8(source_path));
  if (!source) {
    err << source_path << ": " << host::unreadable_file(host::path_from_utf8(source_path)) << '\n';
    return kExitInvalid;
  }
  const TextsResult result = parse_text_source(*source, source_path);
  for (const std::string& warning : result.warnings) err << "warning: " << warning << '\n';
  for (const std::string& error : result.errors) err << error << '\n';
  // Warnings alone do not stop the writing; a single error does, and an existing output file then
  // stays as it was.
  if (!result.errors.empty()) return kExitInvalid;
  if (const host::HostResult failed = host::write_file_replacing(
          host::path_from_utf8(out_path), encode_text_file(result.records))) {
    err << out_path << ": cannot write (" << failed->cause << ")\n";
    return kExitInvalid;
  }
  return kExitOk;
}

int run_texts_dump(const std::string& path, std::ostream& out, std::ostream& err) {
  const std::optional<std::string> bytes = host::read_whole_file(host::path_from_utf8(path));
  if (!bytes) {
    err << path << ": " << host::unreadable_file(host::path_from_utf8(path)) << '\n';
    return kExitInvalid;
  }
  // Printed before the length check, so a damaged file still yields its whole records: two records
  // and 3 more bytes print two lines, then the message and kExitInvalid. An empty file prints
  // nothing and succeeds.
  out << dump_text_file(*bytes);
  const std::size_t trailing = bytes->size() % formats::kMessageRecordSize;
  if (trailing != 0) {
    err << path << ": " << trailing << " bytes after the last whole record (records are "
        << formats::kMessageRecordSize << " bytes)\n";
    return kExitInvalid;
  }
  return kExitOk;
}

// exit_code is captured by reference and written during parsing, so it must live until the parse
// is over.
void add_texts_command(CLI::App& app, int& exit_code) {
  CLI::App* texts = app.add_subcommand("texts", "The message text file text.txt");
  texts->require_subcommand(1);

  // The option values must outlive this function: CLI11 fills them during parsing.
  struct Paths {
    std::string source, out, file;
  };
  auto paths = std::make_shared<Paths>();

  CLI::App* compile = texts->add_subcommand(
      "compile",
      "Check a UTF-8 source (one line per text: category TAB number TAB text) and write "
      "the records of text.txt");
  compile->add_option("SOURCE", paths->source, "Text source, e.g. texte.tsv")->required();
  compile->add_option("OUT", paths->out, "File to write, e.g. text.txt")->required();
  // Each callback holds a share of paths, which keeps the strings bound by add_option alive as
  // long as the commands.
  compile->callback(
      [paths, &exit_code] { exit_code = run_texts_compile(paths->source, paths->out, std::cerr); });

  CLI::App* dump = texts->add_subcommand(
      "dump", "Print the records of a text.txt as a source that compile accepts");
  dump->add_option("FILE", paths->file, "Message text file")->required();
  dump->callback(
      [paths, &exit_code] { exit_code = run_texts_dump(paths->file, std::cout, std::cerr); });
}

}  // namespace tools
