// What a Windows program's PE headers say, as a reviewer's tools read them: the headers and
// sections as formats/pe_image.h reads them, the DLLs of the import directory, and the
// manifest and version block of the resources, which only the test of the shipped programs
// looks at. Every read is checked against the file's bounds; the first problem is named in
// `fehler`.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "formats/endian.h"
#include "formats/pe_image.h"
#include "formats/pe_imports.h"
#include "formats/pe_resources.h"

namespace support {

struct PeFile : formats::PeHeaders {
  std::vector<std::string> imports;  // the DLLs, in lower case
  std::optional<std::string> manifest;
  std::optional<std::string> file_version;  // "3.7.0.0", from the version block's fixed part
  std::string fehler;                       // empty when all was read
};

namespace pe_detail {

inline constexpr std::uint16_t kRtVersion = 16, kRtManifest = 24;
// The names a program's manifest and version block have: CREATEPROCESS_MANIFEST_RESOURCE_ID
// and VS_VERSION_INFO.
inline constexpr std::uint16_t kManifestId = 1, kVersionId = 1;

inline std::string lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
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
  formats::PeRead read = formats::read_pe_headers(bytes, bytes.size());
  if (read.problem) {
    pe.fehler = read.problem->text;
    return pe;
  }
  static_cast<formats::PeHeaders&>(pe) = std::move(*read.headers);
  std::optional<formats::Problem> problem = formats::read_imports(pe, bytes, pe.imports);
  for (std::string& dll : pe.imports) dll = lower(dll);
  std::optional<std::span<const std::uint8_t>> manifest, version;
  if (!problem) problem = formats::find_resource(pe, bytes, kRtManifest, kManifestId, manifest);
  if (!problem) problem = formats::find_resource(pe, bytes, kRtVersion, kVersionId, version);
  if (manifest) pe.manifest.emplace(manifest->begin(), manifest->end());
  if (version) pe.file_version = file_version(*version);
  if (problem) pe.fehler = problem->text;
  return pe;
}

}  // namespace support
