// A small Windows program as the tool's readers see one: PE headers of either width and one
// section that holds an import directory naming the given DLLs and, when given, a resource
// directory with one RCDATA resource of the given name. The code is missing: enough for
// the readers of imports and resources, for a bill of materials of a medium, and for the
// tool's check that a medium's programs are Windows GUI programs.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "formats/endian.h"

namespace support {

struct PeProgram {
  bool wide = true;  // 64 bits, else 32
  std::vector<std::string> dlls = {"KERNEL32.dll", "msvcrt.dll"};
  std::optional<std::string> resource_name, resource;  // an RCDATA resource
};

// Where the section lies in the file and once loaded.
inline constexpr std::uint32_t kPeSectionFile = 0x200, kPeSectionAddress = 0x1000;

class PeBytes {
 public:
  explicit PeBytes(std::size_t size) : bytes_(size) {}
  void u16(std::size_t at, std::uint16_t v) {
    Grow(at + 2), formats::put_u16le(Span(at).first<2>(), v);
  }
  void u32(std::size_t at, std::uint32_t v) {
    Grow(at + 4), formats::put_u32le(Span(at).first<4>(), v);
  }
  void text(std::size_t at, const std::string& s) {
    Grow(at + s.size() + 1);
    std::copy(s.begin(), s.end(), bytes_.begin() + at);
  }
  std::size_t size() const { return bytes_.size(); }
  std::string str() const { return std::string(bytes_.begin(), bytes_.end()); }

 private:
  void Grow(std::size_t size) {
    if (bytes_.size() < size) bytes_.resize(size);
  }
  std::span<std::uint8_t> Span(std::size_t at) { return std::span(bytes_).subspan(at); }
  std::vector<std::uint8_t> bytes_;
};

// The section's bytes: the import directory at its start, the resource directory (when
// there is a resource) at `resources`.
inline PeBytes pe_section(const PeProgram& program, std::size_t& resources) {
  PeBytes s(0);
  std::size_t names = (program.dlls.size() + 1) * 20;
  for (std::size_t i = 0; i < program.dlls.size(); ++i) {
    s.u32(i * 20 + 12, kPeSectionAddress + static_cast<std::uint32_t>(names));
    s.text(names, program.dlls[i]);
    names += program.dlls[i].size() + 1;
  }
  s.u32(program.dlls.size() * 20 + 16, 0);  // the descriptor of zeros that ends the list
  resources = (std::max(s.size(), names) + 7) / 8 * 8;
  if (!program.resource) return s;
  // Type 10 (RCDATA) -> the name -> language 0x409 -> the data entry -> name and data.
  const std::size_t r = resources;
  const auto level = [&](std::size_t at, bool by_name, std::uint32_t name, std::uint32_t to) {
    s.u16(at + (by_name ? 12 : 14), 1);
    s.u32(at + 16, name);
    s.u32(at + 20, to);
  };
  const std::size_t data_entry = 72, name_at = 88;
  const std::size_t data_at = name_at + 2 + 2 * program.resource_name->size();
  level(r, false, 10, 0x8000'0000u | 24);
  level(r + 24, true, 0x8000'0000u | name_at, 0x8000'0000u | 48);
  level(r + 48, false, 0x409, data_entry);
  s.u32(r + data_entry, kPeSectionAddress + static_cast<std::uint32_t>(r + data_at));
  s.u32(r + data_entry + 4, static_cast<std::uint32_t>(program.resource->size()));
  s.u16(r + name_at, static_cast<std::uint16_t>(program.resource_name->size()));
  for (std::size_t i = 0; i < program.resource_name->size(); ++i) {
    s.u16(r + name_at + 2 + 2 * i, static_cast<unsigned char>((*program.resource_name)[i]));
  }
  s.text(r + data_at, *program.resource);
  return s;
}

inline std::string pe_program(const PeProgram& program = {}) {
  std::size_t resources = 0;
  const PeBytes section = pe_section(program, resources);
  const std::string content = section.str();
  const std::size_t optional_size = program.wide ? 240 : 224;
  const std::size_t count_at = 24 + (program.wide ? 108 : 92);  // from the signature
  PeBytes pe(kPeSectionFile);
  pe.text(0, "MZ");
  pe.u32(0x3c, 0x40);
  pe.text(0x40, std::string("PE\0\0", 4));
  pe.u16(0x44, program.wide ? 0x8664 : 0x14c);
  pe.u16(0x46, 1);
  pe.u16(0x54, static_cast<std::uint16_t>(optional_size));
  pe.u16(0x56, 0x0002);  // an executable image
  pe.u16(0x58, program.wide ? 0x20b : 0x10b);
  pe.u32(0x58 + 16, kPeSectionAddress);  // the entry point, in the section
  pe.u16(0x58 + 68, 2);                  // a window program
  pe.u32(0x40 + count_at, 16);
  pe.u32(0x40 + count_at + 4 + 8, kPeSectionAddress);  // imports
  pe.u32(0x40 + count_at + 8 + 8, static_cast<std::uint32_t>((program.dlls.size() + 1) * 20));
  if (program.resource) {
    pe.u32(0x40 + count_at + 4 + 16, kPeSectionAddress + static_cast<std::uint32_t>(resources));
    pe.u32(0x40 + count_at + 8 + 16, static_cast<std::uint32_t>(content.size() - resources));
  }
  const std::size_t table = 0x58 + optional_size;
  pe.text(table, ".data");
  pe.u32(table + 8, static_cast<std::uint32_t>(content.size()));
  pe.u32(table + 12, kPeSectionAddress);
  pe.u32(table + 16, static_cast<std::uint32_t>(content.size()));
  pe.u32(table + 20, kPeSectionFile);
  return pe.str() + content;
}

}  // namespace support
