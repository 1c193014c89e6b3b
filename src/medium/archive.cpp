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

// The data file's block stream of the sources, made as the check walks it: each source is
// read once, in pieces straight into the walk's buffer between the length fields of its
// blocks, and written to the data file from there before the walk takes the blocks. So
// the bytes are copied, checked and summed from one buffer, on one read.
class PackedStream {
 public:
  PackedStream(const std::vector<PackEntry>& entries, const std::vector<std::uint64_t>& sizes,
               host::OutputFile& data, ProgressCounter& meter)
      : entries_(entries), sizes_(sizes), data_(data), meter_(meter) {}

  // The walk's DataReader::Fill: as much of the stream as fits; 0 at its end, and after a
  // problem.
  host::HostResult fill(std::span<std::uint8_t> bytes, std::size_t& count) {
    count = 0;
    gelesen_ = 0;
    while (count < bytes.size() && problem_.empty()) {
      if (kopf_ < kBlockKopf) {
        bytes[count++] = laenge_[kopf_++];
      } else if (im_block_ > 0) {
        read_block(bytes.subspan(count), count);
      } else if (in_quelle_ > 0) {
        const auto laenge =
            static_cast<std::uint16_t>(std::min<std::uint64_t>(in_quelle_, kMaxBlockLaenge));
        formats::put_u16le(laenge_, laenge);
        kopf_ = 0;
        im_block_ = laenge;
      } else if (!next_source()) {
        break;
      }
    }
    if (count > 0) {
      const std::span<const std::uint8_t> made = bytes.first(count);
      if (const host::HostResult error = data_.write_pieces(std::span(&made, 1))) {
        problem_ = host::message(*error);
      }
    }
    meter_.add(gelesen_);
    return std::nullopt;
  }

  // Why the stream ended early: a source could not be read or was not as large as it was,
  // or the data file could not be written; empty when it did not.
  const std::string& problem() const { return problem_; }

 private:
  void read_block(std::span<std::uint8_t> room, std::size_t& count) {
    std::size_t got = 0;
    const host::HostResult error =
        in_.read(room.first(std::min<std::size_t>(room.size(), im_block_)), got);
    if (error || got == 0) return cannot_read();  // a source cut while it is read
    count += got;
    im_block_ -= got;
    in_quelle_ -= got;
    gelesen_ += got;
  }

  // Ends the source being read, which must end where its size said, and opens the next;
  // false at the end of the list, or after a problem.
  bool next_source() {
    if (k_ > 0) {
      std::uint8_t more = 0;
      std::size_t got = 0;
      if (in_.read(std::span(&more, 1), got) || got > 0) return cannot_read(), false;
    }
    if (k_ == entries_.size()) return false;
    in_quelle_ = sizes_[k_];
    if (in_.open(entries_[k_++].source)) return cannot_read(), false;
    return true;
  }

  void cannot_read() { problem_ = host::utf8_of(entries_[k_ - 1].source) + ": cannot read"; }

  const std::vector<PackEntry>& entries_;
  const std::vector<std::uint64_t>& sizes_;
  host::OutputFile& data_;
  ProgressCounter& meter_;
  host::InputFile in_;
  std::size_t k_ = 0;                              // the sources opened so far
  std::uint64_t in_quelle_ = 0;                    // bytes of the source not yet read
  std::size_t im_block_ = 0;                       // bytes of the block being made not yet read
  std::array<std::uint8_t, kBlockKopf> laenge_{};  // the block's length field
  std::size_t kopf_ = kBlockKopf;                  // bytes of the length field handed on
  std::uint64_t gelesen_ = 0;                      // bytes of the sources read by this fill
  std::string problem_;
};

// Writes the pair under temporary names while the check walks the data stream it makes,
// and renames both into place only when everything was written and the pair checked out,
// so that a failure leaves no half archive under the real names. With `sum`, each entry
// is summed on the way.
std::optional<ArchiveRead> write_archive(const std::vector<PackEntry>& entries, const fs::path& dir,
                                         bool sum, const ProgressCallback& progress,
                                         Outcome& outcome) {
  const fs::path katalog_pfad = dir / kKatalogDatei;
  const fs::path daten_pfad = dir / kDatenDatei;
  fs::path katalog_tmp = katalog_pfad, daten_tmp = daten_pfad;
  katalog_tmp += ".tmp";
  daten_tmp += ".tmp";
  auto fail = [&](const std::string& message) -> std::optional<ArchiveRead> {
    outcome.error(message);
    host::remove(katalog_tmp);
    host::remove(daten_tmp);
    return std::nullopt;
  };

  if (host::create_folders(dir)) return fail(host::utf8_of(dir) + ": cannot create folder");

  // The catalog comes first: the block counts follow from the sizes, and the stream must
  // give each source whole, as large as it is now.
  formats::Catalog katalog;
  katalog.anzahl = static_cast<std::uint8_t>(entries.size());
  std::vector<std::uint64_t> sizes;
  std::uint64_t total = 0;
  for (std::size_t k = 0; k < entries.size(); ++k) {
    const std::uint64_t size = host::status_of(entries[k].source).size;
    // Grown past what the catalog counts since it was looked at.
    if (size > kMaxQuellGroesse) return fail(host::utf8_of(entries[k].source) + ": cannot read");
    sizes.push_back(size);
    total += size;
    katalog.eintraege[k] = {entries[k].name, static_cast<std::uint16_t>(
                                                 (size + kMaxBlockLaenge - 1) / kMaxBlockLaenge)};
  }
  std::array<std::uint8_t, kKatalogGroesse> katalog_bytes;
  formats::encode_catalog(katalog, katalog_bytes);

  std::optional<ArchiveRead> read;
  {
    host::OutputFile data;
    if (const host::HostResult error = data.create(daten_tmp)) return fail(host::message(*error));
    ProgressCounter meter(progress, "packing", total);
    PackedStream stream(entries, sizes, data, meter);
    DataReader walk([&stream](std::span<std::uint8_t> bytes,
                              std::size_t& count) { return stream.fill(bytes, count); },
                    [] {});
    ArchiveTake take(walk, sum);
    const formats::StreamReader reader = walk.reader();
    ArchiveReport report = formats::check_archive(katalog_bytes, &reader, &take);
    if (!stream.problem().empty()) return fail(stream.problem());
    if (const formats::Problem* error = report.error()) return fail(error->text);
    if (const host::HostResult error = data.finish()) return fail(host::message(*error));
    read = std::move(take).result(std::move(report));
  }
  {
    host::OutputFile out;
    if (out.create(katalog_tmp) || out.write(katalog_bytes) || out.finish()) {
      return fail(host::utf8_of(katalog_tmp) + ": cannot write");
    }
  }
  if (host::rename(daten_tmp, daten_pfad))
    return fail(host::utf8_of(daten_pfad) + ": cannot write");
  if (host::rename(katalog_tmp, katalog_pfad)) {
    return fail(host::utf8_of(katalog_pfad) + ": cannot write");
  }
  return read;
}

// The warnings of the check, as the outcome's.
void take_warnings(const ArchiveReport& report, Outcome& outcome) {
  for (const formats::Problem& p : report.problems) {
    if (p.severity == formats::Problem::Severity::warning) outcome.problems.push_back(p);
  }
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
  take_warnings(report, outcome);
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

Outcome pack_entries(PackList list, std::string_view list_name, const fs::path& out_dir,
                     ArchiveRead* read, const ProgressCallback& progress) {
  Outcome outcome;
  for (const PackEntry& entry : list.entries) {
    const std::string problem = source_problem(entry.source);
    if (problem.empty()) continue;
    list.errors.push_back(std::string(list_name) + ":" + std::to_string(entry.line) + ": source " +
                          host::utf8_of(entry.source) + ": " + problem);
  }
  for (const std::string& warning : list.warnings) outcome.warning(warning);
  for (const std::string& error : list.errors) outcome.error(error);
  if (!outcome.ok()) return outcome;
  std::optional<ArchiveRead> written =
      write_archive(list.entries, out_dir, read != nullptr, progress, outcome);
  if (written && read) *read = std::move(*written);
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
  if (!archive.katalog) {
    verified.error(archive.katalog_problem);
    return verified;
  }
  // The entries are summed on the same pass when a checksum list lies beside the pair.
  const ListOnMedium on_medium = read_checksum_list(dir);
  const ArchiveRead read = read_archive(archive, on_medium.list.has_value());
  take_warnings(read.report, verified);
  if (const formats::Problem* error = read.report.error()) {
    verified.problems.push_back(*error);
    return verified;
  }
  std::vector<std::string> problems, passed_over;
  if (!on_medium.problem.empty()) problems.push_back(on_medium.problem);
  if (on_medium.list) {
    problems = compare_with_list(*on_medium.list, read.sums, Compare::entries, {}, &passed_over);
  }
  for (const std::string& warning : passed_over) verified.warning(warning);
  for (const std::string& problem : problems) verified.error(problem);
  verified.files = read.report.files;
  verified.bytes = read.report.bytes;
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
