// The headers of a Windows program as the tool reads setup.exe, launcher.exe and every
// program of a medium: the input is the whole file. Besides memory errors it checks that
// headers taken as read have their signature, section table and every section's bytes
// inside the file, that the same bytes cut to their first part give no other headers, and
// that what builds on the headers stays inside the file too: the DLLs of the import
// directory, the COMPONENTS resource, the checksum field and the signature's table.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "formats/components.h"
#include "formats/pe_checksum.h"
#include "formats/pe_image.h"
#include "formats/pe_imports.h"
#include "formats/pe_resources.h"

namespace {

bool inside(std::span<const std::uint8_t> part, std::span<const std::uint8_t> file) {
  return part.data() >= file.data() && part.data() + part.size() <= file.data() + file.size();
}

// The readers of the tables, on the whole file and on the file cut behind its headers.
void read_tables(const formats::PeHeaders& h, std::span<const std::uint8_t> file) {
  std::vector<std::string> dlls;
  if (!formats::read_imports(h, file, dlls)) {
    for (const std::string& dll : dlls) {
      if (dll.empty() || dll.size() > 255) std::abort();
    }
  }
  std::optional<std::span<const std::uint8_t>> list;
  if (!formats::find_resource(h, file, formats::kRtRcdata, formats::kComponentsResource, list) &&
      list && !inside(*list, file)) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> datei(data, size);
  const formats::PeRead read = formats::read_pe_headers(datei, size);
  if (read.problem.has_value() == read.headers.has_value()) std::abort();  // one of the two
  if (!read.headers) return 0;
  const formats::PeHeaders& h = *read.headers;
  if (std::uint64_t{h.pe_offset} + 4 > size || h.headers_end > size || h.image_end > size) {
    std::abort();
  }
  for (const formats::PeSection& s : h.sections) {
    if (s.raw_size != 0 && std::uint64_t{s.raw_offset} + s.raw_size > size) std::abort();
  }
  formats::windows_gui_problem(h);
  if (formats::pe_checksum_field(datei) != h.checksum_field || h.checksum_field + 4 > size) {
    std::abort();
  }
  std::uint64_t table = 0;
  if (!formats::pe_signature(h, size, table) && table != 0 &&
      (table < h.headers_end || table > size)) {
    std::abort();
  }
  read_tables(h, datei);
  read_tables(h, datei.first(static_cast<std::size_t>(h.headers_end)));
  // The start of the file is as good as the whole of it, once it holds the headers.
  const formats::PeRead start = formats::read_pe_headers(datei.first(size / 2), size);
  if (start.headers && (start.headers->machine != h.machine ||
                        start.headers->sections.size() != h.sections.size())) {
    std::abort();
  }
  return 0;
}
