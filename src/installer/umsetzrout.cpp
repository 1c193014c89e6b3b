#include "installer/umsetzrout.h"

#include <array>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/signale.h"
#include "common/zustand.h"
#include "formats/byte_span.h"
#include "formats/stamm.h"
#include "formats/umsetzung.h"
#include "platform/drives/files.h"
#include "text/cp1252.h"
#include "ui/application.h"

namespace weiherix {

using namespace cp1252::literals;

namespace {

using Satz = std::array<std::uint8_t, formats::kTeichSatzLaenge>;

constexpr std::string_view kNichtUmgesetzt = "Die Daten wurden nicht umgesetzt.";
// A stop after the first record was changed leaves the journal; the next run goes on from it.
constexpr std::string_view kFortsetzen =
    "Die Umsetzung ist unvollständig; bitte starten Sie das Setup noch einmal, es setzt sie "
    "fort."_cp;

void melden(std::string_view was, int code, std::string_view folge) {
  ui::message_box(std::string(was) + " (Fehler " + std::to_string(code) + "). " +
                  std::string(folge));
}

// A file that is there but cannot be opened must not be passed over as if converted: the
// data would carry the new version over old records.
void nicht_umgesetzt(std::string_view datei, int code) {
  melden(std::string(datei) + std::string(" kann nicht geöffnet werden"_cp), code,
         kNichtUmgesetzt);
}

void protokoll_beschaedigt() {
  ui::message_box(std::string("Das Umsetzungsprotokoll "_cp) +
                  std::string(formats::kUmsetzProtokoll) +
                  std::string(" ist beschädigt. Die Daten wurden nicht umgesetzt; bitte spielen "
                              "Sie eine Datensicherung ein."_cp));
}

std::span<const std::uint8_t> rest_von(const Satz& satz) {
  return std::span<const std::uint8_t>(satz).subspan(1);
}

// The journal as it lies beside the pond file: nothing when there is none; `lesbar` false
// when one is there but cannot be read or is not intact.
struct Gefunden {
  bool lesbar = true;
  std::optional<formats::UmsetzProtokoll> protokoll;
};

Gefunden protokoll_lesen() {
  platform::io_result();
  platform::RecordFile datei;
  if (!datei.open(formats::kUmsetzProtokoll, 1, platform::open_mode::kReadOnly)) {
    return {platform::io_result() == platform::code::kFileNotFound, std::nullopt};
  }
  std::string bytes(datei.size(), '\0');
  const std::uint32_t gelesen = datei.block_read(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  datei.close();
  if (platform::io_result() != 0 || gelesen != bytes.size()) return {false, std::nullopt};
  auto protokoll = formats::UmsetzProtokoll::decode(formats::as_bytes(bytes));
  return {protokoll.has_value(), std::move(protokoll)};
}

// Writes the journal under its temporary name, to the disk, and then gives it its own
// name in one step: under that name there is either no journal or a complete one.
bool protokoll_schreiben(const formats::UmsetzProtokoll& protokoll) {
  const std::string bytes = protokoll.encode();
  platform::io_result();
  platform::RecordFile datei;
  bool ok = datei.create(formats::kUmsetzProtokollNeu, 1) &&
            datei.block_write(bytes.data(), static_cast<std::uint32_t>(bytes.size())) ==
                bytes.size() &&
            datei.flush();
  ok = datei.is_open() && datei.close() && ok;
  ok = ok && platform::rename_file(formats::kUmsetzProtokollNeu, formats::kUmsetzProtokoll);
  const int code = platform::io_result();
  if (ok) return true;
  platform::delete_file(formats::kUmsetzProtokollNeu);
  platform::io_result();
  melden("Das Umsetzungsprotokoll kann nicht geschrieben werden", code, kNichtUmgesetzt);
  return false;
}

// Reads the code byte of every record and the fingerprint of the rest. False with the
// message shown when a record cannot be read.
bool teiche_lesen(platform::RecordFile& teiche, formats::UmsetzProtokoll& stand) {
  Satz satz{};
  formats::Adler32 rest;
  const std::uint64_t anzahl = teiche.size();
  stand.codes.clear();
  teiche.seek(0);
  for (std::uint64_t k = 0; k < anzahl; ++k) {
    if (!teiche.read(satz.data())) {
      melden("Die Teichdatei kann nicht gelesen werden", platform::io_result(), kNichtUmgesetzt);
      return false;
    }
    stand.codes.push_back(satz[0]);
    rest.add(rest_von(satz));
  }
  stand.teich_pruefsumme = rest.value();
  return true;
}

// Gives every pond record the converted code of the journal. Each record is set from its
// code before the conversion, never lowered from what it holds now, so running this again
// after a stop changes nothing twice.
bool codes_setzen(platform::RecordFile& teiche, const formats::UmsetzProtokoll& protokoll) {
  Satz satz{};
  for (std::uint64_t k = 0; k < protokoll.codes.size(); ++k) {
    const std::uint8_t ziel = formats::umgesetzter_code(protokoll.codes[k]);
    if (!teiche.seek(k) || !teiche.read(satz.data())) {
      melden("Die Teichdatei kann nicht gelesen werden", platform::io_result(), kFortsetzen);
      return false;
    }
    if (satz[0] == ziel) continue;
    satz[0] = ziel;
    if (!teiche.seek(k) || !teiche.write(satz.data())) {
      melden("Die Teichdatei kann nicht geschrieben werden", platform::io_result(), kFortsetzen);
      return false;
    }
  }
  // On the disk before the master record says "converted".
  if (!teiche.flush()) {
    melden("Die Teichdatei kann nicht geschrieben werden", platform::io_result(), kFortsetzen);
    return false;
  }
  return true;
}

// Lowers the code byte of every pond record above 1, in place, through the journal.
// True when every record carries its converted code (or there is no pond file); false
// with a message otherwise.
bool teiche_umsetzen() {
  Gefunden gefunden = protokoll_lesen();
  if (!gefunden.lesbar) {
    protokoll_beschaedigt();
    return false;
  }
  platform::io_result();
  platform::RecordFile teiche;
  if (!teiche.open(formats::kTeichDatei, formats::kTeichSatzLaenge, oeffnungsmodus)) {
    const int code = platform::io_result();
    // A pond file that is there must be converted, whatever its open said.
    const bool fehlt = code == platform::code::kFileNotFound &&
                       !platform::file_exists(formats::kTeichDatei);
    platform::io_result();
    if (fehlt && !gefunden.protokoll) return true;
    nicht_umgesetzt("Die Teichdatei", code);
    return false;
  }
  formats::UmsetzProtokoll stand;
  if (!teiche_lesen(teiche, stand)) return false;
  // A journal taken from other pond data (restored since) belongs to nothing here; the
  // data in the file are those before any conversion, as their own journal would say.
  std::optional<formats::UmsetzProtokoll>& protokoll = gefunden.protokoll;
  if (protokoll && (protokoll->codes.size() != stand.codes.size() ||
                    protokoll->teich_pruefsumme != stand.teich_pruefsumme)) {
    protokoll.reset();
  }
  if (!protokoll) {
    if (!protokoll_schreiben(stand)) return false;
    protokoll = std::move(stand);
  }
  if (!codes_setzen(teiche, *protokoll)) return false;
  if (!teiche.close()) {
    melden("Die Teichdatei kann nicht geschrieben werden", platform::io_result(), kFortsetzen);
    return false;
  }
  platform::io_result();
  return true;
}

// Writes the master record back as record 0 and closes the file, each step checked, the
// record on the disk before the journal goes.
bool stamm_schreiben(platform::RecordFile& stamm, bool umgesetzt) {
  platform::io_result();
  const bool ok = stamm.seek(0) && stamm.write(stamm_satz.bytes.data()) && stamm.flush();
  const bool geschlossen = stamm.close();
  const int code = platform::io_result();
  if (ok && geschlossen) return true;
  melden("Die Stammdatei kann nicht geschrieben werden", code,
         umgesetzt ? kFortsetzen : kNichtUmgesetzt);
  return false;
}

}  // namespace

void umsetzprotokoll_entfernen() {
  for (std::string_view name : {formats::kUmsetzProtokoll, formats::kUmsetzProtokollNeu}) {
    platform::delete_file(name);
  }
  platform::io_result();
}

Tumsetzroutfrm::Tumsetzroutfrm()
    : ui::Form("umsetzroutfrm", "", 536, 348),
      Label1(*this, "Label1", {112, 136, 322, 72},
             "WEIHERIX wird auf die aktuelle Version umgesetzt, bitte haben Sie Geduld."),
      Timer1(*this, 1000) {
  color = ui::colors::kNavy;
  // The conversion must run once it is asked for: the user cannot close the window; it
  // closes itself when the work is done.
  closable_by_user = false;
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
    const bool gelesen = stamm.read(stamm_satz.bytes.data());
    const int code = platform::io_result();
    const std::string version = stamm_satz.version();
    if (!gelesen) {
      // Without the record the version is unknown: converting could lower twice.
      melden("Die Stammdatei kann nicht gelesen werden", code, kNichtUmgesetzt);
    } else if (version == formats::kDatenVersion) {
      // Stopped after the stamp: what is left of the journal belongs to converted data.
      umsetzprotokoll_entfernen();
      lauf_ok = stamm_schreiben(stamm, false);
    } else if (std::string_view(version).substr(0, 3) < formats::kVorgaengerVersion) {
      ui::message_box("UPDATE auf Version 3.6 fehlt, bitte zuerst einspielen");
    } else if (teiche_umsetzen()) {
      stamm_satz.set_version(formats::kDatenVersion);
      lauf_ok = stamm_schreiben(stamm, true);
      if (lauf_ok) umsetzprotokoll_entfernen();
    }
    if (stamm.is_open()) stamm.close();
  }
  platform::io_result();
  set_modal_result(ui::ModalResult::cancel);
  close();
}

}  // namespace weiherix
