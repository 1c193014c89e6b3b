// The smallest file that readers of a Windows program take for a Windows GUI program: the
// DOS header, the PE signature, a COFF header, an optional header with 16 data directories
// and one section holding the entry point, then zero bytes. Enough for the tool's check of
// setup.exe and launcher.exe, for the bundle's readers, which look only at the security
// directory, and for osslsigncode to sign it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/endian.h"
#include "formats/pe_image.h"

namespace support {

inline constexpr std::size_t kPeKopf = 64;
// The 64-bit optional header: 112 bytes of fields, 16 data directories of 8 bytes.
inline constexpr std::size_t kPeOptional64 = 112 + 16 * 8;
inline constexpr std::size_t kPeOptional32 = 96 + 16 * 8;
// Where the security directory (address, size) of the 64-bit image lies.
inline constexpr std::size_t kPeSicherheit = kPeKopf + 4 + 20 + 112 + 4 * 8;
// The one section's bytes begin here, after every header.
inline constexpr std::size_t kPeAbschnitt = 512;
inline constexpr std::uint32_t kPeEinsprung = 0x1000;

struct PeArt {
  std::uint16_t machine = formats::pe::kMachineAmd64;
  std::uint16_t subsystem = formats::pe::kSubsystemWindowsGui;
  std::uint16_t characteristics = formats::pe::kExecutableImage;
};

// A program of `size` bytes (at least kPeAbschnitt): the section holds what lies after
// the headers. The optional header is the one of the machine: PE32+ for AMD64, else PE32.
inline std::vector<std::uint8_t> pe_image(std::size_t size = kPeAbschnitt, PeArt art = {}) {
  using namespace formats;
  const bool pe32_plus = art.machine == pe::kMachineAmd64;
  const std::size_t optional_size = pe32_plus ? kPeOptional64 : kPeOptional32;
  std::vector<std::uint8_t> out(std::max(size, kPeAbschnitt));
  const std::span<std::uint8_t> bytes(out);
  out[0] = 'M';
  out[1] = 'Z';
  put_u32le(bytes.subspan<pe::kOffsetNewHeader, 4>(), kPeKopf);
  std::copy_n(pe::kSignature.begin(), 4, out.begin() + kPeKopf);
  const std::span<std::uint8_t> coff = bytes.subspan(kPeKopf + 4);
  put_u16le(coff.subspan(pe::coff::kOffsetMachine).first<2>(), art.machine);
  put_u16le(coff.subspan(pe::coff::kOffsetSections).first<2>(), 1);
  put_u16le(coff.subspan(pe::coff::kOffsetOptionalSize).first<2>(),
            static_cast<std::uint16_t>(optional_size));
  put_u16le(coff.subspan(pe::coff::kOffsetCharacteristics).first<2>(), art.characteristics);
  const std::span<std::uint8_t> optional = coff.subspan(pe::coff::kSize);
  put_u16le(optional.subspan(pe::optional::kOffsetMagic).first<2>(),
            pe32_plus ? pe::optional::kMagicPe32Plus : pe::optional::kMagicPe32);
  put_u32le(optional.subspan(pe::optional::kOffsetEntryPoint).first<4>(), kPeEinsprung);
  put_u32le(optional.subspan(pe::optional::kOffsetSizeOfHeaders).first<4>(), kPeAbschnitt);
  put_u16le(optional.subspan(pe::optional::kOffsetSubsystem).first<2>(), art.subsystem);
  const std::size_t directories =
      pe32_plus ? pe::optional::kOffsetDirectoriesPe32Plus : pe::optional::kOffsetDirectoriesPe32;
  put_u32le(optional.subspan(directories).first<4>(), 16);
  const std::span<std::uint8_t> section = optional.subspan(optional_size);
  std::copy_n(".text", 5, section.begin());
  put_u32le(section.subspan(pe::section::kOffsetVirtualSize).first<4>(), 0x10);
  put_u32le(section.subspan(pe::section::kOffsetVirtualAddress).first<4>(), kPeEinsprung);
  put_u32le(section.subspan(pe::section::kOffsetRawSize).first<4>(),
            static_cast<std::uint32_t>(out.size() - kPeAbschnitt));
  put_u32le(section.subspan(pe::section::kOffsetRawOffset).first<4>(), kPeAbschnitt);
  return out;
}

// A program as a file's contents, its section ending in `kennung`, which tells programs
// apart.
inline std::string pe_program(std::string_view kennung = {}, PeArt art = {}) {
  std::vector<std::uint8_t> bytes = pe_image(kPeAbschnitt + kennung.size(), art);
  std::copy(kennung.begin(), kennung.end(), bytes.begin() + kPeAbschnitt);
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace support
