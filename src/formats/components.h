// What a Windows program says it is made of: the resource COMPONENTS (RCDATA) that the build
// writes into each of our programs (cmake/components.cmake), for its bill of materials.
// The layout is in docs/formats/components.md: lines of fields separated by tabs,
//
//   product	WEIHERIX Das Weiherwerk	3.7.0
//   library	zlib	1.2.13	zlib, linked statically
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/problem.h"

namespace formats {

inline constexpr std::string_view kComponentsResource = "COMPONENTS";
// The product a medium installs, as the build names it in each program's list.
inline constexpr std::string_view kProductName = "WEIHERIX Das Weiherwerk";

struct Component {
  std::string name, version, description;
};

struct Components {
  std::optional<Component> product;
  std::vector<Component> libraries;
};

// The lines of `text`; lines of a kind this reader does not know are passed over, so that
// a newer program's list still reads. A problem for a line without name and version, or
// with a character that is no printable UTF-8 text.
std::optional<Problem> read_components(std::span<const std::uint8_t> text, Components& out);

}  // namespace formats
