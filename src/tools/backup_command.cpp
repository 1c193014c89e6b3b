#include "tools/backup_command.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <chrono>
#include <ctime>
#include <fstream>
#include <iostream>
#include <memory>
#include <system_error>

#include "formats/byte_span.h"
#include "text/cp1252.h"
#include "tools/checksum_list.h"
#include "tools/exit_codes.h"
#include "tools/tool_files.h"
#include "tools/working_folder.h"

namespace tools {
namespace {

namespace fs = std::filesystem;
using formats::block_groesse;
using formats::Tsichdatei;
using formats::Tsichkopf;
using formats::Tsichstand;

constexpr std::uint32_t kMaxNummer = formats::kMaxSatzNummer;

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
  std::error_code error;
  std::vector<fs::directory_entry> entries;
  for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
    entries.push_back(*it);
  }
  if (error) return std::nullopt;
  std::sort(entries.begin(), entries.end(),
            [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });
  return entries;
}

// The host name of an entry whose path passed pfad_fehler.
fs::path host_name(const Tsichdatei& e) {
  return path_from_utf8(cp1252::to_utf8(e.pfad.view().substr(formats::daten_ordner.size())));
}

// A restore into a data folder, all or nothing. Each restored file is written into a
// working folder inside the data folder (so that every later step is a rename on one file
// system); once all are written, they are forced to the disk. Then the files they replace
// (the same names in any case, as Windows matches them) are moved aside into the working
// folder, the master data file first; the new files are renamed into place, the master
// data file last; and only then is the working folder with the old files removed. When a
// step fails, the new files are taken out and the old ones put back, so the folder is as
// it was. A run that is killed part-way never leaves a master data file beside files of
// another state: the old one is gone before the first file changes, the new one comes
// after the last.
class RestoreWriter : public formats::SetReceiver {
 public:
  explicit RestoreWriter(const fs::path& dir) : dir_(dir), work_(dir, "~wx-restore.") {}

  // After every file took its place: what of the working folder could not be removed.
  std::string clean_up() { return work_.clean_up(); }

  bool prepare(std::vector<std::string>& warnings) {
    if (work_.prepare(warnings)) return true;
    error_ = work_.error();
    return false;
  }

  bool begin_file(const Tsichdatei& e) override {
    Datei& d = dateien_.emplace_back();
    d.name = host_name(e);
    d.stamm = formats::ist_stamm_pfad(e.pfad.view());
    return out_.create(work_.neu(d.name)) || failed();
  }
  bool record(std::span<const std::uint8_t> satz) override {
    return out_.write(satz) || failed();
  }
  bool end_file() override { return out_.finish() || failed(); }

  // Swaps the old files for the new ones; false, with the folder as before, when it cannot.
  bool place(const std::vector<fs::directory_entry>& before) {
    // No name is given to a file before every new file is on the disk. Forcing them all
    // here, instead of each as it is closed, lets the disk write while the set is decoded.
    for (const Datei& d : dateien_) {
      std::string why;
      if (!force_to_disk(work_.neu(d.name), why)) {
        error_ = utf8_of(work_.neu(d.name)) + ": cannot write (" + why + ")";
        return false;
      }
    }
    // The master data file goes aside first and comes in last.
    std::stable_partition(dateien_.begin(), dateien_.end(), [](const Datei& d) { return d.stamm; });
    for (const Datei& d : dateien_) {
      for (const fs::directory_entry& old : before) {
        const fs::path name = old.path().filename();
        if (!same_name(utf8_of(name), utf8_of(d.name))) continue;
        if (!work_.move_aside(old.path(), name)) return undo();
      }
    }
    std::reverse(dateien_.begin(), dateien_.end());
    for (const Datei& d : dateien_) {
      if (!work_.put_in_place(d.name, dir_ / d.name)) return undo();
    }
    return true;
  }

  const std::string& error() const { return error_; }

 private:
  struct Datei {
    fs::path name;
    bool stamm = false;
  };

  // Puts the folder back as it was; the error names the step that failed.
  bool undo() {
    work_.undo(work_.error());
    error_ = work_.error();
    return false;
  }
  bool failed() {
    error_ = utf8_of(work_.neu(dateien_.back().name)) + ": cannot write (" + out_.error() + ")";
    return false;
  }

  fs::path dir_;
  WorkingFolder work_;
  std::vector<Datei> dateien_;
  OutputFile out_{OutputFile::Sync::later};
  std::string error_;
};

// The set's warnings, then its error, each line beginning with the set's name.
void print_problems(const std::string& name, const formats::SetCheck& check, std::ostream& err) {
  for (const formats::Problem& p : check.problems) {
    const bool warning = p.severity == formats::Problem::Severity::warning;
    err << (warning ? "warning: " : "") << name << ": " << p.text << '\n';
  }
}

// The complete set nummer of a backup folder, or why there is none.
std::optional<BackupSet> locate_set(const std::string& dir, std::uint32_t nummer,
                                    std::ostream& err) {
  const std::optional<std::vector<BackupSet>> sets = find_sets(path_from_utf8(dir));
  if (!sets) {
    err << dir << ": cannot read folder\n";
    return std::nullopt;
  }
  const auto set = std::find_if(sets->begin(), sets->end(),
                                [&](const BackupSet& s) { return s.nummer == nummer; });
  const std::string name = formats::satz_name(nummer);
  if (set == sets->end()) {
    err << name << ": no such set in " << dir << '\n';
    return std::nullopt;
  }
  if (!set->complete()) {
    err << name << ": " << incomplete_problem(*set) << '\n';
    return std::nullopt;
  }
  return *set;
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
    const std::string candidate = utf8_of(entry.path().filename());
    if (candidate == name) return &entry;
    if (!same_name(candidate, name)) continue;
    if (found) {
      problem = "both " + utf8_of(found->path().filename()) + " and " + candidate + " match";
    }
    found = &entry;
  }
  return problem.empty() ? found : nullptr;
}

// Counts the records of a file found for a table entry; the problem, or empty.
std::string count_records(const fs::directory_entry& entry, SaveFile& file, std::ostream& err) {
  std::error_code error;
  if (!entry.is_regular_file(error)) return "not a file";
  const std::uintmax_t size = entry.file_size(error);
  if (error) return "cannot read";
  const std::uint16_t satzlaenge = file.info->satzlaenge;
  file.path = entry.path();
  file.saetze = size / satzlaenge;
  if (size % satzlaenge != 0) {
    err << "warning: " << file.info->name << ": " << size % satzlaenge
        << " bytes after the last whole record are not saved\n";
  }
  return {};
}

// Finds every data file of the table in dir and counts its records; nothing, after the
// messages, when a mandatory file is missing or a file cannot be used.
std::optional<std::vector<SaveFile>> plan_save(const fs::path& dir, std::ostream& err) {
  const std::optional<std::vector<fs::directory_entry>> entries = folder_entries(dir);
  if (!entries) {
    err << utf8_of(dir) << ": cannot read folder\n";
    return std::nullopt;
  }
  std::vector<SaveFile> files;
  bool ok = true;
  for (const formats::Tdateiinfo& info : formats::datei_tabelle) {
    if (info.name.empty()) continue;
    SaveFile& file = files.emplace_back();
    file.info = &info;
    std::string problem;
    const fs::directory_entry* entry = match_name(*entries, info.name, problem);
    if (entry) {
      problem = count_records(*entry, file, err);
    } else if (problem.empty()) {
      file.path = dir / info.name;
      file.anlegen = true;
      if (info.pflicht) problem = "missing";
    }
    if (!problem.empty()) {
      err << info.name << (problem == "missing" ? " " : ": ") << problem << '\n';
      ok = false;
    }
  }
  if (!ok) return std::nullopt;
  return files;
}

// Encodes the files into the set data file and fills their header entries; false after
// the message when a file cannot be read whole or does not fit a set.
bool write_set_data(const std::vector<SaveFile>& files, const fs::path& path, Tsichkopf& kopf,
                    std::uint64_t& bloecke_gesamt, std::ostream& err) {
  OutputFile data;
  if (!data.create(path)) {
    err << utf8_of(path) << ": " << data.error() << '\n';
    return false;
  }
  std::array<std::uint8_t, block_groesse> block;
  std::vector<std::uint8_t> record(formats::puffer_groesse);
  std::vector<char> lesepuffer(kIoPuffer);
  for (const SaveFile& file : files) {
    const formats::Tdateiinfo& info = *file.info;
    std::ifstream in;
    // Set before the file opens: records are then read from it in pieces of this size.
    in.rdbuf()->pubsetbuf(lesepuffer.data(), static_cast<std::streamsize>(lesepuffer.size()));
    in.open(file.path, std::ios::binary);
    bool geschrieben = true;
    formats::BlockEncoder encoder(info, block, [&](auto voll) {
      return geschrieben = data.write(voll);
    });
    const auto schreibfehler = [&] {
      err << utf8_of(path) << ": " << data.error() << '\n';
      return false;
    };
    const auto zu_gross = [&] {
      if (encoder.too_many_blocks()) {
        err << utf8_of(file.path) << ": more than " << formats::kMaxBloecke
            << " blocks, too large for a set\n";
      }
      return false;
    };
    const std::span<const std::uint8_t> satz = std::span(record).first(info.satzlaenge);
    for (std::uint64_t r = 0; r < file.saetze; ++r) {
      in.read(reinterpret_cast<char*>(record.data()), info.satzlaenge);
      if (static_cast<std::size_t>(in.gcount()) != info.satzlaenge) {
        err << utf8_of(file.path) << ": cannot read record " << r + 1 << " of " << file.saetze
            << '\n';
        return false;
      }
      if (!encoder.add(satz)) return geschrieben ? zu_gross() : schreibfehler();
    }
    if (!encoder.finish()) return geschrieben ? zu_gross() : schreibfehler();
    kopf.eintrag[kopf.anzahl++] = encoder.entry();
    bloecke_gesamt += encoder.blocks();
  }
  if (!data.finish()) {
    err << utf8_of(path) << ": " << data.error() << '\n';
    return false;
  }
  return true;
}

// The counter file as the setup reads it: missing or too short counts as all zeros.
Tsichstand read_counter(const fs::path& path) {
  return Tsichstand::from_file(formats::as_bytes(read_whole_file(path).value_or("")));
}

// Writes the set: the data file under a temporary name first, then, with the old header
// of the same number gone, the data file into place and the header last, so that no
// failure leaves a set that looks complete and is not.
bool write_set(const std::vector<SaveFile>& files, const fs::path& dir, const std::string& name,
               std::ostream& out, std::ostream& err) {
  std::error_code error;
  fs::create_directories(dir, error);
  if (error) {
    err << utf8_of(dir) << ": cannot create folder\n";
    return false;
  }
  const fs::path daten = dir / (name + std::string(kDatenEndung));
  const fs::path kopf_pfad = dir / (name + std::string(kKopfEndung));
  fs::path daten_tmp = daten;
  daten_tmp += ".tmp";
  auto fail = [&](const fs::path& path) {
    err << utf8_of(path) << ": cannot write\n";
    fs::remove(daten_tmp, error);
    fs::remove(daten, error);
    return false;
  };

  Tsichkopf kopf;
  std::uint64_t bloecke = 0;
  if (!write_set_data(files, daten_tmp, kopf, bloecke, err)) {
    fs::remove(daten_tmp, error);
    return false;
  }
  std::uint64_t saetze = 0, zaehlung = 0;
  for (const SaveFile& file : files) {
    saetze += file.saetze;
    zaehlung += std::max<std::uint64_t>(file.saetze, 1);
  }
  kopf.teiler = formats::sich_teiler(zaehlung);
  std::array<std::uint8_t, formats::kSichkopfGroesse> bytes;
  kopf.encode(bytes);

  fs::remove(kopf_pfad, error);
  if (error) return fail(kopf_pfad);
  fs::rename(daten_tmp, daten, error);
  if (error) return fail(daten);
  if (!write_file_replacing(
          kopf_pfad, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()))) {
    return fail(kopf_pfad);
  }
  out << name << ": " << files.size() << " files, " << saetze << " records, " << bloecke
      << " blocks\n";
  return true;
}

std::string local_time_text(fs::file_time_type zeit) {
  const auto sys = std::chrono::time_point_cast<std::chrono::system_clock::duration>(
      std::chrono::file_clock::to_sys(zeit));
  const std::time_t t = std::chrono::system_clock::to_time_t(sys);
  // The tool runs on one thread, so the shared result of localtime is safe here.
  const std::tm* tm = std::localtime(&t);
  char text[32];
  if (!tm || std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", tm) == 0) return "(unknown)";
  return text;
}

}  // namespace

std::string incomplete_problem(const BackupSet& set) {
  const std::string name = formats::satz_name(set.nummer);
  if (set.kopf.empty()) return "header file " + name + std::string(kKopfEndung) + " missing";
  return "data file " + name + std::string(kDatenEndung) + " missing";
}

std::string open_set(const BackupSet& set, OpenedSet& opened) {
  const std::optional<std::string> kopf = read_whole_file(set.kopf);
  if (!kopf) return "header file: cannot read";
  opened.kopf_datei = *kopf;
  std::error_code error;
  opened.data_bytes = fs::file_size(set.daten, error);
  opened.data.rdbuf()->pubsetbuf(opened.puffer.data(),
                                 static_cast<std::streamsize>(opened.puffer.size()));
  opened.data.open(set.daten, std::ios::binary);
  if (error || !opened.data) return "data file: cannot read";
  return {};
}

std::optional<SetFileName> parse_set_file_name(std::string_view name) {
  const std::optional<formats::SetName> set = formats::parse_set_name(name);
  if (!set) return std::nullopt;
  const bool kopf = cp1252::equal_ignoring_case(set->rest, kKopfEndung);
  if (!kopf && !cp1252::equal_ignoring_case(set->rest, kDatenEndung)) return std::nullopt;
  return SetFileName{set->nummer, kopf};
}

std::optional<std::vector<BackupSet>> find_sets(const fs::path& dir) {
  const std::optional<std::vector<fs::directory_entry>> entries = folder_entries(dir);
  if (!entries) return std::nullopt;
  std::vector<BackupSet> sets;
  for (const fs::directory_entry& entry : *entries) {
    std::error_code error;
    if (!entry.is_regular_file(error)) continue;
    const std::optional<SetFileName> name = parse_set_file_name(utf8_of(entry.path().filename()));
    if (!name) continue;
    auto set = std::find_if(sets.begin(), sets.end(),
                            [&](const BackupSet& s) { return s.nummer == name->nummer; });
    if (set == sets.end()) set = sets.insert(sets.end(), BackupSet{name->nummer});
    fs::path& path = name->kopf ? set->kopf : set->daten;
    if (!path.empty()) continue;
    path = entry.path();
    if (!name->kopf) {
      set->zeit = entry.last_write_time(error);
      set->bytes = entry.file_size(error);
    }
  }
  std::sort(sets.begin(), sets.end(), [](const BackupSet& a, const BackupSet& b) {
    return a.zeit != b.zeit ? a.zeit < b.zeit : a.nummer < b.nummer;
  });
  return sets;
}

formats::SetCheck check_set(OpenedSet& set, formats::SetReceiver* receiver) {
  set.data.clear();
  set.data.seekg(0);
  const auto blocks = [&](std::span<std::uint8_t, block_groesse> block) {
    set.data.read(reinterpret_cast<char*>(block.data()), block_groesse);
    return static_cast<std::size_t>(set.data.gcount()) == block_groesse;
  };
  return formats::check_set(formats::as_bytes(set.kopf_datei), set.data_bytes, blocks, receiver);
}

int run_backup_save(std::optional<std::uint32_t> nummer, const std::string& counter_path,
                    const std::string& data_dir, const std::string& backup_dir, std::ostream& out,
                    std::ostream& err) {
  if (!nummer && counter_path.empty()) {
    err << "backup save: give --counter FILE or --number N\n";
    return kExitUsage;
  }
  if (nummer && *nummer > kMaxNummer) {
    err << "backup save: set number " << *nummer << ", at most " << kMaxNummer << '\n';
    return kExitUsage;
  }
  const fs::path counter = path_from_utf8(counter_path);
  const bool vom_zaehler = !nummer;
  Tsichstand stand;
  if (vom_zaehler) {
    stand = read_counter(counter);
    nummer = stand.naechste_nummer();
    if (!nummer) {
      err << counter_path << ": counter " << stand.zaehler << ", no set number follows it\n";
      return kExitInvalid;
    }
  }

  const fs::path daten = path_from_utf8(data_dir);
  const std::optional<std::vector<SaveFile>> files = plan_save(daten, err);
  if (!files) return kExitInvalid;
  for (const SaveFile& file : *files) {
    if (!file.anlegen) continue;
    // The setup creates a missing optional file before it saves it; so does the tool, so
    // that the data folder afterwards matches the set.
    std::ofstream created(file.path, std::ios::binary);
    if (!created) {
      err << utf8_of(file.path) << ": cannot create\n";
      return kExitInvalid;
    }
  }
  const std::string name = formats::satz_name(*nummer);
  if (!write_set(*files, path_from_utf8(backup_dir), name, out, err)) return kExitInvalid;

  if (!vom_zaehler) return kExitOk;
  stand.weiter();
  std::array<std::uint8_t, formats::kSichstandGroesse> bytes;
  stand.encode(bytes);
  if (!write_file_replacing(
          counter, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()))) {
    // A set the counter does not count would be taken for an older one: it goes again.
    const fs::path dir = path_from_utf8(backup_dir);
    std::error_code removed_data, removed_header;
    fs::remove(dir / (name + std::string(kKopfEndung)), removed_header);
    fs::remove(dir / (name + std::string(kDatenEndung)), removed_data);
    err << counter_path << ": cannot write; "
        << (removed_data || removed_header ? name + " is saved, the counter is not advanced"
                                           : name + " is removed again, nothing is saved")
        << '\n';
    return kExitInvalid;
  }
  return kExitOk;
}

int run_backup_restore(const std::string& backup_dir, std::uint32_t nummer,
                       const std::string& data_dir, std::ostream& out, std::ostream& err) {
  const std::optional<BackupSet> set = locate_set(backup_dir, nummer, err);
  if (!set) return kExitInvalid;
  const std::string name = formats::satz_name(nummer);
  OpenedSet opened;
  if (const std::string problem = open_set(*set, opened); !problem.empty()) {
    err << name << ": " << problem << '\n';
    return kExitInvalid;
  }
  // One pass: the set is checked while its files are written into a working folder, and
  // they take the places of the old ones only when the whole set checked out.
  const fs::path target = path_from_utf8(data_dir);
  std::string problem;
  formats::SetCheck restored;
  {
    RestoreWriter writer(target);
    std::vector<std::string> warnings;
    if (!writer.prepare(warnings)) {
      problem = writer.error();
    } else {
      for (const std::string& w : warnings) err << "warning: " << w << '\n';
      restored = check_set(opened, &writer);
      // A damaged set names its problem itself, with the warnings found before it.
      print_problems(name, restored, err);
      if (restored.stopped) {
        problem = writer.error();
      } else if (restored.ok()) {
        // The folder as it is now: its old files go aside.
        const std::optional<std::vector<fs::directory_entry>> before = folder_entries(target);
        if (!before) {
          problem = data_dir + ": cannot read folder";
        } else if (!writer.place(*before)) {
          problem = writer.error();
        } else if (const std::string rest = writer.clean_up(); !rest.empty()) {
          err << "warning: " << rest << '\n';
        }
      }
    }
  }
  if (!problem.empty() || !restored.ok()) {
    if (!problem.empty()) err << name << ": " << problem << '\n';
    return kExitInvalid;
  }
  out << name << ": restored " << static_cast<int>(restored.kopf.anzahl) << " files, "
      << restored.records << " records\n";
  return kExitOk;
}

int run_backup_list(const std::string& backup_dir, std::ostream& out, std::ostream& err) {
  const std::optional<std::vector<BackupSet>> sets = find_sets(path_from_utf8(backup_dir));
  if (!sets) {
    err << backup_dir << ": cannot read folder\n";
    return kExitInvalid;
  }
  bool kopfzeile = false;
  for (const BackupSet& set : *sets) {
    if (!set.complete()) {
      err << "warning: " << formats::satz_name(set.nummer) << ": " << incomplete_problem(set)
          << ", not a complete set\n";
      continue;
    }
    if (!kopfzeile) {
      out << "   nr  written                     bytes\n";
      kopfzeile = true;
    }
    out << pad_left(std::to_string(set.nummer), 5) << "  " << local_time_text(set.zeit) << "  "
        << pad_left(std::to_string(set.bytes), 12) << '\n';
  }
  return kExitOk;
}

namespace {

// The set's two files against the checksum list; false after naming every difference. A
// set the list names no file of was saved into the folder later: it is no part of the
// medium, and the list says nothing about it.
bool listed_as_expected(const formats::ChecksumList& list, const BackupSet& set, std::ostream& err) {
  const std::string name = formats::satz_name(set.nummer);
  const std::vector<std::string> names = {name + std::string(kKopfEndung),
                                          name + std::string(kDatenEndung)};
  if (!list.medium_file(names[0]) && !list.medium_file(names[1])) return true;
  std::vector<formats::ChecksumEntry> found;
  std::vector<std::string> problems;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const fs::path& file = i == 0 ? set.kopf : set.daten;
    if (std::optional<formats::ChecksumEntry> sum = file_sum(file, names[i])) {
      found.push_back(*sum);
    } else {
      problems.push_back(utf8_of(file) + ": cannot read");
    }
  }
  const std::vector<std::string> differences = compare_with_list(list, found, Compare::files, names);
  problems.insert(problems.end(), differences.begin(), differences.end());
  for (const std::string& problem : problems) err << problem << '\n';
  return problems.empty();
}

}  // namespace

int run_backup_verify(const std::string& backup_dir, std::optional<std::uint32_t> nummer,
                      std::ostream& out, std::ostream& err) {
  std::vector<BackupSet> sets;
  if (nummer) {
    const std::optional<BackupSet> set = locate_set(backup_dir, *nummer, err);
    if (!set) return kExitInvalid;
    sets.push_back(*set);
  } else {
    const std::optional<std::vector<BackupSet>> found = find_sets(path_from_utf8(backup_dir));
    if (!found) {
      err << backup_dir << ": cannot read folder\n";
      return kExitInvalid;
    }
    for (const BackupSet& set : *found) {
      if (set.complete()) {
        sets.push_back(set);
      } else {
        err << "warning: " << formats::satz_name(set.nummer) << ": " << incomplete_problem(set)
            << ", not a complete set\n";
      }
    }
    if (sets.empty()) {
      err << backup_dir << ": no complete set\n";
      return kExitInvalid;
    }
    std::sort(sets.begin(), sets.end(),
              [](const BackupSet& a, const BackupSet& b) { return a.nummer < b.nummer; });
  }
  int exit_code = kExitOk;
  // A medium's checksum list names the files of its initial data set.
  const ListOnMedium on_medium = read_checksum_list(path_from_utf8(backup_dir));
  if (!on_medium.problem.empty()) {
    err << on_medium.problem << '\n';
    exit_code = kExitInvalid;
  }
  for (const BackupSet& set : sets) {
    const std::string name = formats::satz_name(set.nummer);
    if (on_medium.list && !listed_as_expected(*on_medium.list, set, err)) {
      exit_code = kExitInvalid;
      continue;
    }
    OpenedSet opened;
    if (const std::string problem = open_set(set, opened); !problem.empty()) {
      err << name << ": " << problem << '\n';
      exit_code = kExitInvalid;
      continue;
    }
    const formats::SetCheck checked = check_set(opened);
    print_problems(name, checked, err);
    if (checked.ok()) {
      out << name << ": ok, " << static_cast<int>(checked.kopf.anzahl) << " files, "
          << checked.records << " records\n";
    } else {
      exit_code = kExitInvalid;
    }
  }
  return exit_code;
}

void add_backup_command(CLI::App& app, int& exit_code) {
  CLI::App* backup = app.add_subcommand(
      "backup", "Backup sets of the 24 data files: TEInnnnn.001 (data) and TEInnnnn.W01 (header)");
  backup->require_subcommand(1);

  // The option values must outlive this function: CLI11 fills them during parsing.
  struct Args {
    std::string counter, data, dir;
    std::uint32_t nummer = 0;
  };
  auto args = std::make_shared<Args>();
  const auto range = CLI::Range(0u, kMaxNummer);

  CLI::App* save = backup->add_subcommand(
      "save",
      "Write a set of the 24 data files found in DATADIR (the data folder \\WWEIHERIXD\\TEICH; "
      "names in any case) into BACKUPDIR. A missing optional file (CHRONIK.DAT, ERRTEXT.DAT) "
      "is created empty in DATADIR and saved empty, as the setup does. Give --counter or "
      "--number");
  CLI::Option* number =
      save->add_option("--number", args->nummer,
                       "Write set N (0 to 65535) and leave every counter alone; 0 gives the "
                       "initial data set TEI00000 of an installation medium")
          ->check(range);
  save->add_option("--counter", args->counter,
                   "Set counter file (ss.dat): the set written is its number + 1, and the "
                   "counter is advanced after it; a missing file counts as 0. Required "
                   "unless --number is given")
      ->excludes(number);
  save->add_option("DATADIR", args->data, "Host folder holding the data files")->required();
  save->add_option("BACKUPDIR", args->dir, "Folder for the set, created if missing")->required();
  save->callback([args, number, &exit_code] {
    exit_code = run_backup_save(number->count() ? std::optional(args->nummer) : std::nullopt,
                                args->counter, args->data, args->dir, std::cout, std::cerr);
  });

  CLI::App* restore = backup->add_subcommand(
      "restore",
      "Check set NUMBER of BACKUPDIR in full, then write its files into DATADIR (created if "
      "missing) under their header names; a damaged set writes nothing");
  restore->add_option("BACKUPDIR", args->dir, "Folder holding the set")->required();
  restore->add_option("NUMBER", args->nummer, "Set number, 0 to 65535")->required()->check(range);
  restore->add_option("DATADIR", args->data, "Host folder for the data files")->required();
  restore->callback([args, &exit_code] {
    exit_code = run_backup_restore(args->dir, args->nummer, args->data, std::cout, std::cerr);
  });

  CLI::App* list = backup->add_subcommand(
      "list",
      "Print the complete sets of BACKUPDIR oldest first: number, time of the data file "
      "(local), its bytes; warn about incomplete ones");
  list->add_option("BACKUPDIR", args->dir, "Folder holding the sets")->required();
  list->callback(
      [args, &exit_code] { exit_code = run_backup_list(args->dir, std::cout, std::cerr); });

  CLI::App* verify = backup->add_subcommand(
      "verify",
      "Decode every block of set NUMBER, or of every set, against its header without "
      "writing anything; name the first problem of a damaged set. In a medium's folder "
      "with w_eiherX.sum, also check the files of each set against it");
  verify->add_option("BACKUPDIR", args->dir, "Folder holding the sets")->required();
  CLI::Option* verify_number =
      verify->add_option("NUMBER", args->nummer, "Set number; all sets when left out")
          ->check(range);
  verify->callback([args, verify_number, &exit_code] {
    exit_code = run_backup_verify(
        args->dir, verify_number->count() ? std::optional(args->nummer) : std::nullopt, std::cout,
        std::cerr);
  });
}

}  // namespace tools
