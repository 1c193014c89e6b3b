/*
 * Shows one message and records in taste how the user left it, 13 for OK and 27 for cancel. The
 * caller sets text, title and enabled buttons before showing the form; activation then adds the
 * button captions. The basic look is set by a helper that the question window calls too.
 */
#include "common/info.h"

#include "common/dialoge.h"
#include "common/meldtext.h"
#include "common/zustand.h"

namespace weiherix {

Tinfofrm* infofrm = nullptr;

void meldungsfenster_einrichten(ui::Form& form, ui::Picture& bild, ui::Label& text) {
  form.title_bar_buttons = false;
  form.key_preview = true;
  bild.transparent = true;
  text.word_wrap = true;
  text.center_vertically = true;
  // Derived from the label's present font, so face and size change and the rest stays; colour and
  // weight can be added later in the same way.
  text.set_font(text.font().with_face("Arial").with_pixels(15));
}

Tinfofrm::Tinfofrm()
    : ui::Form("infofrm", "", 588, 145),
      Image1(*this, "Image1", {0, 0, 65, 105}, "INFO"),
      Label1(*this, "Label1", {56, 16, 513, 57}),
      button_ok(*this, "button_ok", {56, 96, 113, 33}, ui::Button::Kind::ok, "&OK"),
      button_esc(*this, "button_esc", {224, 96, 113, 33}, ui::Button::Kind::cancel, "&Abbrechen"),
      button_Hilfe(*this, "button_Hilfe", {392, 96, 113, 33}, ui::Button::Kind::help, "&Hilfe") {
  meldungsfenster_einrichten(*this, Image1, Label1);
  on_activate = [this] { FormActivate(); };
  on_key_down = [this](int key) { FormKeyDown(key); };
  on_key_up = [this](int key) { FormKeyDown(key); };
  button_ok.on_click = [this] { button_okClick(); };
  button_esc.on_click = [this] { button_escClick(); };
  button_Hilfe.on_click = [this] { button_HilfeClick(); };
}

// Runs after the caller's preparations, so these captions replace any set on the two buttons
// before.
void Tinfofrm::FormActivate() {
  button_esc.set_text("&" + beschriftung(9603));
  button_Hilfe.set_text("&" + beschriftung(9608));
  set_modal_result(ui::ModalResult::none);
}

// F1 asks for help even while the help button is disabled.
void Tinfofrm::FormKeyDown(int key) {
  if (key == ui::keys::kF1) button_HilfeClick();
}

void Tinfofrm::button_okClick() { taste = 13; }
void Tinfofrm::button_escClick() { taste = 27; }
// Leaves taste alone: the message still waits for its own answer.
void Tinfofrm::button_HilfeClick() { hilfe_zeigen(); }

}  // namespace weiherix
