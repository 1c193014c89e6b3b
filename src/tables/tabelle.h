// The screen tables: temporary files of fixed-size line records on the application drive,
// "\WWEIHERIXD\bbb1" to "\WWEIHERIXD\bbb100", one per nesting level.
#pragma once

#include "platform/files.h"

namespace weiherix {

inline constexpr int kMaxTabEbenen = 100;
inline constexpr std::uint32_t kTabZeilenLaenge = 177;

// The file of the innermost screen table, open while that table exists.
extern platform::RecordFile tab_datei;

}  // namespace weiherix
