/*
 * Serves the entries of used_texts.inc as a span over a static table, which stays valid after the
 * call.
 */
#include "tools/used_texts.h"

namespace tools {

std::span<const UsedText> used_texts() {
  static constexpr UsedText kUsed[] = {
#include "tools/used_texts.inc"
  };
  return kUsed;
}

}  // namespace tools
