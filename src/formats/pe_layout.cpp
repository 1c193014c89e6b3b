/*
 * Reads the headers of a PE file into a PeLayout and turns loaded addresses into spans of the
 * file. read_pe_layout follows the offset at 0x3c to the COFF header, the optional header and the
 * section table, checking each extent before it reads there. The sections it collects are what
 * rest_at searches, and at() narrows that answer to a count. The spans point into the caller's
 * `file`, whose bytes have to outlive them.
 */
#include "formats/pe_layout.h"

#include <algorithm>
#include <string_view>

#include "formats/endian.h"

namespace formats {

namespace {

constexpr std::size_t kNewHeader = 0x3c;
constexpr std::size_t kCoffSize = 20;
constexpr std::size_t kSectionSize = 40;
// The PE format allows at most 96 sections.
constexpr std::size_t kMaxSections = 96;
constexpr std::uint16_t kMagic32 = 0x10b, kMagic64 = 0x20b;
constexpr std::size_t kDirectoriesAt32 = 92, kDirectoriesAt64 = 108;

Problem bad(std::string_view why) {
  return Problem{.text = "no sound Windows program: " + std::string(why)};
}

// The caller has to know that the bytes are there: subspan() and first() report no failure.
std::uint16_t u16(std::span<const std::uint8_t> bytes, std::size_t at) {
  return get_u16le(bytes.subspan(at).first<2>());
}
std::uint32_t u32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return get_u32le(bytes.subspan(at).first<4>());
}

}  // namespace

std::optional<Problem> read_pe_layout(std::span<const std::uint8_t> file, PeLayout& layout) {
  layout = {};
  if (file.size() < kNewHeader + 4 || file[0] != 'M' || file[1] != 'Z') return bad("no MZ header");
  // Held in 64 bits, so that an offset near 0xffffffff does not wrap in the sums below and pass
  // the size check.
  const std::uint64_t pe = u32(file, kNewHeader);
  if (pe + 4 + kCoffSize > file.size() || !std::equal(file.begin() + pe, file.begin() + pe + 4,
                                                      std::string_view("PE\0\0", 4).begin())) {
    return bad("no PE signature");
  }
  const std::span<const std::uint8_t> coff = file.subspan(pe + 4, kCoffSize);
  layout.machine = u16(coff, 0);
  const std::size_t section_count = u16(coff, 2);
  const std::size_t optional_size = u16(coff, 16);
  const std::uint64_t optional_at = pe + 4 + kCoffSize;
  const std::uint64_t sections_at = optional_at + optional_size;
  if (section_count > kMaxSections) return bad("more than 96 sections");
  if (optional_size < 2 || sections_at + section_count * kSectionSize > file.size()) {
    return bad("headers cut short");
  }
  const std::span<const std::uint8_t> optional = file.subspan(optional_at, optional_size);
  const std::uint16_t magic = u16(optional, 0);
  if (magic != kMagic32 && magic != kMagic64) return bad("unknown kind of optional header");
  const std::size_t count_at = magic == kMagic32 ? kDirectoriesAt32 : kDirectoriesAt64;
  // This also keeps the subtraction below from wrapping. A 32-bit header of 224 bytes has room for
  // (224 - 92 - 4) / 8 = 16 directories.
  if (count_at + 4 > optional.size()) return bad("optional header cut short");
  // Only as many directories as the header both names and holds.
  const std::size_t directories =
      std::min<std::uint64_t>({u32(optional, count_at), layout.directory_address.size(),
                               (optional.size() - count_at - 4) / 8});
  // Slots from `directories` on keep the 0 of the reset above.
  for (std::size_t i = 0; i < directories; ++i) {
    layout.directory_address[i] = u32(optional, count_at + 4 + 8 * i);
    layout.directory_size[i] = u32(optional, count_at + 8 + 8 * i);
  }
  for (std::size_t i = 0; i < section_count; ++i) {
    const std::span<const std::uint8_t> entry =
        file.subspan(sections_at + i * kSectionSize, kSectionSize);
    const PeLayoutSection section{u32(entry, 12), u32(entry, 8), u32(entry, 20), u32(entry, 16)};
    layout.sections.push_back(section);
    // The largest end counts, not the last, since the table may list sections in another order
    // than the file holds them.
    layout.image_end =
        std::max(layout.image_end, std::uint64_t{section.file_offset} + section.file_size);
  }
  return std::nullopt;
}

// A section at 0x1000 with virtual size 0x1800, file size 0x2000 and file offset 0x400 holds
// 0x1800 bytes, so address 0x1200 gives the file's bytes from 0x600 up to 0x1c00. The first
// section that holds the address decides, and a span given back is never empty.
std::optional<std::span<const std::uint8_t>> PeLayout::rest_at(std::span<const std::uint8_t> file,
                                                               std::uint32_t address) const {
  for (const PeLayoutSection& s : sections) {
    // The part of a section that the file holds: its size in the file, or less when the
    // section is smaller once loaded (the rest of the file part is padding).
    const std::uint32_t held =
        s.virtual_size == 0 ? s.file_size : std::min(s.virtual_size, s.file_size);
    if (address < s.address || address - s.address >= held) continue;
    const std::uint64_t start = std::uint64_t{s.file_offset} + (address - s.address);
    const std::uint64_t end = std::uint64_t{s.file_offset} + held;
    // The whole held part has to be in the file, even when `address` itself lies before the cut.
    if (end > file.size()) return std::nullopt;
    return file.subspan(start, end - start);
  }
  return std::nullopt;
}

std::optional<std::span<const std::uint8_t>> PeLayout::at(std::span<const std::uint8_t> file,
                                                          std::uint32_t address,
                                                          std::size_t count) const {
  const std::optional<std::span<const std::uint8_t>> rest = rest_at(file, address);
  if (!rest || rest->size() < count) return std::nullopt;
  return rest->first(count);
}

}  // namespace formats
