// The checksum list "w_eiherX.sum" beside the medium: for every archive entry and every
// file the setup copies from beside itself, its length and its XXH3 checksum of 128 bits.
// weiherix-medium writes it with the medium; the setup checks each file against it while
// it writes the file, and the tool's checks use it when it is there. A medium without the
// list is read as before. The layout is in docs/formats/checksums.md.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/problem.h"

namespace formats {

// A checksum in the canonical order of XXH3-128: the high half first.
struct Checksum {
  std::uint64_t high = 0;
  std::uint64_t low = 0;
  bool operator==(const Checksum&) const = default;
};

// 32 lower-case hex digits, as the list writes it.
std::string checksum_hex(const Checksum& sum);
// The checksum written as 32 lower-case hex digits; nothing for any other text.
std::optional<Checksum> checksum_from_hex(std::string_view hex);

// Sums a file piece by piece as it passes, so that checking it costs no extra read.
class ChecksumHasher {
 public:
  ChecksumHasher();
  ~ChecksumHasher();
  ChecksumHasher(const ChecksumHasher&) = delete;
  ChecksumHasher& operator=(const ChecksumHasher&) = delete;

  void add(std::span<const std::uint8_t> bytes);
  Checksum sum() const;
  std::uint64_t length() const { return length_; }

 private:
  struct State;
  std::unique_ptr<State> state_;
  std::uint64_t length_ = 0;
};

// The checksum of bytes held whole.
Checksum checksum_of(std::span<const std::uint8_t> bytes);

// No list of a sound medium comes near this; a longer file is refused before it is read.
inline constexpr std::size_t kPruefsummenMaxBytes = 64 * 1024;

struct ChecksumEntry {
  std::uint16_t eintrag = 0;  // the catalog entry 1 to 30; 0 for a file beside the setup
  std::string name;           // code page 1252: the entry's name, or the file's name
  std::uint64_t length = 0;
  Checksum sum;
};

struct ChecksumList {
  std::vector<ChecksumEntry> entries;

  // The line of catalog entry k, or nothing.
  const ChecksumEntry* archive_entry(std::uint16_t k) const;
  // The line of a file beside the setup, its name compared as the file system does.
  const ChecksumEntry* medium_file(std::string_view name) const;
};

std::string encode_checksum_list(const ChecksumList& list);

struct ChecksumListRead {
  std::optional<ChecksumList> list;
  std::optional<Problem> problem;  // why there is none: "line 3: length is not a number"

  const Problem* error() const { return problem ? &*problem : nullptr; }
};
// Reads the list; every field is checked before it is taken, and a list with a doubled
// entry or file is refused.
ChecksumListRead decode_checksum_list(std::string_view text);
// Reads the list from its file, a set's or a medium's, of `size` bytes; `read` gives the
// whole file, or nothing. A list that is there but larger than kPruefsummenMaxBytes or
// cannot be read whole proves nothing, as one that does not decode, and the set or medium
// it belongs to is refused: "cannot read, or larger than 65536 bytes".
ChecksumListRead read_checksum_list(std::uint64_t size,
                                    const std::function<std::optional<std::string>()>& read);

// Why a file of `length` bytes with checksum `sum` is not the one the list names, or
// nothing: "12 bytes, the list says 13", "checksum differs".
std::optional<Problem> checksum_problem(const ChecksumEntry& expected, std::uint64_t length,
                                        const Checksum& sum);

}  // namespace formats
