/*
 * Checks a backup set in stages, so that faults of the header show before a block is read.
 * check_header decodes the header and passes its entries to check_entry, check_listed compares the
 * names with the checksum list when there is one, and only then does check_set decode the blocks
 * and feed the records to the hasher and the receiver. Findings collect in one SetCheck: an error
 * ends the check, a warning does not. The order matters, because later steps rely on the bounds
 * and path prefixes that earlier ones have tested.
 */
#include "formats/set_check.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>

#include "formats/byte_span.h"
#include "text/cp1252.h"

namespace formats {
namespace {

using Severity = Problem::Severity;

// A path as a message shows it: control bytes, the NUL above all, as \xNN.
std::string shown(std::string_view pfad) {
  // Each escape is four characters long, such as \x0A, and the fifth byte of the buffer takes the
  // NUL that snprintf writes.
  std::string text;
  for (char c : pfad) {
    if (static_cast<unsigned char>(c) < 0x20) {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned char>(c));
      text += escaped;
    } else {
      text += c;
    }
  }
  return cp1252::to_utf8(text);
}

std::string entry_label(std::size_t index, const Tsichdatei& e) {
  return "entry " + std::to_string(index + 1) + " (" + shown(e.pfad.view()) + ")";
}

std::string block_label(std::size_t b, const Tsichdatei& e) {
  return "block " + std::to_string(b + 1) + " of " + std::to_string(e.bloecke);
}

// `pfad` has to begin with the data folder, and substr throws when the path is shorter than that
// prefix; check_entry therefore runs pfad_fehler first. Null means that the table has no such
// name.
const Tdateiinfo* table_entry(std::string_view pfad) {
  const auto it = std::find_if(datei_tabelle.begin(), datei_tabelle.end(), [&](const auto& d) {
    return !d.name.empty() && cp1252::equal_ignoring_case(pfad.substr(daten_ordner.size()), d.name);
  });
  return it == datei_tabelle.end() ? nullptr : &*it;
}

// The entry's errors, then, when it has none, its warnings; false after an error.
bool check_entry(std::span<const std::uint8_t, kSichkopfGroesse> bytes, const Tsichkopf& kopf,
                 std::size_t a, std::vector<Problem>& problems) {
  const Tsichdatei& e = kopf.eintrag[a];
  const std::string label = entry_label(a, e);
  auto fail = [&](const std::string& text) {
    problems.push_back({Severity::error, label + ": " + text});
    return false;
  };
  // check_set decodes into a record buffer of puffer_groesse bytes, so a larger length must not
  // get past this point.
  if (e.satzlaenge == 0 || e.satzlaenge > puffer_groesse) {
    return fail("record length " + std::to_string(e.satzlaenge) + ", not 1 to " +
                std::to_string(puffer_groesse));
  }
  // The decoder cuts a longer path to its capacity, which would restore another name.
  const std::size_t laenge =
      bytes[sichkopf::kOffsetEintrag + a * sichkopf::kEintragAbstand + sichdatei::kOffsetPfad];
  if (laenge > e.pfad.kCapacity) {
    return fail("path length " + std::to_string(laenge) + ", at most " +
                std::to_string(e.pfad.kCapacity));
  }
  if (const std::optional<Problem> pfad = pfad_fehler(e.pfad.view())) return fail(pfad->text);
  // Each pair is compared once, at its later entry. Case is ignored, so two spellings of one path
  // count as the same file.
  for (std::size_t b = 0; b < a; ++b) {
    if (cp1252::equal_ignoring_case(kopf.eintrag[b].pfad.view(), e.pfad.view())) {
      return fail("the same file as entry " + std::to_string(b + 1));
    }
  }
  const Tdateiinfo* info = table_entry(e.pfad.view());
  if (!info) {
    problems.push_back({Severity::warning, label + ": not a file of the application"});
  } else if (info->satzlaenge != e.satzlaenge) {
    problems.push_back(
        {Severity::warning, label + ": record length " + std::to_string(e.satzlaenge) +
                                ", the application's is " + std::to_string(info->satzlaenge)});
  }
  return true;
}

// What the header alone, with the length of the data file, shows; false after an error.
bool check_header(std::span<const std::uint8_t> kopf_datei, std::uint64_t daten_bytes,
                  SetCheck& check) {
  auto fail = [&](const std::string& text) {
    check.problems.push_back({Severity::error, text});
    return false;
  };
  // A header file is exactly one record: a longer one is no header of a set either.
  const auto bytes = first_bytes<kSichkopfGroesse>(kopf_datei);
  if (!bytes || kopf_datei.size() != kSichkopfGroesse) {
    return fail("header file: " + std::to_string(kopf_datei.size()) + " bytes, a header has " +
                std::to_string(kSichkopfGroesse));
  }
  // Stored before the checks below, so that a caller can still look at the header when one of them
  // fails.
  const Tsichkopf& kopf = check.kopf = Tsichkopf::decode(*bytes);
  // Has to come before the loops over `eintrag`, which run up to `anzahl`.
  if (kopf.anzahl > kDateiSlots) {
    return fail(std::to_string(kopf.anzahl) + " files, at most " + std::to_string(kDateiSlots));
  }
  if (kopf.teiler == 0) return fail("teiler 0");
  std::uint64_t bloecke = 0;
  for (std::size_t a = 0; a < kopf.anzahl; ++a) {
    if (!check_entry(*bytes, kopf, a, check.problems)) return false;
    bloecke += kopf.eintrag[a].bloecke;
  }
  // A save always holds the master file; restoring the other files beside an older one
  // would mix two states of the data.
  const bool mit_stamm = std::any_of(kopf.eintrag.begin(), kopf.eintrag.begin() + kopf.anzahl,
                                     [](const Tsichdatei& e) {
                                       // The table's own spelling is compared, so the case in
                                       // which the entry writes the name does not matter.
                                       const Tdateiinfo* info = table_entry(e.pfad.view());
                                       return info && info->name == stamm_datei;
                                     });
  // A header with 0 files ends here too, since any_of over nothing is false.
  if (!mit_stamm) return fail("no " + std::string(stamm_datei) + " in the set");
  const std::uint64_t erwartet = bloecke * block_groesse;
  if (daten_bytes > erwartet) {
    return fail("data file: " + std::to_string(daten_bytes - erwartet) +
                " bytes after the last block");
  }
  // Finds the entry in which the data breaks off. With entries of 3 and 5 blocks and 4 whole
  // blocks in the file, the first entry leaves 1, which is less than 5, so the message names block
  // 2 of 5. Since the data is shorter than expected, one entry falls short before the loop runs
  // out.
  std::uint64_t ganze = daten_bytes / block_groesse;
  for (std::size_t a = 0; a < kopf.anzahl && daten_bytes < erwartet; ++a) {
    const Tsichdatei& e = kopf.eintrag[a];
    if (ganze < e.bloecke) {
      return fail(entry_label(a, e) + ": data file ends in " + block_label(ganze, e));
    }
    ganze -= e.bloecke;
  }
  return true;
}

// The name of a header entry as the set's checksum list names the file: without the data
// folder, which every entry that passed check_entry begins with.
std::string_view listed_name(const Tsichdatei& e) {
  return e.pfad.view().substr(daten_ordner.size());
}

// Whether the header names exactly the files the set's checksum list holds; false after
// the error.
bool check_listed(const Tsichkopf& kopf, const ChecksumList& summen, SetCheck& check) {
  // Both directions are needed: this loop finds files the list lacks, the next one finds lines
  // without a file in the header.
  for (std::size_t a = 0; a < kopf.anzahl; ++a) {
    if (summen.medium_file(listed_name(kopf.eintrag[a]))) continue;
    check.problems.push_back(
        {Severity::error, entry_label(a, kopf.eintrag[a]) + ": not in the checksum list"});
    return false;
  }
  for (const ChecksumEntry& line : summen.entries) {
    // A line whose `eintrag` is not 0 is refused even when its name is in the set.
    const bool in_set = line.eintrag == 0 &&
                        std::any_of(kopf.eintrag.begin(), kopf.eintrag.begin() + kopf.anzahl,
                                    [&](const Tsichdatei& e) {
                                      return cp1252::equal_ignoring_case(listed_name(e), line.name);
                                    });
    if (in_set) continue;
    check.problems.push_back(
        {Severity::error,
         "the checksum list names " + cp1252::to_utf8(line.name) + ", no file of the set"});
    return false;
  }
  return true;
}

}  // namespace

const Problem* SetCheck::error() const { return first_error(problems); }

SetCheck check_set(std::span<const std::uint8_t> kopf_datei, std::uint64_t daten_bytes,
                   const BlockSource& blocks, SetReceiver* receiver, const ChecksumList* summen) {
  SetCheck check;
  if (!check_header(kopf_datei, daten_bytes, check)) return check;
  if (summen && !check_listed(check.kopf, *summen, check)) return check;
  std::vector<std::uint8_t> block(block_groesse), record(puffer_groesse);
  const std::span<std::uint8_t, block_groesse> block_span(block);
  for (std::size_t a = 0; a < check.kopf.anzahl; ++a) {
    const Tsichdatei& e = check.kopf.eintrag[a];
    // Gives back the result so far. The receiver gets no end_file for the file in hand, though it
    // may already have taken records of it.
    auto fail = [&](std::size_t b, const char* what) {
      check.problems.push_back(
          {Severity::error, entry_label(a, e) + ": " + block_label(b, e) + " " + what});
      return check;
    };
    // Without a receiver this stays false, and the blocks are still read and checked.
    check.stopped = receiver && !receiver->begin_file(e);
    std::optional<ChecksumHasher> summe;
    if (summen) summe.emplace();
    std::uint32_t kurz = 0;
    for (std::size_t b = 0; b < e.bloecke && !check.stopped; ++b) {
      if (!blocks(block_span)) return fail(b, "cannot be read");
      const bool heil = decode_block(
          block_span, e.satzlaenge, record,
          [&](auto satz) {
            ++check.records;
            if (summe) summe->add(satz);
            check.stopped = receiver && !receiver->record(satz);
            return !check.stopped;
          },
          &kurz);
      if (!heil) return fail(b, "damaged");
    }
    if (kurz > 0) {
      check.problems.push_back({Severity::warning, entry_label(a, e) + ": " + std::to_string(kurz) +
                                                       (kurz == 1 ? " record" : " records") +
                                                       " stored with fewer than 3 bytes"});
    }
    // The short circuit keeps end_file from being called once begin_file or record has answered
    // false.
    check.stopped = check.stopped || (receiver && !receiver->end_file());
    if (check.stopped) break;
    if (!summe) continue;
    // check_listed has found a line for each entry, so the lookup can be dereferenced. The
    // receiver has already ended the file here, so its owner learns of a difference only from the
    // error in the result.
    const std::optional<Problem> anders =
        checksum_problem(*summen->medium_file(listed_name(e)), summe->length(), summe->sum());
    if (anders) {
      check.problems.push_back({Severity::error, entry_label(a, e) + ": " + anders->text});
      break;
    }
  }
  return check;
}

}  // namespace formats
