#include "medium/backup_sets.h"

#include <algorithm>
#include <array>

#include "formats/byte_span.h"
#include "medium/checksum_list.h"
#include "medium/paths.h"
#include "medium/working_folder.h"
#include "text/cp1252.h"

namespace medium {

namespace host = platform::host;

namespace {

namespace fs = std::filesystem;
using formats::block_groesse;
using formats::Tsichdatei;
using formats::Tsichkopf;
using formats::Tsichstand;

constexpr std::uint32_t kMaxNumber = formats::kMaxSatzNummer;

// The names of a restore's working folder.
constexpr char kRestorePraefix[] = "~wx-restore.";

// Host names compare as Windows compares them: in code page 1252, ignoring case.
bool same_name(std::string_view utf8_a, std::string_view utf8_b) {
  const std::optional<std::string> a = cp1252::from_utf8(utf8_a);
  const std::optional<std::string> b = cp1252::from_utf8(utf8_b);
  if (!a || !b) return utf8_a == utf8_b;
  return cp1252::equal_ignoring_case(*a, *b);
}

// The entries of a folder in byte order of their names, so that every choice made from
// them is the same on every run.
std::optional<std::vector<fs::directory_entry>> folder_entries(const fs::path& dir) {
  std::vector<fs::directory_entry> entries;
  if (host::list_folder(dir, entries)) return std::nullopt;
  std::sort(entries.begin(), entries.end(),
            [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });
  return entries;
}

// The host name of an entry whose path passed pfad_fehler.
fs::path host_name(const Tsichdatei& e) {
  return host::path_from_utf8(cp1252::to_utf8(e.pfad.view().substr(formats::daten_ordner.size())));
}

// A restore into a data folder, all or nothing, through a working folder (docs/recovery.md):
// each file is written into it while the set is checked, and once the whole set checked
// out they take the places of the old ones, the master data file last. The files are
// forced to the disk only then, all at once, which lets the disk write while the set is
// decoded.
class RestoreWriter : public formats::SetReceiver {
 public:
  explicit RestoreWriter(const fs::path& dir) : dir_(dir), work_(dir, kRestorePraefix) {}

  // After every file took its place: what of the working folder could not be removed.
  host::HostResult clean_up() { return work_.clean_up(); }

  bool prepare(std::vector<std::string>& warnings) {
    error_ = work_.prepare(warnings);
    return !error_;
  }

  bool begin_file(const Tsichdatei& e) override {
    Datei& d = dateien_.emplace_back();
    d.name = host_name(e);
    d.stamm = formats::ist_stamm_pfad(e.pfad.view());
    return succeeded(out_.create(work_.neu(d.name)));
  }
  bool record(std::span<const std::uint8_t> satz) override { return succeeded(out_.write(satz)); }
  bool end_file() override { return succeeded(out_.finish()); }

  // Swaps the old files for the new ones; false, with the folder as before, when it cannot.
  bool place(const std::vector<fs::directory_entry>& before) {
    // The master data file goes aside first and comes in last.
    std::stable_partition(dateien_.begin(), dateien_.end(), [](const Datei& d) { return d.stamm; });
    std::vector<WorkingFolder::Move> aside, placed;
    for (const Datei& d : dateien_) {
      for (const fs::directory_entry& old : before) {
        const fs::path name = old.path().filename();
        if (same_name(host::utf8_of(name), host::utf8_of(d.name)))
          aside.push_back({name, old.path()});
      }
    }
    for (auto d = dateien_.rbegin(); d != dateien_.rend(); ++d) {
      placed.push_back({d->name, dir_ / d->name});
    }
    error_ = work_.place(aside, placed);
    return !error_;
  }

  // What stopped the restore, once it is stopped.
  const host::HostResult& error() const { return error_; }

 private:
  struct Datei {
    fs::path name;
    bool stamm = false;
  };

  // Whether a step on a new file succeeded; a failure is kept as that file's write error.
  bool succeeded(host::HostResult error) {
    if (error) error->cause = "cannot write (" + error->cause + ")";
    error_ = std::move(error);
    return !error_;
  }

  fs::path dir_;
  WorkingFolder work_;
  std::vector<Datei> dateien_;
  host::OutputFile out_{host::OutputFile::Sync::later};
  host::HostResult error_;
};

// The set's warnings, then its error, each line beginning with the set's name.
void take_problems(const std::string& name, const formats::SetCheck& check, Outcome& outcome) {
  for (const formats::Problem& p : check.problems) {
    outcome.problems.push_back({p.severity, name + ": " + p.text});
  }
}

// The complete set number of a backup folder, or why there is none.
std::optional<BackupSet> locate_set(const fs::path& dir, std::uint32_t number, Outcome& outcome) {
  const std::optional<std::vector<BackupSet>> sets = find_sets(dir);
  if (!sets) {
    outcome.error(host::utf8_of(dir) + ": " + host::unreadable_folder(dir));
    return std::nullopt;
  }
  const auto set = std::find_if(sets->begin(), sets->end(),
                                [&](const BackupSet& s) { return s.number == number; });
  const std::string name = formats::satz_name(number);
  if (set == sets->end()) {
    outcome.error(name + ": no such set in " + host::utf8_of(dir));
    return std::nullopt;
  }
  if (!set->complete()) {
    outcome.error(name + ": " + incomplete_problem(*set));
    return std::nullopt;
  }
  return *set;
}

// Makes good a restore into dir that was killed: completed when it had recorded its moves,
// else rolled back; a line for each. False after the error when that cannot be done.
bool finish_interrupted_restore(const fs::path& dir, Outcome& outcome) {
  const host::HostResult error =
      WorkingFolder::finish_interrupted(dir, kRestorePraefix, "restore", outcome.done);
  if (error) outcome.error(host::message(*error));
  return !error;
}

// ---- save ----

struct SaveFile {
  const formats::Tdateiinfo* info = nullptr;
  fs::path path;
  std::uint64_t saetze = 0;
  bool anlegen = false;  // an optional file that is missing: created empty
};

// The entry of dir that Windows opens for name: the exact one, else the only one that
// differs in case. Null when there is none; problem is set when the choice is a guess.
const fs::directory_entry* match_name(const std::vector<fs::directory_entry>& entries,
                                      std::string_view name, std::string& problem) {
  const fs::directory_entry* found = nullptr;
  for (const fs::directory_entry& entry : entries) {
    const std::string candidate = host::utf8_of(entry.path().filename());
    if (candidate == name) return &entry;
    if (!same_name(candidate, name)) continue;
    if (found) {
      problem = "both " + host::utf8_of(found->path().filename()) + " and " + candidate + " match";
    }
    found = &entry;
  }
  return problem.empty() ? found : nullptr;
}

// Counts the records of a file found for a table entry; the problem, or empty.
std::string count_records(const fs::directory_entry& entry, SaveFile& file, Outcome& outcome) {
  const host::Status status = host::status_of(entry.path());
  if (status.kind != host::Kind::file) return "not a file";
  const std::uint16_t satzlaenge = file.info->satzlaenge;
  file.path = entry.path();
  file.saetze = status.size / satzlaenge;
  if (status.size % satzlaenge != 0) {
    outcome.warning(std::string(file.info->name) + ": " + std::to_string(status.size % satzlaenge) +
                    " bytes after the last whole record are not saved");
  }
  return {};
}

// Finds every data file of the table in dir and counts its records; nothing, after the
// errors, when a mandatory file is missing or a file cannot be used.
std::optional<std::vector<SaveFile>> plan_save(const fs::path& dir, Outcome& outcome) {
  const std::optional<std::vector<fs::directory_entry>> entries = folder_entries(dir);
  if (!entries) {
    outcome.error(host::utf8_of(dir) + ": " + host::unreadable_folder(dir));
    return std::nullopt;
  }
  std::vector<SaveFile> files;
  struct Error {
    bool missing;
    std::string text;
  };
  std::vector<Error> errors;
  std::size_t found = 0;
  for (const formats::Tdateiinfo& info : formats::datei_tabelle) {
    if (info.name.empty()) continue;
    SaveFile& file = files.emplace_back();
    file.info = &info;
    std::string problem;
    const fs::directory_entry* entry = match_name(*entries, info.name, problem);
    if (entry || !problem.empty()) ++found;  // there, or there twice
    if (entry) {
      problem = count_records(*entry, file, outcome);
    } else if (problem.empty()) {
      file.path = dir / info.name;
      file.anlegen = true;
      if (info.pflicht) problem = "missing";
    }
    if (!problem.empty()) {
      const bool missing = problem == "missing";
      errors.push_back({missing, std::string(info.name) + (missing ? " " : ": ") + problem});
    }
  }
  if (found == 0) {
    // Not a data folder at all: one line says so, not one for each file.
    std::erase_if(errors, [](const Error& e) { return e.missing; });
    errors.push_back({true, host::utf8_of(dir) + ": none of the " + std::to_string(files.size()) +
                                " data files is there"});
  }
  for (const Error& e : errors) outcome.error(e.text);
  if (!errors.empty()) return std::nullopt;
  return files;
}

// Encodes the files into the set data file and fills their header entries and their lines
// of the set's checksum list; false after the error when a file cannot be read whole or
// does not fit a set.
bool write_set_data(const std::vector<SaveFile>& files, const fs::path& path, Tsichkopf& kopf,
                    formats::ChecksumList& summen, std::uint64_t& bloecke_gesamt,
                    Outcome& outcome) {
  host::OutputFile data;
  host::HostResult write_error = data.create(path);
  if (write_error) {
    outcome.error(host::message(*write_error));
    return false;
  }
  std::array<std::uint8_t, block_groesse> block;
  std::vector<std::uint8_t> record(formats::puffer_groesse);
  for (const SaveFile& file : files) {
    const formats::Tdateiinfo& info = *file.info;
    host::InputFile in;
    if (const host::HostResult error = in.open(file.path)) {
      outcome.error(host::message(*error));
      return false;
    }
    // Records are read from the file in pieces of many records.
    DataReader pieces(in, [] {});
    const formats::StreamReader read = pieces.reader();
    formats::BlockEncoder encoder(info, block, [&](auto voll) {
      write_error = data.write(voll);
      return !write_error;
    });
    const auto schreibfehler = [&] {
      outcome.error(host::message(*write_error));
      return false;
    };
    const auto zu_gross = [&] {
      if (encoder.too_many_blocks()) {
        outcome.error(host::utf8_of(file.path) + ": more than " +
                      std::to_string(formats::kMaxBloecke) + " blocks, too large for a set");
      }
      return false;
    };
    const std::span<std::uint8_t> satz = std::span(record).first(info.satzlaenge);
    for (std::uint64_t r = 0; r < file.saetze; ++r) {
      if (read(satz) != info.satzlaenge) {
        outcome.error(host::utf8_of(file.path) + ": cannot read record " + std::to_string(r + 1) +
                      " of " + std::to_string(file.saetze));
        return false;
      }
      if (!encoder.add(satz)) return write_error ? schreibfehler() : zu_gross();
    }
    if (!encoder.finish()) return write_error ? schreibfehler() : zu_gross();
    // A read that failed after the last record read ahead: the file is not what was read.
    if (const host::HostResult& error = pieces.error()) {
      outcome.error(host::message(*error));
      return false;
    }
    kopf.eintrag[kopf.anzahl++] = encoder.entry();
    summen.entries.push_back(encoder.summe());
    bloecke_gesamt += encoder.blocks();
  }
  if (const host::HostResult error = data.finish()) {
    outcome.error(host::message(*error));
    return false;
  }
  return true;
}

// Writes the set under its own names and puts it in place of the set of the same number,
// advancing the counter, when one is given, before the new header takes the set's name.
// False after the error, with the old set (and the counter) as it was.
bool write_set(const std::vector<SaveFile>& files, const fs::path& dir, const std::string& name,
               SaveCounter* counter, SavedSet& saved) {
  if (host::create_folders(dir)) {
    saved.error(host::utf8_of(dir) + ": cannot create folder");
    return false;
  }
  SetReplacement replacement(dir, name);
  Tsichkopf kopf;
  formats::ChecksumList summen;
  std::uint64_t bloecke = 0;
  if (!write_set_data(files, replacement.neu_daten(), kopf, summen, bloecke, saved)) return false;
  std::uint64_t saetze = 0, zaehlung = 0;
  for (const SaveFile& file : files) {
    saetze += file.saetze;
    zaehlung += formats::sich_zaehlung(file.saetze);
  }
  kopf.teiler = formats::sich_teiler(zaehlung);
  std::array<std::uint8_t, formats::kSichkopfGroesse> bytes;
  kopf.encode(bytes);
  if (!replacement.finish_new(bytes, formats::encode_checksum_list(summen), saved) ||
      !replacement.put_in_place(saved, counter)) {
    return false;
  }
  if (const host::HostResult rest = replacement.remove_old()) {
    saved.warning(host::message(*rest));
  }
  saved.name = name;
  saved.files = files.size();
  saved.records = saetze;
  saved.blocks = bloecke;
  return true;
}

// What the medium's checksum list says of a set's two files.
enum class OnMedium { not_listed, as_listed, differs };

// The set's two files against the medium's checksum list, naming every difference. A set
// the list names no file of was saved into the folder later: it is no part of the medium,
// and the list says nothing about it.
OnMedium compare_with_medium(const formats::ChecksumList& list, const BackupSet& set,
                             Outcome& outcome) {
  const std::string name = formats::satz_name(set.number);
  const std::vector<std::string> names = {name + std::string(kKopfEndung),
                                          name + std::string(kDatenEndung)};
  if (!list.medium_file(names[0]) && !list.medium_file(names[1])) return OnMedium::not_listed;
  std::vector<formats::ChecksumEntry> found;
  std::vector<std::string> problems;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const fs::path& file = i == 0 ? set.kopf : set.daten;
    if (std::optional<formats::ChecksumEntry> sum =
            file_sum(file, names[i], list.medium_file(names[i]))) {
      found.push_back(*sum);
    } else {
      problems.push_back(host::utf8_of(file) + ": " + host::unreadable_file(file));
    }
  }
  const std::vector<std::string> differences =
      compare_with_list(list, found, Compare::files, names);
  problems.insert(problems.end(), differences.begin(), differences.end());
  for (const std::string& problem : problems) outcome.error(problem);
  return problems.empty() ? OnMedium::as_listed : OnMedium::differs;
}

}  // namespace

std::string interrupted_warning(const BackupSet& set) {
  return formats::satz_name(set.number) +
         ": the new files of an interrupted save, put in place by the next save";
}

std::string incomplete_problem(const BackupSet& set) {
  const std::string name = formats::satz_name(set.number);
  if (set.kopf.empty()) return "header file " + name + std::string(kKopfEndung) + " missing";
  return "data file " + name + std::string(kDatenEndung) + " missing";
}

std::string open_set(const BackupSet& set, OpenedSet& opened) {
  // A header file is one record: a longer one is no header, and is not read.
  if (const std::uint64_t laenge = host::status_of(set.kopf).size;
      laenge > formats::kSichkopfGroesse) {
    return "header file: " + std::to_string(laenge) + " bytes, a header has " +
           std::to_string(formats::kSichkopfGroesse);
  }
  const std::optional<std::string> kopf = host::read_whole_file(set.kopf);
  if (!kopf) return "header file: cannot read";
  opened.kopf_datei = *kopf;
  const host::Status daten = host::status_of(set.daten);
  opened.data_bytes = daten.size;
  opened.data = std::make_unique<host::InputFile>();
  if (daten.kind != host::Kind::file || opened.data->open(set.daten)) {
    return "data file: cannot read";
  }
  if (set.summen.empty()) return {};
  const formats::ChecksumListRead read = formats::read_checksum_list(
      host::status_of(set.summen).size, [&set] { return host::read_whole_file(set.summen); });
  if (!read.list) return "checksum list: " + read.error()->text;
  opened.summen = read.list;
  return {};
}

std::optional<std::vector<BackupSet>> find_sets(const fs::path& dir) {
  const std::optional<std::vector<fs::directory_entry>> entries = folder_entries(dir);
  if (!entries) return std::nullopt;
  std::vector<BackupSet> sets;
  const auto set_of = [&sets](std::uint32_t number) {
    auto set = std::find_if(sets.begin(), sets.end(),
                            [number](const BackupSet& s) { return s.number == number; });
    return set == sets.end() ? sets.insert(sets.end(), BackupSet{number}) : set;
  };
  for (const fs::directory_entry& entry : *entries) {
    const host::Status status = host::status_of(entry.path());
    if (status.kind != host::Kind::file) continue;
    const std::optional<SetFileName> name =
        parse_set_file_name(host::utf8_of(entry.path().filename()));
    if (!name) continue;
    const auto set = set_of(name->number);
    fs::path& path = name->kopf ? set->kopf : set->daten;
    if (!path.empty()) continue;
    path = entry.path();
    if (!name->kopf) {
      set->zeit = status.time;
      set->bytes = status.size;
    }
  }
  // A set's checksum list, the first in byte order of the names that differ only in case.
  for (const fs::directory_entry& entry : *entries) {
    if (!host::is_file(entry.path())) continue;
    const std::string file = host::utf8_of(entry.path().filename());
    const std::optional<std::uint32_t> number = file_of_a_set(file);
    if (!number || parse_set_file_name(file)) continue;
    auto set = std::find_if(sets.begin(), sets.end(),
                            [&](const BackupSet& s) { return s.number == *number; });
    if (set != sets.end() && set->summen.empty()) set->summen = entry.path();
  }
  for (const InterruptedSave& save : interrupted_saves(dir, *entries)) {
    const auto set = set_of(save.number);
    set->kopf = save.kopf;
    set->unterbrochen = true;
    if (!save.summen.empty()) set->summen = save.summen;
    if (save.daten.empty()) continue;
    const host::Status status = host::status_of(save.daten);
    set->daten = save.daten;
    set->zeit = status.time;
    set->bytes = status.size;
  }
  std::sort(sets.begin(), sets.end(), [](const BackupSet& a, const BackupSet& b) {
    return a.zeit != b.zeit ? a.zeit < b.zeit : a.number < b.number;
  });
  return sets;
}

formats::SetCheck check_set(OpenedSet& set, formats::SetReceiver* receiver, SetReading* reading) {
  DataReader data(
      [&set, reading](std::span<std::uint8_t> bytes, std::size_t& count) {
        host::HostResult error = set.data->read(bytes, count);
        if (reading && reading->summe) reading->summe->add(bytes.first(count));
        if (reading && reading->meter) reading->meter->add(count);
        return error;
      },
      [] {});
  const formats::StreamReader read = data.reader();
  const auto blocks = [&](std::span<std::uint8_t, block_groesse> block) {
    return read(block) == block_groesse;
  };
  formats::SetCheck checked =
      formats::check_set(formats::as_bytes(set.kopf_datei), set.data_bytes, blocks, receiver,
                         set.summen ? &*set.summen : nullptr);
  if (reading && reading->summe) {
    // What the check left unread is summed as well.
    std::array<std::uint8_t, block_groesse> rest;
    for (std::size_t n = 1; n > 0;) n = read(rest);
    reading->whole = !data.error();
  }
  return checked;
}

SavedSet save_set(const SaveSetOptions& options) {
  SavedSet saved;
  if (saved.take(first_of({folder_to_read(options.data), folder_to_write(options.backup),
                           options.number ? std::nullopt : file_to_write(options.counter)}))) {
    return saved;
  }
  std::optional<SaveCounter> counter;
  if (!options.number) counter = read_counter(options.counter);
  // What interrupted runs left is made good first: a save whose set the counter names
  // next advances it, so that this one takes the number after.
  if (!finish_interrupted_restore(options.data, saved) ||
      !finish_interrupted_saves(options.backup, saved, counter ? &*counter : nullptr)) {
    return saved;
  }
  const std::optional<std::uint32_t> number =
      counter ? counter->stand.naechste_nummer() : options.number;
  if (!number) {
    saved.error(host::utf8_of(options.counter) + ": counter " +
                std::to_string(counter->stand.zaehler) + ", no set number follows it");
    return saved;
  }
  const std::optional<std::vector<SaveFile>> files = plan_save(options.data, saved);
  if (!files) {
    saved.error(host::utf8_of(options.data) + ": no set written");
    return saved;
  }
  for (const SaveFile& file : *files) {
    if (!file.anlegen) continue;
    // The setup creates a missing optional file before it saves it; so does the tool, so
    // that the data folder afterwards matches the set.
    host::OutputFile created;
    if (created.create(file.path) || created.finish()) {
      saved.error(host::utf8_of(file.path) + ": cannot create");
      return saved;
    }
  }
  write_set(*files, options.backup, formats::satz_name(*number), counter ? &*counter : nullptr,
            saved);
  return saved;
}

RestoredSet restore_set(const RestoreSetOptions& options) {
  RestoredSet restored;
  const fs::path& target = options.data;
  if (restored.take(first_of({folder_to_read(options.backup), folder_to_write(target)}))) {
    return restored;
  }
  if (!finish_interrupted_restore(target, restored)) return restored;
  const std::optional<BackupSet> set = locate_set(options.backup, options.number, restored);
  if (!set) return restored;
  const std::string name = formats::satz_name(options.number);
  OpenedSet opened;
  if (const std::string problem = open_set(*set, opened); !problem.empty()) {
    restored.error(name + ": " + problem);
    return restored;
  }
  // One pass: the set is checked while its files are written into a working folder, and
  // they take the places of the old ones only when the whole set checked out.
  std::string problem;
  formats::SetCheck checked;
  {
    RestoreWriter writer(target);
    std::vector<std::string> warnings;
    if (!writer.prepare(warnings)) {
      problem = host::message(*writer.error());
    } else {
      for (const std::string& w : warnings) restored.warning(w);
      checked = check_set(opened, &writer);
      // A damaged set names its problem itself, with the warnings found before it.
      take_problems(name, checked, restored);
      if (checked.stopped) {
        problem = host::message(*writer.error());
      } else if (checked.ok()) {
        // The folder as it is now: its old files go aside.
        const std::optional<std::vector<fs::directory_entry>> before = folder_entries(target);
        if (!before) {
          problem = host::utf8_of(target) + ": " + host::unreadable_folder(target);
        } else if (!writer.place(*before)) {
          problem = host::message(*writer.error());
        } else if (const host::HostResult rest = writer.clean_up()) {
          restored.warning(host::message(*rest));
        }
      }
    }
  }
  if (!problem.empty()) restored.error(name + ": " + problem);
  if (!problem.empty() || !checked.ok()) return restored;
  restored.name = name;
  restored.files = checked.kopf.anzahl;
  restored.records = checked.records;
  return restored;
}

SetListing list_sets(const fs::path& backup) {
  SetListing listing;
  const std::optional<std::vector<BackupSet>> sets = find_sets(backup);
  if (!sets) {
    listing.error(host::utf8_of(backup) + ": " + host::unreadable_folder(backup));
    return listing;
  }
  for (const BackupSet& set : *sets) {
    if (!set.complete()) {
      listing.warning(formats::satz_name(set.number) + ": " + incomplete_problem(set) +
                      ", not a complete set");
      continue;
    }
    if (set.unterbrochen) listing.warning(interrupted_warning(set));
    listing.sets.push_back(set);
  }
  return listing;
}

SetsVerified verify_sets(const fs::path& backup, std::optional<std::uint32_t> number) {
  SetsVerified verified;
  std::vector<BackupSet> sets;
  if (number) {
    const std::optional<BackupSet> set = locate_set(backup, *number, verified);
    if (!set) return verified;
    sets.push_back(*set);
  } else {
    const std::optional<std::vector<BackupSet>> found = find_sets(backup);
    if (!found) {
      verified.error(host::utf8_of(backup) + ": " + host::unreadable_folder(backup));
      return verified;
    }
    for (const BackupSet& set : *found) {
      if (set.complete()) {
        sets.push_back(set);
      } else {
        verified.warning(formats::satz_name(set.number) + ": " + incomplete_problem(set) +
                         ", not a complete set");
      }
    }
    if (sets.empty()) {
      verified.error(host::utf8_of(backup) + ": no complete set");
      return verified;
    }
    std::sort(sets.begin(), sets.end(),
              [](const BackupSet& a, const BackupSet& b) { return a.number < b.number; });
  }
  // A medium's checksum list names the files of its initial data set.
  const ListOnMedium on_medium = read_checksum_list(backup);
  if (!on_medium.problem.empty()) verified.error(on_medium.problem);
  for (const BackupSet& set : sets) {
    const std::string name = formats::satz_name(set.number);
    if (set.unterbrochen) verified.warning(interrupted_warning(set));
    const OnMedium medium =
        on_medium.list ? compare_with_medium(*on_medium.list, set, verified) : OnMedium::not_listed;
    if (medium == OnMedium::differs) continue;
    OpenedSet opened;
    if (const std::string problem = open_set(set, opened); !problem.empty()) {
      verified.error(name + ": " + problem);
      continue;
    }
    const formats::SetCheck checked = check_set(opened);
    take_problems(name, checked, verified);
    if (!checked.ok()) continue;
    verified.sound.push_back({name, checked.kopf.anzahl, checked.records,
                              opened.summen                   ? Checked::own_list
                              : medium == OnMedium::as_listed ? Checked::medium_list
                                                              : Checked::structure});
  }
  return verified;
}

}  // namespace medium
