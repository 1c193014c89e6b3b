// The table viewer with the robot as the user: sizes of window and grid, the cells, the
// colours and styles of the painting, choosing a line, the buttons, and the fatal reports
// of failed reads of the table file.
#include "tables/btab.h"

#include <gtest/gtest.h>

#include <functional>

#include "common/dialoge.h"
#include "common/signale.h"
#include "common/zustand.h"
#include "platform/drives/files.h"
#include "platform/drives/files_posix.h"
#include "platform/process_virtual.h"
#include "support/fault_drives.h"
#include "support/system_test.h"
#include "tables/tabelle.h"
#include "text/cp1252.h"
#include "ui/headless/headless.h"
#include "ui/headless/robot.h"

using namespace weiherix;
using namespace cp1252::literals;
namespace robot = ui::robot;
using ui::headless::Drawing;

namespace {

// One table line as a test writes it down. The defaults are black writing on white, neither italic
// nor struck out, so {"rot", "3", "6"} names just what differs.
struct Zeile {
  std::string text;
  std::string schrift = "1";
  std::string hintergrund = "4";
  int kursiv = 0;
  int durchgestrichen = 0;
};

// The number in the text equals the key that make_table gives the line and its row in the grid:
// "Sicherung 3" has key 3 and stands in row 3, below the header in row 0.
std::vector<Zeile> numbered_lines(int anzahl) {
  std::vector<Zeile> zeilen;
  for (int i = 1; i <= anzahl; ++i) zeilen.push_back({"Sicherung " + std::to_string(i)});
  return zeilen;
}

// The cast is unchecked, so the control named "tab" must be a StringGrid in the form that is
// passed.
ui::StringGrid& grid_of(ui::Form& f) { return static_cast<ui::StringGrid&>(robot::find(f, "tab")); }

// What the last painting drew into a cell: its filling and its text.
struct Zelle {
  // Both pointers point into the grid's recorded painting and stay null if nothing was found. Use
  // them before the next painting.
  const Drawing* fuellung = nullptr;
  const Drawing* text = nullptr;
};

// A drawing belongs to the cell if its position fits; its size is not compared. Where several
// drawings fit, the last one wins, as it would on the screen.
Zelle painted_cell(const ui::StringGrid& grid, int col, int row) {
  const ui::Rect r = grid.cell_rect(col, row);
  Zelle z;
  for (const Drawing& d : ui::headless::painted(grid)) {
    if (d.kind == Drawing::Kind::fill && d.rect.left == r.left && d.rect.top == r.top) {
      z.fuellung = &d;
    }
    // The text starts one pixel right of and two pixels below the cell's corner: for a cell at
    // (77, 22) the text is looked for at (78, 24).
    if (d.kind == Drawing::Kind::text && d.rect.left == r.left + 1 && d.rect.top == r.top + 2) {
      z.text = &d;
    }
  }
  return z;
}

// The table's actions are plain function pointers and cannot capture anything, so their calls are
// counted in this global.
int aufrufe = 0;
void count_call() { ++aufrufe; }

// A row action that colours the clicked line red in the file: the file stands just behind
// its record.
void paint_red() {
  tab_zeile.schrift = "3";
  // A write goes to the file's current position, so step back one record first. For row 2, which
  // is record 1 counted from 0, the file stands at 2 and goes back to 1; without this the write
  // would hit the following line.
  tab_datei.seek(tab_datei.position() - 1);
  tab_zeile_schreiben();
  // Fetches the result of the rewriting without judging it. If the rewriting failed, the test
  // notices because the colour does not change.
  platform::io_result();
  ++aufrufe;
}

class Betrachter : public support::SystemTest {
 protected:
  void SetUp() override {
    SystemTest::SetUp();
    drive('C');
    start_on('C');
    fenster_titel = "Vorhandene Sicherungen";
    // The counter is global and would otherwise carry over the calls of an earlier test in the
    // same process.
    aufrufe = 0;
  }

  // Opens a new table level, writes the lines in order and leaves the level open for tab_zeigen. A
  // test that calls this repeatedly ends each round with tab_schliessen, otherwise the levels
  // would nest.
  void make_table(const std::vector<Zeile>& zeilen, std::uint8_t breite = 50,
                  const Spaltenpositionen& positionen = {},
                  std::string_view kopf = "Vorhandene Sicherungen") {
    tab_oeffnen(breite, positionen, kopf);
    int schluessel = 0;
    for (const Zeile& z : zeilen) {
      // This resets the whole record, codes and key included, so it has to come before the fields
      // are set.
      tab_neue_zeile();
      tab_schreiben(1, z.text);
      tab_zeile.schrift = z.schrift;
      tab_zeile.hintergrund = z.hintergrund;
      tab_zeile.kursiv = static_cast<std::uint8_t>(z.kursiv);
      tab_zeile.durchgestrichen = static_cast<std::uint8_t>(z.durchgestrichen);
      // Keys count from 1, so that a test can tell from the key alone which row was chosen.
      tab_zeile.schluessel = ++schluessel;
      // A failing ASSERT leaves just this helper; the calling test goes on with the lines written
      // so far.
      ASSERT_TRUE(tab_zeile_schreiben());
      io_pruefen(201);
    }
  }
};

TEST_F(Betrachter, EmptyTableShowsOnlyAMessage) {
  make_table({});
  // Values the viewer would not produce here: taste has to come back untouched, while tab_gewaehlt
  // has to be reset even though no window opens.
  taste = 5;
  tab_gewaehlt = true;
  tab_zeigen(0, true, false, false, false);
  ASSERT_EQ(ui::headless::message_boxes().size(), 1u);
  EXPECT_EQ(ui::headless::message_boxes()[0].text, "Keine Information vorhanden");
  EXPECT_TRUE(robot::shown().empty());
  EXPECT_EQ(taste, 5);
  EXPECT_FALSE(tab_gewaehlt);
}

// The sizes follow from characters and rows: 50 characters give a grid 50 * 8 + 4 = 404 wide, and
// a vertical scroll bar adds 20. Four rows give 4 * 21 + 4 = 88 in height, 33 rows give 697. A
// narrow grid is centred: (796 - 404) / 2 = 196.
TEST_F(Betrachter, WindowAndGridSizes) {
  using Bars = ui::StringGrid::ScrollBars;
  struct Case {
    const char* was;
    int bildschirm_hoehe;
    std::uint8_t breite;
    Spaltenpositionen positionen;
    int zeilen;
    // sichtbar counts the header too, so three lines make four visible rows.
    int sichtbar, fenster_hoehe, fenster_breite;
    ui::Rect gitter;
    Bars balken;
    int button_ende_links;
  };
  const Case cases[] = {
      {"few rows, narrow", 800, 50, {}, 3, 4, 284, 796, {196, 48, 404, 88}, Bars::none, 176},
      {"many rows, narrow",
       800,
       50,
       {},
       100,
       33,
       793,
       796,
       {186, 48, 424, 697},
       Bars::vertical,
       176},
      {"few rows, wide", 984, 120, {}, 3, 4, 284, 998, {2, 48, 964, 88}, Bars::none, 198},
      {"many rows, wider than the screen",
       800,
       161,
       {101},
       100,
       33,
       793,
       1280,
       {2, 48, 1260, 672},
       Bars::both,
       198},
  };
  for (const Case& c : cases) {
    ui::headless::set_work_area({0, 0, 1280, c.bildschirm_hoehe});
    make_table(numbered_lines(c.zeilen), c.breite, c.positionen);
    // tab_zeigen returns when its window is closed, so the checks are registered beforehand and
    // run while the window is open. The action has to end by closing the window.
    robot::when("btabfrm", [&](ui::Form& f) {
      const ui::StringGrid& g = grid_of(f);
      EXPECT_EQ(tab_zeilen_sichtbar, c.sichtbar);
      EXPECT_EQ(f.window_height, c.fenster_hoehe);
      EXPECT_EQ(f.window_width, c.fenster_breite);
      EXPECT_EQ(f.position, ui::Form::Position::screen_center);
      const ui::Rect b = g.bounds();
      EXPECT_EQ((std::vector<int>{b.left, b.top, b.width, b.height}),
                (std::vector<int>{c.gitter.left, c.gitter.top, c.gitter.width, c.gitter.height}));
      EXPECT_EQ(g.scroll_bars(), c.balken);
      EXPECT_EQ(robot::find(f, "button_ende").bounds().left, c.button_ende_links);
      // The header takes row 0, which makes the grid's row number equal to the line's number.
      EXPECT_EQ(g.row_count(), c.zeilen + 1);
      EXPECT_EQ(g.fixed_rows(), 1);
      EXPECT_TRUE(g.lines().vertical && g.lines().fixed_horizontal);
      robot::click(f, "button_ende");
    });
    tab_zeigen(0, false, false, true, false);
    // An action still pending would mean that the window never appeared and that the checks above
    // did not run.
    EXPECT_EQ(robot::pending_actions(), 0u) << c.was;
    tab_schliessen();
  }
}

TEST_F(Betrachter, WindowFitsASmallWorkAreaWithAllItsButtons) {
  // Work areas in pixels at 96 DPI: 1024 × 768 and 800 × 600 at 144 DPI, 1024 × 768 at 192
  // DPI, and a screen lower than the rows the spare room below a short table needs. The
  // window is no larger than the area, except as wide as its buttons need: the toolkit
  // shows such a window smaller, where a cut one would hide its last buttons.
  struct Case {
    const char* was;
    ui::Rect bildschirm;
    std::uint8_t breite;
    int zeilen;
    // The buttons need 625 pixels, so areas 533 and 512 wide still get a window of 625. An area of
    // 682 is filled exactly, and on a wide screen the window has its usual 796.
    int fenster_breite;
  };
  // The areas are converted to 96 DPI and rounded down: 1024 * 96 / 144 gives 682 and 768 * 96 /
  // 144 gives 512; at 192 DPI both sides are halved.
  const Case cases[] = {
      {"1024 x 768 at 144 DPI, few rows", {0, 0, 682, 512}, 50, 3, 682},
      {"1024 x 768 at 144 DPI, many rows", {0, 0, 682, 512}, 50, 100, 682},
      {"1024 x 768 at 144 DPI, wide lines", {0, 0, 682, 512}, 120, 100, 682},
      {"800 x 600 at 144 DPI", {0, 0, 533, 400}, 50, 3, 625},
      {"1024 x 768 at 192 DPI, many rows", {0, 0, 512, 384}, 50, 100, 625},
      {"1024 x 768 at 192 DPI, wide lines", {0, 0, 512, 384}, 120, 100, 625},
      {"a very low screen", {0, 0, 1280, 250}, 50, 3, 796},
  };
  // The outer width of the window holds a frame of 3 pixels on either side.
  constexpr int kRahmen = 3;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.was);
    ui::headless::set_work_area(c.bildschirm);
    make_table(numbered_lines(c.zeilen), c.breite);
    robot::when("btabfrm", [&](ui::Form& f) {
      EXPECT_EQ(f.window_width, c.fenster_breite);
      // The height has no exception for the buttons, unlike the width.
      EXPECT_LE(f.window_height, c.bildschirm.height);
      // Control positions count inside the frame, so a window of 682 leaves 676 pixels for them.
      const int innen = f.window_width - 2 * kRahmen;
      const ui::Rect g = grid_of(f).bounds();
      EXPECT_GE(g.left, 0);
      EXPECT_LE(g.left + g.width, innen);
      for (const ui::Control* k : f.controls()) {
        // Hidden buttons take up no visible room and may lie anywhere.
        if (!k->visible()) continue;
        EXPECT_LE(k->bounds().left + k->bounds().width, innen) << k->name();
      }
      robot::click(f, "button_ende");
    });
    tab_zeigen(0, false, false, true, false);
    EXPECT_EQ(robot::pending_actions(), 0u);
    tab_schliessen();
  }
}

TEST_F(Betrachter, HeaderAndLinesCutIntoColumns) {
  const std::string t(1, static_cast<char>(179));
  const std::string unterstrich(1, static_cast<char>(221));
  // tab_tilde decides about the lines alone: the header loses its first "~" in both rounds.
  for (const bool tilde : {false, true}) {
    // The pieces are measured to fit the positions: "Name~eins" has nine characters, so the
    // separator behind it falls on position 10. The columns are characters 1 to 9, 11 to 19 and 21
    // to 30.
    make_table({{"Name~eins" + t + "x~y" + unterstrich + "z"}}, 30, {10, 20},
               "Na~me    " + t + "Teich    " + t + "Menge~");
    tab_tilde = tilde;
    robot::when("btabfrm", [&](ui::Form& f) {
      const ui::StringGrid& g = grid_of(f);
      ASSERT_EQ(g.col_count(), 3);
      // A column takes eight pixels for each character and four more: 76 for nine characters, 84
      // for the ten of the last column.
      EXPECT_EQ(g.col_width(0), 9 * 8 + 4);
      EXPECT_EQ(g.col_width(2), 10 * 8 + 4);
      // The first column's cells begin with five places for the line number. They are blank in the
      // header and hold "    1" in the first line.
      EXPECT_EQ(g.cell(0, 0), "     Na me    ");
      EXPECT_EQ(g.cell(1, 0), "Teich    ");
      EXPECT_EQ(g.cell(2, 0), "Menge~");
      // The first "~" of a line is a blank unless tab_tilde; the second stays. Code 179
      // shows as a blank, code 221 as "_".
      EXPECT_EQ(g.cell(0, 1), std::string("    1") + (tilde ? "Name~eins" : "Name eins"));
      EXPECT_EQ(g.cell(1, 1), "x~y_z    ");
      // The number is part of the cell but not of the drawn text.
      EXPECT_EQ(painted_cell(g, 0, 1).text->text, tilde ? "Name~eins" : "Name eins");
      // A screen reader reads what the row shows, without the line's number.
      EXPECT_EQ(g.row_text(0), "Na me Teich Menge~");
      EXPECT_EQ(g.row_text(1), tilde ? "Name~eins x~y_z" : "Name eins x~y_z");
      robot::click(f, "button_ende");
    });
    tab_zeigen(0, false, false, false, false);
    tab_schliessen();
  }
}

// Shown in reading mode, where no row is highlighted, so that each line appears in its own
// colours.
TEST_F(Betrachter, PaintingFollowsTheCodesOfEachLine) {
  using ui::Color;
  namespace c = ui::colors;
  const Color gruen = ui::rgb(0, 128, 0), himmelblau = ui::rgb(166, 202, 240);
  // Writing and background have separate code tables: "1" is black in both, but white is "5" for
  // writing and "4" for the background. An unknown code such as "x" falls back to black on white.
  // A line marked both italic and struck out is drawn struck out and upright.
  struct Case {
    Zeile zeile;
    Color schrift, pinsel;
    bool kursiv, durchgestrichen;
  };
  const Case cases[] = {
      {{"schwarz", "1", "4"}, c::kBlack, c::kWhite, false, false},
      {{"blau", "2", "6"}, c::kNavy, c::kYellow, false, false},
      {{"rot", "3", "7"}, c::kRed, himmelblau, false, false},
      {{"weiss", "5", "1"}, c::kWhite, c::kBlack, false, false},
      {{"braun", "8", "3"}, ui::rgb(128, 0, 0), c::kRed, false, false},
      {{"gruen", "9", "9"}, gruen, gruen, false, false},
      {{"fremd", "x", "x"}, c::kBlack, c::kWhite, false, false},
      {{"kursiv", "1", "4", 1, 0}, c::kBlack, c::kWhite, true, false},
      {{"gestrichen", "1", "4", 0, 1}, c::kBlack, c::kWhite, false, true},
      {{"beides", "1", "4", 1, 1}, c::kBlack, c::kWhite, false, true},
  };
  std::vector<Zeile> zeilen;
  for (const Case& k : cases) zeilen.push_back(k.zeile);
  make_table(zeilen);
  robot::when("btabfrm", [&](ui::Form& f) {
    const ui::StringGrid& g = grid_of(f);
    const Zelle kopf = painted_cell(g, 0, 0);
    ASSERT_TRUE(kopf.text && kopf.fuellung);
    EXPECT_EQ(kopf.text->text, "Vorhandene Sicherungen");
    // The header has its own background, whatever the codes of the lines say.
    EXPECT_EQ(kopf.fuellung->brush, c::kButtonFace);
    for (int row = 1; row <= static_cast<int>(std::size(cases)); ++row) {
      const Case& k = cases[row - 1];
      const Zelle z = painted_cell(g, 0, row);
      ASSERT_TRUE(z.text && z.fuellung) << k.zeile.text;
      // Compares just the beginning, since the drawn text may go on with the blanks that fill the
      // line.
      EXPECT_EQ(z.text->text.substr(0, k.zeile.text.size()), k.zeile.text);
      EXPECT_EQ(z.text->font.color, k.schrift) << k.zeile.text;
      EXPECT_EQ(z.fuellung->brush, k.pinsel) << k.zeile.text;
      EXPECT_EQ(z.text->font.italic, k.kursiv) << k.zeile.text;
      EXPECT_EQ(z.text->font.strike_out, k.durchgestrichen) << k.zeile.text;
      EXPECT_EQ(z.text->font.name, "Lucida Console");
    }
    robot::click(f, "button_ende");
  });
  tab_zeigen(0, false, false, false, false);
}

// The selection replaces the background of its row and turns the writing to the highlight colour,
// except for red, which stays. The second line, in blue, shows the ordinary case once it is
// selected.
TEST_F(Betrachter, SelectedRowOfAChoiceListKeepsRedText) {
  make_table({{"rot", "3", "6"}, {"blau", "2", "6"}});
  robot::when("btabfrm", [](ui::Form& f) {
    ui::StringGrid& g = grid_of(f);
    EXPECT_TRUE(g.row_select());
    EXPECT_EQ(painted_cell(g, 0, 1).fuellung->brush, ui::colors::kHighlight);
    EXPECT_EQ(painted_cell(g, 0, 1).text->font.color, ui::colors::kRed);
    EXPECT_EQ(painted_cell(g, 0, 2).fuellung->brush, ui::colors::kYellow);
    robot::press(f, ui::keys::kDown);
    // painted_cell reads the last painting, so the grid must be painted again after the selection
    // has moved.
    g.repaint();
    EXPECT_EQ(painted_cell(g, 0, 1).fuellung->brush, ui::colors::kYellow);
    EXPECT_EQ(painted_cell(g, 0, 1).text->font.color, ui::colors::kRed);
    EXPECT_EQ(painted_cell(g, 0, 2).fuellung->brush, ui::colors::kHighlight);
    EXPECT_EQ(painted_cell(g, 0, 2).text->font.color, ui::colors::kHighlightText);
    robot::click(f, "button_ende");
  });
  tab_zeigen(0, true, false, false, false);
}

// Both ways start on the preselected row 2 and end on row 3: Enter after one step down, the double
// click directly. The chosen record is left in tab_zeile, and the level remembers the row.
TEST_F(Betrachter, ChoosingALine) {
  struct Case {
    const char* wie;
    robot::Action waehlen;
  };
  const Case cases[] = {
      {"Enter",
       [](ui::Form& f) {
         robot::press(f, ui::keys::kDown);
         robot::press(f, ui::keys::kReturn);
       }},
      {"double click", [](ui::Form& f) { robot::double_click(f, "tab", 0, 3); }},
  };
  for (const Case& c : cases) {
    make_table(numbered_lines(4));
    // Has to follow make_table, because opening a table sets the preselected line to 1.
    tab_kopf_aktuell().auswahl_zeile = 2;
    robot::when("btabfrm", [&](ui::Form& f) {
      const ui::StringGrid& g = grid_of(f);
      EXPECT_TRUE(g.focused());
      EXPECT_EQ(g.row(), 2);
      EXPECT_EQ(g.selection(), (ui::StringGrid::Selection{0, 2, 0, 2}));
      c.waehlen(f);
    });
    tab_zeigen(0, true, false, false, false);
    EXPECT_EQ(taste, 13) << c.wie;
    EXPECT_TRUE(tab_gewaehlt) << c.wie;
    EXPECT_EQ(tab_zeile.schluessel, 3) << c.wie;
    // Eleven characters are the length of "Sicherung 3"; behind them the line is filled with
    // blanks.
    EXPECT_EQ(tab_zeile.text.view().substr(0, 11), "Sicherung 3") << c.wie;
    EXPECT_EQ(tab_kopf_aktuell().auswahl_zeile, 3) << c.wie;
    tab_schliessen();
  }
}

// With the second argument of tab_zeigen false, the double click, Enter and F1 are all without
// effect, and the end button has the focus instead of the grid.
TEST_F(Betrachter, ReadingModeOnlyLooks) {
  make_table(numbered_lines(3));
  robot::when("btabfrm", [](ui::Form& f) {
    ui::StringGrid& g = grid_of(f);
    EXPECT_TRUE(robot::find(f, "button_ende").focused());
    EXPECT_FALSE(g.row_select());
    EXPECT_FALSE(f.key_preview);
    EXPECT_FALSE(robot::find(f, "button_hilfe").enabled());
    robot::double_click(f, "tab", 0, 2);
    robot::press(f, ui::keys::kReturn);
    robot::press(f, ui::keys::kF1);
    // No modal result yet means that none of the three inputs has closed the window.
    EXPECT_EQ(f.modal_result(), ui::ModalResult::none);
    robot::click(f, "button_ende");
  });
  tab_zeigen(0, false, false, false, false);
  EXPECT_EQ(taste, 27);
  EXPECT_FALSE(tab_gewaehlt);
  EXPECT_EQ(hilfe_nr, 0);
  EXPECT_EQ(robot::shown().size(), 1u) << "no help";
  // The double click on row 2 has not moved the remembered line either.
  EXPECT_EQ(tab_kopf_aktuell().auswahl_zeile, 1);
}

TEST_F(Betrachter, ChoiceModeWithoutTopicHelpsWith962) {
  make_table(numbered_lines(3));
  std::string hilfe;
  robot::when("btabfrm", [](ui::Form& f) {
    EXPECT_TRUE(robot::find(f, "button_hilfe").enabled());
    EXPECT_EQ(robot::text(f, "button_hilfe"), "&" + text('T', 9608));
    robot::press(f, ui::keys::kF1);
    robot::press(f, ui::keys::kEscape);  // answers nothing here
    EXPECT_EQ(f.modal_result(), ui::ModalResult::none);
    robot::click(f, "button_ende");
  });
  // F1 opens the help while the table window is still open. This action therefore has to be
  // registered before tab_zeigen, and it must close the help so that the table's own action can go
  // on.
  robot::when("hilfefrm", [&](ui::Form& f) {
    hilfe = f.caption();
    robot::click(f, "button_ende");
  });
  tab_zeigen(0, true, false, false, false);
  EXPECT_EQ(hilfe_nr, 962);
  EXPECT_EQ(hilfe, text('T', 9608) + " (962)");
  EXPECT_EQ(taste, 27);
}

TEST_F(Betrachter, WaysOutAndTheirAnswers) {
  struct Case {
    const char* wie;
    bool extra;
    robot::Action tun;
    int taste;
  };
  const Case cases[] = {
      {"close box", false, [](ui::Form& f) { f.close(); }, 27},
      {"button_ende", false, [](ui::Form& f) { robot::click(f, "button_ende"); }, 27},
      {"button_extra", true, [](ui::Form& f) { robot::click(f, "button_extra"); }, 30},
  };
  for (const Case& c : cases) {
    make_table(numbered_lines(2));
    tab_extra = c.extra;
    tab_extra_text = "Weiter";
    // With an action set, button_db would be shown. With tab_extra it has to give way to
    // button_extra, so one of the two is visible in either case.
    tab_db_proc = count_call;
    robot::when("btabfrm", [&](ui::Form& f) {
      EXPECT_EQ(robot::find(f, "button_extra").visible(), c.extra);
      EXPECT_EQ(robot::find(f, "button_db").visible(), !c.extra);
      if (c.extra) {
        EXPECT_EQ(robot::text(f, "button_extra"), "Weiter");
      }
      c.tun(f);
    });
    // Clears the answer of the round before, which could otherwise pass for this one.
    taste = 0;
    tab_zeigen(0, true, false, false, true);
    EXPECT_EQ(taste, c.taste) << c.wie;
    EXPECT_FALSE(tab_gewaehlt) << c.wie;
    tab_schliessen();
  }
}

TEST_F(Betrachter, AMessageOverTheTableDoesNotChooseALine) {
  // A print, export or mail action whose message is answered with OK (taste 13), then the
  // close box: nothing was chosen.
  tab_korrespondenz = false;
  for (const char* knopf : {"button_druck", "button_db", "button_mail"}) {
    make_table(numbered_lines(2));
    // Without a capture the lambda converts to the plain function pointer that the three actions
    // expect.
    const auto meldet = [] { hinweis_zeigen(9415, 0, false); };
    tab_druck_proc = meldet;
    tab_db_proc = meldet;
    tab_mail_proc = meldet;
    robot::when("infofrm", [](ui::Form& f) { robot::click(f, "button_ok"); });
    robot::when("btabfrm", [knopf](ui::Form& f) {
      // The message opens and is answered within this click, so taste has already been set to 13
      // when the window is closed in the next step. Closing has to overwrite it with 27.
      robot::click(f, knopf);
      EXPECT_TRUE(robot::close_window(f));
    });
    tab_zeigen(0, true, true, false, true);
    EXPECT_EQ(taste, 27) << knopf;
    EXPECT_FALSE(tab_gewaehlt) << knopf;
    tab_schliessen();
  }
}

TEST_F(Betrachter, ButtonsForPrintExportAndMail) {
  make_table(numbered_lines(2));
  // Without actions the print button is disabled, while the other three are hidden.
  robot::when("btabfrm", [](ui::Form& f) {
    EXPECT_EQ(robot::text(f, "button_ende"), "&" + text('T', 9604));
    EXPECT_EQ(robot::text(f, "button_druck"), "&" + text('T', 9510));
    EXPECT_FALSE(robot::find(f, "button_druck").enabled());
    EXPECT_FALSE(robot::find(f, "button_db").visible());
    EXPECT_FALSE(robot::find(f, "button_mail").visible());
    EXPECT_FALSE(robot::find(f, "button_extra").visible());
    robot::click(f, "button_ende");
  });
  tab_zeigen(0, true, false, false, true);

  // Showing the table does not close its level, so the same lines are shown a second time, now
  // with actions.
  tab_druck_proc = count_call;
  tab_db_proc = count_call;
  tab_mail_proc = count_call;
  tab_korrespondenz = false;
  robot::when("btabfrm", [](ui::Form& f) {
    EXPECT_EQ(robot::text(f, "button_db"), "Daten für &Export-DB"_cp);
    for (const char* knopf : {"button_druck", "button_db", "button_mail"}) {
      robot::click(f, knopf);
      EXPECT_EQ(f.modal_result(), ui::ModalResult::none) << knopf;
      // After each action the focus goes to the end button, and the window stays open for the next
      // one.
      EXPECT_TRUE(robot::find(f, "button_ende").focused()) << knopf;
    }
    robot::click(f, "button_ende");
  });
  tab_zeigen(0, true, true, false, true);
  EXPECT_EQ(aufrufe, 3);
}

TEST_F(Betrachter, RowActionRunsAndTheRepaintingShowsItsChange) {
  make_table(numbered_lines(3));
  // With this switch a double click runs the row action instead of choosing the line, so the
  // window stays open and the answer comes from the end button.
  tab_zeilen_aktion = true;
  tab_zeilen_proc = paint_red;
  robot::when("btabfrm", [](ui::Form& f) {
    const ui::StringGrid& g = grid_of(f);
    EXPECT_EQ(painted_cell(g, 0, 2).text->font.color, ui::colors::kBlack);
    robot::double_click(f, "tab", 0, 2);
    EXPECT_EQ(f.modal_result(), ui::ModalResult::none);
    // No repaint is asked for here: the viewer paints again by itself after the action and reads
    // the changed record from the file. Red is also the colour a selected row keeps, so the check
    // holds whichever row is selected.
    EXPECT_EQ(painted_cell(g, 0, 2).text->font.color, ui::colors::kRed);
    robot::click(f, "button_ende");
  });
  tab_zeigen(0, true, false, false, false);
  EXPECT_EQ(aufrufe, 1);
  EXPECT_EQ(taste, 27);
}

TEST_F(Betrachter, PreselectedLineIsScrolledIntoView) {
  // At this height 33 rows are visible, the header among them, which leaves 32 for lines.
  ui::headless::set_work_area({0, 0, 1280, 800});
  for (const int s : {100, 50, 1}) {
    make_table(numbered_lines(100));
    tab_kopf_aktuell().auswahl_zeile = static_cast<std::uint16_t>(s);
    robot::when("btabfrm", [&](ui::Form& f) {
      ui::StringGrid& g = grid_of(f);
      EXPECT_EQ(g.row(), s);
      // The preselected line goes to the top unless the table ends first. With 32 of 100 lines in
      // view the last possible top row is 69, so 100 gives 69, while 50 and 1 stand at the top
      // themselves.
      EXPECT_EQ(g.top_row(), std::min(s, 69)) << s;
      EXPECT_LT(g.row(), g.top_row() + g.visible_rows());
      // The wheel does not scroll.
      robot::wheel(f, "tab", true);
      robot::wheel(f, "tab", false);
      EXPECT_EQ(g.row(), s);
      EXPECT_EQ(g.top_row(), std::min(s, 69));
      robot::press(f, ui::keys::kReturn);
    });
    tab_zeigen(0, true, false, false, false);
    EXPECT_EQ(tab_zeile.schluessel, s);
    tab_schliessen();
  }
}

TEST_F(Betrachter, EachPaintingReadsAVisibleRecordOnce) {
  // Three columns of three lines: the building reads reads 1 to 3, the first painting 4
  // to 6; read 7 belongs to the next painting.
  make_table(numbered_lines(3), 30, {10, 20});
  // Nine cells are painted from three records. If each cell read its own record, the seventh read
  // would fall into the first painting and fail before the window's action ran.
  fault_drives::inject_fault(platform::posix::FileOp::read, "bbb1", 7, 21);
  bool erste_malen_gelungen = false;
  std::string meldung;
  robot::when("btabfrm", [&](ui::Form& f) {
    // Getting here proves that the first painting went through without the fault.
    erste_malen_gelungen = true;
    grid_of(f).repaint();
  });
  support::answer_next_message(meldung);
  EXPECT_THROW(tab_zeigen(0, true, false, false, false), platform::virtual_process::ProcessEnded);
  EXPECT_TRUE(erste_malen_gelungen);
  // The step is printed four places wide, hence the two blanks before 102; 21 is the injected
  // error code.
  EXPECT_EQ(meldung, text('E', 9603) + "  102: 21");
}

TEST_F(Betrachter, FailedPositioningOrReadingIsFatalWithItsStep) {
  using platform::posix::FileOp;
  // One column of three lines: the building seeks once (1) and reads 1 to 3; the first
  // painting seeks 2 to 4 and reads 4 to 6; a choice seeks 5 and reads 7.
  const robot::Action nichts = [](ui::Form&) { FAIL() << "the window appeared"; };
  const robot::Action doppelklick = [](ui::Form& f) { robot::double_click(f, "tab", 0, 2); };
  const robot::Action enter = [](ui::Form& f) { robot::press(f, ui::keys::kReturn); };
  // Each place has its own pair of steps, odd for the seek and even for the read: 103 and 104 for
  // building, 101 and 102 for painting, 105 and 106 for the double click, 107 and 108 for Enter.
  struct Case {
    FileOp op;
    int nth;
    robot::Action tun;
    int schritt;
  };
  const Case cases[] = {
      {FileOp::seek, 1, nichts, 103},      {FileOp::read, 2, nichts, 104},
      {FileOp::seek, 3, nichts, 101},      {FileOp::read, 5, nichts, 102},
      {FileOp::seek, 5, doppelklick, 105}, {FileOp::read, 7, doppelklick, 106},
      {FileOp::seek, 5, enter, 107},       {FileOp::read, 7, enter, 108},
  };
  for (const Case& c : cases) {
    // Where the fault came before the window's action, that action is still pending and would
    // answer the next case's window.
    robot::reset();
    make_table(numbered_lines(3));
    fault_drives::inject_fault(c.op, "bbb1", c.nth, platform::code::kNotReady);
    std::string meldung;
    robot::when("btabfrm", c.tun);
    support::answer_next_message(meldung);
    EXPECT_THROW(tab_zeigen(0, true, false, false, false), platform::virtual_process::ProcessEnded);
    EXPECT_EQ(meldung, text('E', 9603) + " " + zahl_text(c.schritt, 4) + ": 21");
    EXPECT_EQ(stamm_satz.fehler_nr(), c.schritt);
    // The form has to be gone although the exception left tab_zeigen early.
    EXPECT_EQ(btabfrm, nullptr);
    fault_drives::clear_faults();
    tab_schliessen();
  }
}

}  // namespace
