#include "medium/medium_build.h"

#include <algorithm>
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

// Copies a document into the medium, summing it as it is read; its line of the checksum
// list, or nothing when it cannot be read to its end or written.
std::optional<formats::ChecksumEntry> copy_document(const fs::path& from, const fs::path& to,
                                                    const std::string& name, ProgressCounter& meter) {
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

// Writes every file of the medium from the source folder into the placing's staging
// folder. Each source byte is read once: the archive is checked and summed on its way to
// the disk and the documents are summed as they are copied, into `read`. False after the
// messages.
bool stage_medium(const fs::path& source, const std::optional<fs::path>& texts,
                  const MediumPlacing& placing, const ProgressCallback& progress,
                  AlreadyRead& read, Outcome& outcome) {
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
  ProgressCounter meter(progress, "copying", total);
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
  AlreadyRead read;
  if (!stage_medium(options.source, text_source, placing, options.progress, read, built) ||
      !write_checksums(placing.staging(), read, built)) {
    return nothing_written();
  }
  MediumReport report =
      check_medium(placing.staging(), {.read = &read, .progress = options.progress});
  built.add(report);
  if (!report.ok()) return nothing_written();
  if (!placing.place(built)) return built;
  built.summary = std::move(report.summary);
  return built;
}

}  // namespace medium
