#include "medium/medium_build.h"

#include <system_error>

#include "formats/medium.h"
#include "formats/sicherung.h"
#include "medium/archive.h"
#include "medium/backup_sets.h"
#include "medium/checksum_list.h"
#include "medium/medium_check.h"
#include "medium/paths.h"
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

// Writes every file of the medium from the source folder into medium; work holds what is
// made on the way. False after the messages.
bool stage_medium(const fs::path& source, const std::optional<fs::path>& texts,
                  const fs::path& work, const fs::path& medium, Outcome& outcome) {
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
  outcome.add(pack_entries(std::move(list), list_name, medium));
  if (!outcome.ok()) return false;

  for (const std::string& name : document_names()) {
    const fs::path document = source / kDokumentOrdner / host::path_from_utf8(name);
    if (!host::is_file(document)) continue;  // the check warns about it
    const std::optional<std::string> bytes = host::read_whole_file(document);
    if (!bytes || host::write_file_replacing(medium / host::path_from_utf8(name), *bytes)) {
      outcome.error(host::utf8_of(document) + ": cannot copy");
      return false;
    }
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

// Writes the checksum list of everything staged in medium; false after the message. An
// archive with an error gets no list: `unlisted` says why, and the check that follows
// names the error in full.
bool write_checksums(const fs::path& medium, std::string& unlisted, Outcome& outcome) {
  const MediumSums sums = sum_medium(medium);
  unlisted = sums.archive_error;
  if (!unlisted.empty()) return true;
  if (!sums.unreadable.empty()) {
    outcome.error(sums.unreadable);
    return false;
  }
  const fs::path list = medium / host::path_from_utf8(formats::kPruefsummenDatei);
  if (!host::write_file_replacing(list, formats::encode_checksum_list(sums.list))) return true;
  outcome.error(host::utf8_of(list) + ": cannot write");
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
  if (built.take(first_of({folder_to_read(options.source),
                           options.texts ? file_to_read(*options.texts) : std::nullopt,
                           folder_to_write(options.out)}))) {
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
    built.error(host::utf8_of(options.out) + ": cannot create folder");
    return built;
  }
  std::string unlisted;
  if (!stage_medium(options.source, text_source, staging.dir(), staging.medium(), built) ||
      !write_checksums(staging.medium(), unlisted, built)) {
    return nothing_written();
  }
  MediumReport report = check_medium(staging.medium());
  built.add(report);
  if (!report.ok()) return nothing_written();
  // The archive checked out after all: a read failed while it was summed, and a medium
  // without its list must not pass for a whole one.
  if (!unlisted.empty()) {
    built.error(std::string(formats::kPruefsummenDatei) + ": not written: " + unlisted);
    return nothing_written();
  }
  if (!place_medium(staging.medium(), target, built)) return built;
  if (const host::HostResult rest = staging.clean_up()) built.warning(host::message(*rest));
  built.summary = std::move(report.summary);
  return built;
}

}  // namespace medium
