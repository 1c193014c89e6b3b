// The one check of a backup set, used by the setup's restore and by every weiherix-medium
// command that reads a set: the header file, the length of the data file against the
// header's block counts, every entry's path, then every block in order. The rules are in
// docs/formats/backup-sets.md; an error there is a set the setup refuses to restore.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "formats/checksums.h"
#include "formats/problem.h"
#include "formats/sicherung.h"

namespace formats {

// Takes a set's files as check_set rebuilds them; any call answers false to stop the walk.
class SetReceiver {
 public:
  virtual ~SetReceiver() = default;
  virtual bool begin_file(const Tsichdatei& eintrag) = 0;
  virtual bool record(std::span<const std::uint8_t> satz) = 0;  // satzlaenge bytes
  virtual bool end_file() = 0;
};

// Reads the next block of the set data file; false when it cannot.
using BlockSource = std::function<bool(std::span<std::uint8_t, block_groesse>)>;

struct SetCheck {
  std::vector<Problem> problems;  // in the order found; an error ends the check
  Tsichkopf kopf;                 // as decoded, when the header file had its length
  std::uint64_t records = 0;      // rebuilt so far
  bool stopped = false;           // the receiver stopped the walk, for reasons of its own

  const Problem* error() const;
  bool ok() const { return !error() && !stopped; }
};

// Checks the set whose header file holds `kopf_datei` and whose data file has
// `daten_bytes` bytes. When the header passes, every block is read from `blocks`, decoded
// and, with a receiver, handed to it file by file; without one nothing is written. The
// texts name an entry as "entry 3 (\WWEIHERIXD\TEICH\FUTTER.DAT)", in UTF-8.
// With the set's checksum list `summen` (TEInnnnn.SUM), the header must name exactly the
// files it lists, which shows before a block is read, and each file as rebuilt must have
// its listed length and checksum, which shows once the receiver has ended the file: a
// file that differs is an error like a damaged block.
SetCheck check_set(std::span<const std::uint8_t> kopf_datei, std::uint64_t daten_bytes,
                   const BlockSource& blocks, SetReceiver* receiver,
                   const ChecksumList* summen = nullptr);

}  // namespace formats
