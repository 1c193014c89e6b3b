// Small Windows programs made by tests, as the readers of formats/pe_image.h and osslsigncode
// take them: the DOS header, the PE signature, a COFF header, an optional header of the
// machine's width with 16 data directories, and one section ".text" that holds the entry
// point. In the section lie the import directory naming the given DLLs, the resource
// directory of one RCDATA resource when given, zeros up to the size asked for and last a
// tail that tells programs apart. The code is missing: enough for the check that setup.exe
// and the launcher are Windows GUI programs, for the bundle's readers, the readers of
// imports and resources and a bill of materials, and for osslsigncode to sign it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "formats/endian.h"
#include "formats/pe_image.h"
#include "formats/pe_resources.h"

namespace support {

struct PeProgram {
  std::uint16_t machine = formats::pe::kMachineAmd64;  // with PE32+ for AMD64, else PE32
  std::uint16_t subsystem = formats::pe::kSubsystemWindowsGui;
  std::uint16_t characteristics = formats::pe::kExecutableImage;
  std::vector<std::string> dlls;                       // none: no import directory
  std::optional<std::string> resource_name, resource;  // an RCDATA resource
  std::size_t size = 0;                                // of the file, at the least
  std::string tail;  // the file's last bytes, which tell programs apart
};

// Where the PE signature lies, and the section in the file and once loaded; the entry
// point is the section's first byte.
inline constexpr std::size_t kPeSignatureAt = 0x40;
inline constexpr std::size_t kPeSectionFile = 0x200;
inline constexpr std::uint32_t kPeSectionAddress = 0x1000;
// The optional headers, with all their data directories.
inline constexpr std::size_t kPeOptional64 =
    formats::pe::optional::kOffsetDirectoriesPe32Plus + 4 +
    formats::pe::kDirectoriesMax * formats::pe::optional::kDirectorySize;
inline constexpr std::size_t kPeOptional32 =
    formats::pe::optional::kOffsetDirectoriesPe32 + 4 +
    formats::pe::kDirectoriesMax * formats::pe::optional::kDirectorySize;
// Where the security directory (address, size) of the 64-bit program lies.
inline constexpr std::size_t kPeSecurity =
    kPeSignatureAt + 4 + formats::pe::coff::kSize +
    formats::pe::optional::kOffsetDirectoriesPe32Plus + 4 +
    formats::pe::kDirectorySecurity * formats::pe::optional::kDirectorySize;
// The section is as long as its tables, and at least as the bytes of the entry point.
inline constexpr std::uint32_t kPeEntryBytes = 0x10;

namespace pe_detail {

inline constexpr std::size_t kImportDescriptor = 20;

// Bytes written field by field, growing to hold each.
class Writer {
 public:
  void u16(std::size_t at, std::uint16_t v) { formats::put_u16le(Place(at, 2).first<2>(), v); }
  void u32(std::size_t at, std::uint32_t v) { formats::put_u32le(Place(at, 4).first<4>(), v); }
  // The text and a NUL after it.
  void text(std::size_t at, const std::string& s) {
    std::copy(s.begin(), s.end(), Place(at, s.size() + 1).begin());
  }
  std::vector<std::uint8_t> bytes;

 private:
  std::span<std::uint8_t> Place(std::size_t at, std::size_t size) {
    if (bytes.size() < at + size) bytes.resize(at + size);
    return std::span(bytes).subspan(at, size);
  }
};

// The section's tables: the import directory at its start, the resource directory (when
// there is a resource) at `resources`, a multiple of 8.
inline std::vector<std::uint8_t> tables(const PeProgram& program, std::size_t& resources) {
  Writer s;
  constexpr std::size_t kNameAt = 12;
  if (!program.dlls.empty()) {
    // The descriptors, one of zeros last, then the names.
    std::size_t names = (program.dlls.size() + 1) * kImportDescriptor;
    for (std::size_t i = 0; i < program.dlls.size(); ++i) {
      s.u32(i * kImportDescriptor + kNameAt, kPeSectionAddress + static_cast<std::uint32_t>(names));
      s.text(names, program.dlls[i]);
      names += program.dlls[i].size() + 1;
    }
  }
  resources = (s.bytes.size() + 7) / 8 * 8;
  if (!program.resource) return s.bytes;
  // Type 10 (RCDATA) -> the name -> language 0x409 -> the data entry -> name and data.
  const std::size_t r = resources;
  const auto level = [&](std::size_t at, bool by_name, std::uint32_t name, std::uint32_t to) {
    s.u16(at + (by_name ? 12 : 14), 1);
    s.u32(at + 16, name);
    s.u32(at + 20, to);
  };
  const std::size_t data_entry = 72, name_at = 88;
  const std::size_t data_at = name_at + 2 + 2 * program.resource_name->size();
  level(r, false, formats::kRtRcdata, 0x8000'0000u | 24);
  level(r + 24, true, 0x8000'0000u | name_at, 0x8000'0000u | 48);
  level(r + 48, false, 0x409, data_entry);
  s.u32(r + data_entry, kPeSectionAddress + static_cast<std::uint32_t>(r + data_at));
  s.u32(r + data_entry + 4, static_cast<std::uint32_t>(program.resource->size()));
  s.u16(r + name_at, static_cast<std::uint16_t>(program.resource_name->size()));
  for (std::size_t i = 0; i < program.resource_name->size(); ++i) {
    s.u16(r + name_at + 2 + 2 * i, static_cast<unsigned char>((*program.resource_name)[i]));
  }
  s.text(r + data_at, *program.resource);
  return s.bytes;
}

}  // namespace pe_detail

// The program's bytes.
inline std::vector<std::uint8_t> pe_image(const PeProgram& program = {}) {
  namespace pe = formats::pe;
  std::size_t resources = 0;
  const std::vector<std::uint8_t> tables = pe_detail::tables(program, resources);
  const bool pe32_plus = program.machine == pe::kMachineAmd64;
  const std::size_t optional_size = pe32_plus ? kPeOptional64 : kPeOptional32;
  pe_detail::Writer w;
  w.bytes.resize(std::max(program.size, kPeSectionFile + tables.size() + program.tail.size()));
  std::copy(tables.begin(), tables.end(), w.bytes.begin() + kPeSectionFile);
  std::copy(program.tail.begin(), program.tail.end(), w.bytes.end() - program.tail.size());
  w.bytes[0] = 'M';
  w.bytes[1] = 'Z';
  w.u32(pe::kOffsetNewHeader, kPeSignatureAt);
  std::copy(pe::kSignature.begin(), pe::kSignature.end(), w.bytes.begin() + kPeSignatureAt);
  const std::size_t coff = kPeSignatureAt + pe::kSignature.size();
  w.u16(coff + pe::coff::kOffsetMachine, program.machine);
  w.u16(coff + pe::coff::kOffsetSections, 1);
  w.u16(coff + pe::coff::kOffsetOptionalSize, static_cast<std::uint16_t>(optional_size));
  w.u16(coff + pe::coff::kOffsetCharacteristics, program.characteristics);
  const std::size_t optional = coff + pe::coff::kSize;
  w.u16(optional + pe::optional::kOffsetMagic,
        pe32_plus ? pe::optional::kMagicPe32Plus : pe::optional::kMagicPe32);
  w.u32(optional + pe::optional::kOffsetEntryPoint, kPeSectionAddress);
  w.u32(optional + pe::optional::kOffsetSizeOfHeaders, kPeSectionFile);
  w.u16(optional + pe::optional::kOffsetSubsystem, program.subsystem);
  const std::size_t count_at = optional + (pe32_plus ? pe::optional::kOffsetDirectoriesPe32Plus
                                                     : pe::optional::kOffsetDirectoriesPe32);
  w.u32(count_at, pe::kDirectoriesMax);
  const auto directory = [&](std::size_t index, std::size_t at, std::size_t size) {
    const std::size_t entry = count_at + 4 + index * pe::optional::kDirectorySize;
    w.u32(entry, kPeSectionAddress + static_cast<std::uint32_t>(at));
    w.u32(entry + 4, static_cast<std::uint32_t>(size));
  };
  if (!program.dlls.empty()) {
    directory(pe::kDirectoryImports, 0, (program.dlls.size() + 1) * pe_detail::kImportDescriptor);
  }
  if (program.resource) directory(pe::kDirectoryResources, resources, tables.size() - resources);
  const std::size_t section = optional + optional_size;
  w.text(section + pe::section::kOffsetName, ".text");
  w.u32(section + pe::section::kOffsetVirtualSize,
        std::max(kPeEntryBytes, static_cast<std::uint32_t>(tables.size())));
  w.u32(section + pe::section::kOffsetVirtualAddress, kPeSectionAddress);
  w.u32(section + pe::section::kOffsetRawSize,
        static_cast<std::uint32_t>(w.bytes.size() - kPeSectionFile));
  w.u32(section + pe::section::kOffsetRawOffset, kPeSectionFile);
  return w.bytes;
}

// The same as a file's contents.
inline std::string pe_program(const PeProgram& program = {}) {
  const std::vector<std::uint8_t> bytes = pe_image(program);
  return std::string(bytes.begin(), bytes.end());
}

// What a signing tool does to a 64-bit program (a bundle too): `padding` zero bytes, up to a
// multiple of 8, then a certificate table of `table` bytes, named by the security directory.
inline std::vector<std::uint8_t> with_signature(std::vector<std::uint8_t> program,
                                                std::size_t padding, std::size_t table = 100) {
  program.resize(program.size() + padding);
  const std::size_t at = program.size();
  program.resize(at + table, 0xa5);
  formats::put_u32le(std::span(program).subspan(kPeSecurity).first<4>(),
                     static_cast<std::uint32_t>(at));
  formats::put_u32le(std::span(program).subspan(kPeSecurity + 4).first<4>(),
                     static_cast<std::uint32_t>(table));
  return program;
}

}  // namespace support
