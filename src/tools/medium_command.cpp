#include "tools/medium_command.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <system_error>

#include "formats/archive.h"
#include "formats/byte_span.h"
#include "formats/message_text.h"
#include "formats/sicherung.h"
#include "formats/stamm.h"
#include "platform/host/host_files.h"
#include "text/cp1252.h"
#include "tools/archive_command.h"
#include "tools/backup_command.h"
#include "tools/bundle_command.h"
#include "tools/checksum_list.h"
#include "tools/exit_codes.h"
#include "tools/iso_command.h"
#include "tools/texts_command.h"
#include "tools/unpacked_bundle.h"
#include "tools/working_folder.h"

namespace tools {

namespace host = platform::host;

namespace {

namespace fs = std::filesystem;
using formats::kMessageCategories;
using formats::kMessageRecordSize;

constexpr std::size_t kVersionFeld = formats::StammSatz::kVersion;

// A category of the text file as the setup's index forms it: a record whose letter comes
// after the letter of the block before begins a new block; every other record joins the
// block it follows.
struct TextBlock {
  char letter;
  std::size_t first = 0, count = 0;
};

// The documents the setup copies, as the host names them.
std::vector<std::string> document_names() {
  std::vector<std::string> names;
  for (const std::string& name : formats::dokumente()) names.push_back(cp1252::to_utf8(name));
  return names;
}

// The file of the data set that carries the master record.
bool is_stamm(const formats::Tsichdatei& e) {
  return cp1252::equal_ignoring_case(
      e.pfad.view(), std::string(formats::daten_ordner) + std::string(formats::stamm_datei));
}

// The contents of the first archive entry, whose blocks check_archive walked whole.
std::string read_first_entry(std::istream& data, std::uint16_t bloecke) {
  data.clear();
  data.seekg(0);
  std::string bytes;
  std::array<std::uint8_t, formats::kMaxBlockLaenge> buffer;
  const formats::BlockSink collect{[&buffer] { return std::span(buffer); },
                                   [&bytes](std::span<const std::uint8_t> block, bool) {
                                     bytes.append(block.begin(), block.end());
                                     return true;
                                   }};
  formats::walk_blocks(bloecke, stream_reader(data), collect);
  return bytes;
}

// Keeps the bytes of the first entry, the text file, while the check walks the data file,
// so that the file is read once.
class FirstEntry : public formats::ArchiveReceiver {
 public:
  bool begin(const ArchiveEntryReport& entry, formats::BlockSink& sink) override {
    if (entry.index != 1) return true;  // counted by the check, not kept
    sink = {[this] { return std::span(block_); },
            [this](std::span<const std::uint8_t> block, bool) {
              bytes_.append(block.begin(), block.end());
              return true;
            }};
    return true;
  }
  bool end(const ArchiveEntryReport& entry) override {
    received_ = received_ || entry.index == 1;
    return true;
  }
  std::string problem() const override { return {}; }

  std::optional<std::string> bytes() const {
    return received_ ? std::optional(bytes_) : std::nullopt;
  }

 private:
  std::array<std::uint8_t, formats::kMaxBlockLaenge> block_{};
  std::string bytes_;
  bool received_ = false;
};

void check_archive_and_texts(const fs::path& dir, MediumReport& report) {
  const OpenedArchive archive = open_archive(host::utf8_of(dir));
  if (!archive.katalog) {
    report.problems.push_back(archive.katalog_problem);
    return;
  }
  FirstEntry text_file;
  const ArchiveReport checked = check_archive(archive, &text_file);
  if (const formats::Problem* error = checked.error()) report.problems.push_back(error->text);
  for (const formats::Problem& p : checked.problems) {
    if (p.severity == formats::Problem::Severity::warning) report.warnings.push_back(p.text);
  }
  // Without the text file as entry 1 the archive's error has said so.
  if (checked.entries.empty() || formats::first_entry_problem(checked.entries.front().name)) {
    return;
  }
  report.summary.push_back("archive: " + std::to_string(checked.files) + " files, " +
                           std::to_string(checked.bytes) + " bytes");
  const ArchiveEntryReport& first = checked.entries.front();
  if (!first.walked) return;  // the archive's problem says why
  // An error found before the first entry (in the catalog as a whole) keeps the check from
  // handing the entry on; then it is read again.
  const std::optional<std::string> received = text_file.bytes();
  const std::string bytes = received ? *received : read_first_entry(*archive.data, first.bloecke);
  const std::vector<std::string> problems = text_file_problems(bytes, formats::used_texts());
  for (const std::string& problem : problems) {
    report.problems.push_back(std::string(kCompiledTextsName) + ": " + problem);
  }
  if (problems.empty()) {
    report.summary.push_back(std::string(kCompiledTextsName) + ": " +
                             std::to_string(bytes.size() / kMessageRecordSize) + " texts, all " +
                             std::to_string(formats::used_texts().size()) + " that the setup uses");
  }
}

// Whether the setup finds something of that name beside it that is no file it can read
// (a folder, a pipe, a device, a broken link).
bool no_file(const fs::path& dir, std::string_view name) {
  const fs::path file = host::entry_for(dir, name);
  std::error_code ignored;
  return fs::exists(fs::symlink_status(file, ignored)) && !fs::is_regular_file(file, ignored);
}

// The documents as the setup finds them: in any case of their names. One that is missing
// is passed over; one that is there and no file stops the setup, which cannot copy it.
void check_documents(const fs::path& dir, MediumReport& report) {
  std::size_t present = 0;
  for (const std::string& name : formats::dokumente()) {
    const fs::path file = host::entry_for(dir, name);
    std::error_code error;
    if (fs::is_regular_file(file, error)) {
      ++present;
    } else if (no_file(dir, name)) {
      report.problems.push_back(host::utf8_of(file.filename()) +
                                ": not a file, the setup cannot copy it");
    } else {
      report.warnings.push_back(cp1252::to_utf8(name) +
                                " missing: the setup installs only the documents it finds");
    }
  }
  report.summary.push_back("documents: " + std::to_string(present) + " of " +
                           std::to_string(formats::kDokumentAnzahl));
}

// Keeps the master record, record 0 of the master data file, while a set is checked.
class MasterRecord : public formats::SetReceiver {
 public:
  bool begin_file(const formats::Tsichdatei& e) override {
    im_stamm_ = is_stamm(e);
    return true;
  }
  bool record(std::span<const std::uint8_t> satz) override {
    if (im_stamm_ && !satz_) satz_.emplace(satz.begin(), satz.end());
    return true;
  }
  bool end_file() override { return true; }

  const std::optional<std::vector<std::uint8_t>>& satz() const { return satz_; }

 private:
  bool im_stamm_ = false;
  std::optional<std::vector<std::uint8_t>> satz_;
};

// The version of the master record; nothing when the set holds no such record.
std::optional<std::string> stamm_version(const MasterRecord& stamm) {
  if (!stamm.satz() || stamm.satz()->size() <= kVersionFeld) return std::nullopt;
  const std::vector<std::uint8_t>& record = *stamm.satz();
  const std::size_t laenge =
      std::min<std::size_t>(record[kVersionFeld], record.size() - kVersionFeld - 1);
  return std::string(reinterpret_cast<const char*>(&record[kVersionFeld + 1]), laenge);
}

void check_initial_set(const fs::path& dir, MediumReport& report) {
  const std::optional<std::vector<BackupSet>> sets = find_sets(dir);
  if (!sets) {
    report.problems.push_back(host::utf8_of(dir) + ": " + host::unreadable_folder(dir));
    return;
  }
  const auto set =
      std::find_if(sets->begin(), sets->end(), [](const BackupSet& s) { return s.number == 0; });
  const std::string name = formats::satz_name(0);
  if (set == sets->end()) {
    report.summary.push_back("initial data set: none, the setup installs no data");
    return;
  }
  auto problem = [&](const std::string& text) { report.problems.push_back(name + ": " + text); };
  if (!set->complete()) return problem(incomplete_problem(*set));
  OpenedSet opened;
  if (const std::string error = open_set(*set, opened); !error.empty()) return problem(error);
  MasterRecord stamm;
  const formats::SetCheck checked = check_set(opened, &stamm);
  for (const formats::Problem& p : checked.problems) {
    if (p.severity == formats::Problem::Severity::warning) {
      report.warnings.push_back(name + ": " + p.text);
    } else {
      problem(p.text);
    }
  }
  if (!checked.ok()) return;
  const std::optional<std::string> version = stamm_version(stamm);
  if (!version) return problem("no master record (" + std::string(formats::stamm_datei) + ")");
  const std::string version_text = cp1252::to_utf8(*version);
  if (*version != formats::kDatenVersion) {
    report.warnings.push_back(name + ": master record of version \"" + version_text + "\", not " +
                              std::string(formats::kDatenVersion));
  }
  report.summary.push_back("initial data set " + name + ": " + std::to_string(checked.kopf.anzahl) +
                           " files, " + std::to_string(checked.records) + " records, version " +
                           version_text);
}

// The files beside the setup whose line in the checksum list makes the setup look for
// them: every document, the header of the initial data set, and its data file when the
// header is there.
std::vector<std::string> looked_for(const fs::path& dir) {
  std::vector<std::string> names(formats::dokumente().begin(), formats::dokumente().end());
  const std::string kopf = formats::satz_name(0) + std::string(formats::kKopfEndung);
  names.push_back(kopf);
  std::error_code ignored;
  if (fs::is_regular_file(host::entry_for(dir, kopf), ignored)) {
    names.push_back(formats::satz_name(0) + std::string(formats::kDatenEndung));
  }
  return names;
}

// The medium against its checksum list, when it has one: every difference the setup
// refuses is a problem, a line it passes over a warning.
void check_checksums(const fs::path& dir, MediumReport& report) {
  const ListOnMedium on_medium = read_checksum_list(dir);
  const std::string name(formats::kPruefsummenDatei);
  if (!on_medium.present) {
    report.summary.push_back("checksum list: none, the setup checks nothing");
    return;
  }
  if (!on_medium.list) {
    report.problems.push_back(on_medium.problem);
    return;
  }
  const MediumSums sums = sum_medium(dir);
  if (!sums.unreadable.empty()) report.problems.push_back(sums.unreadable);
  // A document that is no file stops the setup before its line counts; check_documents
  // names it.
  formats::ChecksumList expected = *on_medium.list;
  std::erase_if(expected.entries, [&dir](const formats::ChecksumEntry& e) {
    const auto& dokumente = formats::dokumente();
    return e.eintrag == 0 && no_file(dir, e.name) &&
           std::any_of(dokumente.begin(), dokumente.end(), [&e](const std::string& d) {
             return cp1252::equal_ignoring_case(d, e.name);
           });
  });
  // An archive with an error has said so already; its entries after it cannot be summed.
  const std::vector<std::string> problems = compare_with_list(
      expected, sums.list.entries, sums.archive_error.empty() ? Compare::all : Compare::files,
      looked_for(dir), &report.warnings);
  report.problems.insert(report.problems.end(), problems.begin(), problems.end());
  if (problems.empty()) {
    report.summary.push_back(name + ": " + std::to_string(sums.list.entries.size()) +
                             " files, every one as listed");
  }
}

void print_report(const MediumReport& report, std::ostream& out, std::ostream& err) {
  for (const std::string& warning : report.warnings) err << "warning: " << warning << '\n';
  for (const std::string& problem : report.problems) err << problem << '\n';
  if (!report.problems.empty()) return;
  for (const std::string& line : report.summary) out << "  " << line << '\n';
}

// Compiles the text source into work/text.txt; false after the messages.
bool compile_texts(const fs::path& source, const fs::path& target, std::ostream& err) {
  const std::string name = host::utf8_of(source);
  const std::optional<std::string> text = host::read_whole_file(source);
  if (!text) {
    err << name << ": " << host::unreadable_file(source) << '\n';
    return false;
  }
  const TextsResult result = parse_text_source(*text, name);
  for (const std::string& warning : result.warnings) err << "warning: " << warning << '\n';
  for (const std::string& error : result.errors) err << error << '\n';
  if (!result.errors.empty()) return false;
  if (!host::write_file_replacing(target, encode_text_file(result.records))) return true;
  err << host::utf8_of(target) << ": cannot write\n";
  return false;
}

// Writes every file of the medium from the source folder into medium; work holds what is
// made on the way. False after the messages.
bool stage_medium(const fs::path& source, const std::optional<fs::path>& texts,
                  const fs::path& work, const fs::path& medium, std::ostream& err) {
  const fs::path text_file = work / kCompiledTextsName;
  if (texts && !compile_texts(*texts, text_file, err)) return false;

  const fs::path list_path = source / kListDatei;
  const std::string list_name = host::utf8_of(list_path);
  const std::optional<std::string> list_text = host::read_whole_file(list_path);
  if (!list_text) {
    err << list_name << ": " << host::unreadable_file(list_path) << '\n';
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
      err << "warning: " << list_name << ": no source " << kCompiledTextsName << ", so "
          << host::utf8_of(*texts) << " is not on the medium\n";
    }
  }
  if (pack_archive(std::move(list), list_name, medium, err) != kExitOk) return false;

  for (const std::string& name : document_names()) {
    const fs::path document = source / kDokumentOrdner / host::path_from_utf8(name);
    std::error_code error;
    if (!fs::is_regular_file(document, error)) continue;  // the check warns about it
    fs::copy_file(document, medium / host::path_from_utf8(name), error);
    if (error) {
      err << host::utf8_of(document) << ": cannot copy\n";
      return false;
    }
  }

  const fs::path daten = source / kAnfangsdatenOrdner;
  std::error_code ignored;
  if (!fs::is_directory(daten, ignored)) return true;
  std::ostringstream saved;  // the check's summary says the same
  if (run_backup_save(0, "", host::utf8_of(daten), host::utf8_of(medium), saved, err) != kExitOk) {
    return false;
  }
  // The medium carries no list of its set: w_eiherX.sum names both files of the set, and
  // the setup copies just those two.
  const fs::path summen =
      medium / host::path_from_utf8(formats::satz_name(0) + std::string(kSummenEndung));
  if (!host::remove(summen)) return true;
  err << host::utf8_of(summen) << ": cannot remove\n";
  return false;
}

// Writes the checksum list of everything staged in medium; false after the message. An
// archive with an error gets no list: `unlisted` says why, and the check that follows
// names the error in full.
bool write_checksums(const fs::path& medium, std::string& unlisted, std::ostream& err) {
  const MediumSums sums = sum_medium(medium);
  unlisted = sums.archive_error;
  if (!unlisted.empty()) return true;
  if (!sums.unreadable.empty()) {
    err << sums.unreadable << '\n';
    return false;
  }
  const fs::path list = medium / host::path_from_utf8(formats::kPruefsummenDatei);
  if (!host::write_file_replacing(list, formats::encode_checksum_list(sums.list))) return true;
  err << host::utf8_of(list) << ": cannot write\n";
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
bool place_medium(const fs::path& staged, const fs::path& out_dir, std::ostream& err) {
  WorkingFolder work(out_dir, "~wx-medium.");
  std::vector<std::string> warnings;
  // A build killed while it placed its medium is completed first, or rolled back.
  if (const host::HostResult error =
          WorkingFolder::finish_interrupted(out_dir, "~wx-medium.", "medium build", warnings)) {
    err << host::message(*error) << '\n';
    return false;
  }
  if (const host::HostResult error = work.prepare(warnings)) {
    err << host::message(*error) << '\n';
    return false;
  }
  for (const std::string& w : warnings) err << "warning: " << w << '\n';
  std::vector<fs::directory_entry> entries;
  if (const host::HostResult error = host::list_folder(staged, entries)) {
    err << host::utf8_of(staged) << ": cannot read folder (" << error->cause << ")\n";
    return false;
  }
  std::vector<fs::path> names;
  for (const fs::directory_entry& entry : entries) names.push_back(entry.path().filename());
  for (const fs::path& name : names) {
    if (const host::HostResult error = host::rename(staged / name, work.neu(name))) {
      err << host::utf8_of(staged / name) << ": cannot move (" << error->cause << ")\n";
      return false;
    }
  }
  std::vector<WorkingFolder::Move> aside, placed;
  for (const fs::path& name : medium_file_names()) {
    if (host::present(out_dir / name)) aside.push_back({name, out_dir / name});
  }
  for (const fs::path& name : names) placed.push_back({name, out_dir / name});
  if (const host::HostResult recorded = work.record(aside, placed)) {
    err << host::message(work.undo(*recorded)) << '\n';
    return false;
  }
  for (const WorkingFolder::Move& m : aside) {
    if (const host::HostResult moved = work.move_aside(m.path, m.key)) {
      err << host::message(*moved) << '\n';
      work.undo(*moved);
      return false;
    }
  }
  for (const WorkingFolder::Move& m : placed) {
    if (const host::HostResult put = work.put_in_place(m.key, m.path)) {
      err << host::message(work.undo(*put)) << '\n';
      return false;
    }
  }
  if (const host::HostResult rest = work.clean_up()) {
    err << "warning: " << host::message(*rest) << '\n';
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

std::vector<std::string> text_file_problems(std::string_view bytes,
                                            std::span<const formats::UsedText> used) {
  std::vector<std::string> problems;
  const std::size_t n = bytes.size() / kMessageRecordSize;
  if (const std::size_t rest = bytes.size() % kMessageRecordSize; rest != 0) {
    problems.push_back(std::to_string(rest) + " bytes after the last whole record of " +
                       std::to_string(kMessageRecordSize));
  }
  if (n > formats::kMaxMessageRecords) {
    problems.push_back(std::to_string(n) + " records, at most " +
                       std::to_string(formats::kMaxMessageRecords));
  }
  const std::vector<formats::MessageRecord> records =
      formats::decode_message_records(formats::as_bytes(bytes));
  std::vector<TextBlock> blocks;
  for (std::size_t r = 0; r < n; ++r) {
    const auto letter = static_cast<unsigned char>(records[r].category);
    const auto last = static_cast<unsigned char>(blocks.empty() ? 'A' : blocks.back().letter);
    if (letter > last) blocks.push_back({records[r].category, r});
    if (!blocks.empty()) ++blocks.back().count;
  }
  std::string letters;
  for (const TextBlock& block : blocks) letters += block.letter;
  if (letters != kMessageCategories) {
    std::string missing;
    for (char c : kMessageCategories) {
      if (letters.find(c) == std::string::npos)
        missing += std::string(missing.empty() ? "" : " ") + c;
    }
    problems.push_back("categories " + (letters.empty() ? "none" : cp1252::to_utf8(letters)) +
                       ", the setup needs the seven E F H I K T U in this order" +
                       (missing.empty() ? "" : "; missing: " + missing));
  }
  if (!problems.empty()) return problems;

  for (const formats::UsedText& u : used) {
    const std::string label = std::string(1, u.category) + " " + std::to_string(u.number);
    const std::size_t rank = kMessageCategories.find(u.category);
    if (rank == std::string_view::npos) {
      problems.push_back(label + " missing");
      continue;
    }
    const TextBlock& block = blocks[rank];
    const auto end = records.begin() + static_cast<std::ptrdiff_t>(block.first + block.count);
    // The setup takes the first record of the number in the block, and only when it
    // carries the letter asked for.
    const auto found =
        std::find_if(records.begin() + static_cast<std::ptrdiff_t>(block.first), end,
                     [&](const formats::MessageRecord& r) { return r.number == u.number; });
    if (found == end || found->category != u.category) {
      problems.push_back(label + " missing");
    } else if (found->text.empty()) {
      problems.push_back(label + " empty");
    }
  }
  return problems;
}

MediumReport check_medium(const fs::path& dir) {
  MediumReport report;
  std::error_code ignored;
  if (!fs::is_directory(dir, ignored)) {
    report.problems.push_back(host::utf8_of(dir) + ": " + host::unreadable_folder(dir));
    return report;
  }
  check_archive_and_texts(dir, report);
  check_documents(dir, report);
  check_initial_set(dir, report);
  check_checksums(dir, report);
  return report;
}

int run_medium_build(const std::string& source, const std::optional<std::string>& texts,
                     const std::string& out_dir, std::ostream& out, std::ostream& err) {
  const fs::path source_dir = host::path_from_utf8(source);
  std::error_code error;
  if (!fs::is_directory(source_dir, error)) {
    err << source << ": " << host::unreadable_folder(source_dir) << '\n';
    return kExitInvalid;
  }
  std::optional<fs::path> text_source;
  if (texts) {
    text_source = host::path_from_utf8(*texts);
  } else if (fs::exists(source_dir / kTextQuelle, error)) {
    text_source = source_dir / kTextQuelle;
  }
  fs::path target = fs::absolute(host::path_from_utf8(out_dir), error).lexically_normal();
  if (!target.has_filename()) target = target.parent_path();  // "out/" is the folder "out"
  Staging staging(target);
  if (error || !staging.create()) {
    err << host::utf8_of(staging.dir()) << ": cannot create folder\n";
    return kExitInvalid;
  }
  std::string unlisted;
  if (!stage_medium(source_dir, text_source, staging.dir(), staging.medium(), err) ||
      !write_checksums(staging.medium(), unlisted, err)) {
    err << "no medium written\n";
    return kExitInvalid;
  }
  const MediumReport report = check_medium(staging.medium());
  if (!report.problems.empty()) {
    print_report(report, out, err);
    err << "no medium written\n";
    return kExitInvalid;
  }
  // The archive checked out after all: a read failed while it was summed, and a medium
  // without its list must not pass for a whole one.
  if (!unlisted.empty()) {
    err << formats::kPruefsummenDatei << ": not written: " << unlisted << "\nno medium written\n";
    return kExitInvalid;
  }
  if (!place_medium(staging.medium(), target, err)) return kExitInvalid;
  if (const host::HostResult rest = staging.clean_up()) {
    err << "warning: " << host::message(*rest) << '\n';
  }
  out << "medium written to " << out_dir << ":\n";
  print_report(report, out, err);
  return kExitOk;
}

namespace {

// The report names the files of an unpacked bundle as files of the bundle.
void name_bundle(MediumReport& report, const fs::path& folder, const std::string& bundle) {
  const std::string scratch = host::utf8_of(folder);
  for (std::vector<std::string>* lines : {&report.problems, &report.warnings, &report.summary}) {
    for (std::string& line : *lines) {
      for (std::size_t at; (at = line.find(scratch)) != std::string::npos;) {
        line.replace(at, scratch.size(), bundle);
      }
    }
  }
}

// A bundle is checked as the medium it carries, unpacked into a folder of its own; nothing
// after the message when it cannot be unpacked.
std::optional<MediumReport> check_medium_or_bundle(const std::string& dir, std::ostream& err) {
  const fs::path path = host::path_from_utf8(dir);
  if (!names_a_bundle(path)) return check_medium(path);
  const UnpackedBundle bundle(path, dir);
  if (bundle.error()) {
    err << *bundle.error() << '\n';
    return std::nullopt;
  }
  MediumReport report = check_medium(bundle.folder());
  name_bundle(report, bundle.folder(), dir);
  return report;
}

}  // namespace

int run_medium_verify(const std::string& dir, std::ostream& out, std::ostream& err) {
  const auto verify = [&](const fs::path& medium) {
    const std::optional<MediumReport> report = check_medium_or_bundle(host::utf8_of(medium), err);
    if (!report) return kExitInvalid;
    if (report->problems.empty()) out << "ok: " << dir << '\n';
    print_report(*report, out, err);
    return report->problems.empty() ? kExitOk : kExitInvalid;
  };
  const fs::path path = host::path_from_utf8(dir);
  // A CD image is checked as the medium it carries.
  if (is_iso_image(path)) return with_extracted_image(path, verify, err);
  return verify(path);
}

CLI::App& add_medium_command(CLI::App& app, int& exit_code) {
  CLI::App* medium = app.add_subcommand(
      "medium",
      "A whole installation medium: the archive pair, the documents, the initial data set");
  medium->require_subcommand(1);

  // The option values must outlive this function: CLI11 fills them during parsing.
  struct Args {
    std::string source, texts, dir;
  };
  auto args = std::make_shared<Args>();

  CLI::App* build = medium->add_subcommand(
      "build",
      "Build a medium into OUTDIR from SOURCE: archiv.lst (packed as by \"archive pack\"; "
      "its source text.txt is the compiled text source), texte.tsv, dokumente/ (the four "
      "PDF documents) and, when present, daten/ (saved as the initial data set TEI00000). "
      "The checksum list w_eiherX.sum names every file with its length and XXH3-128 "
      "checksum. The medium is checked as by \"medium verify\" before it replaces the medium "
      "files in OUTDIR; nothing is written when a step or the check fails");
  CLI::Option* texts = build->add_option("--texts", args->texts,
                                         "Text source to compile, instead of SOURCE/texte.tsv");
  build->add_option("SOURCE", args->source, "Source folder of the medium")->required();
  build->add_option("OUTDIR", args->dir, "Folder for the medium, created if missing")->required();
  build->callback([args, texts, &exit_code] {
    exit_code =
        run_medium_build(args->source, texts->count() ? std::optional(args->texts) : std::nullopt,
                         args->dir, std::cout, std::cerr);
  });

  CLI::App* verify = medium->add_subcommand(
      "verify",
      "Check a medium as the setup will read it and name every problem: the archive pair, "
      "its first entry text.txt (seven categories E F H I K T U, every text the setup uses), "
      "the four documents (warning only), the initial data set TEI00000 with the version "
      "of its master record, and every file against the checksum list w_eiherX.sum when the "
      "medium has one. A bundle (medium bundle) is unpacked into a temporary folder, which "
      "goes when the check ends, and checked as the medium it carries; so is a CD image "
      "(medium iso), extracted by xorriso");
  verify->add_option("DIR", args->dir, "Folder holding the medium, a bundle or a CD image")
      ->required();
  verify->callback(
      [args, &exit_code] { exit_code = run_medium_verify(args->dir, std::cout, std::cerr); });
  add_bundle_command(*medium, exit_code);
  add_iso_command(*medium, exit_code);
  return *medium;
}

}  // namespace tools
