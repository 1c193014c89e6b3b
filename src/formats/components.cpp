/*
 * Reads a program's component list in two passes: the whole text is first searched for control
 * characters, then split into lines and each line into fields. The pieces are views into the
 * caller's bytes and are copied into strings only when a component is built.
 */
#include "formats/components.h"

#include <algorithm>

namespace formats {

namespace {

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  // There is always one part more than separators, so a text ending in a line end yields an empty
  // last part, which the reader skips.
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

}  // namespace

std::optional<Problem> read_components(std::span<const std::uint8_t> bytes, Components& out) {
  // Earlier contents go first. After a problem, `out` may still hold the components of the lines
  // before it.
  out = {};
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // Tabs separate the fields; no other control character belongs in the list. Bytes above
  // 0x7f are UTF-8, which the reader of the list checks where it writes them out.
  if (std::any_of(text.begin(), text.end(), [](char c) {
        // Without the cast, UTF-8 bytes would be negative where char is signed and count as
        // control characters. A carriage return is refused as well.
        return static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n';
      })) {
    return Problem{.text = "list of components: a control character"};
  }
  std::size_t number = 0;
  for (const std::string_view line : split(text, '\n')) {
    ++number;
    if (line.empty()) continue;
    const std::vector<std::string_view> fields = split(line, '\t');
    // This applies to lines of an unknown kind too: they are passed over only if they have a name
    // and a version.
    if (fields.size() < 3 || fields[1].empty() || fields[2].empty()) {
      return Problem{.text = "list of components, line " + std::to_string(number) +
                             ": not kind, name and version"};
    }
    Component component{std::string(fields[1]), std::string(fields[2]),
                        fields.size() > 3 ? std::string(fields[3]) : std::string()};
    // If several product lines occur, the last one counts.
    if (fields[0] == "product") {
      out.product = std::move(component);
    } else if (fields[0] == "library") {
      out.libraries.push_back(std::move(component));
    }
  }
  return std::nullopt;
}

}  // namespace formats
