// The choice among several drives that hold a backup folder.
#pragma once

#include <cstdint>

#include "common/laufwerkwahl.h"

namespace weiherix {

// Drives with a backup folder, entries 1 to sich_anz, in letter order.
extern Laufwerksliste sich_lws;
extern std::uint8_t sich_anz;
extern std::uint8_t sich_wahl;  // the entry chosen; 0 = none

class Tinputzeiglwsfrm : public Tzeiglwsfrm {
 public:
  Tinputzeiglwsfrm();
};

}  // namespace weiherix
