#include "medium/set_replacement.h"

#include <algorithm>

#include "text/cp1252.h"

namespace medium {

namespace host = platform::host;
namespace fs = std::filesystem;

namespace {

// The name a durable write gives a file until it is complete.
fs::path tmp_name(fs::path path) { return path += ".tmp"; }

}  // namespace

std::optional<SetFileName> parse_set_file_name(std::string_view name) {
  const std::optional<formats::SetName> set = formats::parse_set_name(name);
  if (!set) return std::nullopt;
  const bool kopf = cp1252::equal_ignoring_case(set->rest, formats::kKopfEndung);
  if (!kopf && !cp1252::equal_ignoring_case(set->rest, formats::kDatenEndung)) return std::nullopt;
  return SetFileName{set->nummer, kopf};
}

std::optional<std::uint32_t> file_of_a_set(std::string_view name) {
  if (const std::optional<SetFileName> set = parse_set_file_name(name)) return set->number;
  const std::optional<formats::SetName> set = formats::parse_set_name(name);
  if (set && cp1252::equal_ignoring_case(set->rest, formats::kSummenEndung)) return set->nummer;
  return std::nullopt;
}

bool finish_interrupted_saves(const fs::path& dir, Outcome& outcome) {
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
      outcome.error(name + ": an interrupted save cannot be made good: " + host::message(*error));
      return false;
    }
    outcome.done.push_back(name + ": interrupted save " + (complete ? "completed" : "rolled back"));
  }
  return true;
}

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
