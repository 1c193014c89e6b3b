#include "medium/medium_check.h"

#include <algorithm>
#include <array>

#include "formats/archive.h"
#include "formats/bundle.h"
#include "formats/byte_span.h"
#include "formats/message_text.h"
#include "formats/pe_image.h"
#include "formats/sicherung.h"
#include "formats/stamm.h"
#include "medium/archive_reader.h"
#include "medium/backup_sets.h"
#include "medium/checksum_list.h"
#include "medium/open_medium.h"
#include "medium/signing.h"
#include "medium/texts.h"
#include "platform/host/host_files.h"
#include "text/cp1252.h"

namespace medium {

namespace host = platform::host;

namespace {

namespace fs = std::filesystem;
using formats::kMessageRecordSize;

constexpr std::size_t kVersionFeld = formats::StammSatz::kVersion;

// The contents of the first archive entry, whose blocks check_archive walked whole.
std::string read_first_entry(const fs::path& data_path, std::uint16_t bloecke) {
  std::string bytes;
  host::InputFile data;
  if (data.open(data_path)) return bytes;
  DataReader pieces(data, [] {});
  std::array<std::uint8_t, formats::kMaxBlockLaenge> buffer;
  const formats::BlockSink collect{[&buffer] { return std::span(buffer); },
                                   [&bytes](std::span<const std::uint8_t> block, bool) {
                                     bytes.append(block.begin(), block.end());
                                     return true;
                                   }};
  formats::walk_blocks(bloecke, pieces.reader(), collect);
  return bytes;
}

// What the check summed of the files it read, for the comparison with the checksum list.
struct Found {
  std::vector<formats::ChecksumEntry> entries;  // of the archive, in catalog order
  std::vector<formats::ChecksumEntry> files;    // of files beside the setup
  // The archive's error (its entries after it are not summed), and a file beside the
  // setup that cannot be read; empty when there is none.
  std::string archive_error, unreadable;
};

// The program the customer starts, as Windows finds it: a medium may go without it (medium
// bundle and medium iso then take the one of the Windows build), never with one that
// Windows will not start.
void check_setup_program(const fs::path& dir, MediumReport& report) {
  const fs::path file = host::entry_for(dir, formats::kSetupProgramm);
  if (!host::present(file)) return;
  const std::string name = host::utf8_of(file.filename());
  std::string machine;
  if (const std::optional<std::string> problem = program_problem(file, machine)) {
    report.error(name + ": no Windows GUI program: " + *problem);
  } else {
    report.summary.push_back(name + ": Windows GUI program for " + machine);
  }
}

void check_archive_and_texts(const fs::path& dir, const AlreadyRead& known, bool summed,
                             Found& found, ProgressCounter& meter, MediumReport& report) {
  ArchiveRead read;
  if (known.archive) {
    read = *known.archive;
  } else {
    OpenedArchive archive = open_archive(dir);
    if (!archive.katalog) {
      report.error(archive.katalog_problem);
      found.archive_error = archive.katalog_problem;
      return;
    }
    read = read_archive(archive, summed, &meter);
  }
  const ArchiveReport& checked = read.report;
  found.entries = std::move(read.sums);
  if (const formats::Problem* error = checked.error()) {
    report.error(error->text);
    found.archive_error = error->text;
  }
  for (const formats::Problem& p : checked.problems) {
    if (p.severity == formats::Problem::Severity::warning) report.warning(p.text);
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
  const std::string bytes =
      read.texts ? *read.texts : read_first_entry(host::entry_for(dir, kDatenDatei), first.bloecke);
  const std::vector<std::string> problems = text_file_problems(bytes, formats::used_texts());
  for (const std::string& problem : problems) {
    report.error(std::string(kCompiledTextsName) + ": " + problem);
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
  return host::present(file) && !host::is_file(file);
}

// The documents as the setup finds them: in any case of their names. One that is missing
// is passed over; one that is there and no file stops the setup, which cannot copy it.
void check_documents(const fs::path& dir, MediumReport& report) {
  std::size_t present = 0;
  for (const std::string& name : formats::dokumente()) {
    const fs::path file = host::entry_for(dir, name);
    if (host::is_file(file)) {
      ++present;
    } else if (no_file(dir, name)) {
      report.error(host::utf8_of(file.filename()) + ": not a file, the setup cannot copy it");
    } else {
      report.warning(cp1252::to_utf8(name) +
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
    im_stamm_ = formats::ist_stamm_pfad(e.pfad.view());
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

// Takes the sums of the set's files that its check read whole, where they are the files
// that the list's names lead the setup to.
void take_set_sums(const fs::path& dir, const BackupSet& set, const OpenedSet& opened,
                   const formats::ChecksumHasher& daten, bool whole, Found& found) {
  const std::string kopf = formats::satz_name(0) + std::string(formats::kKopfEndung);
  const std::string datei = formats::satz_name(0) + std::string(formats::kDatenEndung);
  if (host::entry_for(dir, kopf) == set.kopf) {
    found.files.push_back({0, kopf, opened.kopf_datei.size(),
                           formats::checksum_of(formats::as_bytes(opened.kopf_datei))});
  }
  if (whole && daten.length() == opened.data_bytes && host::entry_for(dir, datei) == set.daten) {
    found.files.push_back({0, datei, daten.length(), daten.sum()});
  }
}

void check_initial_set(const fs::path& dir, bool summed, Found& found, ProgressCounter& meter,
                       MediumReport& report) {
  const std::optional<std::vector<BackupSet>> sets = find_sets(dir);
  if (!sets) {
    report.error(host::utf8_of(dir) + ": " + host::unreadable_folder(dir));
    return;
  }
  const auto set =
      std::find_if(sets->begin(), sets->end(), [](const BackupSet& s) { return s.number == 0; });
  const std::string name = formats::satz_name(0);
  if (set == sets->end()) {
    report.summary.push_back("initial data set: none, the setup installs no data");
    return;
  }
  auto problem = [&](const std::string& text) { report.error(name + ": " + text); };
  if (!set->complete()) return problem(incomplete_problem(*set));
  OpenedSet opened;
  if (const std::string error = open_set(*set, opened); !error.empty()) return problem(error);
  MasterRecord stamm;
  formats::ChecksumHasher daten;
  SetReading reading{&meter, summed ? &daten : nullptr};
  const formats::SetCheck checked = check_set(opened, &stamm, &reading);
  if (summed) take_set_sums(dir, *set, opened, daten, reading.whole, found);
  for (const formats::Problem& p : checked.problems) {
    if (p.severity == formats::Problem::Severity::warning) {
      report.warning(name + ": " + p.text);
    } else {
      problem(p.text);
    }
  }
  if (!checked.ok()) return;
  const std::optional<std::string> version = stamm_version(stamm);
  if (!version) return problem("no master record (" + std::string(formats::stamm_datei) + ")");
  const std::string version_text = cp1252::to_utf8(*version);
  if (*version != formats::kDatenVersion) {
    report.warning(name + ": master record of version \"" + version_text + "\", not " +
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
  if (host::is_file(host::entry_for(dir, kopf))) {
    names.push_back(formats::satz_name(0) + std::string(formats::kDatenEndung));
  }
  return names;
}

// The medium against its checksum list, when it has one: every difference the setup
// refuses is a problem, a line it passes over a warning. A file beside the setup that no
// part of the check has read yet is summed now.
void check_checksums(const fs::path& dir, const ListOnMedium& on_medium, const AlreadyRead& known,
                     Found& found, ProgressCounter& meter, MediumReport& report) {
  const std::string name(formats::kPruefsummenDatei);
  if (!on_medium.present) {
    report.summary.push_back("checksum list: none, the setup checks nothing");
    return;
  }
  if (!on_medium.list) {
    report.error(on_medium.problem);
    return;
  }
  std::vector<formats::ChecksumEntry> sums = std::move(found.entries);
  for (const std::string& file_name : medium_list_names()) {
    const fs::path file = host::entry_for(dir, file_name);
    if (!host::is_file(file)) continue;
    const auto named = [&file_name](const formats::ChecksumEntry& e) {
      return e.name == file_name;
    };
    const auto given = std::find_if(known.files.begin(), known.files.end(), named);
    const auto read = std::find_if(found.files.begin(), found.files.end(), named);
    if (given != known.files.end()) {
      sums.push_back(*given);
    } else if (read != found.files.end()) {
      sums.push_back(*read);
    } else if (const std::optional<formats::ChecksumEntry> sum =
                   file_sum(file, file_name, on_medium.list->medium_file(file_name), &meter)) {
      sums.push_back(*sum);
    } else if (found.unreadable.empty()) {
      found.unreadable = host::utf8_of(file) + ": " + host::unreadable_file(file);
    }
  }
  if (!found.unreadable.empty()) report.error(found.unreadable);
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
  std::vector<std::string> passed_over;
  const std::vector<std::string> problems =
      compare_with_list(expected, sums, found.archive_error.empty() ? Compare::all : Compare::files,
                        looked_for(dir), &passed_over);
  for (const std::string& line : passed_over) report.warning(line);
  for (const std::string& line : problems) report.error(line);
  if (problems.empty()) {
    report.summary.push_back(name + ": " + std::to_string(sums.size()) +
                             " files, every one as listed");
  }
}

// The bytes the check reads in pieces, as large as the folder says the files are now: the
// archive's data file unless it was read already, the initial set's data file and, to be
// summed for the list, the documents not summed already. The catalog, the list and the
// set's header are a few kilobytes, read whole.
std::uint64_t bytes_to_read(const fs::path& dir, const AlreadyRead& known, bool summed) {
  std::vector<std::string> names = {formats::satz_name(0) + std::string(formats::kDatenEndung)};
  if (!known.archive) names.push_back(std::string(kDatenDatei));
  for (const std::string& name : formats::dokumente()) {
    const bool given =
        std::any_of(known.files.begin(), known.files.end(),
                    [&name](const formats::ChecksumEntry& e) { return e.name == name; });
    if (summed && !given) names.push_back(name);
  }
  std::uint64_t bytes = 0;
  for (const std::string& name : names) {
    const host::Status status = host::status_of(host::entry_for(dir, name));
    if (status.kind == host::Kind::file) bytes += status.size;
  }
  return bytes;
}

}  // namespace

std::optional<std::string> program_problem(const fs::path& file, std::string& machine) {
  const host::Status status = host::status_of(file);
  if (status.kind != host::Kind::file) return host::unreadable_file(file);
  const std::string start = host::read_file_start(file, formats::kPeHeadersMax);
  const formats::PeRead read = formats::read_pe_headers(formats::as_bytes(start), status.size);
  if (read.problem) return read.problem->text;
  if (const std::optional<formats::Problem> p = formats::windows_gui_problem(*read.headers)) {
    return p->text;
  }
  machine = formats::pe_machine_name(read.headers->machine);
  return std::nullopt;
}

MediumReport check_medium(const fs::path& dir, const CheckMediumOptions& options) {
  MediumReport report;
  if (!host::is_folder(dir)) {
    report.error(host::utf8_of(dir) + ": " + host::unreadable_folder(dir));
    return report;
  }
  const AlreadyRead nothing;
  const AlreadyRead& known = options.read ? *options.read : nothing;
  // The list first: the files are summed as they are checked when there is one to compare
  // them with.
  const ListOnMedium on_medium = read_checksum_list(dir);
  const bool summed = on_medium.list.has_value();
  ProgressCounter meter(options.progress, "checking", bytes_to_read(dir, known, summed));
  Found found;
  check_setup_program(dir, report);
  check_archive_and_texts(dir, known, summed, found, meter, report);
  check_documents(dir, report);
  check_initial_set(dir, summed, found, meter, report);
  check_checksums(dir, on_medium, known, found, meter, report);
  // The warnings come before the errors, each in the order found.
  std::stable_partition(report.problems.begin(), report.problems.end(),
                        [](const Problem& p) { return p.severity == Problem::Severity::warning; });
  return report;
}

MediumVerified verify_medium(const fs::path& path, const ProgressCallback& progress) {
  OpenedMedium opened(path, {.progress = progress});
  if (opened.problem()) {
    MediumVerified failed;
    failed.problems.push_back(*opened.problem());
    return failed;
  }
  MediumVerified verified{check_medium(opened.folder(), {.progress = progress})};
  // A bundle is the launcher's program: its head must start on Windows as well.
  if (opened.kind() == MediumKind::bundle) {
    std::string machine;
    if (const std::optional<std::string> problem = program_problem(path, machine)) {
      verified.error(host::utf8_of(path) + ": its launcher is no Windows GUI program: " + *problem);
    } else {
      verified.summary.insert(verified.summary.begin(),
                              "launcher: Windows GUI program for " + machine);
    }
  }
  report_signatures(opened.folder(),
                    opened.kind() == MediumKind::bundle ? std::optional(path) : std::nullopt,
                    verified);
  opened.show_in(verified);
  const std::vector<Problem> left_out = opened.warnings();
  verified.problems.insert(verified.problems.begin(), left_out.begin(), left_out.end());
  for (std::string& line : verified.summary) line = opened.shown(std::move(line));
  if (const host::HostResult rest = opened.close()) verified.warning(host::message(*rest));
  return verified;
}

}  // namespace medium
