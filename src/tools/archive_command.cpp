#include "tools/archive_command.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <fstream>
#include <functional>
#include <iostream>
#include <limits>
#include <memory>
#include <optional>
#include <system_error>

#include "formats/archive.h"
#include "formats/byte_span.h"
#include "formats/endian.h"
#include "platform/host/host_files.h"
#include "text/cp1252.h"
#include "tools/checksum_list.h"
#include "tools/columns.h"
#include "tools/exit_codes.h"
#include "tools/utf8.h"
#include "tools/working_folder.h"

namespace tools {

namespace host = platform::host;

namespace {

namespace fs = std::filesystem;
using formats::kArchivEintraege;
using formats::kArchivNamenslaenge;
using formats::kBlockKopf;
using formats::kKatalogGroesse;
using formats::kMaxBlockLaenge;

// The number of blocks of an entry is kept in 16 bits, so an entry has at most 65535 blocks.
constexpr std::size_t kMaxBloecke = std::numeric_limits<std::uint16_t>::max();
// Widened to 64 bits before multiplying, so that the product cannot overflow where std::size_t has
// 32 bits.
constexpr std::uint64_t kMaxQuellGroesse = std::uint64_t{kMaxBloecke} * kMaxBlockLaenge;

// The name in code page 1252, or why it has no such form.
std::optional<std::string> to_cp1252(std::string_view utf8, std::string& problem) {
  // Checked for the whole name first, so the loop below decodes only valid sequences.
  if (!is_valid_utf8(utf8)) {
    problem = "invalid UTF-8";
    return std::nullopt;
  }
  std::string name;
  for (std::size_t i = 0; i < utf8.size();) {
    // Moves i past the character it decodes, which is why the loop header has no step of its own.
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
      result_.entries.push_back({*name, std::move(path), line_no});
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
  std::error_code error;
  const fs::file_status status = fs::status(source, error);
  if (!fs::exists(status)) return "no such file";
  if (!fs::is_regular_file(status)) return "not a file";
  const std::uintmax_t size = fs::file_size(source, error);
  if (error) return "cannot read";
  // A file of exactly the maximum still passes: it fills 65535 blocks to the last byte.
  if (size > kMaxQuellGroesse) {
    return std::to_string(size) + " bytes, more than " + std::to_string(kMaxBloecke) +
           " blocks of " + std::to_string(kMaxBlockLaenge);
  }
  // Opens the file for a moment, because status and size can be readable where the content is not.
  if (!std::ifstream(source, std::ios::binary)) return "cannot read";
  return {};
}

// Copies the source into the data stream block by block and returns the number of blocks,
// or nothing when it cannot be read, has grown past what the catalog can count, or the
// data stream cannot be written (then with `write_error`).
std::optional<std::uint16_t> pack_source(
    const fs::path& source, host::OutputFile& data,
    std::span<std::uint8_t, kBlockKopf + kMaxBlockLaenge> buffer, std::vector<char>& read_buffer,
    host::HostResult& write_error) {
  std::error_code error;
  const std::uintmax_t size = fs::file_size(source, error);
  std::ifstream in;
  // Set before the file opens: blocks are then read from it in pieces of this size.
  in.rdbuf()->pubsetbuf(read_buffer.data(), static_cast<std::streamsize>(read_buffer.size()));
  in.open(source, std::ios::binary);
  if (error || !in) return std::nullopt;
  std::size_t bloecke = 0;
  std::uintmax_t bytes = 0;
  for (;;) {
    in.read(reinterpret_cast<char*>(buffer.data() + kBlockKopf),
            static_cast<std::streamsize>(kMaxBlockLaenge));
    const auto laenge = static_cast<std::size_t>(in.gcount());
    if (in.bad() || (laenge > 0 && ++bloecke > kMaxBloecke)) return std::nullopt;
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
bool write_archive(const std::vector<PackEntry>& entries, const fs::path& dir, std::ostream& err) {
  const fs::path katalog_pfad = dir / kKatalogDatei;
  const fs::path daten_pfad = dir / kDatenDatei;
  fs::path katalog_tmp = katalog_pfad, daten_tmp = daten_pfad;
  katalog_tmp += ".tmp";
  daten_tmp += ".tmp";
  auto fail = [&](const std::string& message) {
    err << message << '\n';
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
    std::vector<char> read_buffer(host::kBufferSize);
    for (std::size_t k = 0; k < entries.size(); ++k) {
      host::HostResult write_error;
      const std::optional<std::uint16_t> bloecke = pack_source(
          entries[k].source, data, std::span(buffer).first<kBlockKopf + kMaxBlockLaenge>(),
          read_buffer, write_error);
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

// Checks the pair and prints the warnings; the report, or nothing when even the catalog
// cannot be read.
std::optional<ArchiveReport> examine(const OpenedArchive& archive, std::ostream& err,
                                     formats::ArchiveReceiver* receiver = nullptr,
                                     const formats::StreamReader* reader = nullptr) {
  if (!archive.katalog) {
    err << archive.katalog_problem << '\n';
    return std::nullopt;
  }
  ArchiveReport report = check_archive(archive, receiver, reader);
  for (const formats::Problem& p : report.problems) {
    if (p.severity == formats::Problem::Severity::warning) err << "warning: " << p.text << '\n';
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

// Reads the data file in large pieces into one buffer and hands the walk each block where
// it lies there: a block's bytes come from the system once and are written from the same
// place, and the buffer is refilled only when the next block is not whole in it. Before a
// refill moves the bytes, `before_refill` writes what still points into them.
class DataReader {
 public:
  // A few blocks a piece: the bytes are summed and written while they are still in the
  // processor's cache, and each system call moves many blocks.
  static constexpr std::size_t kPieceSize = 64 * kMaxBlockLaenge;

  DataReader(host::InputFile& file, std::function<void()> before_refill)
      : file_(file), before_refill_(std::move(before_refill)), buffer_(kPieceSize) {}

  formats::StreamReader reader() {
    return [this](std::span<std::uint8_t> bytes) { return read(bytes); };
  }

  // Where the next block's bytes lie (or are read to, at the file's end), for the sink.
  std::span<std::uint8_t, kMaxBlockLaenge> room() {
    if (buffer_.size() - next_ < kMaxBlockLaenge || (end_ - next_ < kMaxBlockLaenge && !ended_)) {
      refill();
    }
    return std::span(buffer_).subspan(next_).first<kMaxBlockLaenge>();
  }

  // The error that ended the read early, if one did.
  const host::HostResult& error() const { return error_; }

 private:
  std::size_t read(std::span<std::uint8_t> bytes) {
    if (bytes.data() == buffer_.data() + next_) {
      // The room of a block: its bytes are there already, as far as the file has them.
      const std::size_t taken = std::min(bytes.size(), end_ - next_);
      next_ += taken;
      return taken;
    }
    std::size_t copied = 0;
    while (copied < bytes.size()) {
      if (next_ == end_) {
        if (ended_) break;
        refill();
        continue;
      }
      const std::size_t taken = std::min(bytes.size() - copied, end_ - next_);
      std::copy_n(buffer_.begin() + static_cast<std::ptrdiff_t>(next_), taken,
                  bytes.begin() + static_cast<std::ptrdiff_t>(copied));
      next_ += taken;
      copied += taken;
    }
    return copied;
  }

  void refill() {
    before_refill_();
    std::copy(buffer_.begin() + static_cast<std::ptrdiff_t>(next_),
              buffer_.begin() + static_cast<std::ptrdiff_t>(end_), buffer_.begin());
    end_ -= next_;
    next_ = 0;
    while (end_ < buffer_.size() && !ended_) {
      std::size_t count = 0;
      error_ = file_.read(std::span(buffer_).subspan(end_), count);
      end_ += count;
      ended_ = error_.has_value() || count == 0;
    }
  }

  host::InputFile& file_;
  std::function<void()> before_refill_;
  std::vector<std::uint8_t> buffer_;
  std::size_t next_ = 0, end_ = 0;  // the bytes read and not yet handed on
  bool ended_ = false;
  host::HostResult error_;
};

// Writes the files of an archive into a working folder below the target while the check
// reads them, and puts them in place only when the whole archive checked out; a file
// they replace is kept aside until every new one is in place, and put back on failure.
// With `sum`, each file is summed as it is written, for the comparison with the list.
class Extraction : public formats::ArchiveReceiver {
 public:
  Extraction(const fs::path& target, host::InputFile& data, bool sum)
      : target_(target),
        work_(target, "~wx-extract."),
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
    for (const File& f : files_) {
      std::error_code error;
      const bool old = fs::exists(fs::symlink_status(f.path, error));
      host::HostResult step = old ? work_.move_aside(f.path, f.key) : std::nullopt;
      if (!step) step = work_.put_in_place(f.key, f.path);
      if (step) {
        problem_ = host::message(work_.undo(*step));
        return false;
      }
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

OpenedArchive open_archive(const std::string& dir) {
  // The pair as the setup finds it, in any case of its names.
  const fs::path folder = host::path_from_utf8(dir);
  const fs::path katalog = host::entry_for(folder, kKatalogDatei);
  const fs::path daten = host::entry_for(folder, kDatenDatei);
  OpenedArchive archive{host::read_whole_file(katalog), nullptr};
  if (!archive.katalog) {
    archive.katalog_problem = host::utf8_of(katalog) + ": " + host::unreadable_file(katalog);
  }
  // Like the catalog, the data file must be a regular file: a device could be endless.
  std::error_code ignored;
  if (fs::is_regular_file(daten, ignored)) {
    // Read through a large buffer: one system call per block would cost more than the work.
    archive.buffer.resize(host::kBufferSize);
    auto data = std::make_unique<std::ifstream>();
    data->rdbuf()->pubsetbuf(archive.buffer.data(),
                             static_cast<std::streamsize>(archive.buffer.size()));
    data->open(daten, std::ios::binary);
    if (*data) archive.data = std::move(data);
    archive.data_path = daten;
  }
  if (!archive.data) {
    archive.data_problem = host::utf8_of(daten) + ": " + host::unreadable_file(daten);
  }
  return archive;
}

PackList parse_pack_list(std::string_view utf8_list, std::string_view list_name,
                         const fs::path& base_dir) {
  if (utf8_list.starts_with(kBom)) utf8_list.remove_prefix(kBom.size());
  ListParser parser(list_name, base_dir);
  // Counts blank and comment lines as well, so the numbers in messages match those in a text
  // editor.
  for (std::size_t line_no = 1; !utf8_list.empty(); ++line_no) {
    const std::size_t end = std::min(utf8_list.find('\n'), utf8_list.size());
    std::string_view line = utf8_list.substr(0, end);
    // The last line may lack a newline: for 3 remaining characters end is 3, and min(4, 3) removes
    // just those 3.
    utf8_list.remove_prefix(std::min(end + 1, utf8_list.size()));
    if (line.ends_with('\r')) line.remove_suffix(1);
    // Comes after the carriage return is cut, so a blank line with Windows line endings is skipped
    // too. A target name cannot begin with "#", because its line would be taken for a comment.
    if (line.empty() || line.starts_with('#')) continue;
    parser.add_line(line_no, line);
  }
  return std::move(parser).finish();
}

formats::StreamReader stream_reader(std::istream& data) {
  // Holds the stream by reference, so the stream must outlive the reader. At the end of the data
  // the count falls short of the request, and further calls return 0.
  return [&data](std::span<std::uint8_t> bytes) {
    data.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<std::size_t>(data.gcount());
  };
}

ArchiveReport check_archive(std::string_view katalog_bytes, std::istream* data,
                            formats::ArchiveReceiver* receiver) {
  if (!data) return formats::check_archive(formats::as_bytes(katalog_bytes), nullptr, receiver);
  const formats::StreamReader reader = stream_reader(*data);
  return formats::check_archive(formats::as_bytes(katalog_bytes), &reader, receiver);
}

ArchiveReport check_archive(const OpenedArchive& archive, formats::ArchiveReceiver* receiver,
                            const formats::StreamReader* reader) {
  ArchiveReport report =
      reader ? formats::check_archive(formats::as_bytes(*archive.katalog), reader, receiver)
             : check_archive(*archive.katalog, archive.data.get(), receiver);
  // The check names a data file it could not read by its name alone; the messages name it
  // as the user's folder leads to it, with the cause.
  if (!archive.data) {
    const std::string unnamed = std::string(kDatenDatei) + ": cannot read";
    for (formats::Problem& p : report.problems) {
      if (p.text == unnamed) p.text = archive.data_problem;
    }
  }
  return report;
}

int pack_archive(PackList list, std::string_view list_name, const fs::path& out_dir,
                 std::ostream& err) {
  for (const PackEntry& entry : list.entries) {
    const std::string problem = source_problem(entry.source);
    if (problem.empty()) continue;
    list.errors.push_back(std::string(list_name) + ":" + std::to_string(entry.line) + ": source " +
                          host::utf8_of(entry.source) + ": " + problem);
  }
  for (const std::string& warning : list.warnings) err << "warning: " << warning << '\n';
  for (const std::string& error : list.errors) err << error << '\n';
  if (!list.errors.empty()) return kExitInvalid;
  return write_archive(list.entries, out_dir, err) ? kExitOk : kExitInvalid;
}

int run_archive_pack(const std::string& list_path, const std::string& out_dir, std::ostream& err) {
  const fs::path list_file = host::path_from_utf8(list_path);
  const std::optional<std::string> list = host::read_whole_file(list_file);
  if (!list) {
    err << list_path << ": " << host::unreadable_file(list_file) << '\n';
    return kExitInvalid;
  }
  return pack_archive(parse_pack_list(*list, list_path, list_file.parent_path()), list_path,
                      host::path_from_utf8(out_dir), err);
}

int run_archive_list(const std::string& dir, std::ostream& out, std::ostream& err) {
  const OpenedArchive archive = open_archive(dir);
  const std::optional<ArchiveReport> report = examine(archive, err);
  if (!report) return kExitInvalid;
  if (!report->entries.empty()) out << "nr  blocks       bytes  name\n";
  for (const ArchiveEntryReport& e : report->entries) {
    const std::string bytes = e.name.empty() ? "-" : e.walked ? std::to_string(e.bytes) : "?";
    out << pad_left(std::to_string(e.index), 2) << "  " << pad_left(std::to_string(e.bloecke), 6)
        << "  " << pad_left(bytes, 10) << "  "
        << (e.name.empty() ? "(empty, passed over)" : cp1252::to_utf8(e.name)) << '\n';
  }
  if (!report->error()) return kExitOk;
  err << report->error()->text << '\n';
  return kExitInvalid;
}

int run_archive_verify(const std::string& dir, std::ostream& out, std::ostream& err) {
  const OpenedArchive archive = open_archive(dir);
  // The entries are summed on the same pass when a checksum list lies beside the pair.
  const ListOnMedium on_medium = read_checksum_list(host::path_from_utf8(dir));
  EntrySums sums;
  const std::optional<ArchiveReport> report =
      examine(archive, err, on_medium.list ? &sums : nullptr);
  if (!report) return kExitInvalid;
  if (const formats::Problem* error = report->error()) {
    err << error->text << '\n';
    return kExitInvalid;
  }
  std::vector<std::string> problems, passed_over;
  if (!on_medium.problem.empty()) problems.push_back(on_medium.problem);
  if (on_medium.list) {
    problems =
        compare_with_list(*on_medium.list, sums.entries(), Compare::entries, {}, &passed_over);
  }
  for (const std::string& warning : passed_over) err << "warning: " << warning << '\n';
  for (const std::string& problem : problems) err << problem << '\n';
  if (!problems.empty()) return kExitInvalid;
  out << "ok: " << report->files << " files, " << report->bytes << " bytes"
      << (on_medium.list ? ", each as " + std::string(formats::kPruefsummenDatei) + " lists it"
                         : "")
      << '\n';
  return kExitOk;
}

int run_archive_extract(const std::string& dir, const std::string& target, std::ostream& err) {
  const OpenedArchive archive = open_archive(dir);
  if (!archive.katalog) {
    err << archive.katalog_problem << '\n';
    return kExitInvalid;
  }
  // A list beside the pair: every file is checked against it before any takes its place.
  const ListOnMedium on_medium = read_checksum_list(host::path_from_utf8(dir));
  if (!on_medium.problem.empty()) {
    err << on_medium.problem << '\n';
    return kExitInvalid;
  }
  host::InputFile data;
  if (archive.data) {
    if (const host::HostResult error = data.open(archive.data_path)) {
      err << host::message(*error) << '\n';
      return kExitInvalid;
    }
  }
  const fs::path target_dir = host::path_from_utf8(target);
  std::vector<std::string> problems;
  {
    // One pass over the data: the files are written while the archive is checked, and
    // placed only when it checked out.
    Extraction extraction(target_dir, data, on_medium.list.has_value());
    const formats::StreamReader reader = extraction.reader();
    std::vector<std::string> warnings;
    if (!extraction.prepare(warnings)) {
      problems.push_back(extraction.problem());
    } else {
      for (const std::string& w : warnings) err << "warning: " << w << '\n';
      const std::optional<ArchiveReport> report =
          examine(archive, err, &extraction, archive.data ? &reader : nullptr);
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
        for (const std::string& warning : passed_over) err << "warning: " << warning << '\n';
        if (problems.empty()) {
          if (!extraction.place()) {
            problems.push_back(extraction.problem());
          } else if (const host::HostResult rest = extraction.clean_up()) {
            err << "warning: " << host::message(*rest) << '\n';
          }
        }
      }
    }
  }
  for (const std::string& problem : problems) err << problem << '\n';
  return problems.empty() ? kExitOk : kExitInvalid;
}

void add_archive_command(CLI::App& app, int& exit_code) {
  CLI::App* archive = app.add_subcommand(
      "archive", "The archive pair w_eiherX.000 (catalog) and w_eiherX.dat (data)");
  archive->require_subcommand(1);

  // The option values must outlive this function: CLI11 fills them during parsing.
  struct Paths {
    std::string list, dir, target;
  };
  auto paths = std::make_shared<Paths>();

  CLI::App* pack = archive->add_subcommand(
      "pack",
      "Write w_eiherX.000 and w_eiherX.dat into OUTDIR from a UTF-8 list file (one entry "
      "per line: target name TAB source file; a relative source is taken from the list's "
      "folder)");
  pack->add_option("LISTFILE", paths->list, "List file, e.g. archiv.lst")->required();
  pack->add_option("OUTDIR", paths->dir, "Folder for the pair, created if missing")->required();
  pack->callback(
      [paths, &exit_code] { exit_code = run_archive_pack(paths->list, paths->dir, std::cerr); });

  CLI::App* list = archive->add_subcommand(
      "list", "Print the catalog: number, blocks, bytes in the data file, name");
  list->add_option("DIR", paths->dir, "Folder holding the pair")->required();
  list->callback(
      [paths, &exit_code] { exit_code = run_archive_list(paths->dir, std::cout, std::cerr); });

  CLI::App* verify = archive->add_subcommand(
      "verify",
      "Check that the data file matches the catalog exactly and that the setup accepts "
      "every name; name the first problem. With w_eiherX.sum beside the pair, also check "
      "every entry's length and checksum against it and name every difference");
  verify->add_option("DIR", paths->dir, "Folder holding the pair")->required();
  verify->callback(
      [paths, &exit_code] { exit_code = run_archive_verify(paths->dir, std::cout, std::cerr); });

  CLI::App* extract = archive->add_subcommand(
      "extract",
      "Check the pair while writing every file below TARGET, its name's folders as folders "
      "(\\WWEIHERIXD\\TDB\\text.txt becomes TARGET/WWEIHERIXD/TDB/text.txt); the files "
      "take their places only when the whole pair is sound and, with w_eiherX.sum beside it, "
      "every file has the length and checksum the list gives it");
  extract->add_option("DIR", paths->dir, "Folder holding the pair")->required();
  extract->add_option("TARGET", paths->target, "Host folder to write below")->required();
  extract->callback([paths, &exit_code] {
    exit_code = run_archive_extract(paths->dir, paths->target, std::cerr);
  });
}

}  // namespace tools
