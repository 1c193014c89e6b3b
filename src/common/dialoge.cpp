/*
 * Builds each message, question or help window as a local form, fills it and shows it modally, so
 * every routine returns after its window has closed. Texts come from the numbered message texts,
 * while the help topic and the preset answer pass through the globals hilfe_nr and frage_ja. The
 * fatal reports go through info_zeigen first, then write the error into stamm_satz and call
 * ende_proc.
 */
#include "common/dialoge.h"

#include <memory>
#include <string>

#include "common/frage.h"
#include "common/hilfe.h"
#include "common/info.h"
#include "common/meldtext.h"
#include "common/signale.h"
#include "common/zustand.h"
#include "platform/drives/files.h"
#include "platform/process.h"
#include "ui/scoped_name.h"

namespace weiherix {

namespace {

// Title of a message by number: the caption text, two blanks, the number in brackets.
std::string titel_mit_nummer(std::uint16_t caption, std::uint16_t nummer) {
  return beschriftung(caption) + "  (" + zahl_text(nummer, 0) + ")";
}

// Each dialog exists only while its routine shows it; the global names the window for its
// own handlers meanwhile.
template <typename T>
void zeigen(T*& global, T& form) {
  const ui::ScopedName<T> name(global, form);
  form.show_modal();
}

// Starts from the label's present font, so the face and size the window chose stay as they are.
void label_farbe(ui::Label& label, ui::Color farbe, bool fett) {
  label.set_font(label.font().with_color(farbe).with_bold(fett));
}

}  // namespace

void info_zeigen(std::string_view titel, std::string_view text, std::uint16_t hilfe) {
  hilfe_nr = hilfe;
  Tinfofrm form;
  form.button_esc.set_enabled(false);
  form.button_Hilfe.set_enabled(hilfe_nr != 0);
  form.set_caption(titel.substr(0, 40));
  form.Label1.set_text(text.substr(0, 80));
  signal(true);
  zeigen(infofrm, form);
}

void fehler_melden(std::uint16_t nummer, std::uint16_t hilfe) {
  // Fetched before hilfe_nr is set: a missing text opens a message window of its own through
  // info_zeigen, which puts hilfe_nr to 0.
  const ShortString<80> text = fehlertext(nummer);
  fehler_param.clear();
  hilfe_nr = hilfe;
  Tinfofrm form;
  form.button_esc.set_enabled(false);
  form.button_Hilfe.set_enabled(hilfe_nr != 0);
  form.button_Hilfe.set_text("&" + beschriftung(9608));
  label_farbe(form.Label1, ui::colors::kRed, true);
  form.Label1.set_text(text);
  signal(false);
  form.set_caption(titel_mit_nummer(9602, nummer));
  zeigen(infofrm, form);
}

void hinweis_zeigen(std::uint16_t nummer, std::uint16_t hilfe, bool abbruch) {
  const ShortString<164> text = hinweistext(nummer);
  hinweis_param.clear();
  hilfe_nr = hilfe;
  Tinfofrm form;
  form.button_esc.set_enabled(abbruch);
  form.button_Hilfe.set_enabled(hilfe_nr != 0);
  form.set_caption(titel_mit_nummer(9609, nummer));
  label_farbe(form.Label1, ui::colors::kBlack, false);
  form.Label1.set_text(text);
  signal(false);
  zeigen(infofrm, form);
}

void frage_stellen(std::uint16_t nummer, std::uint16_t hilfe, bool vorgabe_ja, bool abbruch) {
  // The preset must stand before the window opens, because the answer comes back in the same
  // variable.
  frage_ja = vorgabe_ja;
  // The question mark is added here, so the stored question texts must come without one.
  const ShortString<164> text = fragetext(nummer) + "?";
  frage_param.clear();
  hilfe_nr = hilfe;
  Tfragefrm form;
  form.button_ja.set_text("&" + beschriftung(9606));
  form.button_nein.set_text("&" + beschriftung(9607));
  form.button_esc.set_text("&" + beschriftung(9603));
  form.button_Hilfe.set_text("&" + beschriftung(9608));
  form.button_esc.set_enabled(abbruch);
  form.button_Hilfe.set_enabled(hilfe_nr != 0);
  form.set_caption(titel_mit_nummer(9605, nummer));
  form.Label1.set_text(text);
  signal(false);
  zeigen(fragefrm, form);
}

void hilfe_zeigen() {
  if (hilfe_nr == 0) hilfe_nr = 965;
  Thilfefrm form;
  form.set_caption(beschriftung(9608) + " (" + zahl_text(hilfe_nr, 0) + ")");
  form.color = ui::colors::kMoneyGreen;
  std::string text;
  // Topic 965 takes the H texts 9650 to 9659. A number without a text gives an empty line and no
  // error report, so shorter topics keep their ten lines.
  for (std::uint16_t i = 0; i <= 9; ++i) {
    // The line number is a 16-bit number: topics above 6553 wrap around.
    const auto zeile = static_cast<std::uint16_t>(hilfe_nr * 10 + i);
    text += meldtext('H', zeile, hilfe_param.view().substr(0, 20));
    text += '\r';
  }
  form.StaticText1.set_text(text);
  zeigen(hilfefrm, form);
}

void io_pruefen(std::int32_t schritt) {
  // Taking the result also clears the way for the next operation; io_fehler keeps the code for the
  // caller, 0 meaning success.
  io_fehler = platform::io_result();
  if (io_fehler != 0) io_abbruch(schritt, io_fehler);
}

void io_abbruch(std::int32_t schritt, std::int32_t code) {
  const std::string text = fehlertext(9603) + " " + zahl_text(schritt, 4) + ":" + zahl_text(code, 3);
  info_zeigen(beschriftung(9929), text, 0);
  // Kind 2 marks an I/O error, with step and code; programmfehler writes kind 4 and code 0. The
  // fields are filled before ende_proc runs.
  stamm_satz.set_fehler_art(2);
  stamm_satz.set_fehler_nr(schritt);
  stamm_satz.set_fehler_code(code);
  ende_proc();
  platform::end_process(0);
}

void programmfehler(std::int32_t nummer) {
  const std::string text = fehlertext(9602) + " " + zahl_text(nummer, 0);
  info_zeigen("", text, 0);
  stamm_satz.set_fehler_art(4);
  stamm_satz.set_fehler_nr(nummer);
  stamm_satz.set_fehler_code(0);
  ende_proc();
}

void bereichsfehler(std::int32_t nummer) {
  // programmfehler returns once the error is shown and recorded, so the process has to be ended
  // here to keep the promise of [[noreturn]].
  programmfehler(nummer);
  platform::end_process(0);
}

bool zeichen_pruefen(std::string_view text, const Zeichenmenge& erlaubt, std::uint16_t hilfe,
                     std::uint16_t nummer) {
  // Empty text counts as not allowed. The cast keeps characters above 127 from becoming negative,
  // which as an index would make test() throw.
  if (!text.empty() && erlaubt.test(static_cast<unsigned char>(text[0]))) return true;
  if (nummer > 0) fehler_melden(nummer, hilfe);
  return false;
}

}  // namespace weiherix
