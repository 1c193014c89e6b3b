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
  const std::size_t laenge = std::min(e.name.size(), f::kSizeName);
  put_u8(out.subspan<f::kOffsetLength, f::kSizeLength>(), static_cast<std::uint8_t>(laenge));
  const std::span<std::uint8_t, f::kSizeName> name = out.subspan<f::kOffsetName, f::kSizeName>();
  std::fill(std::copy_n(e.name.begin(), laenge, name.begin()), name.end(), std::uint8_t{0});
  put_u16le(out.subspan<f::kOffsetBloecke, f::kSizeBloecke>(), e.bloecke);
}

CatalogEntry decode_entry(std::span<const std::uint8_t, kArchivEintragGroesse> in) {
  namespace f = catalog_entry;
  const std::size_t laenge =
      std::min<std::size_t>(get_u8(in.subspan<f::kOffsetLength, f::kSizeLength>()), f::kSizeName);
  const std::span<const std::uint8_t> name =
      in.subspan<f::kOffsetName, f::kSizeName>().first(laenge);
  return {std::string(name.begin(), name.end()),
          get_u16le(in.subspan<f::kOffsetBloecke, f::kSizeBloecke>())};
}

}  // namespace

void encode_catalog(const Catalog& katalog, std::span<std::uint8_t, kKatalogGroesse> out) {
  namespace f = catalog;
  put_u8(out.subspan<f::kOffsetAnzahl, f::kSizeAnzahl>(), katalog.anzahl);
  for (std::size_t k = 0; k < kArchivEintraege; ++k) {
    encode_entry(
        katalog.eintraege[k],
        out.subspan(f::kOffsetEintrag + k * kArchivEintragGroesse).first<kArchivEintragGroesse>());
  }
}

Catalog decode_catalog(std::span<const std::uint8_t, kKatalogGroesse> in) {
  namespace f = catalog;
  Catalog katalog;
  katalog.anzahl = get_u8(in.subspan<f::kOffsetAnzahl, f::kSizeAnzahl>());
  for (std::size_t k = 0; k < kArchivEintraege; ++k) {
    katalog.eintraege[k] = decode_entry(
        in.subspan(f::kOffsetEintrag + k * kArchivEintragGroesse).first<kArchivEintragGroesse>());
  }
  return katalog;
}

std::optional<Problem> archive_name_problem(std::string_view name) {
  if (name.empty()) return Problem{.text = "empty name"};
  if (name.find(':') != std::string_view::npos) return Problem{.text = "drive letter or colon"};
  if (name.starts_with("\\\\")) return Problem{.text = "network or device path"};
  for (char c : name) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || std::string_view("<>\"|?*/").find(c) != std::string_view::npos) {
      return Problem{.text = "character not allowed in a file name"};
    }
  }
  // The first component is the program folder, compared as the file system compares
  // names; a name of the folder itself, or one relative to the current folder, could
  // land anywhere else on the drive.
  const std::string ordner = std::string(kProgrammOrdner) + "\\";
  if (name.size() <= ordner.size() ||
      !cp1252::equal_ignoring_case(name.substr(0, ordner.size()), ordner)) {
    return Problem{.text = "not below " + ordner};
  }
  std::string_view rest = name.substr(1);
  for (;;) {
    const std::size_t ende = rest.find('\\');
    const std::string_view teil = rest.substr(0, ende);
    if (std::optional<Problem> problem = plain_name_problem(teil)) return problem;
    if (ende == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(ende + 1);
  }
}

std::optional<Problem> first_entry_problem(std::string_view erster_name) {
  if (cp1252::equal_ignoring_case(erster_name, kTextDatei)) return std::nullopt;
  const std::string gefunden =
      erster_name.empty() ? "missing or empty" : "\"" + cp1252::to_utf8(erster_name) + "\"";
  return Problem{.text = "entry 1 is " + gefunden + ", not " + std::string(kTextDatei) +
                         ": the setup loads its message texts right after writing it"};
}

std::optional<Problem> catalog_problem(const Catalog& katalog) {
  if (katalog.anzahl > kArchivEintraege) {
    return Problem{Problem::Severity::error,
                   std::string(kKatalogDatei) + ": " + std::to_string(katalog.anzahl) +
                       " entries in use, at most " + std::to_string(kArchivEintraege)};
  }
  const std::string_view erster =
      katalog.anzahl == 0 ? std::string_view() : std::string_view(katalog.eintraege[0].name);
  if (std::optional<Problem> problem = first_entry_problem(erster)) {
    return Problem{.text = std::string(kKatalogDatei) + ": " + problem->text};
  }
  return std::nullopt;
}

BlockWalk walk_blocks(std::uint16_t bloecke, const StreamReader& lesen, const BlockSink& ziel) {
  BlockWalk stand;
  for (std::uint16_t b = 1; b <= bloecke; ++b) {
    stand.block = b;
    stand.length = 0;
    std::array<std::uint8_t, kBlockKopf> kopf{};
    if (lesen(kopf) != kopf.size()) {
      stand.end = BlockWalk::End::stream_ended;
      return stand;
    }
    stand.length = get_u16le(kopf);
    if (stand.length > kMaxBlockLaenge) {
      stand.end = BlockWalk::End::too_long;
      return stand;
    }
    const std::span<std::uint8_t> daten = ziel.room().first(stand.length);
    if (lesen(daten) != daten.size()) {
      stand.end = BlockWalk::End::stream_ended;
      return stand;
    }
    if (!ziel.block(daten, b == bloecke)) {
      stand.end = BlockWalk::End::stopped;
      return stand;
    }
    stand.bytes += stand.length;
  }
  return stand;
}

std::optional<Problem> block_problem(const BlockWalk& stand, std::uint16_t bloecke) {
  const std::string block =
      "block " + std::to_string(stand.block) + " of " + std::to_string(bloecke);
  switch (stand.end) {
    case BlockWalk::End::complete:
      return std::nullopt;
    case BlockWalk::End::stream_ended:
      return Problem{.text = "data file ends in " + block};
    case BlockWalk::End::too_long:
      return Problem{.text = block + " has " + std::to_string(stand.length) + " bytes, at most " +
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
class Befund {
 public:
  explicit Befund(ArchiveReport& report) : report_(report) {}
  void error(std::string text) {
    if (!report_.error()) report_.problems.push_back({Problem::Severity::error, std::move(text)});
  }
  void warning(std::string text) {
    report_.problems.push_back({Problem::Severity::warning, std::move(text)});
  }

 private:
  ArchiveReport& report_;
};

// A walk that only counts: the blocks' data go into one scratch buffer.
BlockSink zaehlen(std::array<std::uint8_t, kMaxBlockLaenge>& puffer) {
  return {[&puffer] { return std::span(puffer); },
          [](std::span<const std::uint8_t>, bool) { return true; }};
}

}  // namespace

ArchiveReport check_archive(std::span<const std::uint8_t> katalog_datei, const StreamReader* daten,
                            ArchiveReceiver* receiver) {
  ArchiveReport report;
  Befund befund(report);
  if (katalog_datei.size() < kKatalogGroesse) {
    befund.error(std::string(kKatalogDatei) + ": " + std::to_string(katalog_datei.size()) +
                 " bytes, a catalog has " + std::to_string(kKatalogGroesse));
    return report;
  }
  const Catalog katalog = decode_catalog(katalog_datei.first<kKatalogGroesse>());
  if (const std::optional<Problem> problem = catalog_problem(katalog)) {
    befund.error(problem->text);
    return report;
  }
  // The setup opens the data file before it reads the catalog.
  if (!daten) befund.error(std::string(kDatenDatei) + ": cannot read");
  bool stream_ok = daten != nullptr;
  std::array<std::uint8_t, kMaxBlockLaenge> puffer;
  for (std::size_t k = 0; k < katalog.anzahl; ++k) {
    const CatalogEntry& e = katalog.eintraege[k];
    ArchiveEntryReport& entry = report.entries.emplace_back();
    entry = {k + 1, e.name, e.bloecke};
    if (e.name.empty()) {
      // The setup passes over such an entry without reading any of its blocks.
      befund.warning("entry " + std::to_string(k + 1) + ": empty name, passed over");
      continue;
    }
    // The setup refuses the name before it reads the entry's blocks; the walk goes on so
    // that the byte counts of a list stay known.
    if (const std::optional<Problem> problem = archive_name_problem(e.name)) {
      befund.error(entry_label(entry.index, e.name) + ": " + problem->text);
    }
    if (stream_ok) {
      BlockSink sink = zaehlen(puffer);
      const bool weitergeben = receiver && !report.error();
      if (weitergeben && !receiver->begin(entry, sink)) {
        befund.error(receiver->problem());
        receiver = nullptr;
      }
      const BlockWalk stand = walk_blocks(e.bloecke, *daten, sink);
      entry.bytes = stand.bytes;
      entry.walked = stream_ok = stand.end == BlockWalk::End::complete;
      if (stand.end == BlockWalk::End::stopped) {
        befund.error(receiver->problem());
      } else if (!stream_ok) {
        befund.error(entry_label(entry.index, e.name) + ": " +
                     block_problem(stand, e.bloecke)->text);
      } else if (weitergeben && receiver && !receiver->end(entry)) {
        befund.error(receiver->problem());
      }
    }
    ++report.files;
    report.bytes += entry.bytes;
  }
  if (stream_ok) {
    // The setup never reads past the last block, so what follows it is only suspicious:
    // catalog and data file may not belong together.
    std::uint64_t rest = 0;
    for (std::size_t n; (n = (*daten)(puffer)) > 0;) rest += n;
    if (rest > 0) {
      befund.warning(std::string(kDatenDatei) + ": extra bytes after the last block (" +
                     std::to_string(rest) + ")");
    }
  }
  return report;
}

}  // namespace formats
