/*
 * Turns the checksum list into text and back, looks entries up in it and compares a measured file
 * with its line. Reading runs from read_checksum_list through decode_checksum_list to decode_line
 * for each line after the heading, and the first problem ends it, so a result holds either a
 * complete list or a problem. Numbers and checksums have just one accepted spelling. An `eintrag`
 * of 0 marks a file beside the setup throughout, and it decides which lookup, name rule and
 * duplicate check applies.
 */
#include "formats/checksums.h"

#include <algorithm>
#include <charconv>
#include <set>

#include "formats/archive.h"
#include "formats/file_name.h"
#include "text/cp1252.h"

namespace formats {

namespace {

// The first line of every list: what it is and which checksum it holds.
constexpr std::string_view kKopfzeile = "WEIHERIX-Pruefsummen XXH3-128";
constexpr std::string_view kDateiMarke = "-";  // the first field of a file beside the setup

constexpr char kHex[] = "0123456789abcdef";

// from_chars stops at the first character that is no digit, so the end is compared too: "12a"
// gives nothing, as does "007" or a number above 64 bits. "0" alone is valid.
std::optional<std::uint64_t> decimal(std::string_view text) {
  // No sign, no leading zero, no blank: one way to write each number.
  if (text.empty() || (text.size() > 1 && text[0] == '0')) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The name as the file system compares it.
std::string folded(std::string_view name) {
  // Used as the key for finding doubled files, so that "A.TXT" and "a.txt" count as one.
  std::string out(name);
  std::transform(out.begin(), out.end(), out.begin(), [](char c) { return cp1252::upper(c); });
  return out;
}

}  // namespace

std::string checksum_hex(const Checksum& sum) {
  std::string hex;
  // Each half gives 16 digits from its top four bits down. Leading zeros stay, so the text has the
  // 32 digits that checksum_from_hex demands.
  for (const std::uint64_t half : {sum.high, sum.low}) {
    for (int shift = 60; shift >= 0; shift -= 4) hex += kHex[(half >> shift) & 0xF];
  }
  return hex;
}

std::optional<Checksum> checksum_from_hex(std::string_view hex) {
  if (hex.size() != 32) return std::nullopt;
  Checksum sum;
  for (std::size_t i = 0; i < hex.size(); ++i) {
    // The search ends before the terminating zero of kHex, so a zero byte in the text is no digit.
    // Capital letters are not found either.
    const char* digit = std::find(kHex, kHex + 16, hex[i]);
    if (digit == kHex + 16) return std::nullopt;
    std::uint64_t& half = i < 16 ? sum.high : sum.low;
    // Sixteen digits fill a half exactly, the first ending up highest: "1f" takes it from 0 to 1
    // and then to 0x1f.
    half = half << 4 | static_cast<std::uint64_t>(digit - kHex);
  }
  return sum;
}

// Asking for 0 finds nothing, although files beside the setup carry that number. The pointer leads
// into `entries` and holds only until that vector changes.
const ChecksumEntry* ChecksumList::archive_entry(std::uint16_t k) const {
  for (const ChecksumEntry& e : entries) {
    if (e.eintrag == k && k != 0) return &e;
  }
  return nullptr;
}

const ChecksumEntry* ChecksumList::medium_file(std::string_view name) const {
  for (const ChecksumEntry& e : entries) {
    // Archive entries are passed over, since one may bear the same name as a file beside the
    // setup.
    if (e.eintrag == 0 && cp1252::equal_ignoring_case(e.name, name)) return &e;
  }
  return nullptr;
}

std::string encode_checksum_list(const ChecksumList& list) {
  std::string text = std::string(kKopfzeile) + "\n";
  for (const ChecksumEntry& e : list.entries) {
    // Names are held in code page 1252 but written in UTF-8; decode_line turns them back. The last
    // line gets its line end too, without which the decoder refuses it.
    text += (e.eintrag == 0 ? std::string(kDateiMarke) : std::to_string(e.eintrag)) + "\t" +
            std::to_string(e.length) + "\t" + checksum_hex(e.sum) + "\t" + cp1252::to_utf8(e.name) +
            "\n";
  }
  return text;
}

namespace {

// One line "ENTRY TAB LENGTH TAB CHECKSUM TAB NAME" into e; the problem, or nothing.
std::optional<Problem> decode_line(std::string_view line, ChecksumEntry& e) {
  std::string_view fields[4];
  // The first three fields end at a tab and the fourth takes all that is left. A further tab thus
  // lands in the name, where plain_name_problem refuses it as a control character.
  for (std::size_t f = 0; f < 4; ++f) {
    const std::size_t tab = f < 3 ? line.find('\t') : std::string_view::npos;
    if (f < 3 && tab == std::string_view::npos) return Problem{.text = "not four fields"};
    fields[f] = line.substr(0, tab);
    if (f < 3) line.remove_prefix(tab + 1);
  }
  // For the mark "-" the entry keeps its initial 0, so `e` must come in fresh. A written "0" is
  // refused.
  if (fields[0] != kDateiMarke) {
    const std::optional<std::uint64_t> k = decimal(fields[0]);
    // The range is checked before the number is narrowed to 16 bits, where 65537 would turn into
    // 1.
    if (!k || *k < 1 || *k > kArchivEintraege) {
      return Problem{.text = "entry is no number from 1 to 30"};
    }
    e.eintrag = static_cast<std::uint16_t>(*k);
  }
  const std::optional<std::uint64_t> length = decimal(fields[1]);
  if (!length) return Problem{.text = "length is no number"};
  e.length = *length;
  const std::optional<Checksum> sum = checksum_from_hex(fields[2]);
  if (!sum) return Problem{.text = "checksum is not 32 hex digits"};
  e.sum = *sum;
  const std::optional<std::string> name = cp1252::from_utf8(fields[3]);
  if (!name) return Problem{.text = "name is not in UTF-8 of code page 1252"};
  e.name = *name;
  // The rule for the name depends on `eintrag`, so the first field must be decoded before this.
  const std::optional<Problem> problem =
      e.eintrag != 0 ? archive_name_problem(e.name) : plain_name_problem(e.name);
  if (problem) return Problem{.text = "name: " + problem->text};
  return std::nullopt;
}

}  // namespace

ChecksumListRead read_checksum_list(std::uint64_t size,
                                    const std::function<std::optional<std::string>()>& read) {
  // `read` is not called when `size` is over the limit. The decoder measures the text again, as
  // `read` may give another length than the one announced.
  const std::optional<std::string> text = size > kPruefsummenMaxBytes ? std::nullopt : read();
  if (!text) {
    return {std::nullopt, Problem{.text = "cannot read, or larger than " +
                                          std::to_string(kPruefsummenMaxBytes) + " bytes"}};
  }
  return decode_checksum_list(*text);
}

ChecksumListRead decode_checksum_list(std::string_view text) {
  ChecksumListRead read;
  if (text.size() > kPruefsummenMaxBytes) {
    read.problem = Problem{.text = std::to_string(text.size()) + " bytes, at most " +
                                   std::to_string(kPruefsummenMaxBytes)};
    return read;
  }
  // Filled apart from the result and moved there only after the last line, so a caller never sees
  // part of a list.
  ChecksumList list;
  // Entry numbers and file names are kept in separate sets, as each need only be unique among its
  // own kind.
  std::set<std::uint16_t> entries;
  std::set<std::string> files;
  std::size_t number = 0;
  while (!text.empty()) {
    ++number;
    const std::size_t end = text.find('\n');
    const std::string label = "line " + std::to_string(number) + ": ";
    if (end == std::string_view::npos) {
      read.problem = Problem{.text = label + "no line end"};
      return read;
    }
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 1);
    if (number == 1) {
      if (line != kKopfzeile) {
        read.problem = Problem{.text = label + "not \"" + std::string(kKopfzeile) + "\""};
        return read;
      }
      continue;
    }
    // The entry is appended before it is decoded; if that fails, the whole list is dropped with
    // it.
    ChecksumEntry& e = list.entries.emplace_back();
    if (const std::optional<Problem> problem = decode_line(line, e)) {
      read.problem = Problem{.text = label + problem->text};
      return read;
    }
    // insert reports false in `second` when the key is already there. Only the set that fits the
    // kind of line is touched.
    const bool doubled =
        e.eintrag != 0 ? !entries.insert(e.eintrag).second : !files.insert(folded(e.name)).second;
    if (doubled) {
      read.problem = Problem{.text = label +
                                     (e.eintrag != 0 ? "entry " + std::to_string(e.eintrag)
                                                     : "\"" + cp1252::to_utf8(e.name) + "\"") +
                                     " listed twice"};
      return read;
    }
  }
  // Only an empty text leaves the count at 0. A heading with no lines after it is a valid list
  // without entries.
  if (number == 0) {
    read.problem = Problem{.text = "empty"};
    return read;
  }
  read.list = std::move(list);
  return read;
}

// The length is compared first, so a file cut short is reported with both lengths rather than just
// as a differing checksum.
std::optional<Problem> checksum_problem(const ChecksumEntry& expected, std::uint64_t length,
                                        const Checksum& sum) {
  if (length != expected.length) {
    return Problem{.text = std::to_string(length) + " bytes, the checksum list says " +
                           std::to_string(expected.length)};
  }
  if (sum != expected.sum) return Problem{.text = "checksum differs from the checksum list"};
  return std::nullopt;
}

}  // namespace formats
