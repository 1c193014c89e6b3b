// What a Windows program's PE headers say, as a reviewer's tools read them: the COFF and
// optional header fields, the sections, the DLLs of the import table, and the manifest and
// version block of the resources. For the test of the shipped programs; every read is
// checked against the file's bounds, and the first that fails is named in `fehler`.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "formats/endian.h"

namespace support {

struct PeSection {
  std::string name;  // as the header has it: "/4" for a long name in the string table
  std::uint32_t address = 0, size = 0, raw_offset = 0, raw_size = 0;
};

struct PeFile {
  std::uint16_t machine = 0;  // 0x14c i386, 0x8664 x64
  std::uint16_t characteristics = 0;
  std::uint32_t symbol_table = 0, symbols = 0;
  std::uint16_t subsystem = 0;  // 2 window, 3 console
  std::uint16_t dll_characteristics = 0;
  std::size_t checksum_field = 0;
  std::uint32_t checksum = 0;
  std::vector<PeSection> sections;
  std::vector<std::string> imports;  // the DLLs, in lower case
  std::optional<std::string> manifest;
  std::optional<std::string> file_version;  // "3.7.0.0", from the version block's fixed part
  std::string fehler;                       // empty when all was read
};

namespace pe_detail {

class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  bool ok() const { return fehler.empty(); }
  std::uint16_t u16(std::size_t at) {
    return fits(at, 2) ? formats::get_u16le(bytes_.subspan(at).first<2>()) : 0;
  }
  std::uint32_t u32(std::size_t at) {
    return fits(at, 4) ? formats::get_u32le(bytes_.subspan(at).first<4>()) : 0;
  }
  std::string text(std::size_t at, std::size_t max) {
    std::string out;
    while (fits(at + out.size(), 1) && out.size() < max && bytes_[at + out.size()] != 0) {
      out += static_cast<char>(bytes_[at + out.size()]);
    }
    return out;
  }
  std::span<const std::uint8_t> part(std::size_t at, std::size_t size) {
    return fits(at, size) ? bytes_.subspan(at, size) : std::span<const std::uint8_t>();
  }
  bool fits(std::size_t at, std::size_t size) {
    if (at <= bytes_.size() && bytes_.size() - at >= size) return true;
    if (fehler.empty()) fehler = "a read at " + std::to_string(at) + " passes the end";
    return false;
  }
  std::string fehler;

 private:
  std::span<const std::uint8_t> bytes_;
};

// The file offset of an address of the image; nothing where no section holds it.
inline std::optional<std::size_t> offset_of(const PeFile& pe, std::uint32_t address) {
  for (const PeSection& s : pe.sections) {
    if (address >= s.address && address - s.address < std::max(s.size, s.raw_size)) {
      return s.raw_offset + (address - s.address);
    }
  }
  return std::nullopt;
}

inline std::string lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// The data of the first resource of `type` (any name, any language), from the resource
// directory at file offset `root` whose section begins at address `base`.
inline std::optional<std::span<const std::uint8_t>> resource(Reader& r, const PeFile& pe,
                                                             std::size_t root, std::uint32_t type) {
  // A directory: 16 bytes, the counts of named and numbered entries at 12 and 14, then
  // entries of 8 bytes: name or number, and the offset of a subdirectory (high bit) or of
  // a data entry, from the directory's root.
  const auto entries = [&](std::size_t dir) { return r.u16(dir + 12) + r.u16(dir + 14); };
  const std::size_t types = root;
  for (int i = 0; i < entries(types); ++i) {
    const std::size_t entry = types + 16 + 8 * i;
    if (r.u32(entry) != type) continue;
    std::size_t next = r.u32(entry + 4);
    // Type, then name, then language: take the first of each.
    for (int level = 0; level < 2 && (next & 0x80000000u); ++level) {
      next = r.u32(root + (next & 0x7fffffffu) + 16 + 4);
    }
    if (next & 0x80000000u) return std::nullopt;
    const std::size_t data = root + next;
    const std::optional<std::size_t> at = offset_of(pe, r.u32(data));
    if (!at) return std::nullopt;
    const std::span<const std::uint8_t> bytes = r.part(*at, r.u32(data + 4));
    return r.ok() ? std::optional(bytes) : std::nullopt;
  }
  return std::nullopt;
}

// The version block's fixed part begins with the signature FEEF04BD; its file version
// follows as two 32-bit words, most significant first.
inline std::optional<std::string> file_version(std::span<const std::uint8_t> block) {
  for (std::size_t i = 0; i + 16 <= block.size(); i += 4) {
    if (formats::get_u32le(block.subspan(i).first<4>()) != 0xfeef04bdu) continue;
    const std::uint32_t ms = formats::get_u32le(block.subspan(i + 8).first<4>());
    const std::uint32_t ls = formats::get_u32le(block.subspan(i + 12).first<4>());
    return std::to_string(ms >> 16) + "." + std::to_string(ms & 0xffff) + "." +
           std::to_string(ls >> 16) + "." + std::to_string(ls & 0xffff);
  }
  return std::nullopt;
}

}  // namespace pe_detail

inline PeFile read_pe(std::span<const std::uint8_t> bytes) {
  using namespace pe_detail;
  PeFile pe;
  Reader r(bytes);
  const std::size_t neu = r.u32(0x3c);
  if (r.u16(0) != 0x5a4d || r.u32(neu) != 0x4550) {
    pe.fehler = "no PE image";
    return pe;
  }
  const std::size_t coff = neu + 4, optional = coff + 20;
  pe.machine = r.u16(coff);
  const std::uint16_t section_count = r.u16(coff + 2);
  pe.symbol_table = r.u32(coff + 8);
  pe.symbols = r.u32(coff + 12);
  const std::uint16_t optional_size = r.u16(coff + 16);
  pe.characteristics = r.u16(coff + 18);
  const bool plus = r.u16(optional) == 0x20b;
  pe.checksum_field = optional + 64;
  pe.checksum = r.u32(pe.checksum_field);
  pe.subsystem = r.u16(optional + 68);
  pe.dll_characteristics = r.u16(optional + 70);
  const std::size_t directories = optional + (plus ? 112 : 96);
  for (int i = 0; i < section_count; ++i) {
    const std::size_t at = optional + optional_size + 40 * i;
    pe.sections.push_back(
        {r.text(at, 8), r.u32(at + 12), r.u32(at + 8), r.u32(at + 20), r.u32(at + 16)});
  }
  // The import table: descriptors of 20 bytes up to one of zeros, the DLL's name at 12.
  if (const std::optional<std::size_t> table = offset_of(pe, r.u32(directories + 8))) {
    for (std::size_t d = *table; r.ok() && r.u32(d + 12) != 0; d += 20) {
      const std::optional<std::size_t> name = offset_of(pe, r.u32(d + 12));
      if (!name) break;
      pe.imports.push_back(lower(r.text(*name, 256)));
    }
  }
  if (const std::optional<std::size_t> root = offset_of(pe, r.u32(directories + 16))) {
    constexpr std::uint32_t kManifest = 24, kVersion = 16;
    if (const auto m = resource(r, pe, *root, kManifest)) pe.manifest.emplace(m->begin(), m->end());
    if (const auto v = resource(r, pe, *root, kVersion)) pe.file_version = file_version(*v);
  }
  pe.fehler = r.fehler;
  return pe;
}

}  // namespace support
