// The headers of a Windows program (PE, both widths) as far as readers of its tables need
// them: the data directories and the sections, so that an address inside the loaded
// program (an RVA) can be found in the file. Every field is read from bytes whose extent
// was checked first; a file that is cut or whose fields point outside it is a problem,
// never a read past its end.
//
//   0x3c        e_lfanew, u32: where the PE signature "PE\0\0" lies
//   +4          COFF header, 20 bytes: machine u16, number of sections u16 (at +2), ...,
//               size of the optional header u16 (at +16)
//   +24         optional header: magic u16, 0x10b (32 bits) or 0x20b (64 bits); the number
//               of data directories u32 at 92 (32 bits) or 108 (64 bits), the directories
//               (address u32, size u32) right behind it
//   then        the section table, 40 bytes a section: virtual size u32 at 8, address u32
//               at 12, size in the file u32 at 16, place in the file u32 at 20
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "formats/problem.h"

namespace formats {

// The data directories that the tool reads.
enum class PeDirectory : std::size_t { imports = 1, resources = 2 };

struct PeLayoutSection {
  std::uint32_t address = 0, virtual_size = 0, file_offset = 0, file_size = 0;
};

struct PeLayout {
  std::uint16_t machine = 0;
  std::array<std::uint32_t, 16> directory_address{}, directory_size{};
  std::vector<PeLayoutSection> sections;
  // Where the sections end in the file: what a reader needs of a program that carries
  // more behind it (a bundle's payload, a signature).
  std::uint64_t image_end = 0;

  // The file's bytes that are loaded at `address` for `count` bytes, when a section holds
  // them all in the file; else nothing.
  std::optional<std::span<const std::uint8_t>> at(std::span<const std::uint8_t> file,
                                                  std::uint32_t address, std::size_t count) const;
  // The bytes from `address` to the end of its section's part in the file.
  std::optional<std::span<const std::uint8_t>> rest_at(std::span<const std::uint8_t> file,
                                                       std::uint32_t address) const;
};

// The headers of `file`, which may be cut behind the section table: the sections
// themselves are looked up by at() and rest_at() only. A problem when it is no Windows
// program or its headers do not fit.
std::optional<Problem> read_pe_layout(std::span<const std::uint8_t> file, PeLayout& layout);

}  // namespace formats
