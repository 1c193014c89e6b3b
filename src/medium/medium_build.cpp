#include "medium/medium_build.h"

#include <algorithm>
#include <system_error>

#include "formats/medium.h"
#include "formats/sicherung.h"
#include "medium/archive.h"
#include "medium/backup_sets.h"
#include "medium/checksum_list.h"
#include "medium/medium_check.h"
#include "medium/texts.h"
#include "medium/working_folder.h"
#include "platform/host/host_files.h"
#include "text/cp1252.h"

namespace medium {

namespace host = platform::host;
namespace fs = std::filesystem;

namespace {

// The documents the setup copies, as the host names them.
std::vector<std::string> document_names() {
  std::vector<std::string> names;
  for (const std::string& name : formats::dokumente()) names.push_back(cp1252::to_utf8(name));
  return names;
}

// Copies a document into the medium, summing it as it is read; its line of the checksum
// list, or nothing when it cannot be read to its end or written.
std::optional<formats::ChecksumEntry> copy_document(const fs::path& from, const fs::path& to,
                                                    const std::string& name, ProgressMeter& meter) {
  const std::uint64_t size = host::status_of(from).size;
  host::InputFile in;
  host::OutputFile out;
  if (in.open(from) || out.create(to)) return std::nullopt;
  formats::ChecksumHasher summe;
  std::vector<std::uint8_t> piece(host::kBufferSize);
  for (std::size_t count = 1; count > 0;) {
    if (in.read(piece, count)) return std::nullopt;
    const std::span<const std::uint8_t> read = std::span(piece).first(count);
    summe.add(read);
    meter.add(count);
    if (count > 0 && out.write_pieces(std::span(&read, 1))) return std::nullopt;
  }
  // A read that ended before the file's size looks like its end: the copy would be cut.
  if (out.finish() || summe.length() != size) return std::nullopt;
  return formats::ChecksumEntry{0, name, summe.length(), summe.sum()};
}

// Writes every file of the medium from the source folder into medium; work holds what is
// made on the way. Each source byte is read once: the archive is checked and summed on
// its way to the disk and the documents are summed as they are copied, into `read`.
// False after the messages.
bool stage_medium(const fs::path& source, const std::optional<fs::path>& texts,
                  const fs::path& work, const fs::path& medium, const ProgressReport& progress,
                  AlreadyRead& read, Outcome& outcome) {
  const fs::path text_file = work / kCompiledTextsName;
  if (texts) {
    outcome.add(compile_texts({*texts, text_file}));
    if (!outcome.ok()) return false;
  }

  const fs::path list_path = source / kListDatei;
  const std::string list_name = host::utf8_of(list_path);
  const std::optional<std::string> list_text = host::read_whole_file(list_path);
  if (!list_text) {
    outcome.error(list_name + ": " + host::unreadable_file(list_path));
    return false;
  }
  PackList list = parse_pack_list(*list_text, list_name, source);
  if (texts) {
    const fs::path named = (source / kCompiledTextsName).lexically_normal();
    bool used = false;
    for (PackEntry& entry : list.entries) {
      if (entry.source.lexically_normal() != named) continue;
      entry.source = text_file;
      used = true;
    }
    if (!used) {
      outcome.warning(list_name + ": no source " + std::string(kCompiledTextsName) + ", so " +
                      host::utf8_of(*texts) + " is not on the medium");
    }
  }
  outcome.add(pack_entries(std::move(list), list_name, medium, &read.archive.emplace(), progress));
  if (!outcome.ok()) return false;

  std::vector<std::pair<fs::path, std::string>> documents;
  std::uint64_t total = 0;
  for (const std::string& name : formats::dokumente()) {
    const fs::path document =
        source / kDokumentOrdner / host::path_from_utf8(cp1252::to_utf8(name));
    if (!host::is_file(document)) continue;  // the check warns about it
    documents.emplace_back(document, name);
    total += host::status_of(document).size;
  }
  ProgressMeter meter(progress, "copying", total);
  for (const auto& [document, name] : documents) {
    const std::optional<formats::ChecksumEntry> sum =
        copy_document(document, medium / host::path_from_utf8(cp1252::to_utf8(name)), name, meter);
    if (!sum) {
      outcome.error(host::utf8_of(document) + ": cannot copy");
      return false;
    }
    read.files.push_back(*sum);
  }

  const fs::path daten = source / kAnfangsdatenOrdner;
  if (!host::is_folder(daten)) return true;
  const SavedSet saved = save_set({.number = 0, .data = daten, .backup = medium});
  outcome.problems.insert(outcome.problems.end(), saved.problems.begin(), saved.problems.end());
  if (!saved.ok()) return false;
  // The medium carries no list of its set: w_eiherX.sum names both files of the set, and
  // the setup copies just those two.
  const fs::path summen =
      medium / host::path_from_utf8(formats::satz_name(0) + std::string(kSummenEndung));
  if (!host::remove(summen)) return true;
  outcome.error(host::utf8_of(summen) + ": cannot remove");
  return false;
}

// Writes the checksum list of everything staged in medium, from the sums taken as it was
// written; the set, written by its save, is summed here, and summed again by the check as
// it reads the set, which so compares the list with the set as it lies on the disk.
// False after the message.
bool write_checksums(const fs::path& medium, const AlreadyRead& read, Outcome& outcome) {
  formats::ChecksumList list;
  list.entries = read.archive->sums;
  for (const std::string& name : medium_list_names()) {
    const auto given =
        std::find_if(read.files.begin(), read.files.end(),
                     [&name](const formats::ChecksumEntry& e) { return e.name == name; });
    if (given != read.files.end()) {
      list.entries.push_back(*given);
      continue;
    }
    const fs::path file = medium / host::path_from_utf8(cp1252::to_utf8(name));
    if (!host::is_file(file)) continue;
    const std::optional<formats::ChecksumEntry> sum = file_sum(file, name);
    if (!sum) {
      outcome.error(host::utf8_of(file) + ": " + host::unreadable_file(file));
      return false;
    }
    list.entries.push_back(*sum);
  }
  const fs::path path = medium / host::path_from_utf8(formats::kPruefsummenDatei);
  if (!host::write_file_replacing(path, formats::encode_checksum_list(list))) return true;
  outcome.error(host::utf8_of(path) + ": cannot write");
  return false;
}

// The names of every file a medium can have.
std::vector<fs::path> medium_file_names() {
  std::vector<fs::path> names = {host::path_from_utf8(kKatalogDatei),
                                 host::path_from_utf8(kDatenDatei)};
  for (const std::string& name : document_names()) names.push_back(host::path_from_utf8(name));
  const std::string set = formats::satz_name(0);
  names.push_back(host::path_from_utf8(set + std::string(kKopfEndung)));
  names.push_back(host::path_from_utf8(set + std::string(kDatenEndung)));
  names.push_back(host::path_from_utf8(formats::kPruefsummenDatei));
  return names;
}

// Moves the staged medium into out_dir, whole or not at all. A medium there before goes
// aside first, so that none of its files is taken for part of the new one, and comes back
// when a file of the new one cannot take its place; other files in out_dir stay.
bool place_medium(const fs::path& staged, const fs::path& out_dir, Outcome& outcome) {
  WorkingFolder work(out_dir, "~wx-medium.");
  std::vector<std::string> warnings;
  // A build killed while it placed its medium is completed first, or rolled back.
  if (const host::HostResult error =
          WorkingFolder::finish_interrupted(out_dir, "~wx-medium.", "medium build", warnings)) {
    outcome.error(host::message(*error));
    return false;
  }
  if (const host::HostResult error = work.prepare(warnings)) {
    outcome.error(host::message(*error));
    return false;
  }
  for (const std::string& w : warnings) outcome.warning(w);
  std::vector<fs::directory_entry> entries;
  if (const host::HostResult error = host::list_folder(staged, entries)) {
    outcome.error(host::utf8_of(staged) + ": cannot read folder (" + error->cause + ")");
    return false;
  }
  std::vector<fs::path> names;
  for (const fs::directory_entry& entry : entries) names.push_back(entry.path().filename());
  for (const fs::path& name : names) {
    if (const host::HostResult error = host::rename(staged / name, work.neu(name))) {
      outcome.error(host::utf8_of(staged / name) + ": cannot move (" + error->cause + ")");
      return false;
    }
  }
  std::vector<WorkingFolder::Move> aside, placed;
  for (const fs::path& name : medium_file_names()) {
    if (host::present(out_dir / name)) aside.push_back({name, out_dir / name});
  }
  for (const fs::path& name : names) placed.push_back({name, out_dir / name});
  if (const host::HostResult recorded = work.record(aside, placed)) {
    outcome.error(host::message(work.undo(*recorded)));
    return false;
  }
  for (const WorkingFolder::Move& m : aside) {
    if (const host::HostResult moved = work.move_aside(m.path, m.key)) {
      outcome.error(host::message(*moved));
      work.undo(*moved);
      return false;
    }
  }
  for (const WorkingFolder::Move& m : placed) {
    if (const host::HostResult put = work.put_in_place(m.key, m.path)) {
      outcome.error(host::message(work.undo(*put)));
      return false;
    }
  }
  if (const host::HostResult rest = work.clean_up()) {
    outcome.warning(host::message(*rest));
  }
  return true;
}

// A folder beside the output folder for everything the build writes, so that the files
// move into place by renaming; gone when the build ends, whatever its outcome.
class Staging {
 public:
  explicit Staging(const fs::path& out_dir)
      : dir_(out_dir.parent_path() /
             host::path_from_utf8("." + host::utf8_of(out_dir.filename()) + ".building")) {}
  ~Staging() {
    if (!cleaned_) host::remove_all(dir_);
  }
  // After a build: what could not be removed, for a warning.
  host::HostResult clean_up() {
    cleaned_ = true;
    const host::HostResult error = host::remove_all(dir_);
    if (!error) return std::nullopt;
    return host::HostError{dir_, "cannot remove the working folder (" + error->cause + ")"};
  }

  bool create() {
    // What a build that was killed left behind goes first.
    return !host::remove_all(dir_) && !host::create_folders(medium());
  }
  const fs::path& dir() const { return dir_; }
  fs::path medium() const { return dir_ / "medium"; }

 private:
  fs::path dir_;
  bool cleaned_ = false;
};

}  // namespace

MediumBuilt build_medium(const MediumBuildOptions& options) {
  MediumBuilt built;
  const auto nothing_written = [&built] {
    built.error("no medium written");
    return built;
  };
  if (!host::is_folder(options.source)) {
    built.error(host::utf8_of(options.source) + ": " + host::unreadable_folder(options.source));
    return built;
  }
  std::optional<fs::path> text_source = options.texts;
  if (!text_source && host::present(options.source / kTextQuelle)) {
    text_source = options.source / kTextQuelle;
  }
  std::error_code error;
  fs::path target = fs::absolute(options.out, error).lexically_normal();
  if (!target.has_filename()) target = target.parent_path();  // "out/" is the folder "out"
  Staging staging(target);
  if (error || !staging.create()) {
    built.error(host::utf8_of(staging.dir()) + ": cannot create folder");
    return built;
  }
  AlreadyRead read;
  if (!stage_medium(options.source, text_source, staging.dir(), staging.medium(), options.progress,
                    read, built) ||
      !write_checksums(staging.medium(), read, built)) {
    return nothing_written();
  }
  MediumReport report =
      check_medium(staging.medium(), {.read = &read, .progress = options.progress});
  built.add(report);
  if (!report.ok()) return nothing_written();
  if (!place_medium(staging.medium(), target, built)) return built;
  if (const host::HostResult rest = staging.clean_up()) built.warning(host::message(*rest));
  built.summary = std::move(report.summary);
  return built;
}

}  // namespace medium
