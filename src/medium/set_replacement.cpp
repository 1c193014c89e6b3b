/*
 * Replaces the three files of a numbered set by renames, in an order that lets a save stopped
 * midway be completed or rolled back later. finish_new makes the new files durable under names of
 * their own, put_in_place moves the old ones aside and the new ones in, and remove_old deletes the
 * old ones. The new header is written first to last of all and renamed last, so its presence under
 * its own name means that the new set is complete. finish_interrupted_saves relies on just that,
 * together with leftover old files, to decide what a stopped save still needs.
 */
#include "medium/set_replacement.h"

#include <algorithm>
#include <array>

#include "formats/byte_span.h"
#include "text/cp1252.h"

namespace medium {

namespace host = platform::host;
namespace fs = std::filesystem;

namespace {

// The name a durable write gives a file until it is complete.
fs::path tmp_name(fs::path path) { return path += ".tmp"; }

}  // namespace

// Takes header and data files only, in any case of the ending. The list of sums is left to
// file_of_a_set, so callers of this one never get it as a set file.
std::optional<SetFileName> parse_set_file_name(std::string_view name) {
  const std::optional<formats::SetName> set = formats::parse_set_name(name);
  if (!set) return std::nullopt;
  const bool kopf = cp1252::equal_ignoring_case(set->rest, formats::kKopfEndung);
  if (!kopf && !cp1252::equal_ignoring_case(set->rest, formats::kDatenEndung)) return std::nullopt;
  return SetFileName{set->nummer, kopf};
}

// Also accepts the list of sums, for clearing up, where any file of a set has to lead to its
// number.
std::optional<std::uint32_t> file_of_a_set(std::string_view name) {
  if (const std::optional<SetFileName> set = parse_set_file_name(name)) return set->number;
  const std::optional<formats::SetName> set = formats::parse_set_name(name);
  if (set && cp1252::equal_ignoring_case(set->rest, formats::kSummenEndung)) return set->nummer;
  return std::nullopt;
}

// `bytes` keeps the content as read, or stays unset when there was none to read; put_counter_back
// needs that difference.
SaveCounter read_counter(const fs::path& path) {
  std::optional<std::string> bytes = host::read_whole_file(path);
  const formats::Tsichstand stand =
      formats::Tsichstand::from_file(formats::as_bytes(bytes.value_or("")));
  return {path, stand, std::move(bytes)};
}

// Returns an empty text on success, else the problem. `counter.bytes` is left as it was read,
// since it is what put_counter_back restores.
std::string advance_counter(SaveCounter& counter) {
  counter.stand.weiter();
  std::array<std::uint8_t, formats::kSichstandGroesse> bytes;
  counter.stand.encode(bytes);
  const std::string_view record(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (!host::write_file_replacing(counter.path, record, host::Forced::yes)) return {};
  return host::utf8_of(counter.path) + ": cannot write";
}

namespace {

// The counter file as it was before advance_counter; false when that cannot be written.
bool put_counter_back(const SaveCounter& counter) {
  // Without earlier content the file was made by the save, so taking it back means removing it and
  // forcing the folder, which makes the removal last.
  if (counter.bytes) {
    return !host::write_file_replacing(counter.path, *counter.bytes, host::Forced::yes);
  }
  return !host::remove(counter.path) && !host::force_folder_to_disk(counter.path.parent_path());
}

}  // namespace

// Expects the data file to be written already and only forces it to disk. Data, then sums, then
// header: a stop before the header leaves a set that finish_interrupted_saves deletes, never one
// it would wrongly complete.
bool SetReplacement::finish_new(std::span<const std::uint8_t> kopf, const std::string& summen,
                                Outcome& outcome) {
  if (const host::HostResult error = host::force_to_disk(names_.neu_daten)) {
    outcome.error(host::message(*error));
    return false;
  }
  const std::string_view bytes(reinterpret_cast<const char*>(kopf.data()), kopf.size());
  for (const auto& [path, inhalt] : {std::pair{&names_.neu_summen, std::string_view(summen)},
                                     std::pair{&names_.neu_kopf, bytes}}) {
    if (const host::HostResult error =
            host::write_file_replacing(*path, inhalt, host::Forced::yes)) {
      outcome.error(host::utf8_of(error->path) + ": cannot write");
      return false;
    }
  }
  return true;
}

// Call it after finish_new has succeeded. When it returns false, the rollback has already been
// tried and the problem reported. `counter` may be null, and then no counter is advanced.
bool SetReplacement::put_in_place(Outcome& outcome, SaveCounter* counter) {
  // Looked at before the first rename, so that this failure has only the new files to clear away.
  for (const fs::path& old : {names_.kopf, names_.summen, names_.daten}) {
    if (host::status_of(old, host::Links::own).kind != host::Kind::folder) continue;
    outcome.error(host::utf8_of(old) + ": a folder is in the way");
    roll_back();
    return false;
  }
  // A rename is noted only once it has succeeded, so roll_back undoes exactly what was done.
  const auto step = [&](const fs::path& from, const fs::path& to) {
    if (const host::HostResult error = host::rename(from, to)) {
      outcome.error(host::utf8_of(to) + ": cannot write (" + error->cause + ")");
      roll_back();
      return false;
    }
    done_.push_back({from, to});
    return true;
  };
  // The header leaves first and the new one arrives last. While a header stands under the set's
  // name here, the data and sums beside it therefore belong to the same set. A set saved for the
  // first time has no old files, hence the test for each.
  for (const auto& [from, to] :
       {std::pair{&names_.kopf, &names_.alt_kopf}, std::pair{&names_.summen, &names_.alt_summen},
        std::pair{&names_.daten, &names_.alt_daten}}) {
    if (host::present(*from) && !step(*from, *to)) return false;
  }
  if (!step(names_.neu_daten, names_.daten) || !step(names_.neu_summen, names_.summen)) {
    return false;
  }
  // The counter goes on while the new header still has its own name: a save stopped
  // before the counter is on the disk is completed by the next one, which advances it.
  if (const std::string problem = counter ? advance_counter(*counter) : ""; !problem.empty()) {
    // roll_back runs while the message is being put together, and its result picks the wording.
    outcome.error(problem + "; " +
                  (roll_back() ? name_ + " is removed again, nothing is saved"
                               : name_ + " is left for the next save to complete"));
    return false;
  }
  // This rename completes the set. It is noted in done_ before the folder is forced, so a failure
  // there takes the header back too.
  host::HostResult error = host::rename(names_.neu_kopf, names_.kopf);
  if (!error) {
    done_.push_back({names_.neu_kopf, names_.kopf});
    error = host::force_folder_to_disk(dir_);
  }
  if (!error) return true;
  // A failed rename names the new header's temporary name; the message shows the name the user
  // knows instead.
  outcome.error(error->path == names_.neu_kopf
                    ? host::utf8_of(names_.kopf) + ": cannot write (" + error->cause + ")"
                    : host::message(*error));
  // Taken back whole, the counter with the set.
  if (roll_back() && counter && !put_counter_back(*counter)) {
    outcome.error(host::utf8_of(counter->path) + ": cannot write");
  }
  return false;
}

// Undoes the renames last to first and stops at the first that fails. Returns true only when the
// old files are back and the new ones are gone.
bool SetReplacement::roll_back() {
  bool back = true;
  for (auto it = done_.rbegin(); back && it != done_.rend(); ++it) {
    back = !host::rename(it->second, it->first);
  }
  done_.clear();
  // With a step not taken back, the new set stays for the next save to complete.
  if (back) {
    // The header goes first. If it outlived the other new files, the next save would take the set
    // for complete.
    back = !host::remove(names_.neu_kopf) && !host::remove(names_.neu_summen) &&
           !host::remove(names_.neu_daten);
  }
  // As it was on the disk too; a folder that cannot be forced is left to the system.
  host::force_folder_to_disk(dir_);
  // Set after a rollback as well as in remove_old, so it does not by itself mean that the new set
  // is in place.
  placed_ = true;
  return back;
}

// Call it only after put_in_place has returned true, as the old files are the way back. An old
// file left by an error here is removed by finish_interrupted_saves.
host::HostResult SetReplacement::remove_old() {
  placed_ = true;
  for (const fs::path& old : {names_.alt_kopf, names_.alt_summen, names_.alt_daten}) {
    if (host::HostResult error = host::remove(old)) return error;
  }
  return host::force_folder_to_disk(dir_);
}

// Returns false at the first set that cannot be made good, and the sets after it are then left
// untouched.
bool finish_interrupted_saves(const fs::path& dir, Outcome& outcome, SaveCounter* counter) {
  std::vector<fs::directory_entry> entries;
  if (!host::present(dir)) return true;  // a folder still to be made
  if (const host::HostResult error = host::list_folder(dir, entries)) {
    outcome.error(host::message(*error));
    return false;
  }
  std::sort(entries.begin(), entries.end());
  std::vector<std::uint32_t> numbers;
  for (const fs::directory_entry& e : entries) {
    const std::string name = host::utf8_of(e.path().filename());
    for (const std::string_view praefix : {kNeuPraefix, kAltPraefix}) {
      if (!name.starts_with(praefix)) continue;
      std::string rest = name.substr(praefix.size());
      // A leftover .tmp file may be the only trace of a save; without its ending it still leads to
      // the set's number.
      if (rest.ends_with(".tmp")) rest.resize(rest.size() - 4);
      const std::optional<std::uint32_t> number = file_of_a_set(rest);
      // A stopped save can leave several files with the same number, but each set is to be handled
      // once.
      if (number && std::find(numbers.begin(), numbers.end(), *number) == numbers.end()) {
        numbers.push_back(*number);
      }
    }
  }
  for (const std::uint32_t number : numbers) {
    const std::string name = formats::satz_name(number);
    const SaveNames n(dir, name);
    // Old files left under their own names once the new set had the set's: the save had
    // put it in place, and only their removal was left to do.
    const bool placed =
        host::present(n.alt_kopf) || host::present(n.alt_summen) || host::present(n.alt_daten);
    // With the new header there, the renames are finished; without it but with old files, only the
    // removal is left; with neither, the new files are deleted and the old set stays.
    const bool complete = host::present(n.neu_kopf);
    host::HostResult error;
    for (const auto& [neu, name] :
         {std::pair{&n.neu_daten, &n.daten}, std::pair{&n.neu_summen, &n.summen}}) {
      if (!error && complete && host::present(*neu)) error = host::rename(*neu, *name);
    }
    // Last again, so that if this run is stopped as well, the next one still finds the header and
    // carries on.
    if (!error && complete) error = host::rename(n.neu_kopf, n.kopf);
    for (const fs::path& rest : {n.neu_daten, n.neu_summen, tmp_name(n.neu_summen),
                                 tmp_name(n.neu_kopf), n.alt_daten, n.alt_summen, n.alt_kopf}) {
      if (!error) error = host::remove(rest);
    }
    if (!error) error = host::force_folder_to_disk(dir);
    std::string line = name + ": interrupted save ";
    line += complete || placed ? "completed" : "rolled back";
    // Advances only if the counter still gives this number as the next. With 7 as the next number,
    // completing set 7 advances it; completing a replaced set 3 does not, nor does set 7 once the
    // counter has moved on.
    if (!error && (complete || placed) && counter && counter->stand.naechste_nummer() == number) {
      if (const std::string problem = advance_counter(*counter); !problem.empty()) {
        error = host::HostError{counter->path, "cannot write"};
      }
      line += ", counter advanced";
    }
    if (error) {
      outcome.error(name + ": an interrupted save cannot be made good: " + host::message(*error));
      return false;
    }
    outcome.done.push_back(line);
  }
  return true;
}

// Only looks and changes nothing on the disk. Sets without a new header are passed over, since
// they would be rolled back. `summen` and `daten` are filled in only while the new file still has
// its own name, so an unset one means to look under the set's name.
std::vector<InterruptedSave> interrupted_saves(const fs::path& dir,
                                               const std::vector<fs::directory_entry>& entries) {
  std::vector<InterruptedSave> saves;
  for (const fs::directory_entry& entry : entries) {
    const std::string file = host::utf8_of(entry.path().filename());
    const std::optional<SetFileName> name =
        file.starts_with(kNeuPraefix) ? parse_set_file_name(file.substr(kNeuPraefix.size()))
                                      : std::nullopt;
    if (!name || !name->kopf) continue;
    InterruptedSave& save = saves.emplace_back(InterruptedSave{name->number, entry.path()});
    const SaveNames names(dir, formats::satz_name(name->number));
    // The new list keeps its own name until the new data file has the set's.
    if (host::present(names.neu_summen)) save.summen = names.neu_summen;
    if (host::present(names.neu_daten)) save.daten = names.neu_daten;
  }
  return saves;
}

}  // namespace medium
