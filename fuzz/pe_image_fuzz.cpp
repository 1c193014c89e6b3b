// The headers of a Windows program as the tool reads setup.exe and launcher.exe: the
// input is the whole file. Besides memory errors it checks that headers taken as read
// have their signature inside the file and every section's bytes there too, and that the
// same bytes cut to their first part give no other headers.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "formats/pe_image.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> datei(data, size);
  const formats::PeRead read = formats::read_pe_headers(datei, size);
  if (read.problem.has_value() == read.headers.has_value()) std::abort();  // one of the two
  if (!read.headers) return 0;
  const formats::PeHeaders& h = *read.headers;
  if (std::uint64_t{h.pe_offset} + 4 > size) std::abort();
  for (const formats::PeSection& s : h.sections) {
    if (s.raw_size != 0 && std::uint64_t{s.raw_offset} + s.raw_size > size) std::abort();
  }
  formats::windows_gui_problem(h);
  // The start of the file is as good as the whole of it, once it holds the headers.
  const formats::PeRead start = formats::read_pe_headers(datei.first(size / 2), size);
  if (start.headers && (start.headers->machine != h.machine ||
                        start.headers->sections.size() != h.sections.size())) {
    std::abort();
  }
  return 0;
}
