// The drive scan shared by the setup and the backup, and the two windows that choose
// among the drives found.
#include "common/laufwerkwahl.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backup/inputzeiglws.h"
#include "installer/setupunit.h"
#include "installer/setupzeiglws.h"
#include "platform/drives/files.h"
#include "support/system_test.h"
#include "text/cp1252.h"
#include "ui/headless/robot.h"

using namespace weiherix;
using namespace cp1252::literals;

namespace {

class Laufwerkwahl : public support::SystemTest {
 protected:
  // The drive has to be there before a folder can be made on it. A failed ASSERT leaves this
  // helper but not the calling test, which then goes on without the folder.
  void make_folder(char lw, std::string_view name) {
    drive(lw);
    ASSERT_TRUE(platform::create_folder(std::string(1, lw) + ":\\" + std::string(name)));
  }
  std::string found_letters(std::string_view ordner, Grossschreibung regel) {
    Laufwerksliste liste;
    // The list counts from 1 and the return value says how many entries are filled, so the loop
    // runs up to and including anzahl. Folders found on D and E give "DE".
    const int anzahl = laufwerke_mit_ordner(ordner, regel, liste);
    std::string s;
    for (int i = 1; i <= anzahl; ++i) s += liste[i].view();
    return s;
  }
};

TEST_F(Laufwerkwahl, TheCaseRuleDecidesWhichFolderNamesMatch) {
  make_folder('D', "WÄSCHE"_cp);
  make_folder('E', "wäsche"_cp);
  make_folder('F', "Wasche");
  make_folder('G', "wweiherixd");
  struct Case {
    std::string_view ordner;
    Grossschreibung regel;
    std::string erwartet;
  };
  // The first two rows differ in the umlaut alone. With cp1252 ä and Ä are the same letter, so D
  // and E match. With ascii "wäsche" becomes "WäSCHE" at best, which is not "WÄSCHE", and E drops
  // out. "Wasche" on F matches neither, as A is not Ä.
  const Case cases[] = {
      {"WÄSCHE"_cp, Grossschreibung::cp1252, "DE"},
      {"WÄSCHE"_cp, Grossschreibung::ascii, "D"},
      {"WASCHE", Grossschreibung::ascii, "F"},
      {"WWEIHERIXD", Grossschreibung::ascii, "G"},
      {"WWEIHERIXD", Grossschreibung::cp1252, "G"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(found_letters(c.ordner, c.regel), c.erwartet)
        << c.ordner << (c.regel == Grossschreibung::ascii ? " ascii" : " cp1252");
  }
}

TEST_F(Laufwerkwahl, EachChooserKeepsItsOwnLayout) {
  // Neither window is shown, so the values below are those the constructors set, before a drive
  // list has any effect.
  Tsetupzeiglwsfrm setup;
  Tinputzeiglwsfrm sicherung;
  struct Case {
    ui::Form& fenster;
    std::string name;
    int breite;
    int text_breite;
    std::string entwurfs_text;
    bool label3_mittig;
    std::vector<std::string> reihenfolge;
  };
  // The two windows look alike but must not be merged: widths, design text and centring differ,
  // and Tab reaches the button before the group in the setup but after it in the backup.
  const Case cases[] = {
      {setup, "setupzeiglwsfrm", 416, 381, "Label1", true,
       {"Label1", "Label3", "button_ok", "RadioGroup1"}},
      {sicherung, "inputzeiglwsfrm", 478, 437, "", false,
       {"Label1", "Label3", "RadioGroup1", "button_ok"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.fenster.name(), c.name);
    EXPECT_EQ(c.fenster.client_width(), c.breite) << c.name;
    const auto* label1 = c.fenster.find("Label1");
    EXPECT_EQ(label1->bounds().width, c.text_breite) << c.name;
    EXPECT_EQ(label1->text(), c.entwurfs_text) << c.name;
    // find hands back a general control; the cast is needed because centring belongs to labels.
    const auto* label3 = static_cast<const ui::Label*>(c.fenster.find("Label3"));
    EXPECT_EQ(label3->center_vertically, c.label3_mittig) << c.name;
    std::vector<std::string> reihenfolge;
    for (const ui::Control* k : c.fenster.controls()) reihenfolge.push_back(k->name());
    EXPECT_EQ(reihenfolge, c.reihenfolge) << c.name << ": the order of Tab";
  }
}

// Both choosers take the arrow keys as soon as they show: the first Down selects the
// second drive, and the close button the selection enabled takes the choice.
TEST_F(Laufwerkwahl, TheArrowKeysChooseAtOnce) {
  struct Case {
    const char* name;
    int downs;
    std::uint8_t wahl;
  };
  // Selection starts on the first drive and wraps at the end. With three drives one Down gives 2,
  // two give 3, and three go 2, 3 and back to 1.
  const Case cases[] = {
      {"setupzeiglwsfrm", 1, 2}, {"setupzeiglwsfrm", 3, 1}, {"inputzeiglwsfrm", 2, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.downs));
    // Setup and backup keep separate lists and counts. Both get the same content, so either window
    // can be opened from the same case.
    for (Laufwerksliste* liste : {&inst_lws, &sich_lws}) {
      (*liste)[1] = "D";
      (*liste)[2] = "F";
      (*liste)[3] = "G";
    }
    inst_anz = sich_anz = 3;
    ui::robot::when(c.name, [&](ui::Form& f) {
      // The focus must already be on the group, because the arrow keys are sent without a click or
      // Tab before them.
      EXPECT_TRUE(ui::robot::find(f, "RadioGroup1").focused());
      for (int i = 0; i < c.downs; ++i) ui::robot::press(f, ui::keys::kDown);
      ui::robot::click(f, "button_ok");
    });
    std::uint8_t wahl = 0;
    if (std::string_view(c.name) == "setupzeiglwsfrm") {
      Tsetupzeiglwsfrm fenster;
      fenster.show_modal();
      wahl = inst_wahl;
    } else {
      Tinputzeiglwsfrm fenster;
      fenster.show_modal();
      wahl = sich_wahl;
    }
    EXPECT_EQ(wahl, c.wahl);
  }
}

// The button stays where the layout puts it while the group leaves room above it; from
// seven drives on it moves below the group and the window grows with it, so that the
// items never cover it.
TEST_F(Laufwerkwahl, TheButtonStaysBelowTheGroupWithManyDrives) {
  struct Case {
    int anzahl;
    int knopf_oben;
    int hoehe;
  };
  // From the seventh drive on, button and window both move by 20 per drive, so the 59 between the
  // button's top and the window's lower edge stays: 335 - 276 and 395 - 336. Ten drives are four
  // steps past six, 256 + 4 * 20 = 336.
  const Case cases[] = {{2, 256, 315}, {6, 256, 315}, {7, 276, 335}, {8, 296, 355}, {10, 336, 395}};
  for (const char* name : {"setupzeiglwsfrm", "inputzeiglwsfrm"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(name) + " with " + std::to_string(c.anzahl) + " drives");
      for (Laufwerksliste* liste : {&inst_lws, &sich_lws}) {
        // Entry 1 becomes D and entry 10 becomes M.
        for (int k = 1; k <= c.anzahl; ++k)
          (*liste)[k] = std::string(1, static_cast<char>('C' + k));
      }
      inst_anz = sich_anz = static_cast<std::uint8_t>(c.anzahl);
      ui::robot::when(name, [&](ui::Form& f) {
        const ui::Rect gruppe = ui::robot::find(f, "RadioGroup1").bounds();
        const ui::Rect knopf = ui::robot::find(f, "button_ok").bounds();
        EXPECT_EQ(knopf.top, c.knopf_oben);
        // Strictly greater, so a gap has to remain between the group and the button.
        EXPECT_GT(knopf.top, gruppe.top + gruppe.height);
        EXPECT_EQ(f.client_height(), c.hoehe);
        EXPECT_LE(knopf.top + knopf.height, f.client_height());
        // The robot counts items from 0 while the stored choice counts from 1. Selecting the last
        // item, anzahl - 1, must therefore give anzahl.
        ui::robot::select(f, "RadioGroup1", c.anzahl - 1);
        ui::robot::click(f, "button_ok");
      });
      if (std::string_view(name) == "setupzeiglwsfrm") {
        Tsetupzeiglwsfrm fenster;
        fenster.show_modal();
        EXPECT_EQ(inst_wahl, c.anzahl);
      } else {
        Tinputzeiglwsfrm fenster;
        fenster.show_modal();
        EXPECT_EQ(sich_wahl, c.anzahl);
      }
    }
  }
}

}  // namespace
