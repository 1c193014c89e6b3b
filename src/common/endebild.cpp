/*
 * Shows a closing picture that a timer takes down after two seconds without any input. The
 * constructor lays out labels and images, then chooses between a maximized and a fixed-size window
 * by the width of the work area. That measurement lives outside the form, so later instances reuse
 * it until endebild_anfangszustand resets it.
 */
#include "common/endebild.h"

#include "text/cp1252.h"

namespace weiherix {

using namespace cp1252::literals;

Endebildzustand endebildzustand;

// Assigns into the existing object, so the references grosser_schirm and schirm_pruefen go on
// naming its fields.
void endebild_anfangszustand() { endebildzustand = Endebildzustand{}; }

namespace {

// Gives a label an opaque navy ground, since a transparent one would let the form's silver show
// behind the yellow or white text.
void navy_label(ui::Label& label, const ui::Font& font, ui::Label::Align align, bool wrap) {
  label.set_font(font);
  label.align = align;
  label.word_wrap = wrap;
  label.transparent = false;
  label.background = ui::colors::kNavy;
}

}  // namespace

Tendebildfrm::Tendebildfrm()
    : ui::Form("endebildfrm", "", 1152, 815),
      Label1(*this, "Label1", {48, 248, 81, 32}),
      Label2(*this, "Label2", {488, 368, 126, 18}, "VESKAN-Software"),
      Label3(*this, "Label3", {488, 392, 169, 145},
             "Karla Reusch\r\nAm Mühlweiher 7\r\n91999 Teichdorf\r\nTel. 09999 1234-0\r\n"
             "Fax 09999 1234-9\r\npost@veskan.example\r\nwww.veskan.example"_cp),
      Image1(*this, "Image1", {424, 368, 33, 33}, "LOGO"),
      Image2(*this, "Image2", {88, 48, 561, 161}, "PRODUKT"),
      Image3(*this, "Image3", {648, 8, 128, 73}, "ZIERFISCH"),
      Label7(*this, "Label7", {200, 320, 130, 18}, "seit 1991"),
      Label9(*this, "Label9", {200, 400, 130, 18}, "VESKAN-Software"),
      Timer1(*this, 2000) {
  title_bar_buttons = false;
  key_preview = true;
  color = ui::colors::kSilver;
  const ui::Font arial = ui::Font().with_face("Arial");
  font = arial.with_pixels(11);
  const ui::Font gelb = arial.with_pixels(15).with_color(ui::colors::kYellow);
  const ui::Font weiss_fett = arial.with_pixels(15).with_color(ui::colors::kWhite).with_bold();
  navy_label(Label1, gelb.with_pixels(27), ui::Label::Align::left, false);
  navy_label(Label2, gelb.with_bold(), ui::Label::Align::center, false);
  // The farewell and the maker's name take the room their texts need.
  Label1.set_auto_size(true);
  Label2.set_auto_size(true);
  Label9.set_auto_size(true);
  navy_label(Label3, gelb, ui::Label::Align::left, true);
  navy_label(Label7, weiss_fett, ui::Label::Align::center, false);
  navy_label(Label9, weiss_fett, ui::Label::Align::center, false);
  Image1.hint = "VESKAN Software";
  Image3.transparent = true;
  Image3.proportional = false;
  // The timer is a member of the form, so the captured pointer does not outlive its target.
  Timer1.on_timer = [this] { Timer1Timer(); };

  state = State::maximized;
  if (schirm_pruefen) {
    // The comparison is strict: a work area 800 wide keeps the maximized window, while 1024 gives
    // the centred one of 808 by 580.
    grosser_schirm = ui::work_area().width > 800;
    schirm_pruefen = false;
  }
  if (grosser_schirm) {
    window_width = 808;
    window_height = 580;
    state = State::normal;
    position = Position::screen_center;
  }
}

void Tendebildfrm::Timer1Timer() { close(); }

}  // namespace weiherix
