// "weiherix-medium medium sbom": the bill of materials of what a vendor ships, a CycloneDX
// 1.6 JSON document. It names the product and its version; every file shipped with its
// SHA-256, inside the bundle or image that carries it; for each Windows program the
// libraries linked into it with their versions, as the program's own list says
// (formats/components.h), and the DLLs it imports, each DLL the medium does not carry as a
// component of the operating system. The same files give the same document.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "medium/outcome.h"

namespace medium {

struct SbomOptions {
  std::filesystem::path target;  // a medium folder, a bundle or a CD image (open_medium.h)
  // When the document says it was made (seconds since 1970, UTC); none: it says nothing.
  std::optional<std::int64_t> timestamp;
  // The tool that makes it, as the document names it.
  std::string tool_name, tool_version;
};

struct Sbom : Outcome {
  std::string document;      // empty when an error kept it from being made
  std::size_t files = 0;     // shipped files, the bundle or image among them
  std::size_t programs = 0;  // Windows programs among them
};

Sbom make_sbom(const SbomOptions& options);

}  // namespace medium
