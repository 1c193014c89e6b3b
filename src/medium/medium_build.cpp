#include "medium/medium_build.h"

#include <system_error>

#include "formats/medium.h"
#include "formats/sicherung.h"
#include "medium/archive.h"
#include "medium/backup_sets.h"
#include "medium/checksum_list.h"
#include "medium/medium_check.h"
#include "medium/medium_placing.h"
#include "medium/paths.h"
#include "medium/texts.h"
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

// Writes every file of the medium from the source folder into the placing's staging
// folder. False after the messages.
bool stage_medium(const fs::path& source, const std::optional<fs::path>& texts,
                  const MediumPlacing& placing, Outcome& outcome) {
  const fs::path medium = placing.staging();
  const fs::path text_file = placing.scratch(kCompiledTextsName);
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
  if (error) {
    built.error(host::utf8_of(options.out) + ": " + error.message());
    return built;
  }
  MediumPlacing placing(target);
  if (!placing.begin(built)) return nothing_written();
  std::string unlisted;
  if (!stage_medium(options.source, text_source, placing, built) ||
      !write_checksums(placing.staging(), unlisted, built)) {
    return nothing_written();
  }
  MediumReport report = check_medium(placing.staging());
  built.add(report);
  if (!report.ok()) return nothing_written();
  // The archive checked out after all: a read failed while it was summed, and a medium
  // without its list must not pass for a whole one.
  if (!unlisted.empty()) {
    built.error(std::string(formats::kPruefsummenDatei) + ": not written: " + unlisted);
    return nothing_written();
  }
  if (!placing.place(built)) return built;
  built.summary = std::move(report.summary);
  return built;
}

}  // namespace medium
