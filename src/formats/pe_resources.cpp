/*
 * Finds one resource by going down the directory's three levels: find_resource matches the type,
 * then the name, and takes the first language. One lambda searches each level in the list that
 * entries() has measured against the tree, and gives back the offset for the next step. An entry
 * that is not there is no problem and leaves `data` empty; a malformed level or data entry on the
 * way is one.
 */
#include "formats/pe_resources.h"

#include <string>

#include "formats/endian.h"

namespace formats {

namespace {

constexpr std::size_t kHeaderSize = 16;
constexpr std::size_t kEntrySize = 8;
constexpr std::uint32_t kHighBit = 0x8000'0000;

Problem bad(const std::string& why) { return Problem{.text = "resource directory: " + why}; }

std::uint32_t u32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return get_u32le(bytes.subspan(at).first<4>());
}

// The entries of the level at `offset` in the directory `tree`, or nothing when they do not
// fit.
std::optional<std::span<const std::uint8_t>> entries(std::span<const std::uint8_t> tree,
                                                     std::uint32_t offset) {
  // Comparing before subtracting keeps an offset past the end from wrapping to a huge rest.
  if (offset > tree.size() || tree.size() - offset < kHeaderSize) return std::nullopt;
  const std::span<const std::uint8_t> header = tree.subspan(offset, kHeaderSize);
  // Named and numbered entries are taken as one list: counts of 1 and 2 need 3 * 8 = 24 bytes
  // behind the header.
  const std::size_t count = std::size_t{get_u16le(header.subspan(12).first<2>())} +
                            get_u16le(header.subspan(14).first<2>());
  if ((tree.size() - offset - kHeaderSize) / kEntrySize < count) return std::nullopt;
  return tree.subspan(offset + kHeaderSize, count * kEntrySize);
}

// Whether the text at `offset` in `tree` is `name`.
bool named(std::span<const std::uint8_t> tree, std::uint32_t offset, std::string_view name) {
  if (offset > tree.size() || tree.size() - offset < 2) return false;
  const std::size_t length = get_u16le(tree.subspan(offset).first<2>());
  // The length counts UTF-16 units of 2 bytes, so the rest is halved: a text of 4 characters takes
  // 2 + 8 bytes.
  if (length != name.size() || (tree.size() - offset - 2) / 2 < length) return false;
  for (std::size_t i = 0; i < length; ++i) {
    // The cast keeps a char above 0x7f from turning negative where char is signed.
    if (get_u16le(tree.subspan(offset + 2 + 2 * i).first<2>()) !=
        static_cast<unsigned char>(name[i])) {
      return false;
    }
  }
  return true;
}

// Whether an entry's name field `entry_name` is `name`: a number, or (high bit set) the
// offset of a text in `tree`.
bool is_name(std::span<const std::uint8_t> tree, std::uint32_t entry_name,
             const PeResourceName& name) {
  if (const std::uint16_t* number = std::get_if<std::uint16_t>(&name)) {
    // An entry named by a text has the high bit set and so cannot equal a 16-bit number.
    return entry_name == *number;
  }
  return (entry_name & kHighBit) != 0 &&
         named(tree, entry_name & ~kHighBit, std::get<std::string_view>(name));
}

}  // namespace

std::optional<Problem> find_resource(const PeHeaders& headers, std::span<const std::uint8_t> file,
                                     std::uint16_t type, PeResourceName name,
                                     std::optional<std::span<const std::uint8_t>>& data) {
  data.reset();
  const std::uint32_t address = headers.directories[pe::kDirectoryResources].address;
  if (address == 0) return std::nullopt;
  const std::optional<std::span<const std::uint8_t>> tree = headers.rest_at(file, address);
  if (!tree) return bad("outside the file");

  // The level's entry that `match` accepts: the offset of what it points to (the next level
  // when `level` is set, else a data entry), or nothing.
  std::optional<Problem> problem;
  // Nothing comes back in two cases that `problem` tells apart: it is set for a malformed level
  // and still empty when no entry matched. That is why the steps below return `problem` as it
  // stands.
  const auto find = [&](std::uint32_t offset, bool level,
                        auto match) -> std::optional<std::uint32_t> {
    const std::optional<std::span<const std::uint8_t>> list = entries(*tree, offset);
    if (!list) {
      problem = bad("a level cut short");
      return std::nullopt;
    }
    for (std::size_t at = 0; at < list->size(); at += kEntrySize) {
      const std::uint32_t entry_name = u32(*list, at);
      const std::uint32_t target = u32(*list, at + 4);
      if (!match(entry_name)) continue;
      // Tested on the matching entry only. A target of 0x80000018 is a level at offset 24, a
      // target of 0x18 a data entry there.
      if (((target & kHighBit) != 0) != level) {
        problem = bad(level ? "a data entry where a level belongs" : "a level where data belongs");
        return std::nullopt;
      }
      return target & ~kHighBit;
    }
    return std::nullopt;
  };
  const std::optional<std::uint32_t> names =
      find(0, true, [&](std::uint32_t n) { return n == type; });
  if (!names) return problem;
  const std::optional<std::uint32_t> languages =
      find(*names, true, [&](std::uint32_t n) { return is_name(*tree, n, name); });
  if (!languages) return problem;
  const std::optional<std::uint32_t> entry =
      find(*languages, false, [](std::uint32_t) { return true; });
  if (!entry) return problem;
  // Only the data's address and size are read, the first 8 bytes of the entry, so only they have
  // to fit.
  if (*entry > tree->size() || tree->size() - *entry < 8) return bad("a data entry cut short");
  data = headers.at(file, u32(*tree, *entry), u32(*tree, *entry + 4));
  if (!data) return bad("data outside the file");
  return std::nullopt;
}

}  // namespace formats
