#include "common/hilfe.h"

#include "common/meldtext.h"
#include "text/cp1252.h"

namespace weiherix {

using namespace cp1252::literals;

Thilfefrm* hilfefrm = nullptr;

Thilfefrm::Thilfefrm()
    : ui::Form("hilfefrm", "Hilfe", 633, 341),
      Image1(*this, "Image1", {0, 0, 65, 105}, "HILFE"),
      button_ende(*this, "button_ende", {264, 296, 113, 33}, ui::Button::Kind::close,
                  "S&chließen"_cp),
      // Over the picture's lower part, which the lifebuoy leaves free: the text shows
      // through it (the picture is transparent there).
      StaticText1(*this, "StaticText1", {8, 72, 601, 201}) {
  key_preview = true;
  Image1.transparent = true;
  // The lines are laid out in columns: a system without Lucida Console gives another
  // font of fixed pitch.
  StaticText1.set_font(
      StaticText1.font().with_face("Lucida Console").with_pixels(13).with_fixed_pitch());
  // The window says Escape closes it.
  button_ende.is_cancel = true;
  on_activate = [this] { FormActivate(); };
}

void Thilfefrm::FormActivate() { button_ende.set_text("&" + beschriftung(9604)); }

}  // namespace weiherix
