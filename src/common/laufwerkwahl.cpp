/*
 * Finds the drives whose root holds a given folder and lets the user pick one. The scan fills a
 * list counted from 1 and returns the count; the window reads both and writes the chosen entry
 * number through a reference, with 0 for no choice. The list and the choice belong to the caller.
 */
#include "common/laufwerkwahl.h"

#include <algorithm>
#include <string>
#include <vector>

#include "common/signale.h"
#include "platform/drives/files.h"
#include "platform/process.h"
#include "text/cp1252.h"

namespace weiherix {

using namespace cp1252::literals;

namespace {

// With the ascii rule an "ä" stays as it is; with cp1252 it becomes "Ä".
std::string gross(std::string_view name, Grossschreibung regel) {
  std::string out(name);
  for (char& c : out) {
    if (regel == Grossschreibung::cp1252) {
      c = cp1252::upper(c);
    } else if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    }
  }
  return out;
}

}  // namespace

std::uint8_t laufwerke_mit_ordner(std::string_view ordner, Grossschreibung regel,
                                  Laufwerksliste& liste) {
  std::uint8_t anzahl = 0;
  for (char lw = 'C'; lw <= 'Z' && anzahl < kMaxLaufwerke; ++lw) {
    platform::set_quiet_drive_errors();
    std::vector<platform::DirEntry> gefunden;
    platform::find_entries(std::string(1, lw) + ":\\" + std::string(ordner),
                           platform::attr::kDirectory, gefunden);
    for (const auto& eintrag : gefunden) {
      // Just the found name is converted, so a folder name passed in with small letters would
      // match nothing.
      if (gross(eintrag.name, regel) != ordner || anzahl >= kMaxLaufwerke) continue;
      ++anzahl;
      liste[anzahl] = std::string(1, lw);
    }
  }
  // Drives that could not be read may leave an error pending; taken here, it cannot reach a later
  // io_pruefen, which would end the program.
  platform::io_result();
  return anzahl;
}

namespace {
constexpr int kHoehe = 315;
// Six drives bring the group's lower edge to 88 + 152 = 240, which leaves a gap of 16 above the
// button.
constexpr int kKnopfOben = 256;
// The room between the group and the button where six drives make the group reach
// furthest without meeting the button.
constexpr int kKnopfAbstand = kKnopfOben - (88 + 6 * 20 + 32);
}  // namespace

// The list, the count and the choice are kept as references and gefunden_text as a view, so what
// they refer to must outlive the window. The count is read when the window is activated, not here.
Tzeiglwsfrm::Tzeiglwsfrm(const Entwurf& entwurf, const Laufwerksliste& lws,
                         const std::uint8_t& anzahl, std::uint8_t& wahl)
    : ui::Form(std::string(entwurf.name), "", entwurf.breite, kHoehe),
      Label1(*this, "Label1", {20, 16, entwurf.text_breite, 25}, entwurf.entwurfs_text),
      Label3(*this, "Label3", {20, 48, 333, 25},
             "Bitte wählen Sie das entsprechende Laufwerk aus"_cp),
      RadioGroup1(*this, "RadioGroup1", {96, 88, 185, 137}, "Laufwerke"),
      button_ok(*this, "button_ok", {128, kKnopfOben, 113, 33}, ui::Button::Kind::close,
                "S&chließen"_cp),
      gefunden_text_(entwurf.gefunden_text),
      lws_(lws),
      anzahl_(anzahl),
      wahl_(wahl) {
  title_bar_buttons = false;
  const ui::Font arial = font.with_face("Arial").with_pixels(15);
  Label1.set_font(arial);
  Label3.set_font(arial);
  Label1.center_vertically = true;
  Label3.center_vertically = entwurf.label3_mittig;
  if (entwurf.knopf_vor_gruppe) move_to_end(RadioGroup1);
  button_ok.set_enabled(false);
  on_activate = [this] { FormActivate(); };
  RadioGroup1.on_click = [this] { RadioGroup1Click(); };
  button_ok.on_click = [this] { button_okClick(); };
}

void Tzeiglwsfrm::FormActivate() {
  set_modal_result(ui::ModalResult::none);
  // Cleared before anything can be clicked, so closing the window without a choice leaves 0 and
  // not an earlier pick.
  wahl_ = 0;
  Label1.set_text(gefunden_text_);
  ui::Rect r = RadioGroup1.bounds();
  r.height = anzahl_ * 20 + 32;
  RadioGroup1.set_bounds(r);
  for (int k = 1; k <= anzahl_; ++k) RadioGroup1.add_item(lws_[k] + leerzeichen(3));
  // From seven drives on the group would reach over the button: the button moves below it
  // and the window grows by as much, so that it can still be seen and clicked.
  const int knopf_oben = std::max(kKnopfOben, r.top + r.height + kKnopfAbstand);
  // Up to six drives the button stays at 256. With seven the group ends at 88 + 172 = 260, so the
  // button goes to 276 and the height from 315 to 335.
  if (knopf_oben == button_ok.bounds().top) return;
  ui::Rect knopf = button_ok.bounds();
  knopf.top = knopf_oben;
  button_ok.set_bounds(knopf);
  set_client_size(client_width(), kHoehe + knopf_oben - kKnopfOben);
}

void Tzeiglwsfrm::RadioGroup1Click() {
  // Items count from 0 and list entries from 1, so the first item gives entry 1.
  wahl_ = static_cast<std::uint8_t>(RadioGroup1.item_index() + 1);
  button_ok.set_enabled(true);
}

void Tzeiglwsfrm::button_okClick() { close(); }

}  // namespace weiherix
