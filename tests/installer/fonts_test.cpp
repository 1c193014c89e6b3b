// The fonts of the program's windows, as their layouts give them.
#include <gtest/gtest.h>

#include <string>

#include "backup/datensicherlw.h"
#include "backup/inputzeiglws.h"
#include "common/endebild.h"
#include "common/frage.h"
#include "common/hilfe.h"
#include "common/info.h"
#include "installer/setupunit.h"
#include "installer/setupzeiglws.h"
#include "support/system_test.h"

using namespace weiherix;
namespace colors = ui::colors;

namespace {

// Builds eight windows directly, without showing them, and compares the fonts of chosen controls
// with one table of expected values. A loop looks up each control by name in its window and checks
// face, pixel height, weight, color and pitch. The endebild window's own font is checked apart
// from the table, because it differs from the fonts of its labels.
class Fonts : public support::SystemTest {};

TEST_F(Fonts, EachWindowGivesItsControlsTheirFonts) {
  Tinfofrm info;
  Tfragefrm frage;
  Thilfefrm hilfe;
  Tendebildfrm endebild;
  Tdatensicherlwfrm laufwerk;
  Tsetupfrm setup;
  Tsetupzeiglwsfrm setup_wahl;
  Tinputzeiglwsfrm sicherung_wahl;
  struct Case {
    ui::Form& form;
    std::string control;
    std::string face;
    int pixels;
    bool bold;
    ui::Color color;
  };
  // The toolkit's default face, read at run time, so the rows that use it follow the default
  // instead of a fixed name.
  const std::string sans = ui::Font().name;
  // The rows hold references to the windows above, so these must outlive the table.
  const Case cases[] = {
      {info, "Label1", "Arial", 15, false, colors::kBlack},
      {frage, "Label1", "Arial", 15, false, colors::kBlack},
      {hilfe, "StaticText1", "Lucida Console", 13, false, colors::kBlack},
      {endebild, "Label1", "Arial", 27, false, colors::kYellow},
      {endebild, "Label2", "Arial", 15, true, colors::kYellow},
      {endebild, "Label3", "Arial", 15, false, colors::kYellow},
      {endebild, "Label7", "Arial", 15, true, colors::kWhite},
      {endebild, "Label9", "Arial", 15, true, colors::kWhite},
      {laufwerk, "Label1", sans, 16, false, colors::kBlack},
      {laufwerk, "Edit1", "Arial", 15, false, colors::kBlack},
      {setup, "Label2", sans, 13, false, colors::kBlack},
      {setup, "Label3", sans, 13, true, colors::kBlack},
      {setup, "Label5", sans, 13, true, colors::kNavy},
      {setup_wahl, "Label1", "Arial", 15, false, colors::kBlack},
      {sicherung_wahl, "Label3", "Arial", 15, false, colors::kBlack},
  };
  for (const Case& c : cases) {
    // Window and control together name the failing row, since a failed EXPECT lets the loop go on.
    const std::string where = c.form.name() + "." + c.control;
    const ui::Font& f = c.form.find(c.control)->font();
    EXPECT_EQ(f.name, c.face) << where;
    EXPECT_EQ(f.pixels, c.pixels) << where;
    EXPECT_EQ(f.bold, c.bold) << where;
    EXPECT_EQ(f.color, c.color) << where;
    // Only the help lines stand in columns.
    EXPECT_EQ(f.fixed_pitch, &c.form == &hilfe) << where;
  }
  EXPECT_EQ(endebild.font.name, "Arial");
  EXPECT_EQ(endebild.font.pixels, 11);
}

}  // namespace
