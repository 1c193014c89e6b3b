#include "backup/inputzeiglws.h"

#include "common/signale.h"
#include "text/cp1252.h"

namespace weiherix {

using namespace cp1252::literals;

std::array<ShortString<1>, kMaxSicherungsLaufwerke + 1> sich_lws;
std::uint8_t sich_anz = 0;
std::uint8_t sich_wahl = 0;

Tinputzeiglwsfrm::Tinputzeiglwsfrm()
    : ui::Form("inputzeiglwsfrm", "", 478, 315),
      Label1(*this, "Label1", {20, 16, 437, 25}),
      Label3(*this, "Label3", {20, 48, 333, 25}, "Bitte wählen Sie das entsprechende Laufwerk aus"_cp),
      RadioGroup1(*this, "RadioGroup1", {96, 88, 185, 137}, "Laufwerke"),
      button_ok(*this, "button_ok", {128, 256, 113, 33}, ui::Button::Kind::close, "S&chließen"_cp) {
  title_bar_buttons = false;
  for (ui::Label* label : {&Label1, &Label3}) {
    ui::Font arial = label->font();
    arial.name = "Arial";
    arial.pixels = 15;
    label->set_font(arial);
  }
  Label1.center_vertically = true;
  button_ok.set_enabled(false);
  on_activate = [this] { FormActivate(); };
  RadioGroup1.on_click = [this] { RadioGroup1Click(); };
  button_ok.on_click = [this] { button_okClick(); };
}

void Tinputzeiglwsfrm::FormActivate() {
  set_modal_result(ui::ModalResult::none);
  sich_wahl = 0;
  Label1.set_text(ShortString<58>("WSICH-WEIHERIXD auf verschiedenen Laufwerken gefunden"));
  ui::Rect r = RadioGroup1.bounds();
  r.height = sich_anz * 20 + 32;
  RadioGroup1.set_bounds(r);
  for (int k = 1; k <= sich_anz; ++k) RadioGroup1.add_item(sich_lws[k] + leerzeichen(3));
}

void Tinputzeiglwsfrm::RadioGroup1Click() {
  sich_wahl = static_cast<std::uint8_t>(RadioGroup1.item_index() + 1);
  button_ok.set_enabled(true);
}

void Tinputzeiglwsfrm::button_okClick() { close(); }

}  // namespace weiherix
