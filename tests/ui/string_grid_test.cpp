// The toolkit's string grid on the headless backend: its geometry, the keys and the mouse
// that move the current cell, and its plain drawing.
#include <gtest/gtest.h>

#include <functional>

#include "support/system_test.h"
#include "ui/form.h"
#include "ui/string_grid.h"
#include "ui/headless/headless.h"
#include "ui/headless/robot.h"

namespace robot = ui::robot;
using ui::StringGrid;

namespace {

class Grid : public support::SystemTest {
 protected:
  // Two columns of 50 and 60 pixels, a header and 30 rows, ten of which fit below the
  // header beside a vertical scroll bar.
  Grid() : form_("gridfrm", "Gitter", 300, 300), grid_(form_, "gitter", {0, 0, 200, 2 + 21 * 11}) {
    grid_.set_default_row_height(20);
    grid_.set_col_count(2);
    grid_.set_col_width(0, 50);
    grid_.set_col_width(1, 60);
    grid_.set_row_count(31);
    grid_.set_fixed_rows(1);
    for (int r = 0; r < 31; ++r) grid_.set_cell(0, r, "Zeile " + std::to_string(r));
  }

  // Shows the window with the grid focused; `act` is the user's part and must close it.
  void show(const std::function<void()>& act) {
    grid_.set_focus();
    robot::when("gridfrm", [&](ui::Form&) {
      act();
      form_.close();
    });
    form_.show_modal();
    EXPECT_EQ(robot::pending_actions(), 0u);
  }

  ui::Form form_;
  StringGrid grid_;
};

// A screen reader reads a row as words: the texts of its cells, the blanks that line up
// the columns read as one; a program whose cells hold more than they show says what
// they show.
TEST_F(Grid, ARowReadsAsTheWordsItsCellsShow) {
  grid_.set_cell(0, 2, "  7  ");
  grid_.set_cell(1, 2, "Sicherung:   3.1.2027");
  EXPECT_EQ(grid_.row_text(2), "7 Sicherung: 3.1.2027");
  EXPECT_EQ(grid_.row_text(1), "Zeile 1");
  grid_.set_cell(0, 3, "");
  EXPECT_EQ(grid_.row_text(3), "");
  grid_.on_get_cell_text = [](int col, int row) {
    return col == 0 ? "Reihe " + std::to_string(row) : std::string();
  };
  EXPECT_EQ(grid_.row_text(2), "Reihe 2");
}

TEST_F(Grid, Geometry) {
  EXPECT_TRUE(grid_.vertical_bar_shown());
  EXPECT_FALSE(grid_.horizontal_bar_shown());
  EXPECT_EQ(grid_.client_width(), 200 - 2 - StringGrid::kScrollBar);
  EXPECT_EQ(grid_.client_height(), 21 * 11);
  EXPECT_EQ(grid_.visible_rows(), 10);
  EXPECT_EQ(grid_.content_width(), 51 + 61);
  const ui::Rect r = grid_.cell_rect(1, 2);
  EXPECT_EQ((std::vector<int>{r.left, r.top, r.width, r.height}),
            (std::vector<int>{51, 42, 60, 20}));
  int col = -1, row = -1;
  EXPECT_TRUE(grid_.cell_at(55, 45, col, row));
  EXPECT_EQ(col, 1);
  EXPECT_EQ(row, 2);
  EXPECT_FALSE(grid_.cell_at(50, 45, col, row)) << "on the line between the columns";
  EXPECT_FALSE(grid_.cell_at(150, 45, col, row)) << "right of the last column";

  grid_.set_top_row(30);
  EXPECT_EQ(grid_.top_row(), 21) << "no empty room below the last row";
  grid_.set_top_row(0);
  EXPECT_EQ(grid_.top_row(), 1) << "the fixed row does not scroll";
}

TEST_F(Grid, KeysMoveTheCurrentRowAndKeepItInView) {
  struct Step {
    int key;
    int row, top;
  };
  const Step steps[] = {
      {ui::keys::kDown, 2, 1},       {ui::keys::kEnd, 30, 21},  {ui::keys::kPageUp, 20, 11},
      {ui::keys::kHome, 1, 1},       {ui::keys::kUp, 1, 1},     {ui::keys::kPageDown, 11, 11},
      {ui::keys::kUp, 10, 10},       {ui::keys::kDown, 11, 10}, {ui::keys::kPageDown, 21, 20},
      {ui::keys::kPageDown, 30, 21},
  };
  show([&] {
    for (const Step& s : steps) {
      robot::press(form_, s.key);
      EXPECT_EQ(grid_.row(), s.row) << s.key;
      EXPECT_EQ(grid_.top_row(), s.top) << s.key;
      EXPECT_EQ(grid_.selection(), (StringGrid::Selection{0, s.row, 0, s.row}));
    }
    robot::press(form_, ui::keys::kRight);
    robot::press(form_, ui::keys::kRight);
    EXPECT_EQ(grid_.col(), 1);
    robot::press(form_, ui::keys::kLeft);
    EXPECT_EQ(grid_.col(), 0);
  });
}

TEST_F(Grid, WithRowSelectTheSidewaysKeysScrollTheColumns) {
  grid_.set_col_width(0, 150);
  grid_.set_col_width(1, 150);
  grid_.set_row_select(true);
  EXPECT_TRUE(grid_.horizontal_bar_shown());
  EXPECT_EQ(grid_.selection(), (StringGrid::Selection{0, 1, 1, 1}));
  show([&] {
    robot::press(form_, ui::keys::kRight);
    EXPECT_EQ(grid_.left_offset(), 302 - grid_.client_width()) << "as far as there is to go";
    EXPECT_EQ(grid_.col(), 0);
    robot::press(form_, ui::keys::kLeft);
    EXPECT_EQ(grid_.left_offset(), 0);
  });
}

TEST_F(Grid, MouseClicksDataCellsAndTheWheelMovesTheRow) {
  int doppelklicks = 0;
  grid_.on_dbl_click = [&] { ++doppelklicks; };
  show([&] {
    robot::click_cell(form_, "gitter", 1, 0);
    EXPECT_EQ(grid_.row(), 1) << "the header row takes no click";
    robot::click_cell(form_, "gitter", 1, 5);
    EXPECT_EQ(grid_.col(), 1);
    EXPECT_EQ(grid_.row(), 5);
    robot::wheel(form_, "gitter", true);
    EXPECT_EQ(grid_.row(), 6);
    robot::wheel(form_, "gitter", false);
    EXPECT_EQ(grid_.row(), 5);
    robot::double_click(form_, "gitter", 0, 3);
    EXPECT_EQ(grid_.row(), 3);
  });
  EXPECT_EQ(doppelklicks, 1);
}

TEST_F(Grid, PlainDrawingShowsTheTextsInTheirColours) {
  grid_.set_row_select(true);
  // Without vertical lines between the data cells, each cell covers the line after it.
  grid_.set_lines({true, true, false, true});
  show([&] {
    using ui::headless::Drawing;
    const std::vector<Drawing>& d = ui::headless::painted(grid_);
    // Header and ten rows, two columns each, a filling and a text per cell.
    ASSERT_EQ(d.size(), 11u * 2 * 2);
    EXPECT_EQ(d[0].brush, ui::colors::kButtonFace);
    EXPECT_EQ(d[1].text, "Zeile 0");
    EXPECT_EQ(d[1].rect.left, 2);
    EXPECT_EQ(d[0].rect.width, 50);
    EXPECT_EQ(d[4].rect.width, 51);
    EXPECT_EQ(d[4].rect.height, 20);
    EXPECT_EQ(d[4].brush, ui::colors::kHighlight);
    EXPECT_EQ(d[5].font.color, ui::colors::kHighlightText);
    EXPECT_EQ(d[8].brush, ui::colors::kWhite);
    EXPECT_EQ(d[9].text, "Zeile 2");
    EXPECT_EQ(grid_.paint_count(), 1);
  });
}

}  // namespace
