// The launcher's run under Windows with its real window. Where the temporary folder has no
// path in code page 1252 (Windows keeps a name valid as 8.3 in the OEM code page as its own
// short name, and many volumes have short names switched off), the setup gets a folder of
// the run's own in the shared folder, which only the user may open and which is gone
// afterwards. Wine gives every such name a short name of plain letters, so the test gives
// the run a short-name function that returns the long name, as such a Windows does.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "launcher/vorbereitung.h"
#include "support/bundle_image.h"
#include "support/dacl_win32.h"
#include "support/host_folder.h"
#include "text/cp1252.h"

namespace {

namespace run = platform::temp_run;

class VorbereitungWin32 : public support::HostFolderTest {};

TEST_F(VorbereitungWin32, ATemporaryFolderWithoutAPathInCodePage1252GivesWayToTheSharedFolder) {
  const std::string setup(70000, 'S');
  const std::vector<std::uint8_t> bundle =
      support::bundle_image({{"setup.exe", setup}, {"w_eiherX.sum", "Summen\n"}});
  std::ofstream(Path("demo.exe"), std::ios::binary)
      .write(reinterpret_cast<const char*>(bundle.data()), bundle.size());
  const std::string temp = run::join(Path(""), "Временные файлы");
  bool made = false;
  ASSERT_TRUE(run::create_new_folder(temp, made));
  const std::optional<std::string> geteilt = run::shared_folder();
  ASSERT_TRUE(geteilt);

  launcher::Umgebung umgebung = launcher::system_umgebung();
  umgebung.temp = temp;
  umgebung.kurzer_pfad = [](const std::string& pfad) { return pfad; };
  std::string im_ordner, gelesen;
  bool fuer_sich = false, gesperrt = false;
  umgebung.starte = [&](const std::string& programm, const std::string& ordner,
                        const run::LockFile&) {
    im_ordner = ordner;
    fuer_sich = support::UserAlone(ordner);
    run::LockFile andere;
    gesperrt = !andere.take_over(ordner + ".lock");
    run::InputFile datei;
    if (datei.open(programm)) {
      gelesen.resize(datei.size());
      datei.read_at(0, {reinterpret_cast<std::uint8_t*>(gelesen.data()), gelesen.size()});
    }
    return true;
  };
  umgebung.warte = [](int& code) {
    code = 7;
    return true;
  };
  EXPECT_EQ(launcher::vorbereiten_und_starten(Path("demo.exe"), umgebung), 7);
  EXPECT_EQ(im_ordner.rfind(run::join(*geteilt, "WEIHERIX-Setup-"), 0), 0u) << im_ordner;
  EXPECT_TRUE(cp1252::from_utf8(im_ordner).has_value()) << im_ordner;
  EXPECT_TRUE(fuer_sich);
  EXPECT_TRUE(gesperrt);
  EXPECT_EQ(gelesen, setup);
  EXPECT_TRUE(run::entry_names(temp).empty());
  for (const std::string& name : run::entry_names(*geteilt)) {
    EXPECT_NE(run::join(*geteilt, name).rfind(im_ordner, 0), 0u) << name << " is left";
  }
}

}  // namespace
