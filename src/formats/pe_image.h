// The headers of a Windows program (a PE image, both widths): the one reader of them, on
// which every other reader of a program builds. The tool checks with it that setup.exe and
// launcher.exe are Windows GUI programs of the machine they claim, so that no medium ships
// with a setup.exe that Windows will not start; the readers of the import and resource
// directories find their tables through its sections, the PE checksum its field and the
// bundle's reader the signature through its security directory. Only the headers and the
// section table are read, bytes in and fields out; every field is checked against the bytes
// given before it is read. The layout is in docs/formats/pe-image.md.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/problem.h"

namespace formats {

// Where the fields lie: each offset is the sum of the fields before it, as in the tables
// of docs/formats/pe-image.md.
namespace pe {
inline constexpr std::size_t kOffsetNewHeader = 0x3c;  // e_lfanew: where the PE signature is
inline constexpr std::size_t kDosHeaderSize = kOffsetNewHeader + 4;
inline constexpr std::string_view kSignature{"PE\0\0", 4};

namespace coff {  // the file header after the signature
inline constexpr std::size_t kOffsetMachine = 0;
inline constexpr std::size_t kOffsetSections = kOffsetMachine + 2;
inline constexpr std::size_t kOffsetSymbolTable = kOffsetSections + 2 + 4;  // after the time stamp
inline constexpr std::size_t kOffsetSymbols = kOffsetSymbolTable + 4;
inline constexpr std::size_t kOffsetOptionalSize = kOffsetSymbols + 4;
inline constexpr std::size_t kOffsetCharacteristics = kOffsetOptionalSize + 2;
inline constexpr std::size_t kSize = kOffsetCharacteristics + 2;
}  // namespace coff
static_assert(coff::kSize == 20);

namespace optional {  // the optional header, whose fields up to the subsystem both kinds share
inline constexpr std::size_t kOffsetMagic = 0;
inline constexpr std::size_t kOffsetEntryPoint = 16;
inline constexpr std::size_t kOffsetSizeOfHeaders = 60;
inline constexpr std::size_t kOffsetCheckSum = kOffsetSizeOfHeaders + 4;
inline constexpr std::size_t kOffsetSubsystem = kOffsetCheckSum + 4;
inline constexpr std::size_t kOffsetDllCharacteristics = kOffsetSubsystem + 2;
// The number of data directories ends the fixed part: PE32 and PE32+ differ from here on.
inline constexpr std::size_t kOffsetDirectoriesPe32 = 92;
inline constexpr std::size_t kOffsetDirectoriesPe32Plus = 108;
inline constexpr std::size_t kDirectorySize = 4 + 4;  // address, size
inline constexpr std::uint16_t kMagicPe32 = 0x10b;
inline constexpr std::uint16_t kMagicPe32Plus = 0x20b;
}  // namespace optional

// The data directories the tool reads, by their place in the optional header.
inline constexpr std::size_t kDirectoryImports = 1;
inline constexpr std::size_t kDirectoryResources = 2;
inline constexpr std::size_t kDirectorySecurity = 4;
inline constexpr std::size_t kDirectoriesMax = 16;

namespace section {  // one entry of the section table
inline constexpr std::size_t kOffsetName = 0;
inline constexpr std::size_t kSizeName = 8;
inline constexpr std::size_t kOffsetVirtualSize = kOffsetName + kSizeName;
inline constexpr std::size_t kOffsetVirtualAddress = kOffsetVirtualSize + 4;
inline constexpr std::size_t kOffsetRawSize = kOffsetVirtualAddress + 4;
inline constexpr std::size_t kOffsetRawOffset = kOffsetRawSize + 4;
inline constexpr std::size_t kSize = kOffsetRawOffset + 4 + 4 + 4 + 2 + 2 + 4;
}  // namespace section
static_assert(section::kSize == 40);

inline constexpr std::uint16_t kMachineI386 = 0x14c;
inline constexpr std::uint16_t kMachineAmd64 = 0x8664;
inline constexpr std::uint16_t kExecutableImage = 0x0002;  // characteristics
inline constexpr std::uint16_t kDll = 0x2000;
inline constexpr std::uint16_t kSubsystemWindowsGui = 2;
inline constexpr std::uint16_t kSubsystemWindowsConsole = 3;
}  // namespace pe

// The headers of every program we build fit into a few hundred bytes; readers hand on the
// start of a file up to this length, and headers that reach beyond it are refused.
inline constexpr std::size_t kPeHeadersMax = 64 * 1024;

struct PeSection {
  std::string name;  // up to 8 bytes, as the table holds it ("/4": a long name elsewhere)
  std::uint32_t virtual_address = 0, virtual_size = 0;
  std::uint32_t raw_offset = 0, raw_size = 0;  // where its bytes lie in the file
  bool operator==(const PeSection&) const = default;
};

// Where a table lies: an address of the loaded program (an RVA), for the security
// directory a file offset, and its size; zeros when the program has none.
struct PeDataDirectory {
  std::uint32_t address = 0, size = 0;
  bool operator==(const PeDataDirectory&) const = default;
};

struct PeHeaders {
  std::uint32_t pe_offset = 0;  // of the signature
  std::uint16_t machine = 0;
  std::uint16_t characteristics = 0;
  std::uint32_t symbol_table = 0, symbols = 0;  // COFF symbols; none in a stripped program
  bool pe32_plus = false;         // the optional header's kind: PE32+ (64 bits) or PE32
  std::uint32_t entry_point = 0;  // relative to the image's base
  std::uint32_t size_of_headers = 0;
  std::size_t checksum_field = 0;  // the file offset of the CheckSum field
  std::uint32_t checksum = 0;
  std::uint16_t subsystem = 0;
  std::uint16_t dll_characteristics = 0;
  // As many as the header both names and holds, zeros for the rest.
  std::array<PeDataDirectory, pe::kDirectoriesMax> directories{};
  std::vector<PeSection> sections;
  std::uint64_t headers_end = 0;  // where the section table ends
  // Where the sections' bytes end in the file: what a reader needs of a program that
  // carries more behind it (a bundle's payload, a signature).
  std::uint64_t image_end = 0;

  // The bytes of `file` (the program from its start, perhaps cut behind its headers) that
  // are loaded at `address` up to the end of its section's part in the file; nothing when
  // no section holds the address in the file or `file` ends before that part does.
  std::optional<std::span<const std::uint8_t>> rest_at(std::span<const std::uint8_t> file,
                                                       std::uint32_t address) const;
  // The `count` bytes loaded at `address`, when one section holds them all in `file`.
  std::optional<std::span<const std::uint8_t>> at(std::span<const std::uint8_t> file,
                                                  std::uint32_t address, std::size_t count) const;
};

struct PeRead {
  std::optional<PeHeaders> headers;
  std::optional<Problem> problem;  // why there are none
};

// Reads the headers of a file of `file_size` bytes from its first bytes `start`: the DOS
// header, the PE signature it points to, the file header, the optional header as far as
// its kind's data directories, and the section table, each of whose sections must lie
// inside the file.
PeRead read_pe_headers(std::span<const std::uint8_t> start, std::uint64_t file_size);

// Why a program with these headers is no Windows GUI program of the machine it claims,
// or nothing: machine i386 with a PE32 header or AMD64 with a PE32+ one, an executable
// image that is no DLL, subsystem Windows GUI, an entry point inside a section.
std::optional<Problem> windows_gui_problem(const PeHeaders& headers);

// "i386", "AMD64", or the number ("0xaa64").
std::string pe_machine_name(std::uint16_t machine);

// The file offset of the attribute certificate table that an Authenticode signature adds
// behind the program, as its security directory names it, into `table`; 0 when it has
// none. A problem when the table lies among the headers or reaches outside the file.
std::optional<Problem> pe_signature(const PeHeaders& headers, std::uint64_t file_size,
                                    std::uint64_t& table);

// Whether the Windows program of `file_size` bytes, whose first bytes are `start`, carries
// an Authenticode signature. Nothing when it is no Windows program, or names a table
// outside itself.
std::optional<bool> pe_signed(std::span<const std::uint8_t> start, std::uint64_t file_size);

}  // namespace formats
