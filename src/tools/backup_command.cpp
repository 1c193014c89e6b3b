#include "tools/backup_command.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <chrono>
#include <ctime>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <system_error>

#include "formats/byte_span.h"
#include "platform/host/host_files.h"
#include "text/cp1252.h"
#include "tools/checksum_list.h"
#include "tools/columns.h"
#include "tools/exit_codes.h"
#include "tools/working_folder.h"

namespace tools {

namespace host = platform::host;

namespace {

namespace fs = std::filesystem;
using formats::block_groesse;
using formats::Tsichdatei;
using formats::Tsichkopf;
using formats::Tsichstand;

constexpr std::uint32_t kMaxNumber = formats::kMaxSatzNummer;

// The names of the files of a save in progress and of a restore's working folder.
constexpr std::string_view kNeuPraefix = "~wx-save.";
constexpr std::string_view kAltPraefix = "~wx-alt.";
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

// A restore into a data folder, all or nothing. Each restored file is written into a
// working folder inside the data folder (so that every later step is a rename on one file
// system); once all are written, they are forced to the disk. Then the files they replace
// (the same names in any case, as Windows matches them) are moved aside into the working
// folder, the master data file first; the new files are renamed into place, the master
// data file last; and only then is the working folder with the old files removed. When a
// step fails, the new files are taken out and the old ones put back, so the folder is as
// it was. Between the force and the first move the moves are recorded in the working
// folder: a run killed after that is completed by the next restore into the folder or save
// from it, one killed before changed nothing, and its working folder just goes.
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
    // No name is given to a file before every new file is on the disk. Forcing them all
    // here, instead of each as it is closed, lets the disk write while the set is decoded.
    for (const Datei& d : dateien_) {
      if (!succeeded(host::force_to_disk(work_.neu(d.name)))) return false;
    }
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
    // From here on a killed restore is completed by the next run into this folder.
    if (host::HostResult error = work_.record(aside, placed)) return undo(*error);
    for (const WorkingFolder::Move& m : aside) {
      if (host::HostResult error = work_.move_aside(m.path, m.key)) return undo(*error);
    }
    for (const WorkingFolder::Move& m : placed) {
      if (host::HostResult error = work_.put_in_place(m.key, m.path)) return undo(*error);
    }
    return true;
  }

  // What stopped the restore, once it is stopped.
  const host::HostResult& error() const { return error_; }

 private:
  struct Datei {
    fs::path name;
    bool stamm = false;
  };

  // Puts the folder back as it was; the error names the step that failed.
  bool undo(host::HostError problem) {
    error_ = work_.undo(std::move(problem));
    return false;
  }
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
void print_problems(const std::string& name, const formats::SetCheck& check, std::ostream& err) {
  for (const formats::Problem& p : check.problems) {
    const bool warning = p.severity == formats::Problem::Severity::warning;
    err << (warning ? "warning: " : "") << name << ": " << p.text << '\n';
  }
}

// The complete set number of a backup folder, or why there is none.
std::optional<BackupSet> locate_set(const std::string& dir, std::uint32_t number,
                                    std::ostream& err) {
  const std::optional<std::vector<BackupSet>> sets = find_sets(host::path_from_utf8(dir));
  if (!sets) {
    err << dir << ": " << host::unreadable_folder(host::path_from_utf8(dir)) << '\n';
    return std::nullopt;
  }
  const auto set = std::find_if(sets->begin(), sets->end(),
                                [&](const BackupSet& s) { return s.number == number; });
  const std::string name = formats::satz_name(number);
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

// Makes good a restore into dir that was killed: completed when it had recorded its moves,
// else rolled back; a line for each. False after the message when that cannot be done.
bool finish_interrupted_restore(const fs::path& dir, std::ostream& out, std::ostream& err) {
  std::vector<std::string> done;
  const host::HostResult error =
      WorkingFolder::finish_interrupted(dir, kRestorePraefix, "restore", done);
  for (const std::string& line : done) out << line << '\n';
  if (error) err << host::message(*error) << '\n';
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
    err << host::utf8_of(dir) << ": " << host::unreadable_folder(dir) << '\n';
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

// Encodes the files into the set data file and fills their header entries and their lines
// of the set's checksum list; false after the message when a file cannot be read whole or
// does not fit a set.
bool write_set_data(const std::vector<SaveFile>& files, const fs::path& path, Tsichkopf& kopf,
                    formats::ChecksumList& summen, std::uint64_t& bloecke_gesamt,
                    std::ostream& err) {
  host::OutputFile data;
  host::HostResult write_error = data.create(path);
  if (write_error) {
    err << host::message(*write_error) << '\n';
    return false;
  }
  std::array<std::uint8_t, block_groesse> block;
  std::vector<std::uint8_t> record(formats::puffer_groesse);
  std::vector<char> read_buffer(host::kBufferSize);
  for (const SaveFile& file : files) {
    const formats::Tdateiinfo& info = *file.info;
    std::ifstream in;
    // Set before the file opens: records are then read from it in pieces of this size.
    in.rdbuf()->pubsetbuf(read_buffer.data(), static_cast<std::streamsize>(read_buffer.size()));
    in.open(file.path, std::ios::binary);
    formats::BlockEncoder encoder(info, block, [&](auto voll) {
      write_error = data.write(voll);
      return !write_error;
    });
    const auto schreibfehler = [&] {
      err << host::message(*write_error) << '\n';
      return false;
    };
    const auto zu_gross = [&] {
      if (encoder.too_many_blocks()) {
        err << host::utf8_of(file.path) << ": more than " << formats::kMaxBloecke
            << " blocks, too large for a set\n";
      }
      return false;
    };
    const std::span<const std::uint8_t> satz = std::span(record).first(info.satzlaenge);
    for (std::uint64_t r = 0; r < file.saetze; ++r) {
      in.read(reinterpret_cast<char*>(record.data()), info.satzlaenge);
      if (static_cast<std::size_t>(in.gcount()) != info.satzlaenge) {
        err << host::utf8_of(file.path) << ": cannot read record " << r + 1 << " of " << file.saetze
            << '\n';
        return false;
      }
      if (!encoder.add(satz)) return write_error ? schreibfehler() : zu_gross();
    }
    if (!encoder.finish()) return write_error ? schreibfehler() : zu_gross();
    kopf.eintrag[kopf.anzahl++] = encoder.entry();
    summen.entries.push_back(encoder.summe());
    bloecke_gesamt += encoder.blocks();
  }
  if (const host::HostResult error = data.finish()) {
    err << host::message(*error) << '\n';
    return false;
  }
  return true;
}

// The counter file as the setup reads it: missing or too short counts as all zeros.
Tsichstand read_counter(const fs::path& path) {
  return Tsichstand::from_file(formats::as_bytes(host::read_whole_file(path).value_or("")));
}

// The files of set `name` in a backup folder while a save replaces it. The new set is
// written as "~wx-save.TEI00001.001", ".SUM" and ".W01", the old one waits as
// "~wx-alt.TEI00001.001", ".SUM" and ".W01" until the new one is in place. No such name
// begins with "TEI", so neither the setup's set choice nor a listing takes one for a set
// file.
struct SaveNames {
  SaveNames(const fs::path& dir, const std::string& name)
      : daten(dir / (name + std::string(kDatenEndung))),
        kopf(dir / (name + std::string(kKopfEndung))),
        summen(dir / (name + std::string(kSummenEndung))),
        neu_daten(dir / (std::string(kNeuPraefix) + name + std::string(kDatenEndung))),
        neu_kopf(dir / (std::string(kNeuPraefix) + name + std::string(kKopfEndung))),
        neu_summen(dir / (std::string(kNeuPraefix) + name + std::string(kSummenEndung))),
        alt_daten(dir / (std::string(kAltPraefix) + name + std::string(kDatenEndung))),
        alt_kopf(dir / (std::string(kAltPraefix) + name + std::string(kKopfEndung))),
        alt_summen(dir / (std::string(kAltPraefix) + name + std::string(kSummenEndung))) {}
  fs::path daten, kopf, summen, neu_daten, neu_kopf, neu_summen, alt_daten, alt_kopf, alt_summen;
};

// The name a durable write gives a file until it is complete.
fs::path tmp_name(fs::path path) { return path += ".tmp"; }

// A save replaces a set of the same number so that at every moment one whole set is
// there, the old or the new. The new data file is written under its own name and forced
// to the disk, then the new checksum list and last the new header are written beside it,
// each forced and renamed into its own name: once "~wx-save.TEI00001.W01" is there, the
// new set is complete, its list with it, and find_sets and the next save take it for the
// set, whatever of the old one is still in place. Then
//   1. the old header goes aside, 2. the old list goes aside, 3. the old data file goes
//   aside, 4. the new data file takes the set's name, 5. the new list takes its name,
//   6. the new header takes its name, 7. the counter is advanced (by the caller),
//   8. the old files go.
// The header comes out first and goes in last because nothing in a header ties it to its
// data file: it lists paths and block counts only, so the header of one save beside the
// data file of another may check out and restore records into the wrong files, or fail the
// setup's check, which then deletes the master data file. The list swaps while no header
// is there: a list of one save beside the files of another would fail a sound set, or,
// with the old header, prove nothing of the new data. So whenever the set's own names
// hold a header, the data file and the list beside it are of its save. Between steps 1
// and 6 the setup's set choice finds a data file without its header, a set it cannot open
// and leaves alone, and the tool finds the new set: its list is "~wx-save.TEI00001.SUM"
// until step 5 and "TEI00001.SUM" after it, and an old list still there before step 2 is
// never taken while the new one has its own name. A step that fails takes back the steps
// before it, last first, and removes the new files: the old set is as it was. A save
// killed before the new header got its name leaves the old set whole, and the next save
// removes what it wrote; one killed later is completed by the next save
// (finish_interrupted_saves).
class SetReplacement {
 public:
  SetReplacement(const fs::path& dir, const std::string& name) : dir_(dir), names_(dir, name) {}
  ~SetReplacement() {
    if (!placed_) roll_back();
  }

  const fs::path& neu_daten() const { return names_.neu_daten; }

  // The new set complete under its own names, the header last; false after the message.
  bool finish_new(std::span<const std::uint8_t> kopf, const std::string& summen,
                  std::ostream& err) {
    if (const host::HostResult error = host::force_to_disk(names_.neu_daten)) {
      err << host::message(*error) << '\n';
      return false;
    }
    const std::string_view bytes(reinterpret_cast<const char*>(kopf.data()), kopf.size());
    for (const auto& [path, inhalt] : {std::pair{&names_.neu_summen, std::string_view(summen)},
                                       std::pair{&names_.neu_kopf, bytes}}) {
      if (const host::HostResult error =
              host::write_file_replacing(*path, inhalt, host::Forced::yes)) {
        err << host::utf8_of(error->path) << ": cannot write\n";
        return false;
      }
    }
    return true;
  }

  // Steps 1 to 6; false after the message, with the old set back.
  bool put_in_place(std::ostream& err) {
    const struct {
      const fs::path &from, &to;
      bool needed;
    } steps[] = {{names_.kopf, names_.alt_kopf, host::present(names_.kopf)},
                 {names_.summen, names_.alt_summen, host::present(names_.summen)},
                 {names_.daten, names_.alt_daten, host::present(names_.daten)},
                 {names_.neu_daten, names_.daten, true},
                 {names_.neu_summen, names_.summen, true},
                 {names_.neu_kopf, names_.kopf, true}};
    for (const fs::path& old : {names_.kopf, names_.summen, names_.daten}) {
      std::error_code error;
      if (!fs::is_directory(fs::symlink_status(old, error))) continue;
      err << host::utf8_of(old) << ": a folder is in the way\n";
      roll_back();
      return false;
    }
    for (const auto& step : steps) {
      if (!step.needed) continue;
      if (const host::HostResult error = host::rename(step.from, step.to)) {
        err << host::utf8_of(step.to) << ": cannot write (" << error->cause << ")\n";
        roll_back();
        return false;
      }
      done_.push_back({step.from, step.to});
    }
    if (const host::HostResult error = host::force_folder_to_disk(dir_)) {
      err << host::message(*error) << '\n';
      roll_back();
      return false;
    }
    return true;
  }

  // Takes every step back and removes the new files; whether that succeeded.
  bool roll_back() {
    bool back = true;
    for (auto it = done_.rbegin(); back && it != done_.rend(); ++it) {
      back = !host::rename(it->second, it->first);
    }
    done_.clear();
    // With a step not taken back, the new set stays for the next save to complete.
    if (back) {
      back = !host::remove(names_.neu_kopf) && !host::remove(names_.neu_summen) &&
             !host::remove(names_.neu_daten);
    }
    placed_ = true;
    return back;
  }

  // Step 8; what could not be removed, for a warning.
  host::HostResult remove_old() {
    placed_ = true;
    for (const fs::path& old : {names_.alt_kopf, names_.alt_summen, names_.alt_daten}) {
      if (host::HostResult error = host::remove(old)) return error;
    }
    return std::nullopt;
  }

 private:
  fs::path dir_;
  SaveNames names_;
  std::vector<std::pair<fs::path, fs::path>> done_;
  bool placed_ = false;
};

// The number of a name of a set's file: its data file, its header or its checksum list.
std::optional<std::uint32_t> file_of_a_set(std::string_view name) {
  if (const std::optional<SetFileName> set = parse_set_file_name(name)) return set->number;
  const std::optional<formats::SetName> set = formats::parse_set_name(name);
  if (set && cp1252::equal_ignoring_case(set->rest, kSummenEndung)) return set->nummer;
  return std::nullopt;
}

// Makes good the saves into dir that were killed: one whose new header had its own name
// is completed, what another one left is removed; a line for each. False after the
// message when that cannot be done.
bool finish_interrupted_saves(const fs::path& dir, std::ostream& out, std::ostream& err) {
  const std::optional<std::vector<fs::directory_entry>> entries = folder_entries(dir);
  if (!entries) return true;  // a folder still to be made; one that cannot be read fails later
  std::vector<std::uint32_t> numbers;
  for (const fs::directory_entry& e : *entries) {
    const std::string name = host::utf8_of(e.path().filename());
    for (const std::string_view praefix : {kNeuPraefix, kAltPraefix}) {
      if (!name.starts_with(praefix)) continue;
      std::string rest = name.substr(praefix.size());
      if (rest.ends_with(".tmp")) rest.resize(rest.size() - 4);
      const std::optional<std::uint32_t> number = file_of_a_set(rest);
      if (number && std::find(numbers.begin(), numbers.end(), *number) == numbers.end()) {
        numbers.push_back(*number);
      }
    }
  }
  for (const std::uint32_t number : numbers) {
    const std::string name = formats::satz_name(number);
    const SaveNames n(dir, name);
    const bool complete = host::present(n.neu_kopf);
    host::HostResult error;
    for (const auto& [neu, name] :
         {std::pair{&n.neu_daten, &n.daten}, std::pair{&n.neu_summen, &n.summen}}) {
      if (!error && complete && host::present(*neu)) error = host::rename(*neu, *name);
    }
    if (!error && complete) error = host::rename(n.neu_kopf, n.kopf);
    for (const fs::path& rest : {n.neu_daten, n.neu_summen, tmp_name(n.neu_summen),
                                 tmp_name(n.neu_kopf), n.alt_daten, n.alt_summen, n.alt_kopf}) {
      if (!error) error = host::remove(rest);
    }
    if (error) {
      err << name << ": an interrupted save cannot be made good: " << host::message(*error) << '\n';
      return false;
    }
    out << name << ": interrupted save " << (complete ? "completed" : "rolled back") << '\n';
  }
  return true;
}

// Writes the set under its own names and puts it in place of the set of the same number;
// `advance`, when given, advances the counter before the old set goes and returns what
// stopped it ("ss.dat: cannot write"), or nothing. False after the message, with the old
// set as it was.
bool write_set(const std::vector<SaveFile>& files, const fs::path& dir, const std::string& name,
               const std::function<std::string()>& advance, std::ostream& out, std::ostream& err) {
  if (host::create_folders(dir)) {
    err << host::utf8_of(dir) << ": cannot create folder\n";
    return false;
  }
  if (!finish_interrupted_saves(dir, out, err)) return false;
  SetReplacement replacement(dir, name);
  Tsichkopf kopf;
  formats::ChecksumList summen;
  std::uint64_t bloecke = 0;
  if (!write_set_data(files, replacement.neu_daten(), kopf, summen, bloecke, err)) return false;
  std::uint64_t saetze = 0, zaehlung = 0;
  for (const SaveFile& file : files) {
    saetze += file.saetze;
    zaehlung += std::max<std::uint64_t>(file.saetze, 1);
  }
  kopf.teiler = formats::sich_teiler(zaehlung);
  std::array<std::uint8_t, formats::kSichkopfGroesse> bytes;
  kopf.encode(bytes);
  if (!replacement.finish_new(bytes, formats::encode_checksum_list(summen), err) ||
      !replacement.put_in_place(err)) {
    return false;
  }
  if (const std::string problem = advance ? advance() : ""; !problem.empty()) {
    err << problem << "; "
        << (replacement.roll_back() ? name + " is removed again, nothing is saved"
                                    : name + " is saved, the counter is not advanced")
        << '\n';
    return false;
  }
  if (const host::HostResult rest = replacement.remove_old()) {
    err << "warning: " << host::message(*rest) << '\n';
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

void warn_if_interrupted(const BackupSet& set, std::ostream& err) {
  if (!set.unterbrochen) return;
  err << "warning: " << formats::satz_name(set.number)
      << ": the new files of an interrupted save, put in place by the next save\n";
}

std::string incomplete_problem(const BackupSet& set) {
  const std::string name = formats::satz_name(set.number);
  if (set.kopf.empty()) return "header file " + name + std::string(kKopfEndung) + " missing";
  return "data file " + name + std::string(kDatenEndung) + " missing";
}

std::string open_set(const BackupSet& set, OpenedSet& opened) {
  const std::optional<std::string> kopf = host::read_whole_file(set.kopf);
  if (!kopf) return "header file: cannot read";
  opened.kopf_datei = *kopf;
  std::error_code error;
  opened.data_bytes = fs::file_size(set.daten, error);
  opened.data.rdbuf()->pubsetbuf(opened.buffer.data(),
                                 static_cast<std::streamsize>(opened.buffer.size()));
  opened.data.open(set.daten, std::ios::binary);
  if (error || !opened.data) return "data file: cannot read";
  if (set.summen.empty()) return {};
  const std::optional<std::string> text =
      fs::file_size(set.summen, error) > formats::kPruefsummenMaxBytes
          ? std::nullopt
          : host::read_whole_file(set.summen);
  if (error || !text) {
    return "checksum list: cannot read, or larger than " +
           std::to_string(formats::kPruefsummenMaxBytes) + " bytes";
  }
  formats::ChecksumListRead read = formats::decode_checksum_list(*text);
  if (!read.list) return "checksum list: " + read.error()->text;
  opened.summen = std::move(read.list);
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
    const std::optional<SetFileName> name =
        parse_set_file_name(host::utf8_of(entry.path().filename()));
    if (!name) continue;
    auto set = std::find_if(sets.begin(), sets.end(),
                            [&](const BackupSet& s) { return s.number == name->number; });
    if (set == sets.end()) set = sets.insert(sets.end(), BackupSet{name->number});
    fs::path& path = name->kopf ? set->kopf : set->daten;
    if (!path.empty()) continue;
    path = entry.path();
    if (!name->kopf) {
      set->zeit = entry.last_write_time(error);
      set->bytes = entry.file_size(error);
    }
  }
  // A set's checksum list, the first in byte order of the names that differ only in case.
  for (const fs::directory_entry& entry : *entries) {
    std::error_code error;
    if (!entry.is_regular_file(error)) continue;
    const std::string file = host::utf8_of(entry.path().filename());
    const std::optional<std::uint32_t> number = file_of_a_set(file);
    if (!number || parse_set_file_name(file)) continue;
    auto set = std::find_if(sets.begin(), sets.end(),
                            [&](const BackupSet& s) { return s.number == *number; });
    if (set != sets.end() && set->summen.empty()) set->summen = entry.path();
  }
  // A save whose new header has its own name is complete: its new files are the set,
  // whatever of the old one is still in place, as the next save will make them.
  for (const fs::directory_entry& entry : *entries) {
    const std::string file = host::utf8_of(entry.path().filename());
    const std::optional<SetFileName> name =
        file.starts_with(kNeuPraefix) ? parse_set_file_name(file.substr(kNeuPraefix.size()))
                                      : std::nullopt;
    if (!name || !name->kopf) continue;
    auto set = std::find_if(sets.begin(), sets.end(),
                            [&](const BackupSet& s) { return s.number == name->number; });
    if (set == sets.end()) set = sets.insert(sets.end(), BackupSet{name->number});
    set->kopf = entry.path();
    set->unterbrochen = true;
    const SaveNames names(dir, formats::satz_name(name->number));
    // The new list keeps its own name until the new data file has the set's.
    if (host::present(names.neu_summen)) set->summen = names.neu_summen;
    if (!host::present(names.neu_daten)) continue;
    std::error_code error;
    set->daten = names.neu_daten;
    set->zeit = fs::last_write_time(names.neu_daten, error);
    set->bytes = fs::file_size(names.neu_daten, error);
  }
  std::sort(sets.begin(), sets.end(), [](const BackupSet& a, const BackupSet& b) {
    return a.zeit != b.zeit ? a.zeit < b.zeit : a.number < b.number;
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
  return formats::check_set(formats::as_bytes(set.kopf_datei), set.data_bytes, blocks, receiver,
                            set.summen ? &*set.summen : nullptr);
}

int run_backup_save(std::optional<std::uint32_t> number, const std::string& counter_path,
                    const std::string& data_dir, const std::string& backup_dir, std::ostream& out,
                    std::ostream& err) {
  if (!number && counter_path.empty()) {
    err << "backup save: give --counter FILE or --number N\n";
    return kExitUsage;
  }
  if (number && *number > kMaxNumber) {
    err << "backup save: set number " << *number << ", at most " << kMaxNumber << '\n';
    return kExitUsage;
  }
  const fs::path counter = host::path_from_utf8(counter_path);
  const bool vom_zaehler = !number;
  Tsichstand stand;
  if (vom_zaehler) {
    stand = read_counter(counter);
    number = stand.naechste_nummer();
    if (!number) {
      err << counter_path << ": counter " << stand.zaehler << ", no set number follows it\n";
      return kExitInvalid;
    }
  }

  const fs::path daten = host::path_from_utf8(data_dir);
  if (!finish_interrupted_restore(daten, out, err)) return kExitInvalid;
  const std::optional<std::vector<SaveFile>> files = plan_save(daten, err);
  if (!files) return kExitInvalid;
  for (const SaveFile& file : *files) {
    if (!file.anlegen) continue;
    // The setup creates a missing optional file before it saves it; so does the tool, so
    // that the data folder afterwards matches the set.
    host::OutputFile created;
    if (created.create(file.path)) {
      err << host::utf8_of(file.path) << ": cannot create\n";
      return kExitInvalid;
    }
  }
  // The counter is advanced once the set is in place and before the old one goes, so that
  // a counter that cannot be written brings the old set back.
  const auto advance = [&]() -> std::string {
    stand.weiter();
    std::array<std::uint8_t, formats::kSichstandGroesse> bytes;
    stand.encode(bytes);
    const std::string_view record(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (!host::write_file_replacing(counter, record, host::Forced::yes)) return {};
    return counter_path + ": cannot write";
  };
  const std::string name = formats::satz_name(*number);
  if (!write_set(*files, host::path_from_utf8(backup_dir), name,
                 vom_zaehler ? std::function<std::string()>(advance) : nullptr, out, err)) {
    return kExitInvalid;
  }
  return kExitOk;
}

int run_backup_restore(const std::string& backup_dir, std::uint32_t number,
                       const std::string& data_dir, std::ostream& out, std::ostream& err) {
  const fs::path target = host::path_from_utf8(data_dir);
  if (!finish_interrupted_restore(target, out, err)) return kExitInvalid;
  const std::optional<BackupSet> set = locate_set(backup_dir, number, err);
  if (!set) return kExitInvalid;
  const std::string name = formats::satz_name(number);
  OpenedSet opened;
  if (const std::string problem = open_set(*set, opened); !problem.empty()) {
    err << name << ": " << problem << '\n';
    return kExitInvalid;
  }
  // One pass: the set is checked while its files are written into a working folder, and
  // they take the places of the old ones only when the whole set checked out.
  std::string problem;
  formats::SetCheck restored;
  {
    RestoreWriter writer(target);
    std::vector<std::string> warnings;
    if (!writer.prepare(warnings)) {
      problem = host::message(*writer.error());
    } else {
      for (const std::string& w : warnings) err << "warning: " << w << '\n';
      restored = check_set(opened, &writer);
      // A damaged set names its problem itself, with the warnings found before it.
      print_problems(name, restored, err);
      if (restored.stopped) {
        problem = host::message(*writer.error());
      } else if (restored.ok()) {
        // The folder as it is now: its old files go aside.
        const std::optional<std::vector<fs::directory_entry>> before = folder_entries(target);
        if (!before) {
          problem = data_dir + ": " + host::unreadable_folder(target);
        } else if (!writer.place(*before)) {
          problem = host::message(*writer.error());
        } else if (const host::HostResult rest = writer.clean_up()) {
          err << "warning: " << host::message(*rest) << '\n';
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
  const std::optional<std::vector<BackupSet>> sets = find_sets(host::path_from_utf8(backup_dir));
  if (!sets) {
    err << backup_dir << ": " << host::unreadable_folder(host::path_from_utf8(backup_dir)) << '\n';
    return kExitInvalid;
  }
  bool kopfzeile = false;
  for (const BackupSet& set : *sets) {
    if (!set.complete()) {
      err << "warning: " << formats::satz_name(set.number) << ": " << incomplete_problem(set)
          << ", not a complete set\n";
      continue;
    }
    warn_if_interrupted(set, err);
    if (!kopfzeile) {
      out << "   nr  written                     bytes\n";
      kopfzeile = true;
    }
    out << pad_left(std::to_string(set.number), 5) << "  " << local_time_text(set.zeit) << "  "
        << pad_left(std::to_string(set.bytes), 12) << '\n';
  }
  return kExitOk;
}

namespace {

// What the medium's checksum list says of a set's two files.
enum class OnMedium { not_listed, as_listed, differs };

// The set's two files against the medium's checksum list, naming every difference. A set
// the list names no file of was saved into the folder later: it is no part of the medium,
// and the list says nothing about it.
OnMedium compare_with_medium(const formats::ChecksumList& list, const BackupSet& set,
                             std::ostream& err) {
  const std::string name = formats::satz_name(set.number);
  const std::vector<std::string> names = {name + std::string(kKopfEndung),
                                          name + std::string(kDatenEndung)};
  if (!list.medium_file(names[0]) && !list.medium_file(names[1])) return OnMedium::not_listed;
  std::vector<formats::ChecksumEntry> found;
  std::vector<std::string> problems;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const fs::path& file = i == 0 ? set.kopf : set.daten;
    if (std::optional<formats::ChecksumEntry> sum = file_sum(file, names[i])) {
      found.push_back(*sum);
    } else {
      problems.push_back(host::utf8_of(file) + ": " + host::unreadable_file(file));
    }
  }
  const std::vector<std::string> differences =
      compare_with_list(list, found, Compare::files, names);
  problems.insert(problems.end(), differences.begin(), differences.end());
  for (const std::string& problem : problems) err << problem << '\n';
  return problems.empty() ? OnMedium::as_listed : OnMedium::differs;
}

}  // namespace

int run_backup_verify(const std::string& backup_dir, std::optional<std::uint32_t> number,
                      std::ostream& out, std::ostream& err) {
  std::vector<BackupSet> sets;
  if (number) {
    const std::optional<BackupSet> set = locate_set(backup_dir, *number, err);
    if (!set) return kExitInvalid;
    sets.push_back(*set);
  } else {
    const std::optional<std::vector<BackupSet>> found = find_sets(host::path_from_utf8(backup_dir));
    if (!found) {
      err << backup_dir << ": " << host::unreadable_folder(host::path_from_utf8(backup_dir))
          << '\n';
      return kExitInvalid;
    }
    for (const BackupSet& set : *found) {
      if (set.complete()) {
        sets.push_back(set);
      } else {
        err << "warning: " << formats::satz_name(set.number) << ": " << incomplete_problem(set)
            << ", not a complete set\n";
      }
    }
    if (sets.empty()) {
      err << backup_dir << ": no complete set\n";
      return kExitInvalid;
    }
    std::sort(sets.begin(), sets.end(),
              [](const BackupSet& a, const BackupSet& b) { return a.number < b.number; });
  }
  int exit_code = kExitOk;
  // A medium's checksum list names the files of its initial data set.
  const ListOnMedium on_medium = read_checksum_list(host::path_from_utf8(backup_dir));
  if (!on_medium.problem.empty()) {
    err << on_medium.problem << '\n';
    exit_code = kExitInvalid;
  }
  for (const BackupSet& set : sets) {
    const std::string name = formats::satz_name(set.number);
    warn_if_interrupted(set, err);
    const OnMedium medium =
        on_medium.list ? compare_with_medium(*on_medium.list, set, err) : OnMedium::not_listed;
    if (medium == OnMedium::differs) {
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
    if (!checked.ok()) {
      exit_code = kExitInvalid;
      continue;
    }
    // Says how far the check went: without a list, a flipped bit inside a record passes.
    const std::string counts =
        grouped(checked.kopf.anzahl) + " files, " + grouped(checked.records) + " records";
    if (opened.summen) {
      out << name << ": ok: " << counts << ", every file as listed in " << name << kSummenEndung
          << '\n';
    } else if (medium == OnMedium::as_listed) {
      out << name << ": ok: " << counts << ", both files as listed in "
          << formats::kPruefsummenDatei << '\n';
    } else {
      out << name << ": structure ok: " << counts << " (contents not checksummed)\n";
    }
  }
  return exit_code;
}

void add_backup_command(CLI::App& app, int& exit_code) {
  CLI::App* backup = app.add_subcommand(
      "backup",
      "Backup sets of the 24 data files: TEInnnnn.001 (data), TEInnnnn.W01 (header) and "
      "TEInnnnn.SUM (checksum list)");
  backup->require_subcommand(1);

  // The option values must outlive this function: CLI11 fills them during parsing.
  struct Args {
    std::string counter, data, dir;
    std::uint32_t number = 0;
  };
  auto args = std::make_shared<Args>();
  const auto range = CLI::Range(0u, kMaxNumber);

  CLI::App* save = backup->add_subcommand(
      "save",
      "Write a set of the 24 data files found in DATADIR (the data folder \\WWEIHERIXD\\TEICH; "
      "names in any case) into BACKUPDIR. A missing optional file (CHRONIK.DAT, ERRTEXT.DAT) "
      "is created empty in DATADIR and saved empty, as the setup does. The set's checksum "
      "list TEInnnnn.SUM names each file as a restore writes it. Give --counter or --number");
  CLI::Option* number =
      save->add_option("--number", args->number,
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
    exit_code = run_backup_save(number->count() ? std::optional(args->number) : std::nullopt,
                                args->counter, args->data, args->dir, std::cout, std::cerr);
  });

  CLI::App* restore = backup->add_subcommand(
      "restore",
      "Check set NUMBER of BACKUPDIR in full, against its checksum list when it has one, then "
      "write its files into DATADIR (created if missing) under their header names; a damaged "
      "set writes nothing");
  restore->add_option("BACKUPDIR", args->dir, "Folder holding the set")->required();
  restore->add_option("NUMBER", args->number, "Set number, 0 to 65535")->required()->check(range);
  restore->add_option("DATADIR", args->data, "Host folder for the data files")->required();
  restore->callback([args, &exit_code] {
    exit_code = run_backup_restore(args->dir, args->number, args->data, std::cout, std::cerr);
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
      "Decode every block of set NUMBER, or of every set, against its header and, when the "
      "set has one, its checksum list, without writing anything; name the first problem of "
      "a damaged set and say how far a sound one was checked. In a medium's folder with "
      "w_eiherX.sum, also check the files of each set against it");
  verify->add_option("BACKUPDIR", args->dir, "Folder holding the sets")->required();
  CLI::Option* verify_number =
      verify->add_option("NUMBER", args->number, "Set number; all sets when left out")
          ->check(range);
  verify->callback([args, verify_number, &exit_code] {
    exit_code = run_backup_verify(
        args->dir, verify_number->count() ? std::optional(args->number) : std::nullopt, std::cout,
        std::cerr);
  });
}

}  // namespace tools
