// The choice among several drives that hold a backup folder.
#pragma once

#include <array>
#include <cstdint>

#include "text/short_string.h"
#include "ui/form.h"

namespace weiherix {

inline constexpr int kMaxSicherungsLaufwerke = 10;
// Drives with a backup folder, entries 1 to sich_anz, in letter order.
extern std::array<ShortString<1>, kMaxSicherungsLaufwerke + 1> sich_lws;
extern std::uint8_t sich_anz;
extern std::uint8_t sich_wahl;  // the entry chosen; 0 = none

class Tinputzeiglwsfrm : public ui::Form {
 public:
  Tinputzeiglwsfrm();

  ui::Label Label1;
  ui::Label Label3;
  ui::RadioGroup RadioGroup1;
  ui::Button button_ok;

 private:
  void FormActivate();
  void RadioGroup1Click();
  void button_okClick();
};

}  // namespace weiherix
