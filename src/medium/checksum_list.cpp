/*
 * Sums single files, reads the checksum list found in a folder, and reports where a list and a set
 * of found lines differ. Both sides use the same kind of line: entry number 0 marks a file beside
 * the setup, matched by name, and any other number marks an archive entry, matched by that number.
 * file_sum makes lines of the first kind, in the form compare_with_list takes as `found`. Failures
 * come back as values: no line, a `problem` text, or one text for each difference.
 */
#include "medium/checksum_list.h"

#include <algorithm>
#include <limits>

#include "formats/byte_span.h"
#include "formats/medium.h"
#include "formats/sicherung.h"
#include "platform/host/host_files.h"
#include "text/cp1252.h"

namespace medium {

namespace host = platform::host;

namespace fs = std::filesystem;

namespace {

const std::string kListe(formats::kPruefsummenDatei);

// How messages name a line: "entry 3 (\WWEIHERIXD\x.dll)" or "WEIHERIX-Handbuch.pdf".
std::string label(const formats::ChecksumEntry& e) {
  if (e.eintrag == 0) return cp1252::to_utf8(e.name);
  return "entry " + std::to_string(e.eintrag) + " (" + cp1252::to_utf8(e.name) + ")";
}

bool is_named(const std::vector<std::string>& names, std::string_view name) {
  return std::any_of(names.begin(), names.end(),
                     [name](const std::string& n) { return cp1252::equal_ignoring_case(n, name); });
}

}  // namespace

std::optional<formats::ChecksumEntry> file_sum(const fs::path& file, const std::string& name,
                                               const formats::ChecksumEntry* listed,
                                               ProgressCounter* counter) {
  const std::uint64_t size = host::status_of(file).size;
  std::uint64_t rest = std::numeric_limits<std::uint64_t>::max();
  if (listed) {
    // The real size goes back with an empty sum, so the length alone tells this line from the
    // listed one.
    if (size != listed->length) return formats::ChecksumEntry{0, name, size, {}};
    rest = size + 1;  // one byte more shows a file that gives more than its length
  }
  host::InputFile in;
  if (in.open(file)) return std::nullopt;
  formats::ChecksumHasher hasher;
  std::vector<std::uint8_t> buffer(host::kBufferSize);
  // `count` starts at 1 only to enter the loop; a read of 0 bytes ends it. With a listed length of
  // 10, `rest` is 11: a read of 10 leaves 1, and the next read asks for one byte more. If it gets
  // none, the length is 10; if it gets one, `rest` is 0 and the length is 11, which no longer
  // matches the list.
  for (std::size_t count = 1; count != 0 && rest != 0; rest -= count) {
    const std::size_t piece =
        static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), rest));
    if (in.read(std::span(buffer).first(piece), count)) return std::nullopt;
    hasher.add(std::span(buffer).first(count));
    if (counter) counter->add(count);
  }
  // A read that ended before the file's size looks like its end: the sum is not the file's.
  if (hasher.length() < size) return std::nullopt;
  // The length is what was summed, not `size`, so bytes added during the read show in it.
  return formats::ChecksumEntry{0, name, hasher.length(), hasher.sum()};
}

std::vector<std::string> medium_list_names() {
  std::vector<std::string> names(formats::dokumente().begin(), formats::dokumente().end());
  names.push_back(formats::satz_name(0) + std::string(formats::kKopfEndung));
  names.push_back(formats::satz_name(0) + std::string(formats::kDatenEndung));
  return names;
}

ListOnMedium read_checksum_list(const fs::path& dir) {
  ListOnMedium on_medium;
  const fs::path file = host::entry_for(dir, kListe);
  if (!host::present(file)) return on_medium;
  on_medium.present = true;
  formats::ChecksumListRead read = formats::read_checksum_list(
      host::status_of(file).size, [&file] { return host::read_whole_file(file); });
  if (!read.list) {
    on_medium.problem = kListe + ": " + read.error()->text;
    return on_medium;
  }
  on_medium.list = std::move(read.list);
  return on_medium;
}

std::vector<std::string> compare_with_list(const formats::ChecksumList& expected,
                                           const std::vector<formats::ChecksumEntry>& found,
                                           Compare what, const std::vector<std::string>& names,
                                           std::vector<std::string>* passed_over) {
  // For Compare::files the middle test is false, so only lines with number 0 pass.
  const auto compared = [what](const formats::ChecksumEntry& e) {
    return what == Compare::all || (what == Compare::entries) == (e.eintrag != 0);
  };
  std::vector<std::string> problems;
  for (const formats::ChecksumEntry& f : found) {
    if (!compared(f)) continue;
    const formats::ChecksumEntry* line =
        f.eintrag != 0 ? expected.archive_entry(f.eintrag) : expected.medium_file(f.name);
    if (!line) {
      problems.push_back(label(f) + ": not in " + kListe);
    } else if (f.eintrag != 0 && line->name != f.name) {
      problems.push_back(label(f) + ": " + kListe + " names it \"" + cp1252::to_utf8(line->name) +
                         "\"");
    } else if (const std::optional<formats::Problem> problem =
                   formats::checksum_problem(*line, f.length, f.sum)) {
      problems.push_back(label(f) + ": " + problem->text);
    }
  }
  for (const formats::ChecksumEntry& e : expected.entries) {
    if (!compared(e)) continue;
    // A line whose name, length or sum differed above still counts as there, so it is not reported
    // again as missing.
    const bool there =
        std::any_of(found.begin(), found.end(), [&e](const formats::ChecksumEntry& f) {
          return e.eintrag != 0 ? f.eintrag == e.eintrag
                                : f.eintrag == 0 && cp1252::equal_ignoring_case(f.name, e.name);
        });
    if (there) continue;
    // The number is tested too, so an archive entry that shares a name with a looked-for file is
    // passed over, not refused.
    if (is_named(names, e.name) && e.eintrag == 0) {
      problems.push_back(label(e) + ": in " + kListe + ", but missing");
    } else if (passed_over) {
      // "missing" stays for a file that medium_list_names has but `names` lacks.
      std::string why = "missing";
      if (e.eintrag != 0) {
        why = "not in the archive";
      } else if (!is_named(medium_list_names(), e.name)) {
        why = "no file the setup copies";
      }
      passed_over->push_back(label(e) + ": in " + kListe + ", but " + why +
                             "; the setup passes the line over");
    }
  }
  return problems;
}

}  // namespace medium
