#include "formats/pe_image.h"

#include <algorithm>
#include <charconv>

#include "formats/endian.h"

namespace formats {

namespace {

Problem fehler(std::string text) { return {Problem::Severity::error, std::move(text)}; }

PeRead failed(std::string text) { return {std::nullopt, fehler(std::move(text))}; }

// By to_chars, not printf: the launcher reads these headers too, and the C library's printf
// with its floating-point conversion would be a sixth of its bytes.
std::string hex(std::uint32_t value) {
  char digits[8];
  const auto end = std::to_chars(digits, digits + sizeof digits, value, 16).ptr;
  return "0x" + std::string(digits, end);
}

// The field of width N at `at` of bytes whose bounds the caller has checked.
template <std::size_t N>
std::span<const std::uint8_t, N> field(std::span<const std::uint8_t> bytes, std::size_t at) {
  return bytes.subspan(at).first<N>();
}

std::uint16_t u16(std::span<const std::uint8_t> bytes, std::size_t at) {
  return get_u16le(field<2>(bytes, at));
}

std::uint32_t u32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return get_u32le(field<4>(bytes, at));
}

PeSection decode_section(std::span<const std::uint8_t, pe::section::kSize> entry) {
  using namespace pe::section;
  PeSection s;
  const auto name = entry.first<kSizeName>();
  s.name.assign(name.begin(), std::find(name.begin(), name.end(), 0));
  s.virtual_size = get_u32le(entry.subspan<kOffsetVirtualSize, 4>());
  s.virtual_address = get_u32le(entry.subspan<kOffsetVirtualAddress, 4>());
  s.raw_size = get_u32le(entry.subspan<kOffsetRawSize, 4>());
  s.raw_offset = get_u32le(entry.subspan<kOffsetRawOffset, 4>());
  return s;
}

// The directories behind their count at `count_at` of the optional header: only as many as
// the header both names and holds.
void decode_directories(std::span<const std::uint8_t> optional, std::size_t count_at,
                        PeHeaders& h) {
  const std::size_t first = count_at + 4;
  const std::size_t count =
      std::min<std::uint64_t>({u32(optional, count_at), h.directories.size(),
                               (optional.size() - first) / pe::optional::kDirectorySize});
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = first + i * pe::optional::kDirectorySize;
    h.directories[i] = {u32(optional, at), u32(optional, at + 4)};
  }
}

std::string section_label(std::size_t index, const PeSection& s) {
  return "section " + std::to_string(index + 1) + " (" + s.name + ")";
}

}  // namespace

PeRead read_pe_headers(std::span<const std::uint8_t> start, std::uint64_t file_size) {
  if (start.size() > file_size) start = start.first(static_cast<std::size_t>(file_size));
  if (start.size() < pe::kDosHeaderSize || start[0] != 'M' || start[1] != 'Z') {
    return failed(start.empty() ? "empty" : "no DOS header (\"MZ\")");
  }
  const std::uint64_t at = u32(start, pe::kOffsetNewHeader);
  const std::uint64_t coff_at = at + pe::kSignature.size();
  const std::uint64_t optional_at = coff_at + pe::coff::kSize;
  if (optional_at > start.size() ||
      !std::equal(pe::kSignature.begin(), pe::kSignature.end(), start.begin() + at,
                  [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; })) {
    return failed("no PE header");
  }
  const std::span<const std::uint8_t> coff = start.subspan(static_cast<std::size_t>(coff_at));
  PeHeaders h;
  h.pe_offset = static_cast<std::uint32_t>(at);
  h.machine = u16(coff, pe::coff::kOffsetMachine);
  h.symbol_table = u32(coff, pe::coff::kOffsetSymbolTable);
  h.symbols = u32(coff, pe::coff::kOffsetSymbols);
  h.characteristics = u16(coff, pe::coff::kOffsetCharacteristics);
  const std::uint16_t section_count = u16(coff, pe::coff::kOffsetSections);
  const std::uint16_t optional_size = u16(coff, pe::coff::kOffsetOptionalSize);
  const std::uint64_t sections_at = optional_at + optional_size;
  h.headers_end = sections_at + std::uint64_t{section_count} * pe::section::kSize;
  if (h.headers_end > start.size()) {
    return failed(h.headers_end > file_size
                      ? "the headers reach past the end of the file"
                      : "the headers are longer than " + std::to_string(start.size()) + " bytes");
  }
  const std::span<const std::uint8_t> optional =
      start.subspan(static_cast<std::size_t>(optional_at), optional_size);
  if (optional.size() < pe::optional::kOffsetMagic + 2) return failed("no optional header");
  const std::uint16_t magic = u16(optional, pe::optional::kOffsetMagic);
  if (magic != pe::optional::kMagicPe32 && magic != pe::optional::kMagicPe32Plus) {
    return failed("optional header of unknown kind " + hex(magic));
  }
  h.pe32_plus = magic == pe::optional::kMagicPe32Plus;
  const std::size_t count_at =
      h.pe32_plus ? pe::optional::kOffsetDirectoriesPe32Plus : pe::optional::kOffsetDirectoriesPe32;
  const std::size_t fixed = count_at + 4;
  if (optional.size() < fixed) {
    return failed("optional header of " + std::to_string(optional.size()) + " bytes, at least " +
                  std::to_string(fixed));
  }
  h.entry_point = u32(optional, pe::optional::kOffsetEntryPoint);
  h.size_of_headers = u32(optional, pe::optional::kOffsetSizeOfHeaders);
  h.checksum_field = static_cast<std::size_t>(optional_at) + pe::optional::kOffsetCheckSum;
  h.checksum = u32(optional, pe::optional::kOffsetCheckSum);
  h.subsystem = u16(optional, pe::optional::kOffsetSubsystem);
  h.dll_characteristics = u16(optional, pe::optional::kOffsetDllCharacteristics);
  decode_directories(optional, count_at, h);
  for (std::size_t i = 0; i < section_count; ++i) {
    const std::size_t entry_at = static_cast<std::size_t>(sections_at) + i * pe::section::kSize;
    PeSection s = decode_section(field<pe::section::kSize>(start, entry_at));
    if (s.raw_size != 0) {
      const std::uint64_t end = std::uint64_t{s.raw_offset} + s.raw_size;
      if (end > file_size) return failed(section_label(i, s) + " lies beyond the end of the file");
      h.image_end = std::max(h.image_end, end);
    }
    h.sections.push_back(std::move(s));
  }
  return {std::move(h), std::nullopt};
}

std::optional<std::span<const std::uint8_t>> PeHeaders::rest_at(std::span<const std::uint8_t> file,
                                                                std::uint32_t address) const {
  for (const PeSection& s : sections) {
    // The part of a section that the file holds: its size in the file, or less when the
    // section is smaller once loaded (the rest of the file part is padding).
    const std::uint32_t held =
        s.virtual_size == 0 ? s.raw_size : std::min(s.virtual_size, s.raw_size);
    if (address < s.virtual_address || address - s.virtual_address >= held) continue;
    const std::uint64_t begin = std::uint64_t{s.raw_offset} + (address - s.virtual_address);
    const std::uint64_t end = std::uint64_t{s.raw_offset} + held;
    if (end > file.size()) return std::nullopt;
    return file.subspan(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
  }
  return std::nullopt;
}

std::optional<std::span<const std::uint8_t>> PeHeaders::at(std::span<const std::uint8_t> file,
                                                           std::uint32_t address,
                                                           std::size_t count) const {
  const std::optional<std::span<const std::uint8_t>> rest = rest_at(file, address);
  if (!rest || rest->size() < count) return std::nullopt;
  return rest->first(count);
}

std::optional<Problem> windows_gui_problem(const PeHeaders& h) {
  if (h.machine != pe::kMachineI386 && h.machine != pe::kMachineAmd64) {
    return fehler("a program for machine " + pe_machine_name(h.machine) + ", not i386 or AMD64");
  }
  if (h.pe32_plus != (h.machine == pe::kMachineAmd64)) {
    return fehler(std::string(h.pe32_plus ? "a PE32+" : "a PE32") + " header, not the one of " +
                  pe_machine_name(h.machine));
  }
  if ((h.characteristics & pe::kExecutableImage) == 0) return fehler("not an executable image");
  if ((h.characteristics & pe::kDll) != 0) return fehler("a DLL, not a program");
  if (h.subsystem != pe::kSubsystemWindowsGui) {
    return fehler(h.subsystem == pe::kSubsystemWindowsConsole
                      ? std::string("a console program, not a Windows GUI program")
                      : "subsystem " + std::to_string(h.subsystem) + ", not Windows GUI");
  }
  const bool entry_in_section =
      std::any_of(h.sections.begin(), h.sections.end(), [&h](const PeSection& s) {
        const std::uint64_t size = std::max(s.virtual_size, s.raw_size);
        return h.entry_point >= s.virtual_address &&
               h.entry_point - std::uint64_t{s.virtual_address} < size;
      });
  if (!entry_in_section) {
    return fehler("the entry point " + hex(h.entry_point) + " lies in no section");
  }
  return std::nullopt;
}

std::string pe_machine_name(std::uint16_t machine) {
  if (machine == pe::kMachineI386) return "i386";
  if (machine == pe::kMachineAmd64) return "AMD64";
  return hex(machine);
}

std::optional<Problem> pe_signature(const PeHeaders& h, std::uint64_t file_size,
                                    std::uint64_t& table) {
  table = 0;
  const PeDataDirectory& security = h.directories[pe::kDirectorySecurity];
  if (security.size == 0) return std::nullopt;
  if (security.address < h.headers_end || security.address > file_size ||
      file_size - security.address < security.size) {
    return fehler("the signature lies outside the file");
  }
  table = security.address;
  return std::nullopt;
}

std::optional<bool> pe_signed(std::span<const std::uint8_t> start, std::uint64_t file_size) {
  const PeRead read = read_pe_headers(start, file_size);
  std::uint64_t table = 0;
  if (!read.headers || pe_signature(*read.headers, file_size, table)) return std::nullopt;
  return table != 0;
}

}  // namespace formats
