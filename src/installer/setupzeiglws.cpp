#include "installer/setupzeiglws.h"

#include "installer/setupunit.h"
#include "text/cp1252.h"

namespace weiherix {

using namespace cp1252::literals;

Tsetupzeiglwsfrm::Tsetupzeiglwsfrm()
    : ui::Form("setupzeiglwsfrm", "", 416, 315),
      Label1(*this, "Label1", {20, 16, 381, 25}, "Label1"),
      Label3(*this, "Label3", {20, 48, 333, 25}, "Bitte wählen Sie das entsprechende Laufwerk aus"_cp),
      button_ok(*this, "button_ok", {128, 256, 113, 33}, ui::Button::Kind::close, "S&chließen"_cp),
      RadioGroup1(*this, "RadioGroup1", {96, 88, 185, 137}, "Laufwerke") {
  title_bar_buttons = false;
  for (ui::Label* label : {&Label1, &Label3}) {
    ui::Font arial = label->font();
    arial.name = "Arial";
    arial.pixels = 15;
    label->set_font(arial);
    label->center_vertically = true;
  }
  button_ok.set_enabled(false);
  on_activate = [this] { FormActivate(); };
  RadioGroup1.on_click = [this] { RadioGroup1Click(); };
  button_ok.on_click = [this] { button_okClick(); };
}

void Tsetupzeiglwsfrm::FormActivate() {
  inst_wahl = 0;
  Label1.set_text("WWEIHERIXD auf verschiedenen Laufwerken gefunden");
  ui::Rect r = RadioGroup1.bounds();
  r.height = 20 * inst_anz + 32;
  RadioGroup1.set_bounds(r);
  for (int i = 1; i <= inst_anz; ++i) RadioGroup1.add_item(inst_lws[i] + "   ");
}

void Tsetupzeiglwsfrm::RadioGroup1Click() {
  inst_wahl = static_cast<std::uint8_t>(RadioGroup1.item_index() + 1);
  button_ok.set_enabled(true);
}

void Tsetupzeiglwsfrm::button_okClick() { close(); }

}  // namespace weiherix
