#include "installer/setupunit.h"

#include <string>
#include <vector>

#include "common/dialoge.h"
#include "common/meldtext.h"
#include "common/programm.h"
#include "common/signale.h"
#include "common/zustand.h"
#include "formats/medium.h"
#include "installer/datenpruefung.h"
#include "installer/entpacken.h"
#include "installer/setupzeiglws.h"
#include "platform/drives/files.h"
#include "platform/process.h"
#include "tables/tabelle.h"
#include "text/cp1252.h"
#include "ui/application.h"
#include "ui/scoped_name.h"

namespace weiherix {

using namespace cp1252::literals;

Setupzustand setupzustand;
// Points to the main window only while setup_ausfuehren runs it. The unpacker writes to
// setupfrm->Label5 without a null check, so entpacken needs the window to exist.
Tsetupfrm* setupfrm = nullptr;

namespace {

// The program folder as the scan compares folder names: without the leading backslash.
constexpr std::string_view kOrdner = formats::kProgrammOrdner.substr(1);

struct Sperre {
  std::string_view mutex;
  std::string_view meldung;
};
// Each name is tried in this order, and the first one already taken decides which message appears.
constexpr Sperre kSperren[] = {
    {"WEIHERIX.EXE", "WEIHERIX läuft bereits!"_cp},
    {"LAICHWERK.EXE", "LAICHWERK läuft bereits!"_cp},
    {"ROGENAX.EXE", "ROGENAX läuft bereits!"_cp},
};

// The closing message of a run that could not copy every document or set file: one line
// per file with its reason.
std::string nicht_kopiert_meldung(const std::vector<NichtKopiert>& dateien) {
  std::string meldung = hinweistext(kNichtKopiertMeldung).str();
  for (const NichtKopiert& d : dateien) meldung += "\n" + d.datei + ": " + d.grund;
  return meldung;
}

}  // namespace

// Sets the list and its count together; laufwerk_vorschlagen takes both, so the scan has to come
// before it.
void installationen_suchen() {
  // The installation folder is compared in upper case of the letters a to z only.
  inst_anz = laufwerke_mit_ordner(kOrdner, Grossschreibung::ascii, inst_lws);
}

void setup_anfangszustand() { setupzustand = Setupzustand{}; }

void einzelstart_pruefen() {
  for (const Sperre& s : kSperren) {
    // A program started as administrator holds its name with rights that let this one only
    // wait on it: creating the mutex then fails with 5 (access denied), which says as
    // surely as 183 that the program runs. A mutex that cannot be made for another reason
    // does not stop the start.
    const int code = platform::create_named_mutex(s.mutex);
    if (code == platform::code::kAlreadyExists || code == platform::code::kAccessDenied) {
      ui::message_box(s.meldung);
      platform::end_process(0);
    }
  }
}

Tsetupfrm::Tsetupfrm()
    : ui::Form("setupfrm", "Installationsprogramm für WEIHERIX Das Weiherwerk"_cp, 554, 365),
      Label2(*this, "Label2", {16, 200, 289, 41}, "Label2"),
      Edit1(*this, "Edit1", {312, 200, 25, 21}, "C"),
      Label3(*this, "Label3", {16, 88, 337, 25}, "Demo-Version"),
      Label3a(*this, "Label3a", {16, 120, 337, 49},
              "Das Weiherwerk WEIHERIX steht allen Mitarbeitern Ihres Betriebes zur "
              "Verfügung. Es ist in seinen Eingaben begrenzt, da es nicht für den "
              "Echteinsatz gedacht ist."_cp),
      Image1(*this, "Image1", {368, 16, 169, 225}, "ASSISTENTIN"),
      Label1(*this, "Label1", {363, 248, 173, 13}, "Ina Kiem, Ihre Setup-Assistentin"),
      Label5(*this, "Label5", {16, 272, 521, 25}),
      k_ok(*this, "k_ok", {88, 320, 113, 33}, ui::Button::Kind::ok, "OK"),
      k_esc(*this, "k_esc", {256, 319, 113, 33}, ui::Button::Kind::cancel, "Abbrechen") {
  Label1.set_auto_size(true);
  Label2.word_wrap = true;
  Label2.set_font(font.with_pixels(13));
  Edit1.upper_case = true;
  Edit1.hide_selection = false;
  Label3.word_wrap = true;
  Label3.set_font(font.with_pixels(13).with_bold());
  Label3.set_visible(false);
  Label3a.word_wrap = true;
  Label3a.set_font(font.with_pixels(13));
  Label3a.set_visible(false);
  Label5.set_font(font.with_pixels(13).with_bold().with_color(ui::colors::kNavy));
  // The main window is not modal: its buttons act through their handlers alone.
  k_ok.modal_result = ui::ModalResult::none;
  k_esc.modal_result = ui::ModalResult::none;
  on_activate = [this] { FormActivate(); };
  k_ok.on_click = [this] { k_okClick(); };
  k_esc.on_click = [this] { k_escClick(); };
}

void Tsetupfrm::FormActivate() {
  const std::string ordner = platform::current_directory();
  platform::io_result();
  // Has to be taken before k_okClick changes the current directory to the target drive, since the
  // medium's files are read through this path. "D:\SETUP" becomes "D:\SETUP\"; an empty name stays
  // empty, which setup_ordner_problem later reports.
  setup_pfad = ordner.empty() ? std::string() : ordner + "\\";
  installationen_suchen();
  laufwerk_vorschlagen<Tsetupzeiglwsfrm>(Edit1, inst_lws, inst_anz, inst_wahl);
  Edit1.set_focus();
  Label3.set_visible(true);
  Label3a.set_visible(true);
  Label2.set_text(
      "Bitte geben Sie das Festplattenlaufwerk an, auf dem WEIHERIX installiert werden "
      "soll; i.a. \"c\"");
}

void Tsetupfrm::k_okClick() {
  lauf_ok = false;
  std::vector<NichtKopiert> nicht_kopiert;
  const ShortString<1> lw = Edit1.text();
  const auto ungueltig = [this] {
    ui::message_box("Ungültige Laufwerkbezeichnung"_cp);
    Edit1.set_text("");
    Edit1.set_focus();
  };
  // As short strings compare: an empty letter is below "C".
  if (lw.empty() || lw.view() < "C" || lw.view() > "Z") {
    ungueltig();
  } else if (platform::io_result(), !platform::change_directory(lw + ":\\")) {
    platform::io_result();
    ungueltig();
  } else if (platform::free_bytes(0) < kMindestFrei) {
    ui::message_box(std::string("Auf dem Laufwerk ist nicht genügend Speicherplatz frei. "_cp) +
                    std::string(formats::kProduktname) + std::string(" benötigt mind. "_cp) +
                    zahl_text(kMindestFreiMB, 0) + " MB");
  } else if (const std::string problem = setup_ordner_problem(); !problem.empty()) {
    ui::message_box(problem);
  } else {
    k_esc.set_enabled(false);
    k_ok.set_enabled(false);
    for (std::string_view ordner : {"\\WWEIHERIXD", "\\WWEIHERIXD\\TEICH", "\\WWEIHERIXD\\TDB",
                                    "\\WWEIHERIXD\\PROT", "\\WWEIHERIXD\\DLL",
                                    "\\WWEIHERIXD\\EXPORT", "\\WWEIHERIXD\\BILDER",
                                    "\\WWEIHERIXD\\SPOOL"}) {
      platform::create_folder(ordner);
      platform::io_result();
    }
    const Entpackt entpackt = entpacken();
    if (lauf_ok) {
      Label5.set_text("Sie finden die Programme im Ordner \\WWEIHERIXD auf Laufwerk " + lw);
      daten_pruefen(entpackt.anfangssatz_beschaedigt);
    }
    nicht_kopiert = entpackt.nicht_kopiert;
  }
  // No success message follows a file that is missing: the closing message names it.
  if (!nicht_kopiert.empty()) ui::message_box(nicht_kopiert_meldung(nicht_kopiert));
  if (!lauf_ok) {
    ui::message_box("Installation abgebrochen");
  } else if (nicht_kopiert.empty()) {
    hinweis_zeigen(kErfolgsmeldung, 0, false);
  }
  programm_ende(ShortString<255>(caption()));
}

void Tsetupfrm::k_escClick() { close(); }

// The guard comes first, so no window appears beside a running program. ende_proc is reached when
// the window closes normally, as after Cancel; the OK handler ends the program through
// programm_ende instead.
int setup_ausfuehren() {
  einzelstart_pruefen();
  ui::set_application_title("WEIHERIX-Setup");
  tab_loesch_proc = tab_dateien_loeschen;
  Tsetupfrm hauptfenster;
  // The installation run ends the process from inside the window's handler; the name
  // must not outlive the window in any case.
  const ui::ScopedName name(setupfrm, hauptfenster);
  ui::run_main_form(hauptfenster);
  ende_proc();
  return 0;
}

}  // namespace weiherix
