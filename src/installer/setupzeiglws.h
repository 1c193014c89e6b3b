// The choice among several drives that hold an earlier installation.
#pragma once

#include "common/laufwerkwahl.h"

namespace weiherix {

class Tsetupzeiglwsfrm : public Tzeiglwsfrm {
 public:
  Tsetupzeiglwsfrm();
};

}  // namespace weiherix
