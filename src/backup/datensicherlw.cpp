#include "backup/datensicherlw.h"

#include <string>
#include <vector>

#include "backup/inputzeiglws.h"
#include "backup/sicherung.h"
#include "common/dialoge.h"
#include "common/meldtext.h"
#include "common/signale.h"
#include "common/zustand.h"
#include "platform/drives/files.h"
#include "platform/process.h"
#include "ui/application.h"

namespace weiherix {

namespace {

// Writes and deletes a test file in the drive's current folder. A file of the test name
// that exists already belongs to the user: the test takes a name that is still free and
// deletes only the file it made itself.
int schreibtest() {
  platform::io_result();
  for (int versuch = 0; versuch < 100; ++versuch) {
    const std::string name =
        std::string(1, sich_lw) + ":xxx" + (versuch == 0 ? "" : std::to_string(versuch));
    platform::RecordFile test;
    test.create_new(name, 128);
    const int code = platform::io_result();
    if (code == platform::code::kFileExists) continue;
    if (code == 0) {
      test.close();
      platform::delete_file(name);
      platform::io_result();
    }
    return code;
  }
  return 0;  // a hundred test names taken: the drive is writable enough to hold them
}

// Whether the drive's current folder can be listed (0 = entries, 2 = none).
int verzeichnis_code() {
  std::vector<platform::DirEntry> eintraege;
  return platform::find_entries(std::string(1, sich_lw) + ":*.*", platform::attr::kAnyFile,
                                eintraege);
}

}  // namespace

void laufwerk_pruefen(bool nur_lesen) {
  taste = 0;
  for (;;) {
    // Before a restore, which only reads, the drive is tried by listing its current folder:
    // a CD or a write-protected disk holding the sets sees no attempt to write, and a missing
    // drive or one without a disk gives the same codes 3 and 21 as the write test.
    const int code = nur_lesen ? verzeichnis_code() : schreibtest();
    if (code == platform::code::kPathNotFound || code == platform::code::kNotReady) {
      if (!laufwerk_nochmal_oder_anderes(9403)) return;
      continue;
    }
    if (nur_lesen) return;
    std::uint16_t hinweis = 0;
    if (code == platform::code::kWriteProtected) {
      hinweis = 9404;
    } else if (code == platform::code::kHardwareFault || verzeichnis_code() > 2) {
      hinweis = 9405;
    } else {
      return;
    }
    hinweis_zeigen(hinweis, 0, !ohne_abbruch);
    if (taste == 27) return;
  }
}

Tdatensicherlwfrm::Tdatensicherlwfrm()
    : ui::Form("datensicherlwfrm", "Sicherungslaufwerk", 366, 214),
      Label1(*this, "Label1", {209, 56, 48, 20}),
      Edit1(*this, "Edit1", {264, 56, 25, 25}),
      ok(*this, "ok", {40, 128, 113, 33}, ui::Button::Kind::ok, "&OK"),
      abbrechen(*this, "abbrechen", {208, 128, 113, 33}, ui::Button::Kind::cancel, "") {
  title_bar_buttons = false;
  Label1.set_font(Label1.font().with_pixels(16));
  Label1.align = ui::Label::Align::right;
  Label1.center_vertically = true;
  // The label's text comes from the message texts: it takes the room it needs, to the left.
  Label1.set_auto_size(true);
  Edit1.max_length = 1;
  Edit1.upper_case = true;
  Edit1.set_font(Edit1.font().with_face("Arial").with_pixels(15));
  // The dialog closes only through its handlers: OK checks the letter first.
  ok.modal_result = ui::ModalResult::none;
  on_activate = [this] { FormActivate(); };
  ok.on_click = [this] { okClick(); };
  abbrechen.on_click = [this] { abbrechenClick(); };

  Label1.set_text(beschriftung(9907));
  Edit1.set_text("");
  abbrechen.set_text("&" + beschriftung(9603));
  taste = 27;  // every way out but a valid OK counts as cancel
}

void Tdatensicherlwfrm::FormActivate() {
  set_modal_result(ui::ModalResult::none);
  sich_lw = platform::current_directory().substr(0, 1)[0];
  if (!sich_modus) {
    sich_anz =
        laufwerke_mit_ordner(formats::sich_ordner.substr(1), Grossschreibung::cp1252, sich_lws);
    laufwerk_vorschlagen<Tinputzeiglwsfrm>(Edit1, sich_lws, sich_anz, sich_wahl);
  }
  Edit1.set_focus();
}

void Tdatensicherlwfrm::okClick() {
  set_modal_result(ui::ModalResult::none);
  Zeichenmenge buchstaben;
  for (char c = 'A'; c <= 'Z'; ++c) buchstaben.set(static_cast<unsigned char>(c));
  if (zeichen_pruefen(Edit1.text(), buchstaben, 0, 9406)) {
    sich_lw = Edit1.text()[0];
    taste = 0;
    close();
  } else {
    // The error message set taste to the key that closed it; the dialog is still open,
    // and any way out of it but a valid OK is a cancel.
    taste = 27;
    Edit1.set_focus();
  }
}

void Tdatensicherlwfrm::abbrechenClick() {
  taste = 27;
  close();
}

void sicherungslaufwerk_waehlen() {
  Tdatensicherlwfrm dialog;
  dialog.show_modal();
}

bool laufwerk_nochmal_oder_anderes(std::uint16_t hinweis) {
  hinweis_param = std::string(1, sich_lw);
  hinweis_zeigen(hinweis, 0, true);
  if (taste == 27) return false;
  frage_stellen(9910, 0, false, true);
  if (taste == 27) return false;
  if (frage_ja) sicherungslaufwerk_waehlen();
  return taste != 27;
}

}  // namespace weiherix
