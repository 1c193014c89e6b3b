// The choice among several drives that hold a backup folder.
#pragma once

#include <cstdint>

#include "common/laufwerkwahl.h"

namespace weiherix {

// Drives with a backup folder, entries 1 to sich_anz, in letter order; in one record with
// their start values, reset with the backup state.
struct Laufwerkszustand {
  Laufwerksliste sich_lws{};
  std::uint8_t sich_anz = 0;
  std::uint8_t sich_wahl = 0;  // the entry chosen; 0 = none

  bool operator==(const Laufwerkszustand&) const = default;
};
extern Laufwerkszustand laufwerkszustand;
inline Laufwerksliste& sich_lws = laufwerkszustand.sich_lws;
inline std::uint8_t& sich_anz = laufwerkszustand.sich_anz;
inline std::uint8_t& sich_wahl = laufwerkszustand.sich_wahl;

class Tinputzeiglwsfrm : public Tzeiglwsfrm {
 public:
  Tinputzeiglwsfrm();
};

}  // namespace weiherix
