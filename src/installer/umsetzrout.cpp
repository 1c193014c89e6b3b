#include "installer/umsetzrout.h"

#include <array>
#include <string>

#include "common/signale.h"
#include "common/zustand.h"
#include "formats/stamm.h"
#include "platform/files.h"
#include "text/cp1252.h"
#include "ui/application.h"

namespace weiherix {

using namespace cp1252::literals;

namespace {

// A file that is there but cannot be opened must not be passed over as if converted: the
// data would carry the new version over old records.
void nicht_umgesetzt(std::string_view datei, int code) {
  ui::message_box(std::string(datei) + std::string(" kann nicht geöffnet werden (Fehler "_cp) +
                  std::to_string(code) + "). Die Daten wurden nicht umgesetzt.");
}

// Lowers the code byte of every pond record above 1, in place. False when the file is
// there but cannot be opened; a missing file has nothing to convert.
bool teiche_umsetzen() {
  platform::io_result();
  platform::RecordFile teiche;
  if (!teiche.open(formats::kTeichDatei, formats::kTeichSatzLaenge, oeffnungsmodus)) {
    const int code = platform::io_result();
    if (code == platform::code::kFileNotFound) return true;
    nicht_umgesetzt("Die Teichdatei", code);
    return false;
  }
  std::array<std::uint8_t, formats::kTeichSatzLaenge> satz{};
  while (!teiche.eof()) {
    const std::uint64_t position = teiche.position();
    if (!teiche.read(satz.data())) break;  // an incomplete tail stays as it is
    if (satz[0] > 1) --satz[0];
    teiche.seek(position);
    teiche.write(satz.data());
  }
  teiche.close();
  platform::io_result();
  return true;
}

}  // namespace

Tumsetzroutfrm::Tumsetzroutfrm()
    : ui::Form("umsetzroutfrm", "", 536, 348),
      Label1(*this, "Label1", {112, 136, 322, 72},
             "WEIHERIX wird auf die aktuelle Version umgesetzt, bitte haben Sie Geduld."),
      Timer1(*this, 1000) {
  color = ui::colors::kNavy;
  Label1.align = ui::Label::Align::center;
  Label1.center_vertically = true;
  Label1.word_wrap = true;
  Label1.set_font(Label1.font().with_face("Arial").with_pixels(21).with_color(ui::colors::kYellow));
  Timer1.on_timer = [this] { Timer1Timer(); };
}

void Tumsetzroutfrm::Timer1Timer() {
  lauf_ok = false;
  oeffnungsmodus = platform::open_mode::kReadWrite;
  platform::io_result();
  platform::RecordFile stamm;
  const bool offen = stamm.open(formats::kStammDatei, formats::kStammSatzLaenge, oeffnungsmodus);
  Timer1.set_enabled(false);
  sanduhr_ein();
  if (!offen) {
    nicht_umgesetzt("Die Stammdatei", platform::io_result());
  } else {
    stamm.read(stamm_satz.bytes.data());
    platform::io_result();
    const std::string version = stamm_satz.version();
    if (version != formats::kDatenVersion &&
        std::string_view(version).substr(0, 3) < formats::kVorgaengerVersion) {
      ui::message_box("UPDATE auf Version 3.6 fehlt, bitte zuerst einspielen");
    } else if (version == formats::kDatenVersion || teiche_umsetzen()) {
      stamm_satz.set_version(formats::kDatenVersion);
      stamm.seek(0);
      stamm.write(stamm_satz.bytes.data());
      lauf_ok = true;
    }
    stamm.close();
  }
  platform::io_result();
  set_modal_result(ui::ModalResult::cancel);
  close();
}

}  // namespace weiherix
