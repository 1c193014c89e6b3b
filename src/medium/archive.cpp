#include "medium/archive.h"

#include <algorithm>
#include <array>
#include <functional>
#include <limits>
#include <optional>

#include "formats/archive.h"
#include "formats/byte_span.h"
#include "formats/endian.h"
#include "medium/checksum_list.h"
#include "medium/paths.h"
#include "medium/utf8.h"
#include "medium/working_folder.h"
#include "platform/host/host_files.h"
#include "text/cp1252.h"

namespace medium {

namespace host = platform::host;

namespace {

namespace fs = std::filesystem;
using formats::kArchivEintraege;
using formats::kArchivNamenslaenge;
using formats::kBlockKopf;
using formats::kKatalogGroesse;
using formats::kMaxBlockLaenge;

constexpr std::size_t kMaxBloecke = std::numeric_limits<std::uint16_t>::max();
constexpr std::uint64_t kMaxQuellGroesse = std::uint64_t{kMaxBloecke} * kMaxBlockLaenge;

// The name in code page 1252, or why it has no such form.
std::optional<std::string> to_cp1252(std::string_view utf8, std::string& problem) {
  if (!is_valid_utf8(utf8)) {
    problem = "invalid UTF-8";
    return std::nullopt;
  }
  std::string name;
  for (std::size_t i = 0; i < utf8.size();) {
    const char32_t cp = cp1252::next_utf8(utf8, i);
    const std::optional<std::uint8_t> byte = cp1252::from_unicode(cp);
    if (!byte) {
      problem = "character " + code_point_name(cp) + " not in code page 1252";
      return std::nullopt;
    }
    name.push_back(static_cast<char>(*byte));
  }
  return name;
}

class ListParser {
 public:
  ListParser(std::string_view list_name, const fs::path& base_dir)
      : list_name_(list_name), base_dir_(base_dir) {}

  void add_line(std::size_t line_no, std::string_view line) {
    if (++lines_ == kArchivEintraege + 1) {
      error(line_no, "more than " + std::to_string(kArchivEintraege) + " entries");
    }
    const std::size_t tab = line.find('\t');
    if (tab == std::string_view::npos || line.find('\t', tab + 1) != std::string_view::npos) {
      return error(line_no, "expected two tab-separated columns: target name, source file");
    }
    const std::string_view name_utf8 = line.substr(0, tab);
    const std::string_view source = line.substr(tab + 1);
    const std::optional<std::string> name = check_name(line_no, name_utf8);
    if (source.empty()) {
      error(line_no, "empty source path");
    } else if (!is_valid_utf8(source)) {
      error(line_no, "invalid UTF-8 in the source path");
    } else if (name) {
      fs::path path = host::path_from_utf8(source);
      if (path.is_relative()) path = base_dir_ / path;
      // Messages name it in the system's separators: a list written on Linux says
      // "src/x.dll", which Windows shows as "src\x.dll".
      result_.entries.push_back({*name, std::move(path.make_preferred()), line_no});
    }
  }

  PackList finish() && {
    if (lines_ == 0) {
      result_.errors.push_back(list_name_ + ": no entries");
    } else if (!result_.entries.empty()) {
      const PackEntry& erster = result_.entries.front();
      if (const std::optional<formats::Problem> problem =
              formats::first_entry_problem(erster.name)) {
        error(erster.line, problem->text);
      }
    }
    return std::move(result_);
  }

 private:
  std::optional<std::string> check_name(std::size_t line_no, std::string_view utf8) {
    std::string problem;
    std::optional<std::string> name = to_cp1252(utf8, problem);
    if (!name) {
      error(line_no, "name: " + problem);
      return std::nullopt;
    }
    if (name->size() > kArchivNamenslaenge) {
      problem = "longer than " + std::to_string(kArchivNamenslaenge) + " characters (" +
                std::to_string(name->size()) + ")";
    } else if (const std::optional<formats::Problem> unsound =
                   formats::archive_name_problem(*name)) {
      problem = unsound->text;
    }
    if (problem.empty()) return name;
    error(line_no, "name \"" + std::string(utf8) + "\": " + problem);
    return std::nullopt;
  }

  void error(std::size_t line_no, const std::string& message) {
    result_.errors.push_back(location(line_no) + message);
  }

  std::string location(std::size_t line_no) const {
    return list_name_ + ":" + std::to_string(line_no) + ": ";
  }

  std::string list_name_;
  fs::path base_dir_;
  std::size_t lines_ = 0;
  PackList result_;
};

// What packing a source would refuse, found before anything is written.
std::string source_problem(const fs::path& source) {
  const host::Status status = host::status_of(source);
  if (status.kind == host::Kind::missing) return "no such file";
  if (status.kind != host::Kind::file) return "not a file";
  if (status.size > kMaxQuellGroesse) {
    return std::to_string(status.size) + " bytes, more than " + std::to_string(kMaxBloecke) +
           " blocks of " + std::to_string(kMaxBlockLaenge);
  }
  host::InputFile in;
  if (in.open(source)) return "cannot read";
  return {};
}

// Copies the source into the data stream block by block and returns the number of blocks,
// or nothing when it cannot be read, has grown past what the catalog can count, or the
// data stream cannot be written (then with `write_error`).
std::optional<std::uint16_t> pack_source(
    const fs::path& source, host::OutputFile& data,
    std::span<std::uint8_t, kBlockKopf + kMaxBlockLaenge> buffer, host::HostResult& write_error) {
  const std::uint64_t size = host::status_of(source).size;
  host::InputFile in;
  if (in.open(source)) return std::nullopt;
  DataReader pieces(in, [] {});
  const formats::StreamReader read = pieces.reader();
  std::size_t bloecke = 0;
  std::uint64_t bytes = 0;
  for (;;) {
    const std::size_t laenge = read(buffer.subspan(kBlockKopf));
    if (pieces.error() || (laenge > 0 && ++bloecke > kMaxBloecke)) return std::nullopt;
    bytes += laenge;
    if (laenge == 0) break;
    formats::put_u16le(buffer.first<kBlockKopf>(), static_cast<std::uint16_t>(laenge));
    write_error = data.write(buffer.first(kBlockKopf + laenge));
    if (write_error) return std::nullopt;
    if (laenge < kMaxBlockLaenge) break;
  }
  // A read that ended before the file's size looks like its end; the archive would hold a
  // cut file.
  if (bytes != size) return std::nullopt;
  return static_cast<std::uint16_t>(bloecke);
}

// Writes the pair under temporary names and renames both into place only when everything
// was written, so that a failure leaves no half archive under the real names.
bool write_archive(const std::vector<PackEntry>& entries, const fs::path& dir, Outcome& outcome) {
  const fs::path katalog_pfad = dir / kKatalogDatei;
  const fs::path daten_pfad = dir / kDatenDatei;
  fs::path katalog_tmp = katalog_pfad, daten_tmp = daten_pfad;
  katalog_tmp += ".tmp";
  daten_tmp += ".tmp";
  auto fail = [&](const std::string& message) {
    outcome.error(message);
    host::remove(katalog_tmp);
    host::remove(daten_tmp);
    return false;
  };

  if (host::create_folders(dir)) return fail(host::utf8_of(dir) + ": cannot create folder");

  formats::Catalog katalog;
  katalog.anzahl = static_cast<std::uint8_t>(entries.size());
  {
    host::OutputFile data;
    if (const host::HostResult error = data.create(daten_tmp)) return fail(host::message(*error));
    std::vector<std::uint8_t> buffer(kBlockKopf + kMaxBlockLaenge);
    for (std::size_t k = 0; k < entries.size(); ++k) {
      host::HostResult write_error;
      const std::optional<std::uint16_t> bloecke =
          pack_source(entries[k].source, data,
                      std::span(buffer).first<kBlockKopf + kMaxBlockLaenge>(), write_error);
      if (!bloecke) {
        return fail(write_error ? host::message(*write_error)
                                : host::utf8_of(entries[k].source) + ": cannot read");
      }
      katalog.eintraege[k] = {entries[k].name, *bloecke};
    }
    if (const host::HostResult error = data.finish()) return fail(host::message(*error));
  }
  {
    std::array<std::uint8_t, kKatalogGroesse> bytes;
    formats::encode_catalog(katalog, bytes);
    host::OutputFile out;
    if (out.create(katalog_tmp) || out.write(bytes) || out.finish()) {
      return fail(host::utf8_of(katalog_tmp) + ": cannot write");
    }
  }
  if (host::rename(daten_tmp, daten_pfad))
    return fail(host::utf8_of(daten_pfad) + ": cannot write");
  if (host::rename(katalog_tmp, katalog_pfad)) {
    return fail(host::utf8_of(katalog_pfad) + ": cannot write");
  }
  return true;
}

// Checks the pair and takes its warnings; the report, or nothing when even the catalog
// cannot be read.
std::optional<ArchiveReport> examine(OpenedArchive& archive, Outcome& outcome,
                                     formats::ArchiveReceiver* receiver = nullptr,
                                     const formats::StreamReader* reader = nullptr) {
  if (!archive.katalog) {
    outcome.error(archive.katalog_problem);
    return std::nullopt;
  }
  ArchiveReport report = check_archive(archive, receiver, reader);
  for (const formats::Problem& p : report.problems) {
    if (p.severity == formats::Problem::Severity::warning) outcome.problems.push_back(p);
  }
  return report;
}

// The host path of a catalog name: its folders become folders below target.
fs::path host_path(const fs::path& target, std::string_view name) {
  fs::path path = target;
  for (std::size_t start = name.starts_with('\\') ? 1 : 0; start <= name.size();) {
    const std::size_t end = std::min(name.find('\\', start), name.size());
    path /= host::path_from_utf8(cp1252::to_utf8(name.substr(start, end - start)));
    start = end + 1;
  }
  return path;
}

// The names of an extraction's working folder.
constexpr std::string_view kExtractPraefix = "~wx-extract.";

// Writes the files of an archive into a working folder below the target while the check
// reads them, and puts them in place only when the whole archive checked out; a file
// they replace is kept aside until every new one is in place, and put back on failure.
// With `sum`, each file is summed as it is written, for the comparison with the list.
class Extraction : public formats::ArchiveReceiver {
 public:
  Extraction(const fs::path& target, host::InputFile& data, bool sum)
      : target_(target),
        work_(target, std::string(kExtractPraefix), host::Forced::no),
        data_(data, [this] { write(); }),
        sum_(sum) {}

  formats::StreamReader reader() { return data_.reader(); }
  const host::HostResult& read_error() const { return data_.error(); }

  bool prepare(std::vector<std::string>& warnings) {
    const host::HostResult error = work_.prepare(warnings);
    if (error) problem_ = host::message(*error);
    return !error;
  }

  bool begin(const ArchiveEntryReport& entry, formats::BlockSink& sink) override {
    const fs::path path = work_.neu(std::to_string(entry.index));
    if (const host::HostResult error = out_.create(path)) return failed(*error);
    if (sum_) hasher_.emplace();
    sink = {[this] { return data_.room(); },
            [this](std::span<const std::uint8_t> bytes, bool) {
              if (!problem_.empty()) return false;  // a write before a refill failed
              if (hasher_) hasher_->add(bytes);
              pieces_.push_back(bytes);
              return pieces_.size() < kPieces || write();
            }};
    return true;
  }

  bool end(const ArchiveEntryReport& entry) override {
    if (!write()) return false;
    if (const host::HostResult error = out_.finish()) return failed(*error);
    files_.push_back({std::to_string(entry.index), host_path(target_, entry.name)});
    if (hasher_) {
      sums_.push_back(
          {static_cast<std::uint16_t>(entry.index), entry.name, hasher_->length(), hasher_->sum()});
      hasher_.reset();
    }
    return true;
  }

  std::string problem() const override { return problem_; }

  // The files summed whole, in catalog order.
  const std::vector<formats::ChecksumEntry>& sums() const { return sums_; }

  // After every file took its place: what of the working folder could not be removed.
  host::HostResult clean_up() { return work_.clean_up(); }

  // Puts every file in place; false, with the target as before, when one cannot be.
  bool place() {
    std::vector<WorkingFolder::Move> aside, placed;
    for (const File& f : files_) {
      if (host::present(f.path)) aside.push_back({f.key, f.path});
      placed.push_back({f.key, f.path});
    }
    if (const host::HostResult error = work_.place(aside, placed)) {
      problem_ = host::message(*error);
      return false;
    }
    return true;
  }

 private:
  struct File {
    std::string key;  // the entry's number: its name in the working folder
    fs::path path;
  };

  // The pieces of a file that are written in one call at most: a read buffer's blocks.
  static constexpr std::size_t kPieces = DataReader::kPieceSize / kMaxBlockLaenge;

  // Writes the blocks handed on so far, which point into the read buffer.
  bool write() {
    if (pieces_.empty()) return problem_.empty();
    const host::HostResult error = out_.write_pieces(pieces_);
    pieces_.clear();
    return !error || failed(*error);
  }

  bool failed(host::HostError error) {
    if (error.cause.empty()) error.cause = "cannot write";
    problem_ = host::message(error);
    return false;
  }

  fs::path target_;
  WorkingFolder work_;
  DataReader data_;
  bool sum_;
  host::OutputFile out_;
  std::vector<std::span<const std::uint8_t>> pieces_;
  std::optional<formats::ChecksumHasher> hasher_;
  std::vector<formats::ChecksumEntry> sums_;
  std::vector<File> files_;
  std::string problem_;
};

}  // namespace

PackList parse_pack_list(std::string_view utf8_list, std::string_view list_name,
                         const fs::path& base_dir) {
  if (utf8_list.starts_with(kBom)) utf8_list.remove_prefix(kBom.size());
  ListParser parser(list_name, base_dir);
  for (std::size_t line_no = 1; !utf8_list.empty(); ++line_no) {
    const std::size_t end = std::min(utf8_list.find('\n'), utf8_list.size());
    std::string_view line = utf8_list.substr(0, end);
    utf8_list.remove_prefix(std::min(end + 1, utf8_list.size()));
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.empty() || line.starts_with('#')) continue;
    parser.add_line(line_no, line);
  }
  return std::move(parser).finish();
}

Outcome pack_entries(PackList list, std::string_view list_name, const fs::path& out_dir) {
  Outcome outcome;
  for (const PackEntry& entry : list.entries) {
    const std::string problem = source_problem(entry.source);
    if (problem.empty()) continue;
    list.errors.push_back(std::string(list_name) + ":" + std::to_string(entry.line) + ": source " +
                          host::utf8_of(entry.source) + ": " + problem);
  }
  for (const std::string& warning : list.warnings) outcome.warning(warning);
  for (const std::string& error : list.errors) outcome.error(error);
  if (outcome.ok()) write_archive(list.entries, out_dir, outcome);
  return outcome;
}

Outcome pack_archive(const PackArchiveOptions& options) {
  const std::string list_name = host::utf8_of(options.list);
  if (Outcome refused; refused.take(folder_to_write(options.out))) return refused;
  const std::optional<std::string> list = host::read_whole_file(options.list);
  if (!list) {
    Outcome outcome;
    outcome.error(list_name + ": " + host::unreadable_file(options.list));
    return outcome;
  }
  return pack_entries(parse_pack_list(*list, list_name, options.list.parent_path()), list_name,
                      options.out);
}

ArchiveListing list_archive(const fs::path& dir) {
  ArchiveListing listing;
  if (listing.take(folder_to_read(dir))) return listing;
  OpenedArchive archive = open_archive(dir);
  const std::optional<ArchiveReport> report = examine(archive, listing);
  if (!report) return listing;
  listing.entries = report->entries;
  if (const formats::Problem* error = report->error()) listing.problems.push_back(*error);
  return listing;
}

ArchiveVerified verify_archive(const fs::path& dir) {
  ArchiveVerified verified;
  if (verified.take(folder_to_read(dir))) return verified;
  OpenedArchive archive = open_archive(dir);
  // The entries are summed on the same pass when a checksum list lies beside the pair.
  const ListOnMedium on_medium = read_checksum_list(dir);
  EntrySums sums;
  const std::optional<ArchiveReport> report =
      examine(archive, verified, on_medium.list ? &sums : nullptr);
  if (!report) return verified;
  if (const formats::Problem* error = report->error()) {
    verified.problems.push_back(*error);
    return verified;
  }
  std::vector<std::string> problems, passed_over;
  if (!on_medium.problem.empty()) problems.push_back(on_medium.problem);
  if (on_medium.list) {
    problems =
        compare_with_list(*on_medium.list, sums.entries(), Compare::entries, {}, &passed_over);
  }
  for (const std::string& warning : passed_over) verified.warning(warning);
  for (const std::string& problem : problems) verified.error(problem);
  verified.files = report->files;
  verified.bytes = report->bytes;
  verified.listed = on_medium.list.has_value();
  return verified;
}

Outcome extract_archive(const ExtractArchiveOptions& options) {
  Outcome outcome;
  if (outcome.take(first_of({folder_to_read(options.archive), folder_to_write(options.target)}))) {
    return outcome;
  }
  OpenedArchive archive = open_archive(options.archive);
  if (!archive.katalog) {
    outcome.error(archive.katalog_problem);
    return outcome;
  }
  // A list beside the pair: every file is checked against it before any takes its place.
  const ListOnMedium on_medium = read_checksum_list(options.archive);
  if (!on_medium.problem.empty()) {
    outcome.error(on_medium.problem);
    return outcome;
  }
  host::InputFile data;
  if (archive.data) {
    if (const host::HostResult error = data.open(archive.data_path)) {
      outcome.error(host::message(*error));
      return outcome;
    }
  }
  // An extraction killed while it placed its files is completed first, or rolled back.
  if (const host::HostResult error = WorkingFolder::finish_interrupted(
          options.target, std::string(kExtractPraefix), "extraction", outcome.done)) {
    outcome.error(host::message(*error));
    return outcome;
  }
  std::vector<std::string> problems;
  {
    // One pass over the data: the files are written while the archive is checked, and
    // placed only when it checked out.
    Extraction extraction(options.target, data, on_medium.list.has_value());
    const formats::StreamReader reader = extraction.reader();
    std::vector<std::string> warnings;
    if (!extraction.prepare(warnings)) {
      problems.push_back(extraction.problem());
    } else {
      for (const std::string& w : warnings) outcome.warning(w);
      const std::optional<ArchiveReport> report =
          examine(archive, outcome, &extraction, archive.data ? &reader : nullptr);
      if (const host::HostResult& error = extraction.read_error()) {
        problems.push_back(host::message(*error));
      } else if (const formats::Problem* fehler = report->error()) {
        problems.push_back(fehler->text);
      } else {
        std::vector<std::string> passed_over;
        if (on_medium.list) {
          problems = compare_with_list(*on_medium.list, extraction.sums(), Compare::entries, {},
                                       &passed_over);
        }
        for (const std::string& warning : passed_over) outcome.warning(warning);
        if (problems.empty()) {
          if (!extraction.place()) {
            problems.push_back(extraction.problem());
          } else if (const host::HostResult rest = extraction.clean_up()) {
            outcome.warning(host::message(*rest));
          }
        }
      }
    }
  }
  for (const std::string& problem : problems) outcome.error(problem);
  return outcome;
}

}  // namespace medium
