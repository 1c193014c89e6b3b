/*
 * Defines four repeatable flows (an installation, one over older data, a save and a restore) and
 * the fixture that runs them on drives mapped onto temporary host folders. laufen resets the
 * state, lets the flow prepare its drives, arms a fault, a recording or a stop, starts the flow,
 * and gathers captions, message boxes and open files into a Lauf. The drives are judged as images:
 * ergebnis_pruefen compares one with the demo sources, rest_pruefen compares those before and
 * after. The robot's handlers reach the current run through two file-level pointers that laufen
 * sets and clears, so one run can be active at a time.
 */
#include "robustness/ablaeufe.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "backup/datensicher.h"
#include "common/programm.h"
#include "common/signale.h"
#include "common/zustand.h"
#include "formats/byte_span.h"
#include "formats/medium.h"
#include "formats/set_check.h"
#include "formats/sicherung.h"
#include "formats/stamm.h"
#include "formats/umsetzung.h"
#include "installer/setupunit.h"
#include "platform/files.h"
#include "platform/files_posix.h"
#include "platform/process_virtual.h"
#include "text/cp1252.h"
#include "tools/medium_command.h"
#include "tools/texts_command.h"
#include "ui/headless/headless.h"
#include "ui/headless/robot.h"

namespace robustheit {

namespace fs = std::filesystem;
namespace robot = ui::robot;

namespace {

const std::string kQuelle = WX_SOURCE_DIR;

// A file that cannot be opened gives the same empty string as an empty file, so a missing source
// shows up later as a difference in content.
std::string datei_lesen(const fs::path& pfad) {
  std::ifstream in(pfad, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

void datei_schreiben(const fs::path& pfad, const std::string& bytes) {
  fs::create_directories(pfad.parent_path());
  std::ofstream out(pfad, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// The demo medium, built once by the tool as a medium builder would. Never destroyed: the
// handler that removes it at the end of the process still needs its name.
const fs::path& demo_medium() {
  // The lambda runs on the first call only; later calls just return the reference. Its expectation
  // therefore counts against whichever test asks for the medium first.
  static const fs::path& ordner = *new fs::path([] {
    char vorlage[] = "/tmp/wx-demo-medium-XXXXXX";
    const fs::path wurzel = ::mkdtemp(vorlage);
    std::ostringstream out, err;
    const int code = tools::run_medium_build(kQuelle + "/data/demo", kQuelle + "/data/texte.tsv",
                                             (wurzel / "medium").string(), out, err);
    EXPECT_EQ(code, 0) << err.str();
    // atexit takes a plain function pointer, so the lambda cannot capture wurzel and asks
    // demo_medium() again, which is long initialised by then. The parent folder is the one mkdtemp
    // made, so nothing of it stays behind.
    std::atexit([] { fs::remove_all(demo_medium().parent_path()); });
    return wurzel / "medium";
  }());
  return ordner;
}

// The message text file compiled from the text source.
std::string texte() {
  const auto quelle = tools::parse_text_source(datei_lesen(kQuelle + "/data/texte.tsv"), "texte.tsv");
  return tools::encode_text_file(quelle.records);
}

// The 24 data files of the demo's initial set, by name.
std::map<std::string, std::string> demo_daten() {
  std::map<std::string, std::string> daten;
  for (const auto& e : fs::directory_iterator(kQuelle + "/data/demo/daten")) {
    daten[e.path().filename().string()] = datei_lesen(e.path());
  }
  return daten;
}

// The working files of the screen tables ("D/WWEIHERIXD/bbb1"): the program's end removes
// them, and the save and restore flows here end before it. The unpacker's own tests see
// that an installation leaves none.
bool tabellendatei(const std::string& schluessel) {
  constexpr std::string_view kOrdner = "/WWEIHERIXD/bbb";
  // The comparison starts at 1 to skip the drive letter. The folder text has 15 characters, so a
  // key must have more than 16: "D/WWEIHERIXD/bbb" is refused here, as its empty rest would
  // otherwise pass the digit test below. "D/WWEIHERIXD/bbb1" leaves "1" and matches, "bbb1x" does
  // not.
  if (schluessel.size() <= 1 + kOrdner.size() || schluessel.compare(1, kOrdner.size(), kOrdner) != 0) {
    return false;
  }
  const std::string rest = schluessel.substr(1 + kOrdner.size());
  return rest.find_first_not_of("0123456789") == std::string::npos;
}

// The character after the prefix must be a slash or the end of the key: "D/WWEIHERIXD" covers
// "D/WWEIHERIXD/ss.dat" but not "D/WWEIHERIXD2". The size is tested first, which keeps the index
// inside the string.
bool unter(const std::string& schluessel, std::string_view ordner) {
  return schluessel.starts_with(ordner) &&
         (schluessel.size() == ordner.size() || schluessel[ordner.size()] == '/');
}

// The entries of an image outside the given folders ("D/WWEIHERIXD").
Abbild ausserhalb(const Abbild& a, const std::vector<std::string>& ordner) {
  Abbild rest;
  for (const auto& [k, v] : a) {
    bool drin = false;
    // An entry that equals a given name is dropped as well, so the folder itself may come or go,
    // and a single file such as "C/WWEIHERIXD/ss.dat" can be given in place of a folder.
    for (const auto& o : ordner) drin = drin || unter(k, o);
    if (!drin) rest.emplace(k, v);
  }
  return rest;
}

// The folder's own entry is left out, unlike in ausserhalb, so each key that is returned has a
// slash and a name after the folder.
Abbild innerhalb(const Abbild& a, std::string_view ordner) {
  Abbild drin;
  for (const auto& [k, v] : a) {
    if (unter(k, ordner) && k != ordner) drin.emplace(k, v);
  }
  return drin;
}

// Empty means equal. Otherwise the text names at most four differences by the signs of
// unterschiede, as in "changed outside its folders: -D/a; +D/b;".
Befund vergleichen(const char* was, const Abbild& soll, const Abbild& ist) {
  if (soll == ist) return {};
  std::string b = std::string(was) + ":";
  for (const auto& u : unterschiede(soll, ist, 4)) b += " " + u + ";";
  return b;
}

// The answers of a user who takes every dialog's default; the setup's drive is D.
int* dialog_zaehler = nullptr;
// Null while a flow prepares its drives, so that captions shown then do not count as the run's
// own. It points to a local of laufen, which must clear it before returning.
Lauf* aktueller_lauf = nullptr;

// Throws on the 201st dialog; laufen catches the Failure and keeps its text in robot_fehler.
// Without a counter nothing is counted.
void zaehlen() {
  if (dialog_zaehler && ++*dialog_zaehler > 200) {
    // A flow that asks the same again and again never ends for a user either.
    throw robot::Failure("more than 200 dialogs");
  }
}

// laufen registers these answers for each run. A flow whose preparation itself runs the program
// has to call this earlier on its own.
void standard_antworten() {
  for (const char* fenster : {"infofrm", "fragefrm"}) {
    robot::always(fenster, [](ui::Form& f) {
      zaehlen();
      // The caption ends in the message number, which laufen compares with erfolgsnummer().
      // Captions of other dialogs are not kept, so a success message has to come through one of
      // these two windows.
      if (aktueller_lauf) aktueller_lauf->titel.push_back(f.caption());
      robot::press(f, ui::keys::kReturn);
    });
  }
  robot::always("btabfrm", [](ui::Form& f) {
    zaehlen();
    robot::press(f, ui::keys::kReturn);
  });
  robot::always("setupfrm", [](ui::Form& f) {
    robot::replace_text(f, "Edit1", "D");
    robot::click(f, "k_ok");
  });
  for (const char* fenster : {"setupzeiglwsfrm", "inputzeiglwsfrm"}) {
    robot::always(fenster, [](ui::Form& f) {
      zaehlen();
      robot::select(f, "RadioGroup1", 0);
      robot::click(f, "button_ok");
    });
  }
  robot::always("datensicherlwfrm", [](ui::Form& f) {
    zaehlen();
    robot::press(f, ui::keys::kEscape);
  });
}

// What a flow may change: the folders below, on their drives; everything else of the
// drives must stay as it was.
Befund nur_in(const Abbild& vorher, const Abbild& nachher, const std::vector<std::string>& ordner) {
  return vergleichen("changed outside its folders", ausserhalb(vorher, ordner),
                     ausserhalb(nachher, ordner));
}

std::string stamm_schluessel(char lw) {
  return std::string(1, lw) + "/WWEIHERIXD/TEICH/STAMM.DAT";
}

// The data folder of drive `lw` as an image of its own ("NAME" -> bytes).
std::map<std::string, std::string> datenordner(const Abbild& a, char lw) {
  std::map<std::string, std::string> d;
  const std::string ordner = std::string(1, lw) + "/WWEIHERIXD/TEICH";
  // The cut takes the folder and its slash: "D/WWEIHERIXD/TEICH/STAMM.DAT" becomes "STAMM.DAT".
  // This lets the folders of different drives be compared with each other and with the demo data.
  for (const auto& [k, v] : innerhalb(a, ordner)) d[k.substr(ordner.size() + 1)] = v;
  return d;
}

// A master data file only beside a complete restore.
Befund stamm_nur_vollstaendig(const Abbild& nachher, char lw,
                              const std::map<std::string, std::string>& satz) {
  // Without a master file any partial state passes. With one, each file of the set must be there
  // with the same bytes; further files in the folder are not objected to.
  if (!nachher.contains(stamm_schluessel(lw))) return {};
  const auto daten = datenordner(nachher, lw);
  for (const auto& [name, bytes] : satz) {
    const auto it = daten.find(name);
    if (it == daten.end() || it->second != bytes) {
      return "STAMM.DAT beside an incomplete restore (" + name + ")";
    }
  }
  return {};
}

// ---------------------------------------------------------------------------------------
// The installation from the demo medium, from M: onto D:.
class DemoInstallation : public Ablauf {
 public:
  std::string name() const override { return "installation"; }
  std::string laufwerke() const override { return "CDM"; }
  // The drives are mapped first because host_path needs the mapping of M:, and the change of
  // folder comes last because the medium has to be in place before the setup starts from it.
  void vorbereiten(Umgebung& u) override {
    u.leere_laufwerke(laufwerke());
    u.demo_medium_nach(platform::posix::host_path("M:\\"));
    neu_starten(u);
  }
  void neu_starten(Umgebung&) override { ASSERT_TRUE(platform::change_directory("M:\\")); }
  void starten(Umgebung&) override { weiherix::setup_ausfuehren(); }
  std::string erfolgsnummer() const override { return "(32)"; }

  Befund ergebnis_pruefen(Umgebung&, const Abbild& a) override {
    Abbild soll;
    // The archive's files, as the list of the demo names them.
    std::ifstream liste(kQuelle + "/data/demo/archiv.lst");
    for (std::string zeile; std::getline(liste, zeile);) {
      if (zeile.empty() || zeile[0] == '#') continue;
      // A line holds target and source, split by a tab. A target \A\B.TXT becomes "D/A/B.TXT", the
      // form of the keys in an image.
      const auto tab = zeile.find('\t');
      std::string ziel = "D" + zeile.substr(0, tab);
      std::replace(ziel.begin(), ziel.end(), '\\', '/');
      const std::string quelle = zeile.substr(tab + 1);
      // The message text file is not copied from the demo but compiled, so the expected bytes are
      // compiled here from the same text source.
      soll[ziel] = quelle == "text.txt" ? texte() : datei_lesen(kQuelle + "/data/demo/" + quelle);
    }
    for (const auto& e : fs::directory_iterator(kQuelle + "/data/demo/dokumente")) {
      if (e.path().extension() != ".pdf") continue;
      soll["D/WWEIHERIXD/" + e.path().filename().string()] = datei_lesen(e.path());
    }
    // The set on the medium must also arrive in the backup folder of C:, byte for byte as the
    // medium builder wrote it.
    for (const char* endung : {".W01", ".001"}) {
      const std::string satz = "TEI00000" + std::string(endung);
      soll["C/WSICH-WEIHERIXD/" + satz] = datei_lesen(demo_medium() / satz);
    }
    for (const auto& [name, bytes] : erwartete_daten()) soll["D/WWEIHERIXD/TEICH/" + name] = bytes;
    // The comparison goes one way: each expected file must exist and match, while additional
    // entries of the image are not reported.
    for (const auto& [k, v] : soll) {
      const auto it = a.find(k);
      if (it == a.end()) return k + " is missing";
      if (it->second != v) return k + " differs from its source";
    }
    return {};
  }

  Befund rest_pruefen(Umgebung&, const Abbild& vorher, const Abbild& nachher) override {
    if (Befund b = nur_in(vorher, nachher, {"D/WWEIHERIXD", "C/WSICH-WEIHERIXD"}); !b.empty()) {
      return b;
    }
    // What counts as intact data depends on what D: held before, so this step is virtual and the
    // installation over old data replaces it.
    if (Befund b = daten_pruefen(vorher, nachher); !b.empty()) return b;
    return {};
  }

  // For documents, operation, code and path must all fit, so the same document failing in another
  // way still counts against the flow. For the set counter the path alone decides.
  bool uebergangen(const Fehler& f, std::string& grund) const override {
    if (f.op == FileOp::create && f.code == platform::code::kSharingViolation &&
        f.pfad.find(".pdf") != std::string::npos) {
      grund = "a document held open by a viewer keeps its old version";
      return true;
    }
    if (f.op == FileOp::open && f.code == platform::code::kFileNotFound &&
        f.pfad.starts_with("M:\\") && f.pfad.ends_with(".pdf")) {
      grund = "a document missing on the medium is an optional part of it";
      return true;
    }
    if (f.pfad == "D:\\WWEIHERIXD\\ss.dat") {
      grund = "the set counter the restore makes when there is none: the restored data do "
              "not need it, and the next save makes it again";
      return true;
    }
    return false;
  }
  std::vector<std::string> darf_fehlen(const Fehler& f) const override {
    std::string grund;
    if (!uebergangen(f, grund)) return {};
    // The fault may lie on M: while the gap appears on D:, so only the name after the last
    // backslash is kept: "M:\X.pdf" allows "D/WWEIHERIXD/X.pdf" to be missing. The name is turned
    // into UTF-8 to match the host names in the image.
    const std::string name = f.pfad.substr(f.pfad.rfind('\\') + 1);
    return {"D/WWEIHERIXD/" + cp1252::to_utf8(name)};
  }

 protected:
  // The data folder after a complete run.
  virtual std::map<std::string, std::string> erwartete_daten() const { return demo_daten(); }
  // No master data file beside a half restore.
  virtual Befund daten_pruefen(const Abbild&, const Abbild& nachher) const {
    return stamm_nur_vollstaendig(nachher, 'D', demo_daten());
  }
};

// The installation over data of version 3.6 on D:, which the setup converts.
class InstallationUeber36 : public DemoInstallation {
 public:
  std::string name() const override { return "installation over 3.6"; }
  void vorbereiten(Umgebung& u) override {
    // The base call must come first, since it empties the drives and would wipe data written
    // before it.
    DemoInstallation::vorbereiten(u);
    const std::string teich = platform::posix::host_path("D:\\") + "/WWEIHERIXD/TEICH";
    fs::create_directories(teich);
    for (const auto& [name, bytes] : alte_daten()) datei_schreiben(teich + "/" + name, bytes);
  }

 protected:
  // Pond records whose code bytes cover the ends of the range; the other bytes differ
  // from record to record.
  static constexpr std::uint8_t kCodes[] = {0, 1, 2, 3, 200, 255};
  // Builds the same six records before or after the conversion, so the prepared and the expected
  // file differ in the code bytes alone: 0, 1, 2, 3, 200, 255 become 0, 1, 1, 2, 199, 254. The
  // records reuse the first three of the demo in turn, and the second byte, 'a' to 'f', tells them
  // apart if one is lost or swapped.
  static std::string teiche(bool umgesetzt) {
    std::string alle;
    const std::string demo = demo_daten().at("TEICHDAT.DAT");
    for (std::size_t k = 0; k < std::size(kCodes); ++k) {
      std::string satz = demo.substr((k % 3) * formats::kTeichSatzLaenge, formats::kTeichSatzLaenge);
      satz[1] = static_cast<char>('a' + k);
      const std::uint8_t code = kCodes[k];
      // Each code above 1 is lowered by one, once.
      satz[0] = static_cast<char>(umgesetzt && code > 1 ? code - 1 : code);
      alle += satz;
    }
    return alle;
  }
  static std::string stamm(std::string_view version) {
    // The version is stored as a length byte followed by its characters: "3.6" gives the byte 3
    // and then the three characters. The replacement covers as many bytes as it writes, so the
    // record keeps its size.
    std::string s = demo_daten().at("STAMM.DAT");
    s[formats::StammSatz::kVersion] = static_cast<char>(version.size());
    s.replace(formats::StammSatz::kVersion + 1, version.size(), version);
    return s;
  }
  static std::map<std::string, std::string> alte_daten() {
    auto d = demo_daten();
    d["STAMM.DAT"] = stamm("3.6");
    d["TEICHDAT.DAT"] = teiche(false);
    return d;
  }
  bool uebergangen(const Fehler& f, std::string& grund) const override {
    if (f.op == FileOp::remove && f.pfad.ends_with("\\teichdat.umj")) {
      grund = "the journal of a finished conversion that cannot be removed: the data are "
              "complete, and the next start removes it";
      return true;
    }
    return DemoInstallation::uebergangen(f, grund);
  }
  std::vector<std::string> darf_fehlen(const Fehler& f) const override {
    // This has to be answered before the base class, which calls the virtual uebergangen, would
    // find the fault passed over and would name the journal directly under D/WWEIHERIXD instead of
    // in TEICH.
    if (f.op == FileOp::remove && f.pfad.ends_with("\\teichdat.umj")) {
      return {"D/WWEIHERIXD/TEICH/teichdat.umj"};
    }
    return DemoInstallation::darf_fehlen(f);
  }

 protected:
  std::map<std::string, std::string> erwartete_daten() const override {
    auto d = demo_daten();
    d["STAMM.DAT"] = stamm("3.7");
    d["TEICHDAT.DAT"] = teiche(true);
    return d;
  }
  // Nothing of the data lost; the files the conversion does not touch unchanged. Whether
  // the ponds are lowered exactly once shows the run after it.
  Befund daten_pruefen(const Abbild& vorher, const Abbild& nachher) const override {
    // The base rule measures against the demo set and does not fit data that were there before the
    // run. Here the image taken before is the measure, and new files beside the old ones are
    // accepted.
    const auto alt = datenordner(vorher, 'D');
    const auto neu = datenordner(nachher, 'D');
    for (const auto& [name, bytes] : alt) {
      const auto it = neu.find(name);
      if (it == neu.end()) return "data file lost: " + name;
      if (name != "TEICHDAT.DAT" && name != "STAMM.DAT" && it->second != bytes) {
        return "data file changed: " + name;
      }
    }
    return {};
  }
};

// ---------------------------------------------------------------------------------------
// A save of the data on C: to drive D:.
class Sicherung : public Ablauf {
 public:
  std::string name() const override { return "save"; }
  std::string laufwerke() const override { return "CD"; }
  void vorbereiten(Umgebung& u) override {
    u.leere_laufwerke(laufwerke());
    u.start_on('C');
    daten_schreiben(demo_daten());
  }
  void neu_starten(Umgebung&) override {
    ASSERT_TRUE(platform::change_directory("C:\\"));
    weiherix::oeffnungsmodus = 0;
    weiherix::programm_start(weiherix::leer_proc);
  }
  // The second argument tells a save from a restore: the restore flow makes the same call with
  // false there.
  void starten(Umgebung&) override { weiherix::datensicherung(2300, true, false, 'D'); }
  std::string erfolgsnummer() const override { return "(9410)"; }

  Befund ergebnis_pruefen(Umgebung&, const Abbild& a) override {
    if (Befund b = satz_pruefen(a, "TEI00001", demo_daten()); !b.empty()) return b;
    const auto it = a.find("C/WWEIHERIXD/ss.dat");
    // The size is checked before decoding because the decoder works on a block of fixed size. The
    // drives start without a counter file, so the first save must take number 1, in the set's name
    // as well as in the counter.
    if (it == a.end() || it->second.size() != formats::kSichstandGroesse) return "no ss.dat";
    const auto stand = formats::Tsichstand::decode(
        support::satz_bytes<formats::kSichstandGroesse>(it->second));
    if (stand.zaehler != 1) return "the counter is " + std::to_string(stand.zaehler);
    return {};
  }

  Befund rest_pruefen(Umgebung&, const Abbild& vorher, const Abbild& nachher) override {
    if (Befund b = nur_in(vorher, nachher, {"D/WSICH-WEIHERIXD", "C/WWEIHERIXD/ss.dat"});
        !b.empty()) {
      return b;
    }
    // Only entries that were not there before count as leftovers, and innerhalb omits the folder
    // itself, so an empty backup folder may remain after a failed save.
    for (const auto& [k, v] : innerhalb(nachher, "D/WSICH-WEIHERIXD")) {
      if (!vorher.contains(k)) return "a part of the failed set is left: " + k;
    }
    return {};
  }


 protected:
  // Writes through the host's file functions and not through the program's. Files of the same name
  // are replaced and others stay, which is enough here because the data sets of a flow share their
  // names.
  static void daten_schreiben(const std::map<std::string, std::string>& daten) {
    const std::string teich = platform::posix::host_path("C:\\") + "/WWEIHERIXD/TEICH";
    fs::create_directories(teich);
    for (const auto& [name, bytes] : daten) datei_schreiben(teich + "/" + name, bytes);
  }

  // The set `satz` on D: decodes to the data files `quelle`.
  static Befund satz_pruefen(const Abbild& a, const std::string& satz,
                             const std::map<std::string, std::string>& quelle) {
    const auto kopf = a.find("D/WSICH-WEIHERIXD/" + satz + ".W01");
    const auto daten = a.find("D/WSICH-WEIHERIXD/" + satz + ".001");
    if (kopf == a.end() || daten == a.end()) return "set " + satz + " is missing";
    // Collects the decoded files by name. begin_file must come before record, as it sets the
    // target; the pointer stays valid when more files are added, because a std::map does not move
    // its entries.
    struct Sammler : formats::SetReceiver {
      std::map<std::string, std::string> dateien;
      std::string* aktuell = nullptr;
      bool begin_file(const formats::Tsichdatei& e) override {
        const std::string pfad(e.pfad.view());
        aktuell = &dateien[pfad.substr(pfad.rfind('\\') + 1)];
        return true;
      }
      bool record(std::span<const std::uint8_t> s) override {
        aktuell->append(s.begin(), s.end());
        return true;
      }
      bool end_file() override { return true; }
    } sammler;
    std::size_t gelesen = 0;
    const std::string& bytes = daten->second;
    // Hands out the next whole block and returns false when less than one is left. The position is
    // captured by reference, so it advances from call to call even if the callable is copied.
    const auto bloecke = [&](std::span<std::uint8_t, formats::block_groesse> block) {
      if (gelesen + block.size() > bytes.size()) return false;
      std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(gelesen), block.size(), block.begin());
      gelesen += block.size();
      return true;
    };
    const auto pruefung = formats::check_set(formats::as_bytes(kopf->second), bytes.size(),
                                             bloecke, &sammler);
    if (!pruefung.ok()) return "set " + satz + " does not decode";
    // The maps are compared as a whole, so a file too many in the set fails just like a missing or
    // altered one.
    if (sammler.dateien != quelle) return "set " + satz + " does not decode to its source";
    return {};
  }
};

// A restore from D:, whose backup folder holds two sets; the newer is proposed and taken.
class EinlesenAusZweiSaetzen : public Sicherung {
 public:
  std::string name() const override { return "restore"; }
  void vorbereiten(Umgebung& u) override {
    // The base leaves C: without a counter, so the two saves below become sets 1 and 2. Each takes
    // the variant written just before it, which makes the order of these calls essential.
    Sicherung::vorbereiten(u);
    standard_antworten();
    daten_schreiben(variante(1));
    weiherix::datensicherung(2300, true, false, 'D');
    daten_schreiben(variante(2));
    weiherix::datensicherung(2300, true, false, 'D');
    // Set 1 is the older one.
    const auto alt = fs::file_time_type::clock::now() - std::chrono::hours(2);
    // Both saves happen within moments, so their own file times would hardly tell them apart. Both
    // parts of set 1 are moved back, the header as well as the data.
    for (const char* endung : {".W01", ".001"}) {
      fs::last_write_time(platform::posix::host_path(std::string("D:\\WSICH-WEIHERIXD\\TEI00001") +
                                                     endung),
                          alt);
    }
    // What the user has now, and what the restore replaces.
    daten_schreiben(variante(3));
    ui::robot::reset();
  }
  void starten(Umgebung&) override { weiherix::datensicherung(2300, false, false, 'D'); }
  std::string erfolgsnummer() const override { return "(9415)"; }

  Befund ergebnis_pruefen(Umgebung&, const Abbild& a) override {
    if (Befund b = satz_pruefen(a, "TEI00002", variante(2)); !b.empty()) return b;
    // Variant 3 lies in the folder before the restore and its pond file is one record longer than
    // that of variant 2, so a file overwritten without being shortened fails here.
    if (datenordner(a, 'C') != variante(2)) return "the data folder is not set 2";
    return {};
  }

  Befund rest_pruefen(Umgebung&, const Abbild& vorher, const Abbild& nachher) override {
    // Drive D: is not in the list: a restore, failed or not, must leave the sets it reads from as
    // they were.
    if (Befund b = nur_in(vorher, nachher, {"C/WWEIHERIXD/TEICH", "C/WWEIHERIXD/ss.dat"});
        !b.empty()) {
      return b;
    }
    // The user's data untouched (the restore never began), or the set complete.
    if (datenordner(nachher, 'C') == datenordner(vorher, 'C')) return {};
    return stamm_nur_vollstaendig(nachher, 'C', variante(2));
  }

  bool uebergangen(const Fehler& f, std::string& grund) const override {
    // Only opening and reading the counter are excused; a fault while writing it still counts.
    if (f.pfad == "C:\\WWEIHERIXD\\ss.dat" && (f.op == FileOp::open || f.op == FileOp::read)) {
      grund = "a set counter that cannot be read is made anew once message 9407 has asked";
      return true;
    }
    return false;
  }
  std::vector<std::string> darf_fehlen(const Fehler& f) const override {
    std::string grund;
    if (uebergangen(f, grund)) return {"C/WWEIHERIXD/ss.dat"};
    return {};
  }

 private:
  // The data files in three states: every variant changes the fish and the ponds.
  static std::map<std::string, std::string> variante(int n) {
    // Variants differ in content and length: every seventh byte of the fish file becomes the digit
    // n, byte 5 of the pond file a letter ('B' for 1), and n - 1 records of 'p' are appended. n
    // must be at least 1, since n - 1 is turned into an unsigned size.
    auto d = demo_daten();
    std::string& fische = d.at("FISCH.DAT");
    for (std::size_t i = 1; i < fische.size(); i += 7) fische[i] = static_cast<char>('0' + n);
    std::string& teiche = d.at("TEICHDAT.DAT");
    teiche[5] = static_cast<char>('A' + n);
    teiche += std::string(formats::kTeichSatzLaenge * static_cast<std::size_t>(n - 1), 'p');
    return d;
  }
};

}  // namespace

std::unique_ptr<Ablauf> demo_installation() { return std::make_unique<DemoInstallation>(); }
std::unique_ptr<Ablauf> installation_ueber_36() { return std::make_unique<InstallationUeber36>(); }
std::unique_ptr<Ablauf> sicherung() { return std::make_unique<Sicherung>(); }
std::unique_ptr<Ablauf> einlesen_aus_zwei_saetzen() {
  return std::make_unique<EinlesenAusZweiSaetzen>();
}

void Umgebung::SetUp() {
  SystemTest::SetUp();
  char vorlage[] = "/dev/shm/wx-robust-XXXXXX";
  char ersatz[] = "/tmp/wx-robust-XXXXXX";
  // mkdtemp writes the name into its argument, so each attempt has its own template. The result
  // points into a local array and is therefore copied into wurzel_ before the method ends.
  const char* w = fs::is_directory("/dev/shm") ? ::mkdtemp(vorlage) : nullptr;
  if (!w) w = ::mkdtemp(ersatz);
  ASSERT_NE(w, nullptr);
  wurzel_ = w;
}

void Umgebung::TearDown() {
  SystemTest::TearDown();
  // wurzel_ is still empty when SetUp failed before making the folder; there is nothing to remove
  // then.
  if (!wurzel_.empty()) fs::remove_all(wurzel_);
}

// An existing folder keeps its content, which prozess_neu relies on: it resets the state and maps
// the same folders again, as a restarted process would find them.
std::string Umgebung::laufwerk(char lw) {
  const std::string host = wurzel_ + "/" + std::string(1, lw);
  fs::create_directories(host);
  platform::posix::map_drive(lw, host);
  return host;
}

void Umgebung::leere_laufwerke(const std::string& buchstaben) {
  // The first call is needed for the host path to delete, the second loop makes the folder anew,
  // now empty, and maps it again.
  for (char lw : buchstaben) fs::remove_all(laufwerk(lw));
  for (char lw : buchstaben) laufwerk(lw);
}

void Umgebung::prozess_neu(const std::string& buchstaben) {
  support::reset_all();
  for (char lw : buchstaben) laufwerk(lw);
}

Abbild Umgebung::abbild(const std::string& buchstaben) {
  Abbild a;
  for (char lw : buchstaben) {
    // The drive must be mapped already. The tree is read through the host's file system, and a
    // file D:\A\B.TXT appears as "D/A/B.TXT"; the root itself gets no entry.
    const fs::path wurzel = platform::posix::host_path(std::string(1, lw) + ":\\");
    for (const auto& e : fs::recursive_directory_iterator(wurzel)) {
      const std::string k = std::string(1, lw) + "/" + fs::relative(e.path(), wurzel).string();
      if (tabellendatei(k)) continue;
      a[k] = e.is_directory() ? "/" : datei_lesen(e.path());
    }
  }
  return a;
}

void Umgebung::demo_medium_nach(const std::string& host_ordner) {
  // When the target folder exists, as the root of an emptied drive does, the content of the medium
  // goes straight into it, without a folder "medium" in between.
  fs::copy(demo_medium(), host_ordner, fs::copy_options::recursive);
}

Lauf Umgebung::laufen(Ablauf& ablauf, const std::optional<Fehler>& fehler, bool aufzeichnen,
                      int halt) {
  support::reset_all();
  Lauf lauf;
  int dialoge = 0;
  // The counter is set before the preparation so that an endless dialog there is stopped too, and
  // returns to 0 below so that the run itself has the full 200.
  dialog_zaehler = &dialoge;
  aktueller_lauf = nullptr;
  ablauf.vorbereiten(*this);
  ui::headless::reset();
  standard_antworten();
  aktueller_lauf = &lauf;
  dialoge = 0;
  // Armed only after the preparation: otherwise the nth operation or the halt would be counted
  // from the saves that a flow makes to set up its drives.
  if (fehler) fault_drives::inject_fault(fehler->op, fehler->pfad, fehler->nth, fehler->code);
  if (aufzeichnen) fault_drives::record_operations(true);
  fault_drives::stop_at_operation(halt);
  try {
    // The end of the process is a normal way out and leaves no mark in the Lauf. A stop and a
    // robot without a way on are noted, and in each case the evaluation below still takes place.
    ablauf.starten(*this);
  } catch (const platform::virtual_process::ProcessEnded&) {
  } catch (const fault_drives::Stopped&) {
    lauf.gestoppt = true;
  } catch (const robot::Failure& f) {
    lauf.robot_fehler = f.what();
  }
  aktueller_lauf = nullptr;
  dialog_zaehler = nullptr;
  // Stop and faults are lifted before anything is evaluated, so that they cannot strike in the
  // caller's checks or in the next run.
  fault_drives::stop_at_operation(0);
  fault_drives::clear_faults();
  for (const auto& b : ui::headless::message_boxes()) lauf.boxen.push_back(b.text);
  for (const auto& t : lauf.titel) {
    if (t.ends_with(ablauf.erfolgsnummer())) lauf.erfolg = true;
  }
  // The message text file stays open for lookups while the program runs; the end of
  // the process closes it. Every other file must be closed when the run is over.
  // A fatal I/O error ends the process at once (its master record notes it), and the
  // system closes what it held.
  const bool fatal = weiherix::stamm_satz.fehler_art() == 2;
  for (const auto& datei : fault_drives::open_host_files()) {
    if (!fatal && !datei.ends_with("/WWEIHERIXD/TDB/text.txt")) lauf.offen.push_back(datei);
  }
  return lauf;
}

Lauf Umgebung::bis_zum_halt(Ablauf& ablauf, int nth) {
  return laufen(ablauf, std::nullopt, false, nth);
}

bool uebergangen(const Ablauf& a, const Fehler& f, std::string& grund) {
  // "X:\xxx", "X:\xxx1", ...: the empty file by which a drive is tried for writing.
  const auto name = f.pfad.substr(f.pfad.find('\\') + 1);
  // "D:\xxx1" leaves the name "xxx1" and matches. A file of that name inside a folder still
  // contains a backslash and does not. The probe belongs to no single flow, so it is handled here
  // before the flow is asked.
  if (f.op == FileOp::remove && name.starts_with("xxx") && name.find('\\') == std::string::npos) {
    grund = "the drive probe's own empty test file, when its removal fails";
    return true;
  }
  return a.uebergangen(f, grund);
}

std::vector<std::string> darf_fehlen(const Ablauf& a, const Fehler& f) {
  std::string grund;
  if (!uebergangen(a, f, grund)) return {};
  auto namen = a.darf_fehlen(f);
  // Turns the recorded path into the key of an image: "D:\xxx1" becomes "D/xxx1". The size test
  // keeps both substr calls within the path.
  if (f.op == FileOp::remove && f.pfad.size() > 3 && f.pfad.substr(1, 5) == ":\\xxx") {
    namen.push_back(std::string(1, f.pfad[0]) + "/" + f.pfad.substr(3));
  }
  return namen;
}

std::vector<int> moegliche_codes(FileOp op) {
  switch (op) {
    case FileOp::open: return {2, 3, 5, 32};
    case FileOp::create: return {3, 5, 19, 21};
    case FileOp::read: return {100, 21};
    case FileOp::write: return {101, 19, 21};
    case FileOp::close:
    case FileOp::rename:
    case FileOp::remove: return {5, 32};
    // Kinds not listed give an empty list, so a loop over the codes makes no run for them.
    default: return {};
  }
}

const char* art_name(FileOp op) {
  // There is no default branch, so a compiler can warn when a new kind lacks a name; the "?" below
  // serves values outside the enumeration.
  switch (op) {
    case FileOp::open: return "open";
    case FileOp::create: return "create";
    case FileOp::read: return "read";
    case FileOp::write: return "write";
    case FileOp::seek: return "seek";
    case FileOp::close: return "close";
    case FileOp::search: return "search";
    case FileOp::change_dir: return "change_dir";
    case FileOp::create_folder: return "create_folder";
    case FileOp::remove: return "remove";
    case FileOp::exists: return "exists";
    case FileOp::free_bytes: return "free_bytes";
    case FileOp::current_dir: return "current_dir";
    case FileOp::rename: return "rename";
    case FileOp::flush: return "flush";
  }
  return "?";
}

std::vector<std::string> unterschiede(const Abbild& a, const Abbild& b, std::size_t hoechstens) {
  std::vector<std::string> u;
  for (const auto& [k, v] : a) {
    const auto it = b.find(k);
    if (it == b.end()) {
      u.push_back("-" + k);
    } else if (it->second != v) {
      u.push_back("~" + k);
    }
  }
  for (const auto& [k, v] : b) {
    if (!a.contains(k)) u.push_back("+" + k);
  }
  // The cut comes last and the additions stand at the end, so they are dropped first: {x:1, y:2}
  // against {y:3, z:4} gives -x, ~y, +z, and with a limit of 2 the +z is lost.
  if (u.size() > hoechstens) u.resize(hoechstens);
  return u;
}

}  // namespace robustheit
