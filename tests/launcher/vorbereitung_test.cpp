// The launcher's run on the headless toolkit: it unpacks into a new folder of its own, runs
// the setup there and leaves nothing behind, whether the run succeeds, the bundle is
// damaged, the space is short, the user cancels or the setup cannot start.
#include "launcher/vorbereitung.h"

#include <gtest/gtest.h>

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

// Every file below a folder with its bytes, and every folder with a slash; names in code
// page 1252.
std::map<std::string, std::string> Inhalt(const fs::path& ordner) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(ordner)) {
    const std::string name = *cp1252::from_utf8(fs::relative(e.path(), ordner).string());
    if (e.is_directory()) {
      out[name + "/"] = "";
      continue;
    }
    std::ifstream in(e.path(), std::ios::binary);
    out[name] = std::string(std::istreambuf_iterator<char>(in), {});
  }
  return out;
}

class Vorbereitung : public support::HostFolderTest {
 protected:
  Vorbereitung() {
    ui::headless::reset();
    fs::create_directories(Path("temp"));
    umgebung.temp = Path("temp");
    umgebung.freier_platz = [this](const std::string&) { return frei; };
    umgebung.starte = [this](const std::string& programm, const std::string& ordner, int& code) {
      gestartet.push_back(programm);
      im_ordner = ordner;
      entpackt = Inhalt(ordner);
      code = 7;
      return startet;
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
  std::vector<std::string> gestartet;
  std::string im_ordner;
  std::map<std::string, std::string> entpackt;
};

TEST_F(Vorbereitung, RunsTheSetupInItsOwnFolderAndRemovesIt) {
  Bundle(support::bundle_image(kDateien));
  fs::create_directories(Path("temp/WEIHERIX-Setup-1/alt"));
  Write("temp/WEIHERIX-Setup-2", "jemand anderes");
  EXPECT_EQ(Starte(), 7);
  ASSERT_EQ(gestartet, std::vector<std::string>{Path("temp/WEIHERIX-Setup-3/setup.exe")});
  EXPECT_EQ(im_ordner, Path("temp/WEIHERIX-Setup-3"));
  EXPECT_EQ(entpackt, kDateien);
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
  const struct {
    const char* fall;
    std::vector<std::uint8_t> bytes;
  } faelle[] = {
      {"a flipped payload byte", geflippt},
      {"cut in half", {ganz.begin(), ganz.begin() + ganz.size() / 2}},
      {"without its last byte", {ganz.begin(), ganz.end() - 1}},
      {"no file at all", {}},
  };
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
  EXPECT_TRUE(fs::is_empty(Path("temp")));
}

}  // namespace
