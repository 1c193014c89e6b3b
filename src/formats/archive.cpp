/*
 * Converts the catalog between its 1891 bytes and a Catalog, judges its names, and walks the
 * length-prefixed blocks of the data stream. check_archive ties these together: it decodes the
 * catalog, lets catalog_problem refuse it as a whole, then runs walk_blocks for the named entries
 * while the stream is sound. The blocks do not say which file they belong to, so entries must be
 * walked in catalog order, each walk starting where the one before ended. The first error kept in
 * the report also decides whether a receiver is still handed files.
 */
#include "formats/archive.h"

#include <algorithm>
#include <limits>

#include "formats/endian.h"
#include "formats/file_name.h"
#include "formats/medium.h"
#include "text/cp1252.h"

namespace formats {

namespace {

void encode_entry(const CatalogEntry& e, std::span<std::uint8_t, kArchivEintragGroesse> out) {
  namespace f = catalog_entry;
  // The length byte and the copied characters use the same cut length, so they agree even for a
  // name over 60 characters.
  const std::size_t length = std::min(e.name.size(), f::kSizeName);
  put_u8(out.subspan<f::kOffsetLength, f::kSizeLength>(), static_cast<std::uint8_t>(length));
  const std::span<std::uint8_t, f::kSizeName> name = out.subspan<f::kOffsetName, f::kSizeName>();
  // Zeros fill the rest of the field, so nothing left over in the output buffer gets into the
  // record: a name of 20 characters is followed by 40 zeros.
  std::fill(std::copy_n(e.name.begin(), length, name.begin()), name.end(), std::uint8_t{0});
  put_u16le(out.subspan<f::kOffsetBloecke, f::kSizeBloecke>(), e.bloecke);
}

CatalogEntry decode_entry(std::span<const std::uint8_t, kArchivEintragGroesse> in) {
  namespace f = catalog_entry;
  // The length byte comes from the file and can say up to 255; without the limit, first() would
  // reach past the 60-byte field.
  const std::size_t length =
      std::min<std::size_t>(get_u8(in.subspan<f::kOffsetLength, f::kSizeLength>()), f::kSizeName);
  const std::span<const std::uint8_t> name =
      in.subspan<f::kOffsetName, f::kSizeName>().first(length);
  return {std::string(name.begin(), name.end()),
          get_u16le(in.subspan<f::kOffsetBloecke, f::kSizeBloecke>())};
}

}  // namespace

void encode_catalog(const Catalog& catalog, std::span<std::uint8_t, kKatalogGroesse> out) {
  namespace f = catalog_record;
  put_u8(out.subspan<f::kOffsetAnzahl, f::kSizeAnzahl>(), catalog.anzahl);
  // All 30 slots are written, used or not, so every byte of the record is set.
  for (std::size_t k = 0; k < kArchivEintraege; ++k) {
    encode_entry(
        catalog.eintraege[k],
        out.subspan(f::kOffsetEintrag + k * kArchivEintragGroesse).first<kArchivEintragGroesse>());
  }
}

Catalog decode_catalog(std::span<const std::uint8_t, kKatalogGroesse> in) {
  namespace f = catalog_record;
  Catalog catalog;
  // Taken over unchecked, even above 30. catalog_problem has to pass before the count may serve as
  // a bound for eintraege.
  catalog.anzahl = get_u8(in.subspan<f::kOffsetAnzahl, f::kSizeAnzahl>());
  for (std::size_t k = 0; k < kArchivEintraege; ++k) {
    catalog.eintraege[k] = decode_entry(
        in.subspan(f::kOffsetEintrag + k * kArchivEintragGroesse).first<kArchivEintragGroesse>());
  }
  return catalog;
}

std::optional<Problem> archive_name_problem(std::string_view name) {
  if (name.empty()) return Problem{.text = "empty name"};
  if (name.find(':') != std::string_view::npos) return Problem{.text = "drive letter or colon"};
  if (name.starts_with("\\\\")) return Problem{.text = "network or device path"};
  for (char c : name) {
    // Where char is signed, a letter such as 0xFC would be negative and count as a control
    // character without this cast.
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || std::string_view("<>\"|?*/").find(c) != std::string_view::npos) {
      return Problem{.text = "character not allowed in a file name"};
    }
  }
  // The first component is the program folder, compared as the file system compares
  // names; a name of the folder itself, or one relative to the current folder, could
  // land anywhere else on the drive.
  const std::string folder = std::string(kProgrammOrdner) + "\\";
  // The folder with its closing backslash is 12 characters long, so a name needs at least 13; an
  // equal length would be the folder itself.
  if (name.size() <= folder.size() ||
      !cp1252::equal_ignoring_case(name.substr(0, folder.size()), folder)) {
    return Problem{.text = "not below " + folder};
  }
  // Skips the leading backslash, then tests one component per pass: "\WWEIHERIXD\a\b.dll" gives
  // "WWEIHERIXD", "a" and "b.dll". A doubled or trailing backslash yields an empty component,
  // which goes through the same test.
  std::string_view rest = name.substr(1);
  for (;;) {
    const std::size_t end = rest.find('\\');
    const std::string_view component = rest.substr(0, end);
    if (std::optional<Problem> problem = plain_name_problem(component)) return problem;
    if (end == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(end + 1);
  }
}

std::optional<Problem> first_entry_problem(std::string_view first_name) {
  if (cp1252::equal_ignoring_case(first_name, kTextDatei)) return std::nullopt;
  const std::string found =
      first_name.empty() ? "missing or empty" : "\"" + cp1252::to_utf8(first_name) + "\"";
  return Problem{.text = "entry 1 is " + found + ", not " + std::string(kTextDatei) +
                         ": the setup loads its message texts right after writing it"};
}

std::optional<Problem> catalog_problem(const Catalog& catalog) {
  // Tested first because callers loop up to anzahl over an array of 30 entries.
  if (catalog.anzahl > kArchivEintraege) {
    return Problem{Problem::Severity::error,
                   std::string(kKatalogDatei) + ": " + std::to_string(catalog.anzahl) +
                       " entries in use, at most " + std::to_string(kArchivEintraege)};
  }
  // With no entry in use, a name left in slot 1 must not count, so an empty name is judged
  // instead.
  const std::string_view first =
      catalog.anzahl == 0 ? std::string_view() : std::string_view(catalog.eintraege[0].name);
  if (std::optional<Problem> problem = first_entry_problem(first)) {
    return Problem{.text = std::string(kKatalogDatei) + ": " + problem->text};
  }
  return std::nullopt;
}

BlockWalk walk_blocks(std::uint16_t bloecke, const StreamReader& read, const BlockSink& sink) {
  // An entry with 0 blocks skips the loop and ends complete with 0 bytes; the sink is then not
  // called at all, not even for a last block.
  BlockWalk walk;
  for (std::uint16_t b = 1; b <= bloecke; ++b) {
    walk.block = b;
    walk.length = 0;
    std::array<std::uint8_t, kBlockKopf> header{};
    if (read(header) != header.size()) {
      walk.end = BlockWalk::End::stream_ended;
      return walk;
    }
    walk.length = get_u16le(header);
    // Must come before the data is read: the sink's room is exactly 16384 bytes, and first() with
    // a greater length would run past it. A length of 16384 passes, 16385 ends the walk.
    if (walk.length > kMaxBlockLaenge) {
      walk.end = BlockWalk::End::too_long;
      return walk;
    }
    const std::span<std::uint8_t> data = sink.room().first(walk.length);
    // A block of length 0 is valid: nothing is read, and the sink still gets it with empty data.
    if (read(data) != data.size()) {
      walk.end = BlockWalk::End::stream_ended;
      return walk;
    }
    if (!sink.block(data, b == bloecke)) {
      walk.end = BlockWalk::End::stopped;
      return walk;
    }
    // Added after the sink has accepted the block, so a block it stopped at is not counted.
    walk.bytes += walk.length;
  }
  return walk;
}

std::optional<Problem> block_problem(const BlockWalk& walk, std::uint16_t bloecke) {
  const std::string block =
      "block " + std::to_string(walk.block) + " of " + std::to_string(bloecke);
  switch (walk.end) {
    case BlockWalk::End::complete:
      return std::nullopt;
    case BlockWalk::End::stream_ended:
      return Problem{.text = "data file ends in " + block};
    case BlockWalk::End::too_long:
      return Problem{.text = block + " has " + std::to_string(walk.length) + " bytes, at most " +
                             std::to_string(kMaxBlockLaenge)};
    case BlockWalk::End::stopped:
      return Problem{.text = "stopped in " + block};
  }
  return std::nullopt;
}

const Problem* ArchiveReport::error() const { return first_error(problems); }

namespace {

// "entry 3 (\WWEIHERIXD\x.dll)": how messages name a catalog entry.
std::string entry_label(std::size_t index, std::string_view name) {
  return "entry " + std::to_string(index) + " (" + cp1252::to_utf8(name) + ")";
}

// Collects the report's problems: only the first error counts, since the setup stops there.
class Findings {
 public:
  explicit Findings(ArchiveReport& report) : report_(report) {}
  void error(std::string text) {
    // Later errors are dropped, while warnings are still collected after an error.
    if (!report_.error()) report_.problems.push_back({Problem::Severity::error, std::move(text)});
  }
  void warning(std::string text) {
    report_.problems.push_back({Problem::Severity::warning, std::move(text)});
  }

 private:
  ArchiveReport& report_;
};

// A walk that only counts: the blocks' data go into one scratch buffer.
BlockSink counting_sink(std::array<std::uint8_t, kMaxBlockLaenge>& buffer) {
  // The sink holds a reference to the buffer, which must outlive it; each block overwrites the one
  // before.
  return {[&buffer] { return std::span(buffer); },
          [](std::span<const std::uint8_t>, bool) { return true; }};
}

}  // namespace

ArchiveReport check_archive(std::span<const std::uint8_t> catalog_file, const StreamReader* stream,
                            ArchiveReceiver* receiver, std::optional<std::uint64_t> data_length) {
  std::uint64_t consumed = 0;
  // Counts every byte read, including the 2-byte block lengths, so that the total can be compared
  // with the length of the data file.
  const StreamReader counted = [stream, &consumed](std::span<std::uint8_t> into) {
    const std::size_t n = (*stream)(into);
    consumed += n;
    return n;
  };
  const StreamReader* data = stream ? &counted : nullptr;
  ArchiveReport report;
  Findings findings(report);
  // Only a short file is refused; bytes beyond the first 1891 are ignored.
  if (catalog_file.size() < kKatalogGroesse) {
    findings.error(std::string(kKatalogDatei) + ": " + std::to_string(catalog_file.size()) +
                   " bytes, a catalog has " + std::to_string(kKatalogGroesse));
    return report;
  }
  const Catalog catalog = decode_catalog(catalog_file.first<kKatalogGroesse>());
  if (const std::optional<Problem> problem = catalog_problem(catalog)) {
    findings.error(problem->text);
    return report;
  }
  // The setup opens the data file before it reads the catalog.
  if (!data) findings.error(std::string(kDatenDatei) + ": cannot read");
  // True while the stream stands at the start of an entry's blocks. After a walk that did not
  // complete, that position is lost, so later entries are listed with 0 bytes and walked false.
  bool stream_ok = data != nullptr;
  std::array<std::uint8_t, kMaxBlockLaenge> buffer;
  for (std::size_t k = 0; k < catalog.anzahl; ++k) {
    const CatalogEntry& e = catalog.eintraege[k];
    // The reference holds for this pass only, since the next emplace_back may move the vector's
    // elements.
    ArchiveEntryReport& entry = report.entries.emplace_back();
    entry = {k + 1, e.name, e.bloecke};
    if (e.name.empty()) {
      // The setup passes over such an entry without reading any of its blocks.
      findings.warning("entry " + std::to_string(k + 1) + ": empty name, passed over");
      continue;
    }
    // The setup refuses the name before it reads the entry's blocks; the walk goes on so
    // that the byte counts of a list stay known.
    if (const std::optional<Problem> problem = archive_name_problem(e.name)) {
      findings.error(entry_label(entry.index, e.name) + ": " + problem->text);
    }
    if (stream_ok) {
      // Counting is the default; begin() may put the receiver's own sink in its place.
      BlockSink sink = counting_sink(buffer);
      // Decided after the name test, so a refused name is not handed on. Once there is an error,
      // the remaining entries are only counted.
      const bool hand_on = receiver && !report.error();
      if (hand_on && !receiver->begin(entry, sink)) {
        findings.error(receiver->problem());
        // hand_on stays true after a failed begin(), so the cleared pointer is what keeps end()
        // from being called for that file.
        receiver = nullptr;
      }
      const BlockWalk walk = walk_blocks(e.bloecke, *data, sink);
      entry.bytes = walk.bytes;
      entry.walked = stream_ok = walk.end == BlockWalk::End::complete;
      if (walk.end == BlockWalk::End::stopped) {
        findings.error(receiver->problem());
      } else if (!stream_ok) {
        findings.error(entry_label(entry.index, e.name) + ": " +
                       block_problem(walk, e.bloecke)->text);
      } else if (hand_on && receiver && !receiver->end(entry)) {
        findings.error(receiver->problem());
      }
    }
    ++report.files;
    report.bytes += entry.bytes;
  }
  if (stream_ok) {
    // The setup never reads past the last block, so what follows it is only suspicious:
    // catalog and data file may not belong together.
    std::uint64_t rest = 0;
    // Two blocks of 100 and 50 bytes consume 154 bytes with their lengths; a file of 160 bytes
    // leaves 6.
    if (data_length) {
      // The comparison keeps the unsigned difference from wrapping when the given length is
      // smaller than what was read.
      rest = *data_length > consumed ? *data_length - consumed : 0;
    } else {
      // Without a length, the stream is read to its end, and the scratch buffer's contents are
      // discarded.
      for (std::size_t n; (n = (*data)(buffer)) > 0;) rest += n;
    }
    if (rest > 0) {
      findings.warning(std::string(kDatenDatei) + ": extra bytes after the last block (" +
                       std::to_string(rest) + ")");
    }
  }
  return report;
}

}  // namespace formats
