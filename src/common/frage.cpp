/*
 * Asks a question and leaves the answer in two globals: frage_ja holds the decision, taste tells
 * whether there was one. Cancel sets frage_ja to false just as no does, so a caller has to look at
 * taste first: 27 is cancel, 0 a real answer.
 */
#include "common/frage.h"

#include "common/dialoge.h"
#include "common/info.h"
#include "common/zustand.h"

namespace weiherix {

Tfragefrm* fragefrm = nullptr;

Tfragefrm::Tfragefrm()
    : ui::Form("fragefrm", "Frage", 621, 131),
      Label1(*this, "Label1", {56, 16, 537, 49}),
      Image1(*this, "Image1", {0, 0, 65, 105}, "FRAGE"),
      button_ja(*this, "button_ja", {32, 88, 113, 33}, ui::Button::Kind::ok, "&OK"),
      button_esc(*this, "button_esc", {320, 88, 113, 33}, ui::Button::Kind::cancel, "&Abbrechen"),
      button_Hilfe(*this, "button_Hilfe", {464, 88, 113, 33}, ui::Button::Kind::help, "&Hilfe"),
      button_nein(*this, "button_nein", {176, 88, 113, 33}, ui::Button::Kind::no, "&Nein") {
  // Also turns on key_preview, which lets the window see F1 while one of its buttons has the
  // focus.
  meldungsfenster_einrichten(*this, Image1, Label1);
  // Tab goes through the buttons as they stand, left to right.
  set_tab_order({&button_ja, &button_nein, &button_esc, &button_Hilfe});
  on_activate = [this] { FormActivate(); };
  on_key_down = [this](int key) { FormKeyDown(key); };
  on_key_up = [this](int key) { FormKeyDown(key); };
  button_ja.on_click = [this] { button_jaClick(); };
  button_esc.on_click = [this] { button_escClick(); };
  button_Hilfe.on_click = [this] { button_HilfeClick(); };
  button_nein.on_click = [this] { button_neinClick(); };
}

// frage_ja still holds the caller's default here; the click handlers overwrite it later.
void Tfragefrm::FormActivate() {
  if (frage_ja) {
    button_ja.set_focus();
  } else {
    button_nein.set_focus();
  }
}

void Tfragefrm::FormKeyDown(int key) {
  if (key == ui::keys::kF1) button_HilfeClick();
}

void Tfragefrm::button_jaClick() {
  frage_ja = true;
  taste = 0;
}

void Tfragefrm::button_escClick() {
  frage_ja = false;
  taste = 27;
  close();
}

void Tfragefrm::button_HilfeClick() { hilfe_zeigen(); }

// The 0 sets this apart from cancel: after question 9910, no means trying the same drive again,
// whereas 27 gives up.
void Tfragefrm::button_neinClick() {
  frage_ja = false;
  taste = 0;
  close();
}

}  // namespace weiherix
