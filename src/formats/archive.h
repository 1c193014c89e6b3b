// The installation archive: a catalog "w_eiherX.000" naming up to 30 files, and a data
// file "w_eiherX.dat" holding their contents as length-prefixed blocks. The layout and the
// rules of a sound archive are in docs/formats/archive.md. The setup's unpacker and
// weiherix-medium read the blocks with the same walker and judge them by the same rules.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/problem.h"

namespace formats {

inline constexpr std::size_t kArchivEintraege = 30;
inline constexpr std::size_t kArchivNamenslaenge = 60;

// Where the fields of a catalog entry and of the catalog lie: each offset is the sum of the
// fields before it.
namespace catalog_entry {
inline constexpr std::size_t kOffsetLength = 0;  // of the name
inline constexpr std::size_t kSizeLength = 1;
inline constexpr std::size_t kOffsetName = kOffsetLength + kSizeLength;
inline constexpr std::size_t kSizeName = kArchivNamenslaenge;
inline constexpr std::size_t kOffsetBloecke = kOffsetName + kSizeName;
inline constexpr std::size_t kSizeBloecke = 2;
}  // namespace catalog_entry
inline constexpr std::size_t kArchivEintragGroesse =
    catalog_entry::kOffsetBloecke + catalog_entry::kSizeBloecke;
static_assert(kArchivEintragGroesse == 63);

namespace catalog_record {
inline constexpr std::size_t kOffsetAnzahl = 0;  // entries in use
inline constexpr std::size_t kSizeAnzahl = 1;
// Entry k (0-based) lies at kOffsetEintrag + k * kArchivEintragGroesse.
inline constexpr std::size_t kOffsetEintrag = kOffsetAnzahl + kSizeAnzahl;
}  // namespace catalog_record
inline constexpr std::size_t kKatalogGroesse =
    catalog_record::kOffsetEintrag + kArchivEintraege * kArchivEintragGroesse;
static_assert(kKatalogGroesse == 1891);
inline constexpr std::size_t kBlockKopf = 2;           // the block's length
inline constexpr std::size_t kMaxBlockLaenge = 16384;  // the reader's buffer

struct CatalogEntry {
  std::string name;  // code page 1252, drive-relative; empty = passed over
  std::uint16_t bloecke = 0;
};

struct Catalog {
  std::uint8_t anzahl = 0;  // entries in use; a valid catalog has at most 30
  std::array<CatalogEntry, kArchivEintraege> eintraege;
};

// Encodes the catalog; names longer than 60 characters are cut.
void encode_catalog(const Catalog& catalog, std::span<std::uint8_t, kKatalogGroesse> out);
// A name length above 60 counts as 60.
Catalog decode_catalog(std::span<const std::uint8_t, kKatalogGroesse> in);

// Why a catalog name must not be written, or nothing when it is a plain path of a file below
// the program folder: "\WWEIHERIXD\" (in any case) and at least one more component, no
// drive, colon, UNC or device name, no empty, "." or ".." component, no character Windows
// does not allow in names. Nothing the archive holds may land elsewhere on the drive.
std::optional<Problem> archive_name_problem(std::string_view name);

// Why a catalog whose first entry in use has this name (empty: no entry, or an empty
// name) cannot start the setup's shared routines, or nothing: the setup loads its message
// texts right after writing entry 1, so entry 1 must be the text file, in any case.
std::optional<Problem> first_entry_problem(std::string_view first_name);

// Why the setup refuses the catalog as a whole before it writes any file: more entries in
// use than it holds, or no text file as entry 1.
std::optional<Problem> catalog_problem(const Catalog& catalog);

// Reads up to into.size() bytes of the data stream into `into` and returns how many it read;
// fewer only at the end of the stream or on a read error.
using StreamReader = std::function<std::size_t(std::span<std::uint8_t> into)>;

// Where the blocks of an entry go. `room` gives the room for the next block's data; `block`
// takes the data of each block once it is read, `last` for the entry's last block, and
// answers false to stop the walk (a failed write, say).
struct BlockSink {
  std::function<std::span<std::uint8_t, kMaxBlockLaenge>()> room;
  std::function<bool(std::span<const std::uint8_t> data, bool last)> block;
};

// How a walk over the blocks of one entry ended.
struct BlockWalk {
  enum class End {
    complete,      // every block read and handed on
    stream_ended,  // the stream ended (or could not be read) inside a length or a block
    too_long,      // a block is longer than kMaxBlockLaenge
    stopped,       // the sink stopped it
  } end = End::complete;
  std::uint16_t block = 0;   // 1-based number of the block it ended in, when not complete
  std::uint16_t length = 0;  // the length of that block, when its length field was read
  std::uint64_t bytes = 0;   // data bytes of the blocks handed on
};

// Reads the `bloecke` blocks of one entry from the stream, checking each block's length
// before its data is read.
BlockWalk walk_blocks(std::uint16_t bloecke, const StreamReader& read, const BlockSink& sink);

// What a walk that did not end complete found, for a message: "data file ends in block
// 2 of 5", "block 1 of 5 has 16385 bytes, at most 16384"; nothing for a complete walk.
std::optional<Problem> block_problem(const BlockWalk& walk, std::uint16_t bloecke);

struct ArchiveEntryReport {
  std::size_t index = 0;  // 1-based position in the catalog
  std::string name;       // code page 1252; empty entries are passed over by the setup
  std::uint16_t bloecke = 0;
  std::uint64_t bytes = 0;  // sum of the block lengths found in the data file
  bool walked = false;      // all blocks of the entry were found whole
};

struct ArchiveReport {
  std::vector<ArchiveEntryReport> entries;  // the entries in use, when the catalog is sound
  // At most one error, the first problem the setup would stop at; and the warnings about
  // what it accepts, in the order found.
  std::vector<Problem> problems;
  std::size_t files = 0;    // entries that the setup writes
  std::uint64_t bytes = 0;  // their bytes

  // The error, or none when the setup writes every file of the archive.
  const Problem* error() const;
};

// Takes the files of an archive while check_archive walks them, so that an extraction
// reads the data once. Only entries that the setup would write are handed on, and only as
// long as no error was found; a file handed on is whole only when end() is called for it.
class ArchiveReceiver {
 public:
  virtual ~ArchiveReceiver() = default;
  // Where the entry's blocks go; false (with a problem) when the file cannot be begun.
  virtual bool begin(const ArchiveEntryReport& entry, BlockSink& sink) = 0;
  // The entry's last block was handed on; false (with a problem) when it cannot be ended.
  virtual bool end(const ArchiveEntryReport& entry) = 0;
  // Why the last call, or a block of the sink, failed.
  virtual std::string problem() const = 0;
};

// Checks a catalog (the whole catalog file) against its data stream by the setup's rules:
// what the setup refuses is an error, what it accepts but looks wrong a warning. Without a
// data stream (it cannot be opened) the catalog is reported without byte counts. A
// receiver gets the files on the way; a failure of it is the report's error. With the
// stream's length, what follows the last block is counted from it instead of read: the
// stream is read only as far as the catalog's blocks go.
ArchiveReport check_archive(std::span<const std::uint8_t> catalog_file, const StreamReader* data,
                            ArchiveReceiver* receiver = nullptr,
                            std::optional<std::uint64_t> data_length = std::nullopt);

}  // namespace formats
