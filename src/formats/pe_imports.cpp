/*
 * Walks the import directory descriptor by descriptor, looks up each name address through
 * PeHeaders::rest_at and appends the checked name to `dlls`. A directory address of 0 or a
 * descriptor of zeros ends the reading without a problem. After a problem `dlls` still holds the
 * names found before it, so callers have to look at the result first.
 */
#include "formats/pe_imports.h"

#include <algorithm>

#include "formats/endian.h"

namespace formats {

namespace {

constexpr std::size_t kDescriptorSize = 20;
constexpr std::size_t kNameAt = 12;
// A DLL's name is a file name: Windows allows 255 characters.
constexpr std::size_t kMaxName = 255;

Problem bad(const std::string& why) { return Problem{.text = "import directory: " + why}; }

}  // namespace

std::optional<Problem> read_imports(const PeHeaders& headers, std::span<const std::uint8_t> file,
                                    std::vector<std::string>& dlls) {
  dlls.clear();
  const std::uint32_t address = headers.directories[pe::kDirectoryImports].address;
  if (address == 0) return std::nullopt;
  const std::optional<std::span<const std::uint8_t>> table = headers.rest_at(file, address);
  if (!table) return bad("outside the file");
  for (std::size_t at = 0;; at += kDescriptorSize) {
    if (at + kDescriptorSize > table->size()) return bad("not ended");
    const std::span<const std::uint8_t> descriptor = table->subspan(at, kDescriptorSize);
    if (std::all_of(descriptor.begin(), descriptor.end(), [](std::uint8_t b) { return b == 0; })) {
      return std::nullopt;
    }
    const std::uint32_t name_address = get_u32le(descriptor.subspan(kNameAt).first<4>());
    const std::optional<std::span<const std::uint8_t>> name = headers.rest_at(file, name_address);
    if (!name) return bad("a DLL's name outside the file");
    // One byte more than the longest name is searched: a name of 255 characters still shows its
    // NUL at index 255, while 256 bytes without one leave `end` at 256, which is refused.
    const auto end = std::find(name->begin(), name->begin() + std::min(name->size(), kMaxName + 1),
                               std::uint8_t{0});
    if (end == name->end() || end - name->begin() > static_cast<std::ptrdiff_t>(kMaxName)) {
      return bad("a DLL's name not ended");
    }
    std::string dll(name->begin(), end);
    if (dll.empty() ||
        !std::all_of(dll.begin(), dll.end(), [](char c) { return c > ' ' && c < 0x7f; })) {
      return bad("a DLL's name that is no file name");
    }
    dlls.push_back(std::move(dll));
  }
}

}  // namespace formats
