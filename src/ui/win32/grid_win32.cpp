// The string grid as a window of our own class, "WxGrid". The model (StringGrid) decides
// what is current, selected and scrolled; this window paints it (the program's cell
// drawing, then the grid lines, the raised header cells and the focus frame), keeps the
// scroll bars in step and hands clicks, double clicks, the wheel and the scroll bars to
// the model. Keys reach the model through the form (Form::key_down).
#include <algorithm>

#include "text/cp1252.h"
#include "ui/backend.h"
#include "ui/win32/win32_ui.h"

namespace ui::win32 {

namespace {

constexpr wchar_t kGridClass[] = L"WxGrid";
constexpr Color kLineColor = rgb(192, 192, 192);
// How far one step of the horizontal scroll bar's arrows moves the columns.
constexpr int kScrollStep = 16;
// The window's own bytes: the row last told to screen readers.
constexpr int kToldRow = 0;

void grid_changed(HWND hwnd, const StringGrid& grid);

StringGrid* grid_of(HWND hwnd) {
  Control* c = control_of(hwnd);
  return c != nullptr && c->kind() == Control::Kind::grid ? static_cast<StringGrid*>(c) : nullptr;
}

int unscaled(int pixels, int dpi) { return MulDiv(pixels, 96, dpi); }

class GdiCanvas : public Canvas {
 public:
  GdiCanvas(HDC dc, int dpi) : dc_(dc), dpi_(dpi) { SetBkMode(dc_, TRANSPARENT); }

  void fill_rect(const Rect& r) override {
    const RECT box = scaled(r, dpi_);
    FillRect(dc_, &box, win32::brush(brush));
  }

  void text_out(int x, int y, std::string_view text) override {
    SelectObject(dc_, font_handle(font, dpi_));
    SetTextColor(dc_, native_color(font.color));
    const std::wstring w = cp1252::to_wide(text);
    TextOutW(dc_, scaled(x, dpi_), scaled(y, dpi_), w.c_str(), static_cast<int>(w.size()));
  }

 private:
  HDC dc_;
  int dpi_;
};

// The rows and columns that can be seen, as the model lays them out.
struct Seen {
  std::vector<int> rows;
  std::vector<int> cols;
};

void fill(HDC dc, int dpi, int left, int top, int right, int bottom, Color color) {
  const RECT box{scaled(left, dpi), scaled(top, dpi), scaled(right, dpi), scaled(bottom, dpi)};
  FillRect(dc, &box, brush(color));
}

// The line after each cell, where the options ask for one; the header cells get the
// raised edge of a native grid's header.
void draw_lines(HDC dc, const StringGrid& grid, const Seen& s) {
  const int dpi = dpi_of(grid);
  const StringGrid::Lines& lines = grid.lines();
  const int line = StringGrid::kLine;
  for (int r : s.rows) {
    const bool fixed = r < grid.fixed_rows();
    for (int c : s.cols) {
      const Rect box = grid.cell_rect(c, r);
      const int right = box.left + box.width, bottom = box.top + box.height;
      if (fixed ? lines.fixed_vertical : lines.vertical) {
        fill(dc, dpi, right, box.top, right + line, bottom + line,
             fixed ? colors::kBlack : kLineColor);
      }
      if (fixed ? lines.fixed_horizontal : lines.horizontal) {
        fill(dc, dpi, box.left, bottom, right + line, bottom + line,
             fixed ? colors::kBlack : kLineColor);
      }
      if (fixed && lines.fixed_vertical && lines.fixed_horizontal) {
        RECT edge = scaled(box, dpi);
        DrawEdge(dc, &edge, BDR_RAISEDINNER, BF_RECT);
      }
    }
  }
}

void draw_focus(HDC dc, const StringGrid& grid, const Seen& s) {
  if (s.cols.empty() || std::find(s.rows.begin(), s.rows.end(), grid.row()) == s.rows.end()) {
    return;
  }
  Rect box = grid.cell_rect(grid.col(), grid.row());
  if (grid.row_select()) {
    const Rect first = grid.cell_rect(s.cols.front(), grid.row());
    const Rect last = grid.cell_rect(s.cols.back(), grid.row());
    box = {first.left, first.top, last.left + last.width - first.left, first.height};
  }
  const RECT frame = scaled(box, dpi_of(grid));
  DrawFocusRect(dc, &frame);
}

void paint(HWND hwnd, StringGrid& grid) {
  PAINTSTRUCT ps;
  HDC screen = BeginPaint(hwnd, &ps);
  RECT client;
  GetClientRect(hwnd, &client);
  // Drawn off the screen first, so that a repainting does not flicker.
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP canvas_bitmap = CreateCompatibleBitmap(screen, std::max<LONG>(client.right, 1),
                                                 std::max<LONG>(client.bottom, 1));
  HGDIOBJ previous_bitmap = SelectObject(dc, canvas_bitmap);
  const int dpi = dpi_of(grid);
  HGDIOBJ previous_font = SelectObject(dc, font_handle(grid.font(), dpi));
  FillRect(dc, &client, brush(grid.color));
  const Seen s{grid.seen_rows(), grid.seen_cols()};
  const int header = grid.fixed_rows() * (grid.default_row_height() + StringGrid::kLine);
  fill(dc, dpi, 0, 0, grid.content_width() - grid.left_offset(), header, grid.fixed_color);

  const bool has_focus = GetFocus() == hwnd;
  GdiCanvas canvas(dc, dpi);
  grid.paint(canvas, has_focus);
  draw_lines(dc, grid, s);
  if (has_focus) draw_focus(dc, grid, s);

  BitBlt(screen, 0, 0, client.right, client.bottom, dc, 0, 0, SRCCOPY);
  SelectObject(dc, previous_font);
  SelectObject(dc, previous_bitmap);
  DeleteObject(canvas_bitmap);
  DeleteDC(dc);
  EndPaint(hwnd, &ps);
}

int scroll_position(HWND hwnd, int bar, WPARAM wp, int now, int page, int step, int last) {
  switch (LOWORD(wp)) {
    case SB_LINEUP:
      return now - step;
    case SB_LINEDOWN:
      return now + step;
    case SB_PAGEUP:
      return now - page;
    case SB_PAGEDOWN:
      return now + page;
    case SB_TOP:
      return 0;
    case SB_BOTTOM:
      return last;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: {
      // The message carries just 16 bits of the thumb position; nTrackPos has all 32, which long
      // pixel ranges need.
      SCROLLINFO info{sizeof(info), SIF_TRACKPOS};
      GetScrollInfo(hwnd, bar, &info);
      return info.nTrackPos;
    }
    default:
      return now;
  }
}

void scrolled(HWND hwnd, StringGrid& grid, int bar, WPARAM wp) {
  if (bar == SB_VERT) {
    const int fixed = grid.fixed_rows();
    const int at = scroll_position(hwnd, bar, wp, grid.top_row() - fixed, grid.visible_rows(), 1,
                                   grid.row_count());
    grid.set_top_row(at + fixed);
  } else {
    const int dpi = dpi_of(grid);
    const int at = scroll_position(hwnd, bar, wp, scaled(grid.left_offset(), dpi),
                                   scaled(grid.client_width(), dpi), scaled(kScrollStep, dpi),
                                   scaled(grid.content_width(), dpi));
    grid.set_left_offset(unscaled(at, dpi));
  }
}

bool cell_at_point(const StringGrid& grid, LPARAM lp, int& col, int& row) {
  const int x = unscaled(static_cast<short>(LOWORD(lp)), dpi_of(grid));
  const int y = unscaled(static_cast<short>(HIWORD(lp)), dpi_of(grid));
  return grid.cell_at(x, y, col, row);
}

// The current row as a screen reader counts the grid's items (accessible_win32.cpp).
LONG reader_child(const StringGrid& grid) { return grid.row() - grid.fixed_rows() + 1; }

// Tells screen readers, once per move, that the current row moved: it is the one
// selected now, and has the focus where the grid has it. The row last told is kept in the
// window's own bytes.
void tell_readers(HWND hwnd, const StringGrid& grid) {
  const LONG child = reader_child(grid);
  if (GetWindowLongPtrW(hwnd, kToldRow) == child) return;
  SetWindowLongPtrW(hwnd, kToldRow, child);
  NotifyWinEvent(EVENT_OBJECT_SELECTION, hwnd, OBJID_CLIENT, child);
  if (GetFocus() == hwnd) NotifyWinEvent(EVENT_OBJECT_FOCUS, hwnd, OBJID_CLIENT, child);
}

LRESULT CALLBACK grid_proc(HWND hwnd, UINT message, WPARAM wp, LPARAM lp) {
  StringGrid* grid = grid_of(hwnd);
  if (!grid) return DefWindowProcW(hwnd, message, wp, lp);
  switch (message) {
    case WM_PAINT:
      paint(hwnd, *grid);
      return 0;
    case WM_ERASEBKGND:
      return 1;  // the painting covers every pixel
    case WM_SIZE:
      grid_changed(hwnd, *grid);
      return 0;
    case WM_SETFOCUS:
      grid->form().focus_changed(grid);
      InvalidateRect(hwnd, nullptr, FALSE);
      NotifyWinEvent(EVENT_OBJECT_FOCUS, hwnd, OBJID_CLIENT, reader_child(*grid));
      return 0;
    case WM_KILLFOCUS:
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS;
    case WM_LBUTTONDOWN: {
      SetFocus(hwnd);
      int col, row;
      if (cell_at_point(*grid, lp, col, row)) grid->click_cell(col, row);
      return 0;
    }
    case WM_LBUTTONDBLCLK: {
      int col = grid->col(), row = grid->row();
      cell_at_point(*grid, lp, col, row);
      grid->double_click(col, row);
      return 0;
    }
    case WM_MOUSEWHEEL:
      grid->mouse_wheel(GET_WHEEL_DELTA_WPARAM(wp) < 0);
      return 0;
    case WM_VSCROLL:
    case WM_HSCROLL:
      scrolled(hwnd, *grid, message == WM_VSCROLL ? SB_VERT : SB_HORZ, wp);
      return 0;
    case WM_GETOBJECT:
      if (const LRESULT answer = grid_object(hwnd, wp, lp)) return answer;
      return DefWindowProcW(hwnd, message, wp, lp);
    default:
      return DefWindowProcW(hwnd, message, wp, lp);
  }
}

void show_bar(HWND hwnd, int bar, bool show, const SCROLLINFO& info) {
  const DWORD style = bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL;
  const bool shown = (GetWindowLongW(hwnd, GWL_STYLE) & style) != 0;
  // Showing or hiding a bar changes the client area and can bring WM_SIZE, which calls
  // grid_changed again; acting on a real change alone ends that circle.
  if (shown != show) ShowScrollBar(hwnd, bar, show);
  if (show) SetScrollInfo(hwnd, bar, &info, TRUE);
}

const wchar_t* grid_window_class() {
  static const bool registered = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.style = CS_DBLCLKS;
    wc.cbWndExtra = sizeof(LONG_PTR);
    wc.lpfnWndProc = grid_proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kGridClass;
    return RegisterClassExW(&wc) != 0;
  }();
  return registered ? kGridClass : L"STATIC";
}

void grid_changed(HWND hwnd, const StringGrid& grid) {
  SCROLLINFO rows{sizeof(rows), SIF_RANGE | SIF_PAGE | SIF_POS};
  rows.nMax = grid.row_count() - grid.fixed_rows() - 1;
  rows.nPage = static_cast<UINT>(grid.visible_rows());
  rows.nPos = grid.top_row() - grid.fixed_rows();
  show_bar(hwnd, SB_VERT, grid.vertical_bar_shown(), rows);
  SCROLLINFO columns{sizeof(columns), SIF_RANGE | SIF_PAGE | SIF_POS};
  const int dpi = dpi_of(grid);
  columns.nMax = scaled(grid.content_width(), dpi) - 1;
  columns.nPage = static_cast<UINT>(scaled(grid.client_width(), dpi));
  columns.nPos = scaled(grid.left_offset(), dpi);
  show_bar(hwnd, SB_HORZ, grid.horizontal_bar_shown(), columns);
  InvalidateRect(hwnd, nullptr, FALSE);
  tell_readers(hwnd, grid);
}

// The window of our own class follows the model from the start and in every change.
void update_grid(ControlWindow& w, bool) {
  grid_changed(w.hwnd, static_cast<const StringGrid&>(*w.control));
}

constexpr backend::KindPeer kGridPeer{grid_window_class, update_grid};

}  // namespace

}  // namespace ui::win32

namespace ui::backend {

const KindPeer* grid_peer() { return &win32::kGridPeer; }

}  // namespace ui::backend
