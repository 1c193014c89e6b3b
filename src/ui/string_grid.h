// The string grid of the toolkit: its model, geometry, keyboard and painting, the same in
// every backend, which only show it and report what the user does.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/form.h"

namespace ui {

// What the cells of a grid are drawn on. Before each cell the grid sets `font` to its own
// font and `brush` to the cell's colour: the fixed colour in the fixed rows, the highlight
// in a selected cell, the grid's colour elsewhere. Coordinates are those of the grid's
// client area at 96 DPI.
class Canvas {
 public:
  virtual ~Canvas() = default;
  Font font;
  Color brush = colors::kWhite;
  virtual void fill_rect(const Rect& r) = 0;
  virtual void text_out(int x, int y, std::string_view text) = 0;
};

struct CellState {
  bool fixed = false;     // in the fixed rows at the top
  bool selected = false;  // inside the selection
  bool focused = false;   // the current cell, while the grid has the keyboard focus
};

// A grid of text cells in rows and columns: fixed rows at the top that stay when the rest
// scrolls (no fixed columns), a current cell moved by the keyboard and the mouse, a
// rectangular selection, and cells drawn by the program's handler when it has one.
//
// Geometry, the same in every backend: a frame of kFrame pixels, each row
// default_row_height pixels and each column its width, both followed by a line of kLine
// pixels (drawn where the line options ask for it; where not, the cell is drawn over it),
// scroll bars of kScrollBar pixels inside the bounds. The rows scroll whole; the columns
// scroll by pixels.
class StringGrid : public Control {
 public:
  enum class ScrollBars { none, horizontal, vertical, both };
  struct Lines {
    bool fixed_vertical = true;
    bool fixed_horizontal = true;
    bool vertical = true;
    bool horizontal = true;
  };
  // The current cell and the selection: columns left..right, rows top..bottom.
  struct Selection {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const Selection&) const = default;
  };
  using DrawCell =
      std::function<void(int col, int row, const Rect& rect, CellState state, Canvas& canvas)>;

  static constexpr int kFrame = 1;
  static constexpr int kLine = 1;
  static constexpr int kScrollBar = 17;
  static constexpr int kDefaultColWidth = 64;

  StringGrid(Form& form, std::string name, Rect bounds);

  int col_count() const { return static_cast<int>(widths_.size()); }
  void set_col_count(int n);
  int row_count() const { return rows_; }
  void set_row_count(int n);
  int fixed_rows() const { return fixed_rows_; }
  void set_fixed_rows(int n);
  int default_row_height() const { return row_height_; }
  void set_default_row_height(int h);
  int col_width(int col) const { return widths_.at(col); }
  void set_col_width(int col, int width);
  // Empty for a cell outside the grid.
  const std::string& cell(int col, int row) const;
  void set_cell(int col, int row, std::string_view text);

  const Lines& lines() const { return lines_; }
  void set_lines(Lines l);
  bool row_select() const { return row_select_; }
  void set_row_select(bool on);
  // The current cell shows the highlight of a selected one.
  bool draw_focus_selected() const { return draw_focus_selected_; }
  void set_draw_focus_selected(bool on);
  // The bars the grid may show; each shows only while there is something to scroll.
  ScrollBars scroll_bars() const { return scroll_bars_; }
  void set_scroll_bars(ScrollBars s);
  Color color = colors::kWhite;
  Color fixed_color = colors::kButtonFace;

  // The first scrollable row shown, and how far the columns are scrolled; both are kept
  // within what there is to scroll.
  int top_row() const { return top_row_; }
  void set_top_row(int row);
  int left_offset() const { return left_offset_; }
  void set_left_offset(int pixels);
  // The current cell; a row or column outside the grid counts as the nearest one, never a
  // fixed row. Moving it selects that cell (the whole row with row_select) and scrolls it
  // into view.
  int col() const { return col_; }
  int row() const { return row_; }
  void set_current(int col, int row);
  const Selection& selection() const { return selection_; }
  void set_selection(Selection s);

  int client_width() const;
  int client_height() const;
  bool vertical_bar_shown() const;
  bool horizontal_bar_shown() const;
  // The scrollable rows that fit wholly below the fixed ones, at least 1.
  int visible_rows() const;
  // All columns side by side, each with its line.
  int content_width() const;
  // The rows (the fixed ones first) and the columns that can be seen, in drawing order.
  std::vector<int> seen_rows() const;
  std::vector<int> seen_cols() const;
  // Where a cell lies in the client area (at the current scrolling), and which cell lies
  // at a point of it; false between and outside the cells.
  Rect cell_rect(int col, int row) const;
  bool cell_at(int x, int y, int& col, int& row) const;

  // What a screen reader reads for a row: the texts its cells show, in words (runs of
  // blanks, which line the columns up, read as one).
  std::string row_text(int row) const;

  // Events.
  DrawCell on_draw_cell;
  // The text a cell shows, where it is not all of the cell's text (a program that keeps
  // more in its cells than it draws).
  std::function<std::string(int col, int row)> on_get_cell_text;
  std::function<void()> on_dbl_click;
  // A handler that sets `handled` keeps the grid from scrolling.
  std::function<void(bool& handled)> on_mouse_wheel_down;
  std::function<void(bool& handled)> on_mouse_wheel_up;

  // The user's actions, as the backends report them.
  void click_cell(int col, int row);
  void double_click(int col, int row);
  void mouse_wheel(bool down);
  // Arrows, Page Up and Down, Home and End move the current cell; with row_select the
  // left and right arrows scroll the columns instead.
  bool navigate(int key) override;
  const backend::KindPeer* kind_peer() const override;

  // Draws every cell that can be seen, row after row, the handler's way or plainly.
  // The backends paint with it; paint_count tells a handler when a new painting begins.
  void paint(Canvas& canvas, bool has_focus);
  int paint_count() const { return paints_; }
  // Paints the grid now, where the backend shows it.
  void repaint();

 private:
  int column_left(int col) const;
  int rows_height(int rows) const { return rows * (row_height_ + kLine); }
  void scroll_into_view();
  void clamp_scrolling();

  std::vector<int> widths_;
  std::vector<std::vector<std::string>> cells_;  // [row][col]
  int rows_ = 5;
  int fixed_rows_ = 1;
  int row_height_ = 24;
  Lines lines_;
  bool row_select_ = false;
  bool draw_focus_selected_ = false;
  ScrollBars scroll_bars_ = ScrollBars::both;
  int top_row_ = 1;
  int left_offset_ = 0;
  int col_ = 0, row_ = 1;
  Selection selection_{0, 1, 0, 1};
  int paints_ = 0;
};

}  // namespace ui
