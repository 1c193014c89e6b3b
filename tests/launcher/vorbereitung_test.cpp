// The launcher's run on the headless toolkit: it unpacks into a new folder of its own, runs
// the setup there and leaves nothing behind, whether the run succeeds, the bundle is
// damaged, the space is short, the user cancels or the setup cannot start; it removes
// what killed runs left and never a folder in use; it hands the setup a folder whose path
// is in code page 1252 whatever the temporary folder is called.
#include "launcher/vorbereitung.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "support/bundle_image.h"
#include "support/host_folder.h"
#include "text/cp1252.h"
#include "ui/headless/headless.h"
#include "ui/headless/robot.h"

namespace {

namespace fs = std::filesystem;
namespace run = platform::temp_run;
using namespace cp1252::literals;

std::string Gross() {
  std::string out;
  for (int i = 0; i < 900000; ++i) out += static_cast<char>((i * 7) % 251);
  return out;
}

const std::string kDokument(std::string("Ratgeber für Vereinsbuchführung.pdf"_cp));
const std::map<std::string, std::string> kDateien = {
    {"setup.exe", Gross()}, {"w_eiherX.sum", "Summen\n"}, {kDokument, "%PDF"}};
const std::string kBeschaedigt(
    "Die Datei ist unvollständig oder beschädigt. Bitte laden Sie sie erneut herunter."_cp);

// Every file below a folder with its bytes, and every folder with a slash (links as what
// they point to, not followed into); names in code page 1252.
std::map<std::string, std::string> Inhalt(const fs::path& ordner) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(ordner)) {
    const std::string name = *cp1252::from_utf8(e.path().lexically_relative(ordner).string());
    if (e.is_directory()) {
      out[name + "/"] = "";
      continue;
    }
    std::ifstream in(e.path(), std::ios::binary);
    out[name] = std::string(std::istreambuf_iterator<char>(in), {});
  }
  return out;
}

// The window that shows now, or "-".
std::string Fenster() {
  const std::vector<ui::Form*>& zeigt = ui::headless::showing();
  return zeigt.empty() ? "-" : zeigt.back()->name();
}

class Vorbereitung : public support::HostFolderTest {
 protected:
  Vorbereitung() {
    ui::headless::reset();
    fs::create_directories(Path("temp"));
    umgebung.temp = Path("temp");
    umgebung.freier_platz = [this](const std::string& ordner) {
      platz_gefragt.push_back(ordner);
      return frei;
    };
    // A volume without short names: every path is its own short form.
    umgebung.kurzer_pfad = [](const std::string& pfad) { return pfad; };
    umgebung.starte = [this](const std::string& programm, const std::string& ordner,
                             const run::LockFile&) {
      ablauf.push_back("start, " + Fenster());
      gestartet.push_back(programm);
      im_ordner = ordner;
      entpackt = Inhalt(ordner);
      struct stat info {};
      ::stat(ordner.c_str(), &info);
      fremde_rechte = info.st_mode & 077;
      run::LockFile andere;
      sperre_gehalten =
          fs::is_regular_file(ordner + ".lock") && !andere.take_over(ordner + ".lock");
      return startet;
    };
    umgebung.warte = [this](int& code) {
      ablauf.push_back("warte, " + Fenster());
      code = 7;
      return true;
    };
  }

  void Bundle(std::vector<std::uint8_t> bytes) {
    std::ofstream(Path("demo.exe"), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  int Starte() { return launcher::vorbereiten_und_starten(Path("demo.exe"), umgebung); }
  std::vector<std::string> Meldungen() {
    std::vector<std::string> out;
    for (const auto& box : ui::headless::message_boxes()) out.push_back(box.text);
    return out;
  }

  launcher::Umgebung umgebung;
  std::optional<std::uint64_t> frei;
  bool startet = true;
  std::vector<std::string> platz_gefragt;  // the folders whose free space was asked for
  std::vector<std::string> ablauf;         // start and wait, each with the window showing then
  std::vector<std::string> gestartet;
  std::string im_ordner;
  std::map<std::string, std::string> entpackt;
  unsigned fremde_rechte = 0777;  // what the folder's mode grants others than its owner
  bool sperre_gehalten = false;   // the folder's lock, while the setup runs
};

TEST_F(Vorbereitung, RunsTheSetupInItsOwnFolderAndRemovesIt) {
  Bundle(support::bundle_image(kDateien));
  fs::create_directories(Path("temp/WEIHERIX-Setup-1/alt"));
  Write("temp/WEIHERIX-Setup-2", "jemand anderes");
  EXPECT_EQ(Starte(), 7);
  ASSERT_EQ(gestartet, std::vector<std::string>{Path("temp/WEIHERIX-Setup-3/setup.exe")});
  EXPECT_EQ(im_ordner, Path("temp/WEIHERIX-Setup-3"));
  EXPECT_EQ(entpackt, kDateien);
  EXPECT_EQ(fremde_rechte, 0u);
  EXPECT_TRUE(sperre_gehalten);
  // Started while the window still shows, so that the setup may take the foreground;
  // waited for once it has gone.
  EXPECT_EQ(ablauf, (std::vector<std::string>{"start, vorbereitungfrm", "warte, -"}));
  EXPECT_EQ(platz_gefragt, std::vector<std::string>{Path("temp")});
  EXPECT_EQ(Inhalt(Path("temp")),
            (std::map<std::string, std::string>{{"WEIHERIX-Setup-1/", ""},
                                                {"WEIHERIX-Setup-1/alt/", ""},
                                                {"WEIHERIX-Setup-2", "jemand anderes"}}));
  EXPECT_EQ(Meldungen(), std::vector<std::string>{});
  ASSERT_EQ(ui::robot::shown().size(), 1u);
  EXPECT_EQ(ui::robot::shown()[0].name, "vorbereitungfrm");
  EXPECT_EQ(ui::robot::shown()[0].caption, "WEIHERIX-Setup");
}

TEST_F(Vorbereitung, ShowsTheWindowWithItsProgress) {
  Bundle(support::bundle_image(kDateien));
  std::vector<int> positionen;
  ui::robot::when("vorbereitungfrm", [&](ui::Form& form) {
    EXPECT_EQ(ui::robot::text(form, "Label1"), "WEIHERIX-Setup wird vorbereitet …"_cp);
    EXPECT_EQ(ui::robot::text(form, "k_abbrechen"), "Abbrechen");
    auto& balken = static_cast<ui::ProgressBar&>(ui::robot::find(form, "ProgressBar1"));
    ui::headless::on_process_messages([&] { positionen.push_back(balken.position()); });
  });
  EXPECT_EQ(Starte(), 7);
  ASSERT_GE(positionen.size(), 3u);
  EXPECT_TRUE(std::is_sorted(positionen.begin(), positionen.end()));
  EXPECT_LT(positionen.front(), 100);
  EXPECT_EQ(positionen.back(), 100);
}

TEST_F(Vorbereitung, RefusesADamagedBundleAndStartsNothing) {
  const std::vector<std::uint8_t> ganz = support::bundle_image(kDateien);
  const std::vector<std::uint8_t> geflippt = [&] {
    std::vector<std::uint8_t> b = ganz;
    b[support::pe_image().size() + 2000] ^= 0x10;
    return b;
  }();
  // A directory whose lengths add up to more than 2^64 bytes: a sum in 64 bits would wrap
  // round to less than a MB.
  const std::vector<std::uint8_t> ueberlauf = [] {
    support::BundlePayload payload = support::bundle_payload(kDateien);
    payload.entries[0].laenge = ~std::uint64_t{0} - 1;
    return support::bundle_image(payload);
  }();
  const struct {
    const char* fall;
    std::vector<std::uint8_t> bytes;
  } faelle[] = {
      {"a flipped payload byte", geflippt},
      {"lengths that overflow their sum", ueberlauf},
      {"cut in half", {ganz.begin(), ganz.begin() + ganz.size() / 2}},
      {"without its last byte", {ganz.begin(), ganz.end() - 1}},
      {"no file at all", {}},
  };
  frei = std::uint64_t{1} << 40;
  for (const auto& fall : faelle) {
    ui::headless::reset();
    gestartet.clear();
    Bundle(fall.bytes);
    if (fall.bytes.empty()) fs::remove(Path("demo.exe"));
    EXPECT_EQ(Starte(), launcher::kExitFehler) << fall.fall;
    EXPECT_EQ(Meldungen(), std::vector<std::string>{kBeschaedigt}) << fall.fall;
    EXPECT_EQ(ui::headless::message_boxes().at(0).icon, ui::MessageIcon::error) << fall.fall;
    EXPECT_TRUE(gestartet.empty()) << fall.fall;
    EXPECT_TRUE(fs::is_empty(Path("temp"))) << fall.fall;
  }
}

TEST_F(Vorbereitung, SaysHowMuchSpaceItNeedsAndWritesNothing) {
  Bundle(support::bundle_image(kDateien));
  frei = 900000 + 7 + 4 - 1;  // one byte short
  EXPECT_EQ(Starte(), launcher::kExitFehler);
  EXPECT_EQ(Meldungen(),
            std::vector<std::string>{std::string(
                "Im Ordner für temporäre Dateien ist zu wenig Platz frei: zum Entpacken werden 1 "
                "MB gebraucht, frei sind 0 MB. Bitte schaffen Sie Platz und starten Sie das "
                "Programm erneut."_cp)});
  EXPECT_TRUE(gestartet.empty());
  EXPECT_TRUE(fs::is_empty(Path("temp")));
  ui::headless::reset();
  frei = 900000 + 7 + 4;
  EXPECT_EQ(Starte(), 7);
  // A directory that claims the most a 64-bit sum holds is counted up, not wrapped round.
  ui::headless::reset();
  support::BundlePayload payload = support::bundle_payload(kDateien);
  payload.entries[0].laenge = ~std::uint64_t{0} - 900000 - 7;
  Bundle(support::bundle_image(payload));
  EXPECT_EQ(Starte(), launcher::kExitFehler);
  EXPECT_EQ(Meldungen(),
            std::vector<std::string>{std::string(
                "Im Ordner für temporäre Dateien ist zu wenig Platz frei: zum Entpacken werden "
                "17592186044416 MB gebraucht, frei sind 0 MB. Bitte schaffen Sie Platz und "
                "starten Sie das Programm erneut."_cp)});
}

TEST_F(Vorbereitung, ACancelWhileItUnpacksLeavesNothing) {
  Bundle(support::bundle_image(kDateien));
  bool geschrieben = false;
  ui::robot::when("vorbereitungfrm", [&](ui::Form& form) {
    ui::headless::on_process_messages([&] {
      // Cancelled once the first piece is on the disk.
      geschrieben = !fs::is_empty(Path("temp"));
      if (geschrieben) ui::robot::click(form, "k_abbrechen");
    });
  });
  EXPECT_EQ(Starte(), launcher::kExitAbgebrochen);
  EXPECT_TRUE(geschrieben);
  EXPECT_TRUE(gestartet.empty());
  EXPECT_EQ(Meldungen(), std::vector<std::string>{});
  EXPECT_TRUE(fs::is_empty(Path("temp")));
}

TEST_F(Vorbereitung, ASetupThatCannotStartIsSaidAndItsFolderRemoved) {
  Bundle(support::bundle_image(kDateien));
  startet = false;
  EXPECT_EQ(Starte(), launcher::kExitFehler);
  EXPECT_EQ(Meldungen(),
            std::vector<std::string>{"Das Installationsprogramm konnte nicht gestartet werden."});
  EXPECT_EQ(entpackt, kDateien);
  EXPECT_EQ(ablauf, std::vector<std::string>{"start, vorbereitungfrm"});
  EXPECT_TRUE(fs::is_empty(Path("temp")));
}

// What killed runs left goes: a folder whose lock no one holds, and a lock alone. What
// stays: a folder whose lock a running launcher (or its setup) holds, a folder without a
// lock, every entry of another name, a lock that is no plain file, and what a link left
// behind points to.
TEST_F(Vorbereitung, RemovesWhatKilledRunsLeftAndNothingInUse) {
  Bundle(support::bundle_image(kDateien));
  Write("temp/WEIHERIX-Setup-1/setup.exe", "halb");  // killed while it unpacked
  Write("temp/WEIHERIX-Setup-1.lock", "");
  Write("temp/WEIHERIX-Setup-2/setup.exe", "in Gebrauch");
  run::LockFile laeuft;  // a launcher that runs
  ASSERT_TRUE(laeuft.create(Path("temp/WEIHERIX-Setup-2.lock")));
  Write("temp/WEIHERIX-Setup-3/setup.exe", "ohne Sperre");
  Write("temp/WEIHERIX-Setup-4.lock", "");  // killed between lock and removal
  Write("draussen/wichtig.dat", "bleibt");
  fs::create_directory_symlink(Path("draussen"), Path("temp/WEIHERIX-Setup-5"));
  Write("temp/WEIHERIX-Setup-5.lock", "");
  fs::create_directories(Path("temp/WEIHERIX-Setup-6.lock"));
  Write("temp/WEIHERIX-Setup-6/a", "Sperre ist ein Ordner");
  fs::create_symlink(Path("draussen/wichtig.dat"), Path("temp/WEIHERIX-Setup-7.lock"));
  Write("temp/WEIHERIX-Setup-7/a", "Sperre ist ein Verweis");
  for (const char* fremd : {"WEIHERIX-Setup-08", "weiherix-setup-9", "WEIHERIX-Setup-1001",
                            "WEIHERIX-Setup-x", "WEIHERIX-Setup-"}) {
    Write("temp/" + std::string(fremd) + "/a", "fremd");
    Write("temp/" + std::string(fremd) + ".lock", "");
  }
  Write("temp/WEIHERIX-Setup-10.lock.alt", "");
  EXPECT_EQ(Starte(), 7);
  EXPECT_EQ(im_ordner, Path("temp/WEIHERIX-Setup-1"));  // free again
  EXPECT_EQ(entpackt, kDateien);
  std::map<std::string, std::string> bleibt = {
      {"WEIHERIX-Setup-2/", ""},
      {"WEIHERIX-Setup-2/setup.exe", "in Gebrauch"},
      {"WEIHERIX-Setup-2.lock", ""},
      {"WEIHERIX-Setup-3/", ""},
      {"WEIHERIX-Setup-3/setup.exe", "ohne Sperre"},
      {"WEIHERIX-Setup-6.lock/", ""},
      {"WEIHERIX-Setup-6/", ""},
      {"WEIHERIX-Setup-6/a", "Sperre ist ein Ordner"},
      {"WEIHERIX-Setup-7.lock", "bleibt"},
      {"WEIHERIX-Setup-7/", ""},
      {"WEIHERIX-Setup-7/a", "Sperre ist ein Verweis"},
      {"WEIHERIX-Setup-10.lock.alt", ""},
  };
  for (const char* fremd : {"WEIHERIX-Setup-08", "weiherix-setup-9", "WEIHERIX-Setup-1001",
                            "WEIHERIX-Setup-x", "WEIHERIX-Setup-"}) {
    bleibt[std::string(fremd) + "/"] = "";
    bleibt[std::string(fremd) + "/a"] = "fremd";
    bleibt[std::string(fremd) + ".lock"] = "";
  }
  EXPECT_EQ(Inhalt(Path("temp")), bleibt);
  EXPECT_EQ(Read("draussen/wichtig.dat"), "bleibt");
  // The running launcher's lock is still its own.
  run::LockFile andere;
  EXPECT_FALSE(andere.take_over(Path("temp/WEIHERIX-Setup-2.lock")));
}

// The setup reads its folder in code page 1252: the temporary folder by its short path
// when that has such a form, else the shared folder, where the run's folder is the user's
// alone.
TEST_F(Vorbereitung, HandsTheSetupAFolderWhosePathIsInCodePage1252) {
  const std::string kyrillisch = "Временные файлы";
  const struct {
    const char* fall;
    std::string temp;
    std::string kurz;  // the short form of temp's path, "" for the long one
    std::string geteilt;
    std::string basis;  // where the run's folder goes, "" for none
  } faelle[] = {
      {"plain letters", "temp", "", "geteilt", "temp"},
      {"code page 1252", "Temp für Jürgen", "", "geteilt", "Temp für Jürgen"},
      {"Cyrillic with a short name", kyrillisch, "VREMEN~1", "geteilt", "VREMEN~1"},
      {"Cyrillic kept as its own short name", kyrillisch, "", "geteilt", "geteilt"},
      {"no shared folder", kyrillisch, "", "", ""},
      {"a shared folder outside code page 1252 too", kyrillisch, "", "Общие", ""},
  };
  Bundle(support::bundle_image(kDateien));
  for (const auto& fall : faelle) {
    ui::headless::reset();
    ablauf.clear();
    platz_gefragt.clear();
    fremde_rechte = 0777;
    fs::remove_all(Path("t"));
    const std::string temp = Path("t/" + fall.temp);
    fs::create_directories(temp);
    if (!fall.kurz.empty()) fs::create_directory_symlink(temp, Path("t/" + fall.kurz));
    if (!fall.geteilt.empty()) fs::create_directories(Path("t/" + fall.geteilt));
    umgebung.temp = temp;
    umgebung.ausweichordner = fall.geteilt.empty() ? "" : Path("t/" + fall.geteilt);
    umgebung.kurzer_pfad = [&](const std::string& pfad) {
      return pfad == temp && !fall.kurz.empty() ? Path("t/" + fall.kurz) : pfad;
    };
    if (fall.basis.empty()) {
      EXPECT_EQ(Starte(), launcher::kExitFehler) << fall.fall;
      EXPECT_EQ(Meldungen(), std::vector<std::string>{std::string(
                                 "Es gibt keinen Ordner für temporäre Dateien, in den das "
                                 "Installationsprogramm entpackt werden könnte."_cp)})
          << fall.fall;
      EXPECT_TRUE(ablauf.empty()) << fall.fall;
    } else {
      const std::string basis = Path("t/" + fall.basis);
      EXPECT_EQ(Starte(), 7) << fall.fall;
      EXPECT_EQ(im_ordner, basis + "/WEIHERIX-Setup-1") << fall.fall;
      EXPECT_TRUE(cp1252::from_utf8(im_ordner).has_value()) << fall.fall;
      EXPECT_EQ(entpackt, kDateien) << fall.fall;
      EXPECT_EQ(fremde_rechte, 0u) << fall.fall;
      EXPECT_EQ(platz_gefragt, std::vector<std::string>{basis}) << fall.fall;
      EXPECT_TRUE(fs::is_empty(basis)) << fall.fall;
    }
    EXPECT_TRUE(fs::is_empty(temp)) << fall.fall;
  }
}

}  // namespace
