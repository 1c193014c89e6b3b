/*
 * Serves a static table, so the returned span stays valid.
 */
#include "formats/used_texts.h"

namespace formats {

std::span<const UsedText> used_texts() {
  static constexpr UsedText kUsed[] = {
#include "formats/used_texts.inc"
  };
  return kUsed;
}

}  // namespace formats
