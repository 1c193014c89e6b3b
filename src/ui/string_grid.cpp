/*
 * Keeps a table of text cells and works out where they lie, what fits, and what a key, a click or
 * the wheel does to them. Moves of the current cell run through set_current into set_selection,
 * which clamps, scrolls the cell into view and then calls changed(). Bars, client size and visible
 * rows are not stored but computed from the bounds, widths and row height, so a setter that alters
 * one of these has to clamp the scroll position again. rows_, cells_ and widths_ must agree in
 * size, because painting indexes them unchecked.
 */
#include "ui/string_grid.h"

#include <algorithm>

#include "ui/backend.h"

namespace ui {

StringGrid::StringGrid(Form& form, std::string name, Rect bounds)
    : Control(form, std::move(name), Kind::grid, bounds),
      widths_(5, kDefaultColWidth),
      cells_(5, std::vector<std::string>(5)) {}

// Keeps the texts and widths of the columns that remain. The closing set_current pulls the current
// cell back inside the grid and drops a wider selection.
void StringGrid::set_col_count(int n) {
  n = std::max(n, 1);
  widths_.resize(n, kDefaultColWidth);
  for (auto& r : cells_) r.resize(n);
  set_current(col_, row_);
}

void StringGrid::set_row_count(int n) {
  rows_ = std::max(n, 1);
  cells_.resize(rows_, std::vector<std::string>(widths_.size()));
  set_current(col_, row_);
}

void StringGrid::set_fixed_rows(int n) {
  fixed_rows_ = std::clamp(n, 0, rows_ - 1);
  set_current(col_, row_);
}

void StringGrid::set_default_row_height(int h) {
  // A height of at least 1 keeps the row pitch above zero, which visible_rows and cell_at divide
  // by.
  row_height_ = std::max(h, 1);
  clamp_scrolling();
  changed();
}

void StringGrid::set_col_width(int col, int width) {
  widths_.at(col) = std::max(width, 0);
  clamp_scrolling();
  changed();
}

// The reference points into the grid's own storage: set_cell changes the text behind it, and a
// change of row or column count may leave it dangling.
const std::string& StringGrid::cell(int col, int row) const {
  static const std::string kNone;
  if (row < 0 || row >= rows_ || col < 0 || col >= col_count()) return kNone;
  return cells_[row][col];
}

// Blanks are added only after a word, and the end of a cell counts as one. Cells "  10   km ", ""
// and "ok" give "10 km ok"; the last blank is taken off at the end.
std::string StringGrid::row_text(int row) const {
  std::string text;
  for (int c = 0; c < col_count(); ++c) {
    for (char ch : on_get_cell_text ? on_get_cell_text(c, row) : cell(c, row)) {
      if (ch != ' ') {
        text += ch;
      } else if (!text.empty() && text.back() != ' ') {
        text += ' ';
      }
    }
    if (!text.empty() && text.back() != ' ') text += ' ';
  }
  if (!text.empty()) text.pop_back();
  return text;
}

void StringGrid::set_cell(int col, int row, std::string_view text) {
  // Unlike cell(), a position outside the grid throws std::out_of_range here.
  cells_.at(row).at(col) = text;
  changed();
}

void StringGrid::set_lines(Lines l) {
  lines_ = l;
  changed();
}

void StringGrid::set_row_select(bool on) {
  row_select_ = on;
  // Selecting the current cell again widens the selection to the whole row, or shrinks it to one
  // cell when the option goes off.
  set_current(col_, row_);
}

void StringGrid::set_draw_focus_selected(bool on) {
  draw_focus_selected_ = on;
  changed();
}

void StringGrid::set_scroll_bars(ScrollBars s) {
  scroll_bars_ = s;
  clamp_scrolling();
  changed();
}

void StringGrid::set_top_row(int row) {
  top_row_ = row;
  clamp_scrolling();
  changed();
}

void StringGrid::set_left_offset(int pixels) {
  left_offset_ = pixels;
  clamp_scrolling();
  changed();
}

void StringGrid::set_current(int col, int row) { set_selection({col, row, col, row}); }

// The left and top of `s` become the current cell. A right or bottom before them collapses onto
// them: in a 5 by 5 grid with one fixed row, {3, 4, 1, 2} selects just column 3, row 4.
void StringGrid::set_selection(Selection s) {
  const int last_col = col_count() - 1;
  const int first_row = std::min(fixed_rows_, rows_ - 1);
  auto col_in = [&](int c) { return std::clamp(c, 0, last_col); };
  auto row_in = [&](int r) { return std::clamp(r, first_row, rows_ - 1); };
  col_ = col_in(s.left);
  row_ = row_in(s.top);
  selection_ = {col_, row_, std::max(col_, col_in(s.right)), std::max(row_, row_in(s.bottom))};
  if (row_select_) {
    selection_.left = 0;
    selection_.right = last_col;
  }
  scroll_into_view();
  changed();
}

namespace {
struct Bars {
  bool vertical, horizontal;
};

Bars bars_needed(StringGrid::ScrollBars allowed, int inner_width, int inner_height,
                 int content_width, int content_height) {
  using SB = StringGrid::ScrollBars;
  const bool may_v = allowed == SB::vertical || allowed == SB::both;
  const bool may_h = allowed == SB::horizontal || allowed == SB::both;
  // The vertical bar is settled first because it narrows the room for the columns. With 100 by 100
  // inside and content 120 wide and 100 high, no vertical bar is needed at first; the horizontal
  // one then leaves 83 pixels of height, so both show.
  bool v = may_v && content_height > inner_height;
  const bool h = may_h && content_width > inner_width - (v ? StringGrid::kScrollBar : 0);
  // A horizontal bar takes height that may leave the rows too little room.
  if (h && may_v && !v) v = content_height > inner_height - StringGrid::kScrollBar;
  return {v, h};
}
}  // namespace

bool StringGrid::vertical_bar_shown() const {
  return bars_needed(scroll_bars_, bounds().width - 2 * kFrame, bounds().height - 2 * kFrame,
                     content_width(), rows_height(rows_))
      .vertical;
}

bool StringGrid::horizontal_bar_shown() const {
  return bars_needed(scroll_bars_, bounds().width - 2 * kFrame, bounds().height - 2 * kFrame,
                     content_width(), rows_height(rows_))
      .horizontal;
}

int StringGrid::client_width() const {
  return std::max(0, bounds().width - 2 * kFrame - (vertical_bar_shown() ? kScrollBar : 0));
}

int StringGrid::client_height() const {
  return std::max(0, bounds().height - 2 * kFrame - (horizontal_bar_shown() ? kScrollBar : 0));
}

int StringGrid::visible_rows() const {
  // A row counts only if its line fits too: with rows of 24, one fixed row and 130 pixels of
  // height, (130 - 25) / 25 gives 4. The minimum of 1 keeps Page Up and Down moving in a tiny
  // grid.
  return std::max(1, (client_height() - rows_height(fixed_rows_)) / (row_height_ + kLine));
}

int StringGrid::content_width() const {
  int w = 0;
  for (int width : widths_) w += width + kLine;
  return w;
}

int StringGrid::column_left(int col) const {
  int x = 0;
  for (int c = 0; c < col; ++c) x += widths_[c] + kLine;
  return x;
}

Rect StringGrid::cell_rect(int col, int row) const {
  const int top =
      row < fixed_rows_ ? rows_height(row) : rows_height(fixed_rows_) + rows_height(row - top_row_);
  return {column_left(col) - left_offset_, top, widths_.at(col), row_height_};
}

// `col` and `row` are written only on a hit. With rows of 24, one fixed row and top_row_ 3, y = 60
// lies 35 pixels below the fixed row, so it is row 4, 10 pixels down; y = 49 falls on a line and
// misses.
bool StringGrid::cell_at(int x, int y, int& col, int& row) const {
  if (x < 0 || y < 0 || x >= client_width() || y >= client_height()) return false;
  const int pitch = row_height_ + kLine;
  const int fixed_height = rows_height(fixed_rows_);
  const int r = y < fixed_height ? y / pitch : top_row_ + (y - fixed_height) / pitch;
  if (r >= rows_ || (y < fixed_height ? y : y - fixed_height) % pitch >= row_height_) return false;
  int left = -left_offset_;
  for (int c = 0; c < col_count(); ++c) {
    if (x >= left && x < left + widths_[c]) {
      col = c;
      row = r;
      return true;
    }
    left += widths_[c] + kLine;
  }
  return false;
}

void StringGrid::clamp_scrolling() {
  const int first = std::min(fixed_rows_, rows_ - 1);
  // The last page stays full: 20 rows with 4 visible allow a top row of 16 at most. The inner max
  // keeps the upper bound from falling below the lower one, which std::clamp requires.
  top_row_ = std::clamp(top_row_, first, std::max(first, rows_ - visible_rows()));
  left_offset_ = std::clamp(left_offset_, 0, std::max(0, content_width() - client_width()));
}

void StringGrid::scroll_into_view() {
  if (row_ < top_row_) top_row_ = row_;
  if (row_ >= top_row_ + visible_rows()) top_row_ = row_ - visible_rows() + 1;
  if (!row_select_) {
    const int left = column_left(col_);
    const int right = left + widths_[col_];
    // The right edge is tested before the left, so a column wider than the client area ends up
    // showing its left edge.
    if (right > left_offset_ + client_width()) left_offset_ = right - client_width();
    if (left < left_offset_) left_offset_ = left;
  }
  clamp_scrolling();
}

void StringGrid::click_cell(int col, int row) {
  if (!enabled() || row < fixed_rows_) return;
  set_current(col, row);
}

void StringGrid::double_click(int col, int row) {
  if (!enabled()) return;
  // In a fixed row this moves nothing, but on_dbl_click still runs.
  click_cell(col, row);
  if (on_dbl_click) on_dbl_click();
}

void StringGrid::mouse_wheel(bool down) {
  if (!enabled()) return;
  bool handled = false;
  const auto& handler = down ? on_mouse_wheel_down : on_mouse_wheel_up;
  if (handler) handler(handled);
  if (!handled) set_current(col_, row_ + (down ? 1 : -1));
}

const backend::KindPeer* StringGrid::kind_peer() const { return backend::grid_peer(); }

bool StringGrid::navigate(int key) {
  const int page = visible_rows();
  switch (key) {
    case keys::kUp:
      set_current(col_, row_ - 1);
      return true;
    case keys::kDown:
      set_current(col_, row_ + 1);
      return true;
    case keys::kPageUp:
      // Moving the top row by the same page keeps the current cell at its place on the screen.
      // top_row_ may leave its range for a moment; set_current ends in clamp_scrolling, which
      // brings it back.
      top_row_ -= page;
      set_current(col_, row_ - page);
      return true;
    case keys::kPageDown:
      top_row_ += page;
      set_current(col_, row_ + page);
      return true;
    case keys::kHome:
      set_current(col_, fixed_rows_);
      return true;
    case keys::kEnd:
      set_current(col_, rows_ - 1);
      return true;
    case keys::kLeft:
    case keys::kRight:
      break;
    default:
      return false;
  }
  const bool right = key == keys::kRight;
  if (!row_select_) {
    set_current(col_ + (right ? 1 : -1), row_);
    return true;
  }
  // A whole row is current: the columns scroll to the next or previous column's edge.
  int to = right ? content_width() : 0;
  // Going right stops at the first edge past the offset, going left keeps the last edge before it.
  // With columns of 64 the edges are 0, 65, 130 and so on, so from offset 70 right goes to 130 and
  // left to 65.
  for (int c = 0; c < col_count(); ++c) {
    const int edge = column_left(c);
    if (right && edge > left_offset_) {
      to = edge;
      break;
    }
    if (!right && edge < left_offset_) to = edge;
  }
  set_left_offset(to);
  return true;
}

std::vector<int> StringGrid::seen_rows() const {
  std::vector<int> rows;
  for (int r = 0; r < fixed_rows_; ++r) rows.push_back(r);
  const int height = client_height();
  // A row cut off at the bottom is included, though visible_rows does not count it.
  for (int r = std::max(top_row_, fixed_rows_); r < rows_ && cell_rect(0, r).top < height; ++r) {
    rows.push_back(r);
  }
  return rows;
}

std::vector<int> StringGrid::seen_cols() const {
  std::vector<int> cols;
  const int width = client_width();
  for (int c = 0; c < col_count(); ++c) {
    const Rect rect = cell_rect(c, 0);
    if (rect.left + rect.width > 0 && rect.left < width) cols.push_back(c);
  }
  return cols;
}

void StringGrid::paint(Canvas& canvas, bool has_focus) {
  // Counted before any cell is drawn, so a handler sees the new number from its first cell on.
  ++paints_;
  clamp_scrolling();
  const std::vector<int> cols = seen_cols();
  for (int r : seen_rows()) {
    for (int c : cols) {
      CellState state;
      state.fixed = r < fixed_rows_;
      state.selected = !state.fixed && c >= selection_.left && c <= selection_.right &&
                       r >= selection_.top && r <= selection_.bottom;
      state.focused = !state.fixed && has_focus && c == col_ && r == row_;
      // Set afresh for each cell, so that neither the highlight nor a handler's changes carry over
      // to the next one.
      canvas.font = font();
      canvas.brush = state.fixed ? fixed_color : color;
      // Without row_select or draw_focus_selected_, the focused cell keeps the plain colours
      // inside a highlighted selection. state.selected stays true for it, so a handler can still
      // tell.
      if (state.selected && (!state.focused || draw_focus_selected_ || row_select_)) {
        canvas.brush = colors::kHighlight;
        canvas.font.color = colors::kHighlightText;
      }
      // Where no line is drawn, its pixels belong to the cell before it, so that a row
      // of coloured cells shows no gaps.
      Rect rect = cell_rect(c, r);
      if (!(state.fixed ? lines_.fixed_vertical : lines_.vertical)) rect.width += kLine;
      if (!(state.fixed ? lines_.fixed_horizontal : lines_.horizontal)) rect.height += kLine;
      if (on_draw_cell) {
        // The handler draws the whole cell, background included; nothing is filled for it
        // beforehand.
        on_draw_cell(c, r, rect, state, canvas);
      } else {
        canvas.fill_rect(rect);
        canvas.text_out(rect.left + 2, rect.top + 2, cells_[r][c]);
      }
    }
  }
}

void StringGrid::repaint() { backend::control_repaint(*this); }

}  // namespace ui
