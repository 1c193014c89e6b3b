// The DLLs a Windows program imports, read from its import directory: what it needs of the
// system beside itself, which a bill of materials lists.
//
// The import directory (data directory 1) is an array of descriptors of 20 bytes, ended by
// one of zeros: the import lookup table's address u32, time stamp u32, forwarder chain u32,
// the address of the DLL's name u32 (at 12; a NUL-terminated ASCII text) and the import
// address table's address u32. The layout is in docs/formats/pe-image.md.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "formats/pe_image.h"
#include "formats/problem.h"

namespace formats {

// The names of the DLLs in the order the program lists them, as it spells them
// ("KERNEL32.dll"); none when it has no import directory. `file` is the program of these
// headers from its start and may be cut behind its sections (PeHeaders::image_end). A
// problem when the directory or a name lies outside the file or is not ended.
std::optional<Problem> read_imports(const PeHeaders& headers, std::span<const std::uint8_t> file,
                                    std::vector<std::string>& dlls);

}  // namespace formats
