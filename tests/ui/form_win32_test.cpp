// The win32 toolkit against real windows: names and texts as a driver in another process
// reads them, states, sizes, and the real flow of messages through the modal loops. Each
// form is shown modally and closes itself through the messages the test posts; a generous
// guard timer closes it otherwise and the test fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "text/cp1252.h"
#include "ui/application.h"
#include "ui/form.h"
#include "ui/string_grid.h"
#include "ui/win32/win32_ui.h"
#include "ui/win32/window_names.h"
// After windows.h, whose declarations it builds on.
#include <oleacc.h>

using namespace ui;
using namespace cp1252::literals;

namespace {

// A designed size at the scale of the test's windows, the system's.
int Scaled(int designed) { return win32::scaled(designed, win32::screen_dpi()); }

// The name of a window the way the driver of the real program reads it.
std::string NameOf(HWND hwnd) { return win32::narrow(win32::read_window_name(hwnd)); }

// One search as it travels through the LPARAM of the enumeration callbacks. While found is null
// the search goes on; the first match ends it.
struct Search {
  std::string name;
  HWND found = nullptr;
};

// Returning FALSE stops a Windows enumeration, so the callback returns TRUE only while nothing has
// been found. It is used both for child windows and, through MatchTop, for a top-level window
// itself.
BOOL CALLBACK MatchChild(HWND hwnd, LPARAM search) {
  auto& s = *reinterpret_cast<Search*>(search);
  if (NameOf(hwnd) == s.name) s.found = hwnd;
  return s.found == nullptr;
}

// Tests the top-level window first and goes into its children only if it did not match.
// EnumChildWindows also visits the children of children, so controls inside a group are reached.
// Its return value is not needed, because found tells how it ended.
BOOL CALLBACK MatchTop(HWND hwnd, LPARAM search) {
  if (MatchChild(hwnd, search)) EnumChildWindows(hwnd, MatchChild, search);
  return reinterpret_cast<Search*>(search)->found == nullptr;
}

// Looks only at windows of the calling thread, hidden ones included, and returns null when no name
// matches. Names must therefore be unique among the windows alive at one time; with two alike, the
// first one enumerated wins.
HWND Find(const std::string& name) {
  Search search{name};
  EnumThreadWindows(GetCurrentThreadId(), MatchTop, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

std::wstring Text(HWND hwnd) {
  // WM_GETTEXTLENGTH does not count the terminating null but WM_GETTEXT needs room for it.
  // "Weiher" gets a buffer of 7, WM_GETTEXT reports 6, and the second resize cuts the null off.
  // With a null window both calls give 0, so the result is an empty text.
  std::wstring text(SendMessageW(hwnd, WM_GETTEXTLENGTH, 0, 0) + 1, L'\0');
  text.resize(SendMessageW(hwnd, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data())));
  return text;
}

// Posts the key instead of sending it, so that it passes through the message loop, where Enter,
// Escape and Tab can be handled before the window sees them. It takes effect only once messages
// are handled again. The 1 is the repeat count.
void PostKey(HWND hwnd, int key) { PostMessageW(hwnd, WM_KEYDOWN, key, 1); }

// Runs the form's modal loop with the test's own on_activate wrapped in one that notes the
// appearance. The test's checks thus run inside the loop, and the result comes back once the form
// has closed.
ModalResult Show(Form& form) {
  bool appeared = false, timed_out = false;
  const std::function<void()> activate = form.on_activate;
  form.on_activate = [&] {
    appeared = true;
    if (activate) activate();
  };
  // Closes the form after 20 seconds if the test's messages did not. The guard is local, so it is
  // gone before the form, which the caller owns.
  Timer guard(form, 20000);
  guard.on_timer = [&] {
    timed_out = true;
    form.close();
  };
  const ModalResult result = form.show_modal();
  // The wrapper refers to local variables of this function, so it must not stay on the form after
  // the return.
  form.on_activate = activate;
  EXPECT_TRUE(appeared) << form.name() << " never appeared";
  EXPECT_FALSE(timed_out) << form.name() << " did not close by itself";
  return result;
}

// A file of a bitmap of one colour, as GDI+ reads it.
std::vector<unsigned char> BitmapFile(int width, int height, COLORREF colour) {
  const int row = (width * 3 + 3) / 4 * 4;
  const int size = 14 + 40 + row * height;
  std::vector<unsigned char> file(size);
  auto put = [&](int at, unsigned value, int bytes) {
    for (int i = 0; i < bytes; ++i) file[at + i] = static_cast<unsigned char>(value >> (8 * i));
  };
  file[0] = 'B';
  file[1] = 'M';
  put(2, size, 4);
  put(10, 14 + 40, 4);
  put(14, 40, 4);
  put(18, width, 4);
  put(22, height, 4);
  put(26, 1, 2);
  put(28, 24, 2);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int at = 54 + y * row + x * 3;
      file[at] = GetBValue(colour);
      file[at + 1] = GetGValue(colour);
      file[at + 2] = GetRValue(colour);
    }
  }
  return file;
}

// A bitmap to draw into, white at first, and its pixels.
class Bitmap {
 public:
  Bitmap(int width, int height) {
    HDC screen = GetDC(nullptr);
    dc_ = CreateCompatibleDC(screen);
    bitmap_ = CreateCompatibleBitmap(screen, width, height);
    ReleaseDC(nullptr, screen);
    previous_ = SelectObject(dc_, bitmap_);
    Fill(RGB(255, 255, 255), {0, 0, width, height});
  }
  ~Bitmap() {
    SelectObject(dc_, previous_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
  }
  HDC dc() const { return dc_; }
  void Fill(COLORREF colour, RECT box) {
    HBRUSH b = CreateSolidBrush(colour);
    FillRect(dc_, &box, b);
    DeleteObject(b);
  }
  COLORREF At(int x, int y) const { return GetPixel(dc_, x, y); }

 private:
  HDC dc_;
  HBITMAP bitmap_;
  HGDIOBJ previous_;
};

// The bytes of one of the program's RCDATA resources (here: the setup's pictures).
std::vector<unsigned char> Resource(const wchar_t* name) {
  HRSRC found = FindResourceW(nullptr, name, RT_RCDATA);
  HGLOBAL loaded = found ? LoadResource(nullptr, found) : nullptr;
  const auto* bytes = static_cast<const unsigned char*>(loaded ? LockResource(loaded) : nullptr);
  return bytes ? std::vector<unsigned char>(bytes, bytes + SizeofResource(nullptr, found))
               : std::vector<unsigned char>();
}

// Whether the colour is near the other, each channel within `by`.
bool Near(COLORREF a, COLORREF b, int by = 8) {
  return std::abs(GetRValue(a) - GetRValue(b)) <= by &&
         std::abs(GetGValue(a) - GetGValue(b)) <= by && std::abs(GetBValue(a) - GetBValue(b)) <= by;
}

TEST(FormWin32, WindowsCarryNamesAndTexts) {
  Form form("testfrm", "Größe für alle"_cp, 300, 140);
  Label label(form, "l_text", {10, 10, 200, 16}, "Größe für"_cp);
  StaticText lines(form, "st_zeilen", {10, 30, 200, 40});
  // A lone carriage return separates lines in the model, while the window must hold the pair \r\n,
  // as the check below expects.
  lines.set_text("eins\rzwei");
  Edit edit(form, "e_name", {10, 75, 120, 21}, "Weiher"_cp);
  Button close(form, "k_schliessen", {10, 105, 90, 25}, Button::Kind::close, "Schließen"_cp);
  form.on_activate = [&] {
    EXPECT_EQ(Text(Find("testfrm")), L"Größe für alle");
    EXPECT_EQ(Text(Find("l_text")), L"Größe für");
    EXPECT_EQ(Text(Find("st_zeilen")), L"eins\r\nzwei");
    EXPECT_EQ(Text(Find("e_name")), L"Weiher");
    // The click is posted, so it is handled by the modal loop after this handler has returned, not
    // in the middle of the activation.
    PostMessageW(Find("k_schliessen"), BM_CLICK, 0, 0);
  };
  // A button of kind close ends the form with cancel; there is no result of its own for closing.
  EXPECT_EQ(Show(form), ModalResult::cancel);
}

TEST(FormWin32, ModelChangesReachTheWindows) {
  Form form("statusfrm", "Status", 200, 100);
  Button ok(form, "k_ok", {10, 10, 75, 25}, Button::Kind::ok, "OK");
  Label label(form, "l_info", {10, 50, 150, 16}, "vorher");
  // Set before the form is shown, so the window has to take over a state that the model already
  // had. The changes in on_activate then test the other path, from the model to a living window.
  ok.set_enabled(false);
  form.on_activate = [&] {
    EXPECT_FALSE(IsWindowEnabled(Find("k_ok")));
    ok.set_enabled(true);
    EXPECT_TRUE(IsWindowEnabled(Find("k_ok")));
    label.set_text("nachher");
    EXPECT_EQ(Text(Find("l_info")), L"nachher");
    label.set_visible(false);
    EXPECT_FALSE(IsWindowVisible(Find("l_info")));
    form.set_caption("Läuft"_cp);
    EXPECT_EQ(Text(Find("statusfrm")), L"Läuft");
    // This works only because the button was enabled again above; a disabled one would not answer
    // the click and the guard would have to close the form.
    PostMessageW(Find("k_ok"), BM_CLICK, 0, 0);
  };
  EXPECT_EQ(Show(form), ModalResult::ok);
}

// How many pixels of the window, as it shows now, are far from white.
int DarkPixels(HWND hwnd) {
  // Reads the pixels from the window's own device context without asking it to repaint, so the
  // count shows what has really been drawn so far.
  RECT client{};
  GetClientRect(hwnd, &client);
  HDC dc = GetDC(hwnd);
  int dark = 0;
  for (int y = 0; y < client.bottom; ++y) {
    for (int x = 0; x < client.right; ++x) {
      const COLORREF c = GetPixel(dc, x, y);
      // The limit is a mean of 128 for the three channels: black gives 0 and counts, white gives
      // 765 and does not. GetPixel returns CLR_INVALID for a point outside the clipping region,
      // and that is not counted.
      if (c != CLR_INVALID && GetRValue(c) + GetGValue(c) + GetBValue(c) < 3 * 128) ++dark;
    }
  }
  ReleaseDC(hwnd, dc);
  return dark;
}

TEST(FormWin32, ALabelShowsItsNewTextBeforeTheNextMessageRound) {
  // The installation sets a label's text and goes on copying: the text must show without
  // waiting for the program to handle its messages again.
  Form form("kopierfrm", "Kopieren", 300, 120);
  Label label(form, "Label5", {10, 20, 280, 30});
  // Black letters on white make the count of dark pixels a measure of the text alone: 0 means that
  // no text is showing.
  label.background = colors::kWhite;
  label.set_font(label.font().with_pixels(20).with_color(colors::kBlack));
  Button ok(form, "k_ok", {10, 80, 75, 25}, Button::Kind::ok, "OK");
  form.on_activate = [&] {
    HWND hwnd = Find("Label5");
    // Gets the painting that is still due out of the way first, so that the counts below come from
    // the changes of text.
    UpdateWindow(Find("kopierfrm"));
    EXPECT_EQ(DarkPixels(hwnd), 0);
    // No messages are handled between setting the text and counting, so the label must have
    // painted itself within set_text.
    label.set_text("WWEIHERIXD wird kopiert");
    EXPECT_GT(DarkPixels(hwnd), 50);
    // Emptying the label has to wipe the old letters at once as well, not just draw nothing over
    // them.
    label.set_text("");
    EXPECT_EQ(DarkPixels(hwnd), 0);
    PostMessageW(Find("k_ok"), BM_CLICK, 0, 0);
  };
  EXPECT_EQ(Show(form), ModalResult::ok);
}

// The messages a window receives while it is watched, by number.
struct Watch {
  static inline std::vector<UINT> seen;
  static inline WNDPROC original = nullptr;
  static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
    seen.push_back(message);
    return CallWindowProcW(original, hwnd, message, w, l);
  }
  explicit Watch(HWND hwnd) : hwnd_(hwnd) {
    seen.clear();
    original = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Proc)));
  }
  ~Watch() { SetWindowLongPtrW(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original)); }
  static int Count(UINT message) {
    return static_cast<int>(std::count(seen.begin(), seen.end(), message));
  }
  HWND hwnd_;
};

TEST(FormWin32, ANewLabelTextIsOneMessageToItsWindowAndAskingItNothing) {
  // The installation changes a label for every file it copies: the window is given the
  // text once, painted at once, and not asked for its text, font or place.
  Form form("zeilefrm", "Zeile", 300, 120);
  Label label(form, "Label5", {10, 20, 280, 30});
  label.background = colors::kWhite;
  label.set_font(label.font().with_pixels(20).with_bold().with_color(colors::kNavy));
  Button ok(form, "k_ok", {10, 80, 75, 25}, Button::Kind::ok, "OK");
  form.on_activate = [&] {
    HWND hwnd = Find("Label5");
    UpdateWindow(Find("zeilefrm"));
    for (const char* text : {"a.dll wird kopiert", "b.dll wird kopiert", "b.dll wird kopiert"}) {
      const bool changes = label.text() != text;
      {
        Watch watch(hwnd);
        label.set_text(text);
        EXPECT_EQ(Watch::Count(WM_SETTEXT), changes ? 1 : 0) << text;
        for (UINT query : {WM_GETTEXT, WM_GETTEXTLENGTH, WM_GETFONT}) {
          EXPECT_EQ(Watch::Count(query), 0) << text << ": message " << query;
        }
      }
      EXPECT_GT(DarkPixels(hwnd), 50) << text;
      EXPECT_EQ(Text(hwnd), cp1252::to_wide(text));
    }
    PostMessageW(Find("k_ok"), BM_CLICK, 0, 0);
  };
  EXPECT_EQ(Show(form), ModalResult::ok);
}

// The answer the toolkit gives another process for a control: the room its text takes.
SIZE ShownExtent(HWND form, HWND control) {
  const UINT message = RegisterWindowMessageW(win32::kTextExtentMessage);
  const auto extent =
      static_cast<DWORD>(SendMessageW(form, message, reinterpret_cast<WPARAM>(control), 0));
  return {LOWORD(extent), HIWORD(extent)};
}

TEST(FormWin32, AnAutoSizedLabelsWindowHoldsItsTextWhateverItsLength) {
  Form form("lwfrm", "Sicherungslaufwerk", 366, 214);
  Label label(form, "Label1", {209, 56, 48, 20});
  label.set_font(label.font().with_pixels(16));
  label.align = Label::Align::right;
  label.set_auto_size(true);
  Label fixed(form, "Label2", {20, 100, 30, 20}, "Ein viel zu langer Text");
  Button ok(form, "k_ok", {10, 150, 75, 25}, Button::Kind::ok, "OK");
  form.on_activate = [&] {
    HWND frm = Find("lwfrm");
    const std::string_view texts[] = {"Laufwerk:", "L", "Laufwerk für die Datensicherung:"_cp};
    for (std::string_view text : texts) {
      SCOPED_TRACE(text);
      label.set_text(text);
      HWND hwnd = Find("Label1");
      RECT client{}, place{};
      GetClientRect(hwnd, &client);
      GetWindowRect(hwnd, &place);
      MapWindowPoints(nullptr, frm, reinterpret_cast<POINT*>(&place), 2);
      const SIZE needed = ShownExtent(frm, hwnd);
      EXPECT_GT(needed.cx, 0);
      EXPECT_LE(needed.cx, client.right);
      EXPECT_LE(needed.cy, client.bottom);
      // The right edge stays where it was designed: the label grows to the left.
      EXPECT_EQ(place.right, Scaled(209) + Scaled(48));
    }
    // A fixed label keeps its box, and the toolkit says how much more its text needs.
    EXPECT_GT(ShownExtent(frm, Find("Label2")).cx, Scaled(30));
    // None of ours: no answer.
    EXPECT_EQ(ShownExtent(frm, frm).cx, 0);
    PostMessageW(Find("k_ok"), BM_CLICK, 0, 0);
  };
  EXPECT_EQ(Show(form), ModalResult::ok);
}

TEST(FormWin32, TheWorkAreaIsInDesignedPixelsThatFitTheRealOnes) {
  const Rect designed = work_area();
  const Rect real = win32::native_work_area();
  EXPECT_GT(designed.width, 0);
  EXPECT_LE(Scaled(designed.width), real.width);
  EXPECT_LE(Scaled(designed.height), real.height);
  EXPECT_GT(Scaled(designed.width + 1), real.width - Scaled(1));
}

TEST(FormWin32, EnterClicksTheDefaultButton) {
  Form form("enterfrm", "Enter", 200, 100);
  Edit edit(form, "e_eingabe", {10, 10, 100, 21});
  Button ok(form, "k_ok", {10, 50, 75, 25}, Button::Kind::ok, "OK");
  bool clicked = false;
  ok.on_click = [&] { clicked = true; };
  form.on_activate = [&] {
    // The first control that can take the focus has it as soon as the form appears, so Enter
    // starts from an edit and not from a button.
    EXPECT_EQ(GetFocus(), Find("e_eingabe"));
    PostKey(GetFocus(), VK_RETURN);
  };
  // Enter in the edit must both run the button's handler and end the form with the result of its
  // kind.
  EXPECT_EQ(Show(form), ModalResult::ok);
  EXPECT_TRUE(clicked);
}

TEST(FormWin32, EnterClicksTheFocusedButton) {
  Form form("weiterfrm", "Weiter", 200, 100);
  Button ok(form, "k_ok", {10, 10, 75, 25}, Button::Kind::ok, "OK");
  Button next(form, "k_weiter", {100, 10, 75, 25}, Button::Kind::custom, "&Weiter");
  // A custom button has no result from its kind, so it is given one. It differs from that of k_ok,
  // and so shows which of the two buttons Enter pressed.
  next.modal_result = ModalResult::yes;
  form.on_activate = [&] {
    next.set_focus();
    PostKey(GetFocus(), VK_RETURN);
  };
  EXPECT_EQ(Show(form), ModalResult::yes);
}

TEST(FormWin32, EscapeClicksTheCancelButton) {
  Form form("fragefrm", "Frage", 200, 100);
  Button yes(form, "k_ja", {10, 10, 75, 25}, Button::Kind::yes, "&Ja");
  Button no(form, "k_nein", {100, 10, 75, 25}, Button::Kind::no, "&Nein");
  form.on_activate = [&] { PostKey(GetFocus(), VK_ESCAPE); };
  // The form has no button of kind cancel, so the one of kind no answers Escape. The result no,
  // rather than cancel, proves that the button was clicked and the form not merely closed.
  EXPECT_EQ(Show(form), ModalResult::no);
}

TEST(FormWin32, AltWithAcceleratorClicksTheButton) {
  Form form("fragefrm", "Frage", 200, 100);
  Edit edit(form, "e_eingabe", {10, 50, 100, 21});
  Button yes(form, "k_ja", {10, 10, 75, 25}, Button::Kind::yes, "&Ja");
  Button no(form, "k_nein", {100, 10, 75, 25}, Button::Kind::no, "&Nein");
  // Bit 29 of the parameter says that Alt is held down, and the low 1 is the repeat count. J is
  // the letter marked in "&Ja"; the message goes to the edit, so the form has to find the button
  // for it.
  form.on_activate = [&] { PostMessageW(Find("e_eingabe"), WM_SYSKEYDOWN, 'J', 1 | 1 << 29); };
  EXPECT_EQ(Show(form), ModalResult::yes);
}

TEST(FormWin32, CloseBoxClosesWithCancel) {
  Form form("infofrm", "Info", 200, 100);
  form.on_activate = [&] {
    // The close box in the title bar comes with the system menu style, so the style stands for the
    // box here and in the next test.
    EXPECT_TRUE(GetWindowLongW(Find("infofrm"), GWL_STYLE) & WS_SYSMENU);
    PostMessageW(Find("infofrm"), WM_CLOSE, 0, 0);
  };
  EXPECT_EQ(Show(form), ModalResult::cancel);
}

TEST(FormWin32, NoTitleBarButtonsMeansNoCloseBox) {
  Form form("ablauffrm", "Ablauf", 200, 100);
  form.title_bar_buttons = false;
  form.on_activate = [&] {
    EXPECT_FALSE(GetWindowLongW(Find("ablauffrm"), GWL_STYLE) & WS_SYSMENU);
    // Setting a result from within a handler ends the modal loop, so the form closes without any
    // button or close box.
    form.set_modal_result(ModalResult::ok);
  };
  EXPECT_EQ(Show(form), ModalResult::ok);
}

// A form the user may not close keeps Alt+F4, the system menu's Close, WM_CLOSE and
// Escape from closing it; the same requests close an ordinary one. The posted requests
// are handled before the timer ticks, which Windows sends only when no other message waits.
TEST(FormWin32, AFormTheUserMayNotCloseRefusesEveryCloseRequest) {
  // The same requests go to both forms. For the closable one a single success gives cancel; for
  // the other all four must fail, so that the timer's ok becomes the result.
  for (const bool closable : {true, false}) {
    SCOPED_TRACE(closable ? "closable" : "not closable");
    Form form("arbeitfrm", "Arbeit", 200, 100);
    form.closable_by_user = closable;
    Timer work(form, 1);
    work.on_timer = [&] { form.set_modal_result(ModalResult::ok); };
    form.on_activate = [&] {
      HWND hwnd = Find("arbeitfrm");
      EXPECT_EQ((GetWindowLongW(hwnd, GWL_STYLE) & WS_SYSMENU) != 0, closable);
      PostMessageW(hwnd, WM_SYSKEYDOWN, VK_F4, 1 | 1 << 29);
      PostMessageW(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
      PostMessageW(hwnd, WM_CLOSE, 0, 0);
      PostKey(hwnd, VK_ESCAPE);
    };
    EXPECT_EQ(Show(form), closable ? ModalResult::cancel : ModalResult::ok);
  }
}

// A timer of interval 0 waits for no clock: it ticks whenever the form's loop has no
// message, again and again while it is on (without a tick the guard of Show closes it).
TEST(FormWin32, ATimerOfIntervalZeroTicksAtOnce) {
  Form form("sofortfrm", "Sofort", 200, 100);
  int ticks = 0;
  Timer now(form, 0);
  now.on_timer = [&] {
    if (++ticks == 3) form.set_modal_result(ModalResult::ok);
  };
  EXPECT_EQ(Show(form), ModalResult::ok);
  EXPECT_EQ(ticks, 3);
}

// The program's icon 1 (here the launcher's, whose pictures are PNG) is every form's, and
// each of its sizes loads.
TEST(FormWin32, AFormWearsTheProgramsIconEvenWhenItsPicturesArePng) {
  Form form("iconfrm", "Icon", 200, 100);
  form.on_activate = [&] {
    form.set_modal_result(ModalResult::ok);  // the form closes after this, whatever fails
    const HWND hwnd = Find("iconfrm");
    const auto icon = reinterpret_cast<HICON>(GetClassLongPtrW(hwnd, GCLP_HICON));
    ASSERT_NE(icon, nullptr);
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(icon, &info));
    BITMAP picture{};
    ASSERT_NE(GetObjectW(info.hbmColor, sizeof picture, &picture), 0);
    EXPECT_EQ(picture.bmWidth, GetSystemMetrics(SM_CXICON));
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    for (const int size : {16, 32, 48}) {
      const HANDLE exact =
          LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1), IMAGE_ICON, size, size, 0);
      EXPECT_NE(exact, nullptr) << size;
      if (exact != nullptr) DestroyIcon(static_cast<HICON>(exact));
    }
  };
  EXPECT_EQ(Show(form), ModalResult::ok);
}

TEST(FormWin32, NestedModalFormsCloseInTurn) {
  Form outer("aussenfrm", "Außen"_cp, 240, 120);
  Button outer_ok(outer, "k_ok_aussen", {10, 10, 75, 25}, Button::Kind::ok, "OK");
  Form inner("innenfrm", "Innen", 200, 100);
  Button inner_ok(inner, "k_ok_innen", {10, 10, 75, 25}, Button::Kind::ok, "OK");
  std::vector<std::string> events;

  Timer open_inner(outer, 10);
  open_inner.on_timer = [&] {
    // Must come before Show: the inner loop handles this form's timer messages too, and another
    // tick would open the inner form again.
    open_inner.set_enabled(false);
    events.push_back("innen auf");
    // The inner modal loop runs inside the outer form's timer handler, so this line finishes only
    // after the inner form has closed.
    events.push_back(Show(inner) == ModalResult::ok ? "innen OK" : "innen anders");
    // The outer form must be enabled before it can be active again; a disabled window cannot take
    // the focus that the Enter below relies on.
    EXPECT_TRUE(IsWindowEnabled(Find("aussenfrm")));
    // The focus is back on the outer form, so Enter reaches its OK button.
    PostKey(GetFocus(), VK_RETURN);
  };
  Timer close_inner(inner, 10);
  close_inner.on_timer = [&] {
    close_inner.set_enabled(false);
    // While the inner form is open the outer one is disabled, which is what makes the inner one
    // modal.
    EXPECT_FALSE(IsWindowEnabled(Find("aussenfrm")));
    PostKey(GetFocus(), VK_RETURN);
  };

  EXPECT_EQ(Show(outer), ModalResult::ok);
  EXPECT_EQ(events, (std::vector<std::string>{"innen auf", "innen OK"}));
}

TEST(FormWin32, UpperCaseEditTakesTypedCharacters) {
  Form form("kennfrm", "Kennung", 200, 100);
  Edit edit(form, "e_kennung", {10, 10, 100, 21});
  edit.upper_case = true;
  edit.max_length = 3;
  int changes = 0;
  edit.on_change = [&] { ++changes; };
  form.on_activate = [&] {
    // The letters arrive as a, ö and x, become capitals, and fill the three places. The fourth, z,
    // is refused.
    for (wchar_t c : std::wstring_view(L"aöxz")) PostMessageW(Find("e_kennung"), WM_CHAR, c, 1);
    // The posted characters must be handled before the result is set, since that ends the form.
    process_pending_messages();
    form.set_modal_result(ModalResult::ok);
  };
  EXPECT_EQ(Show(form), ModalResult::ok);
  EXPECT_EQ(edit.text(), "AÖX"_cp);
  // The refused character must not be reported as a change.
  EXPECT_EQ(changes, 3);
}

std::pair<DWORD, DWORD> Selection(HWND edit) {
  DWORD start = 0, end = 0;
  // The positions are fetched through pointers, because the return value has only 16 bits for
  // each. Equal positions mean a caret with nothing selected.
  SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  return {start, end};
}

// Posts the characters and then handles the queue, so the field has dealt with the whole text when
// this returns. No key-down messages are made, so only character input is tested.
void Type(HWND hwnd, std::wstring_view text) {
  for (wchar_t c : text) PostMessageW(hwnd, WM_CHAR, c, 1);
  process_pending_messages();
}

// However a field gets the focus, its whole text is selected and typing replaces it.
TEST(FormWin32, AFieldSelectsItsTextWhenItGetsTheFocus) {
  enum class Way { program, program_again, tab, back_from_window };
  const struct {
    const char* what;
    Way way;
  } cases[] = {
      {"the program's set_focus", Way::program},
      {"set_focus on the field that has the focus", Way::program_again},
      {"Tab from the button", Way::tab},
      {"a window over it closes", Way::back_from_window},
  };
  // Every case must end with the one letter selected, from 0 to 1, so that the typed d replaces E
  // and leaves "D". Without the selection the E would remain beside it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Form form("laufwerkfrm", "Laufwerk", 200, 100);
    Edit edit(form, "Edit1", {10, 10, 25, 21}, "C");
    edit.upper_case = true;
    Button ok(form, "k_ok", {60, 10, 75, 25}, Button::Kind::custom, "OK");
    Form note("infofrm", "Hinweis", 150, 60);
    // The note closes itself as soon as it appears, which gives the field's form a window that
    // opens over it and goes away again.
    note.on_activate = [&] { note.set_modal_result(ModalResult::ok); };
    std::pair<DWORD, DWORD> selected{};
    form.on_activate = [&] {
      HWND field = Find("Edit1");
      edit.set_text("E");  // the caret goes to the start, nothing is selected
      switch (c.way) {
        case Way::program:
          // Moves the focus away first, so that the next call really changes it.
          ok.set_focus();
          edit.set_focus();
          break;
        case Way::program_again:
          edit.set_focus();
          // Drops the selection by putting the caret behind the letter. The field keeps the focus,
          // so no change of focus follows and set_focus itself has to select again.
          SendMessageW(field, EM_SETSEL, 1, 1);
          edit.set_focus();
          break;
        case Way::tab:
          ok.set_focus();
          PostKey(GetFocus(), VK_TAB);
          process_pending_messages();
          break;
        case Way::back_from_window:
          edit.set_focus();
          // The selection is removed before the note opens, so what is found afterwards must come
          // from the focus returning.
          SendMessageW(field, EM_SETSEL, 1, 1);
          note.show_modal();
          process_pending_messages();
          break;
      }
      // Has to be read before typing, which replaces the selection.
      selected = Selection(field);
      Type(field, L"d");
      form.set_modal_result(ModalResult::ok);
    };
    EXPECT_EQ(Show(form), ModalResult::ok);
    EXPECT_EQ(selected, (std::pair<DWORD, DWORD>{0, 1}));
    EXPECT_EQ(edit.text(), "D");
  }
}

// A field never scrolls: typing that would not be seen is refused, so the text is always
// wholly visible between the margins, and the caret keeps clear of the first letter.
TEST(FormWin32, AFieldShowsAllOfItsText) {
  const struct {
    const char* what;
    int width;
    const wchar_t* typed;
  } cases[] = {
      {"the drive field", 25, L"dxyzw"},
      {"a name field", 80, L"Weiherwerk Fischteich"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Form form("feldfrm", "Feld", 200, 100);
    Edit edit(form, "Edit1", {10, 10, c.width, 21}, "C");
    std::wstring shown;
    int room = 0, needed = 0, left_margin = 0;
    form.on_activate = [&] {
      HWND field = Find("Edit1");
      EXPECT_EQ(GetWindowLongW(field, GWL_STYLE) & ES_AUTOHSCROLL, 0);
      edit.set_focus();
      SendMessageW(field, EM_SETSEL, 1, 1);  // End
      Type(field, c.typed);
      shown = Text(field);
      const DWORD margins = static_cast<DWORD>(SendMessageW(field, EM_GETMARGINS, 0, 0));
      left_margin = LOWORD(margins);
      RECT client{};
      GetClientRect(field, &client);
      room = client.right - LOWORD(margins) - HIWORD(margins);
      HDC dc = GetDC(field);
      HGDIOBJ previous =
          SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(field, WM_GETFONT, 0, 0)));
      SIZE size{};
      GetTextExtentPoint32W(dc, shown.c_str(), static_cast<int>(shown.size()), &size);
      needed = size.cx;
      SelectObject(dc, previous);
      ReleaseDC(field, dc);
      form.set_modal_result(ModalResult::ok);
    };
    EXPECT_EQ(Show(form), ModalResult::ok);
    EXPECT_GE(left_margin, Scaled(Edit::kMargin));
    EXPECT_EQ(shown.substr(0, 1), L"C") << "the first letter stays the one used";
    EXPECT_GT(shown.size(), 1u) << "what fits is taken";
    EXPECT_LT(shown.size(), 1 + std::wstring_view(c.typed).size()) << "what does not is refused";
    EXPECT_LE(needed, room);
    EXPECT_EQ(edit.text(), win32::narrow(shown));
  }
}

TEST(FormWin32, RadioClickSelectsTheItem) {
  Form form("wahlfrm", "Wahl", 200, 140);
  RadioGroup group(form, "rg_laufwerk", {10, 10, 150, 110}, "Laufwerk");
  group.add_item("C:");
  group.add_item("D:");
  int clicks = 0;
  group.on_click = [&] { ++clicks; };
  form.on_activate = [&] {
    // Added while the form is open, unlike the first two, so its button has to be created at once.
    // The buttons of a group are named after it with the index from 0, so this one is
    // "rg_laufwerk.2".
    group.add_item("E:");
    EXPECT_EQ(Text(Find("rg_laufwerk.2")), L"E:");
    PostMessageW(Find("rg_laufwerk.1"), BM_CLICK, 0, 0);
    process_pending_messages();
    form.set_modal_result(ModalResult::ok);
  };
  EXPECT_EQ(Show(form), ModalResult::ok);
  EXPECT_EQ(group.item_index(), 1);
  EXPECT_EQ(clicks, 1);
  // Read after the modal loop has ended, so this also needs the button windows to live as long as
  // the form object.
  EXPECT_EQ(SendMessageW(Find("rg_laufwerk.0"), BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_EQ(SendMessageW(Find("rg_laufwerk.1"), BM_GETCHECK, 0, 0), BST_CHECKED);
}

TEST(FormWin32, ArrowKeysMoveInARadioGroup) {
  Form form("wahlfrm", "Wahl", 200, 140);
  RadioGroup group(form, "rg_art", {10, 10, 150, 110}, "Art");
  for (const char* item : {"eins", "zwei", "drei"}) group.add_item(item);
  // Chosen before the form is shown, so the focus has to start on item 1 and not on the first. One
  // Down then leads to item 2.
  group.select(1);
  form.on_activate = [&] {
    EXPECT_EQ(GetFocus(), Find("rg_art.1"));
    PostKey(GetFocus(), VK_DOWN);
    process_pending_messages();
    form.set_modal_result(ModalResult::ok);
  };
  EXPECT_EQ(Show(form), ModalResult::ok);
  EXPECT_EQ(group.item_index(), 2);
}

// As in Windows dialogs: the focused push button is drawn as the default and Enter
// presses it; with the focus on an edit the form's default button is the default again.
TEST(FormWin32, TheDefaultLookFollowsTheFocus) {
  // One row: the control that gets the focus, the button that must then be drawn as default, and
  // the result that Enter gives.
  struct Case {
    const char* focus;
    const char* drawn;
    ModalResult result;
  };
  const Case cases[] = {
      {"e_eingabe", "k_ok", ModalResult::ok},
      {"k_nein", "k_nein", ModalResult::no},
      {"k_ok", "k_ok", ModalResult::ok},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.focus);
    Form form("fragefrm", "Frage", 300, 100);
    Edit edit(form, "e_eingabe", {10, 10, 100, 21});
    Button ok(form, "k_ok", {10, 50, 75, 25}, Button::Kind::ok, "OK");
    Button no(form, "k_nein", {100, 50, 75, 25}, Button::Kind::no, "Nein");
    auto is_default = [](const char* name) {
      // The low four bits of the style hold the button's type as a number, not as flags, so they
      // are cut out and compared as a whole.
      return (GetWindowLongW(Find(name), GWL_STYLE) & 0x0F) == BS_DEFPUSHBUTTON;
    };
    form.on_activate = [&] {
      no.set_focus();  // first elsewhere, so that each case is a change
      form.find(c.focus)->set_focus();
      EXPECT_EQ(GetFocus(), Find(c.focus));
      // Both buttons are looked at, so the one that loses the default look is checked as well as
      // the one that gains it.
      for (const char* button : {"k_ok", "k_nein"}) {
        EXPECT_EQ(is_default(button), std::string(button) == c.drawn) << button;
      }
      PostKey(GetFocus(), VK_RETURN);
    };
    EXPECT_EQ(Show(form), c.result);
  }
}

// A radio group filled when its window appears has the focus on its first item at once,
// and the arrow keys choose without a Tab first.
TEST(FormWin32, AGroupFilledOnActivationTakesTheArrowsAtOnce) {
  Form form("wahlfrm", "Wahl", 200, 160);
  Button close(form, "k_zu", {10, 125, 75, 25}, Button::Kind::close, "Zu");
  // With the button disabled and the group still empty, nothing on the form can take the focus
  // when it opens. It has to go to the group once items arrive.
  close.set_enabled(false);
  RadioGroup group(form, "rg_lw", {10, 10, 150, 110}, "Laufwerke");
  form.on_activate = [&] {
    for (const char* item : {"D   ", "E   ", "G   "}) group.add_item(item);
  };
  Timer check(form, 1);
  // The timer checks in a later message, after the activation handler has filled the group and
  // returned.
  check.on_timer = [&] {
    check.set_enabled(false);
    EXPECT_EQ(GetFocus(), Find("rg_lw.0"));
    PostKey(GetFocus(), VK_DOWN);
    process_pending_messages();
    EXPECT_EQ(GetFocus(), Find("rg_lw.1"));
    // An arrow key has to move the focus and also check the item it lands on.
    EXPECT_EQ(SendMessageW(Find("rg_lw.1"), BM_GETCHECK, 0, 0), BST_CHECKED);
    form.set_modal_result(ModalResult::ok);
  };
  EXPECT_EQ(Show(form), ModalResult::ok);
  EXPECT_EQ(group.item_index(), 1);
}

// A fixed-pitch font whose face is missing comes out with characters of equal width; the
// same missing face without the request is no guide (a proportional stand-in is usual).
TEST(FormWin32, AMissingFixedPitchFaceGivesAnotherOfFixedPitch) {
  const Font asked = Font().with_face("Keine Solche Schrift").with_pixels(13);
  auto widths = [](HFONT font, TEXTMETRICW& metrics) {
    HDC dc = GetDC(nullptr);
    HGDIOBJ previous = SelectObject(dc, font);
    GetTextMetricsW(dc, &metrics);
    SIZE narrow{}, wide{};
    GetTextExtentPoint32W(dc, L"iiiiiiii", 8, &narrow);
    GetTextExtentPoint32W(dc, L"WWWWWWWW", 8, &wide);
    SelectObject(dc, previous);
    ReleaseDC(nullptr, dc);
    return std::pair<LONG, LONG>{narrow.cx, wide.cx};
  };
  TEXTMETRICW fixed{}, plain{};
  const auto fixed_widths =
      widths(win32::font_handle(asked.with_fixed_pitch(), win32::screen_dpi()), fixed);
  const auto plain_widths = widths(win32::font_handle(asked, win32::screen_dpi()), plain);
  EXPECT_EQ(fixed.tmPitchAndFamily & TMPF_FIXED_PITCH, 0) << "the bit marks variable pitch";
  EXPECT_EQ(fixed_widths.first, fixed_widths.second);
  EXPECT_GT(fixed_widths.first, 0);
  EXPECT_NE(plain_widths.first, plain_widths.second);
}

TEST(FormWin32, TabSkipsDisabledControls) {
  Form form("tabfrm", "Tab", 240, 120);
  Edit first(form, "e_eins", {10, 10, 100, 21});
  Button off(form, "k_aus", {120, 10, 75, 25}, Button::Kind::custom, "Aus");
  Edit second(form, "e_zwei", {10, 50, 100, 21});
  off.set_enabled(false);
  form.on_activate = [&] {
    PostKey(GetFocus(), VK_TAB);
    process_pending_messages();
    // Tab follows the order in which the controls were created and passes over the disabled button
    // between the two edits.
    EXPECT_EQ(GetFocus(), Find("e_zwei"));
    // The toolkit's own view of the focus has to agree with that of Windows.
    EXPECT_TRUE(second.focused());
    form.set_modal_result(ModalResult::ok);
  };
  EXPECT_EQ(Show(form), ModalResult::ok);
}

TEST(FormWin32, KeyPreviewSeesEveryKey) {
  Form form("hilfefrm", "Hilfe", 200, 100);
  Edit edit(form, "e_eingabe", {10, 10, 100, 21});
  form.key_preview = true;
  std::vector<int> keys;
  form.on_key_down = [&](int key) {
    keys.push_back(key);
    if (key == keys::kF1) form.set_modal_result(ModalResult::ok);
  };
  form.on_activate = [&] { PostKey(GetFocus(), VK_F1); };
  EXPECT_EQ(Show(form), ModalResult::ok);
  // The form saw the key although the edit had the focus, and saw it exactly once.
  EXPECT_EQ(keys, std::vector<int>{keys::kF1});
}

TEST(FormWin32, GridPaintsMovesAndScrolls) {
  Form form("gitterfrm", "Gitter", 300, 200);
  StringGrid grid(form, "g_tabelle", {10, 10, 200, 2 + 21 * 6});
  grid.set_default_row_height(20);
  grid.set_col_count(2);
  grid.set_col_width(0, 50);
  grid.set_col_width(1, 60);
  grid.set_row_count(21);
  grid.set_fixed_rows(1);
  grid.set_row_select(true);
  for (int r = 0; r < 21; ++r) grid.set_cell(0, r, "Zeile " + std::to_string(r));
  int drawn = 0, double_clicks = 0, wheel_turns = 0;
  grid.on_draw_cell = [&](int col, int row, const Rect& rect, CellState, Canvas& canvas) {
    ++drawn;
    if (col == 1 && row == 2) canvas.brush = colors::kRed;
    canvas.fill_rect(rect);
    canvas.text_out(rect.left + 2, rect.top + 2, grid.cell(col, row));
  };
  grid.on_dbl_click = [&] { ++double_clicks; };
  grid.on_mouse_wheel_down = [&](bool& handled) {
    ++wheel_turns;
    handled = true;
  };
  std::vector<char> typed;
  form.key_preview = true;
  form.on_key_press = [&](char& key) { typed.push_back(key); };
  auto pixel = [](HWND hwnd, int x, int y) {
    HDC dc = GetDC(hwnd);
    const COLORREF c = GetPixel(dc, Scaled(x), Scaled(y));
    ReleaseDC(hwnd, dc);
    return c;
  };
  auto at = [](int x, int y) { return MAKELPARAM(Scaled(x), Scaled(y)); };
  form.on_activate = [&] {
    HWND hwnd = Find("g_tabelle");
    ASSERT_NE(hwnd, nullptr);
    wchar_t window_class[16];
    GetClassNameW(hwnd, window_class, 16);
    EXPECT_STREQ(window_class, L"WxGrid");
    const LONG style = GetWindowLongW(hwnd, GWL_STYLE);
    EXPECT_TRUE(style & WS_VSCROLL) << "20 rows, 5 fit";
    EXPECT_FALSE(style & WS_HSCROLL);
    EXPECT_EQ(GetFocus(), hwnd);
    EXPECT_TRUE(grid.focused());

    RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    EXPECT_GT(drawn, 0);
    EXPECT_EQ(pixel(hwnd, 51 + 30, 42 + 10), RGB(255, 0, 0)) << "cell (1, 2)";
    EXPECT_EQ(pixel(hwnd, 20, 21 + 10), GetSysColor(COLOR_HIGHLIGHT)) << "the selected row";
    EXPECT_EQ(pixel(hwnd, 150, 42 + 10), RGB(255, 255, 255)) << "right of the columns";

    PostKey(hwnd, VK_END);
    process_pending_messages();
    EXPECT_EQ(grid.row(), 20);
    EXPECT_EQ(grid.top_row(), 16);
    SCROLLINFO info{sizeof(info), SIF_POS};
    GetScrollInfo(hwnd, SB_VERT, &info);
    EXPECT_EQ(info.nPos, 15);

    PostMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, at(20, 21 + 10));
    PostMessageW(hwnd, WM_LBUTTONDBLCLK, MK_LBUTTON, at(20, 21 + 10));
    process_pending_messages();
    EXPECT_EQ(grid.row(), 16);
    EXPECT_EQ(double_clicks, 1);

    SendMessageW(hwnd, WM_MOUSEWHEEL, MAKEWPARAM(0, -WHEEL_DELTA), at(20, 30));
    EXPECT_EQ(wheel_turns, 1);
    EXPECT_EQ(grid.row(), 16) << "the handler kept the wheel from moving the row";

    PostMessageW(hwnd, WM_VSCROLL, SB_TOP, 0);
    PostKey(hwnd, VK_UP);
    process_pending_messages();
    EXPECT_EQ(grid.row(), 15);
    EXPECT_EQ(grid.top_row(), 11) << "the current row came back into view";

    // Enter, which no button answers, is typed to the form.
    PostKey(hwnd, VK_RETURN);
    process_pending_messages();
    EXPECT_EQ(typed, std::vector<char>{'\r'});
    form.set_modal_result(ModalResult::ok);
  };
  EXPECT_EQ(Show(form), ModalResult::ok);
}

// The wait between the passes of a wait loop sleeps through its time, yet wakes for a
// message that arrives meanwhile.
// What a screen reader asks an object, as a text: its role, name, value and states.
std::string Describe(IAccessible* object, LONG child) {
  VARIANT id{};
  id.vt = VT_I4;
  id.lVal = child;
  std::string out;
  VARIANT role{}, state{};
  if (SUCCEEDED(object->get_accRole(id, &role)) && role.vt == VT_I4) {
    out += role.lVal == ROLE_SYSTEM_LIST       ? "list"
           : role.lVal == ROLE_SYSTEM_LISTITEM ? "item"
           : role.lVal == ROLE_SYSTEM_TEXT     ? "text"
                                               : "role " + std::to_string(role.lVal);
  }
  for (auto get : {&IAccessible::get_accName, &IAccessible::get_accValue}) {
    BSTR text = nullptr;
    if ((object->*get)(id, &text) == S_OK && text) {
      out += " \"" + win32::narrow(std::wstring(text, SysStringLen(text))) + "\"";
    }
    SysFreeString(text);
  }
  if (SUCCEEDED(object->get_accState(id, &state)) && state.vt == VT_I4) {
    if (state.lVal & STATE_SYSTEM_SELECTED) out += " selected";
    if (state.lVal & STATE_SYSTEM_FOCUSED) out += " focused";
    if (state.lVal & STATE_SYSTEM_OFFSCREEN) out += " offscreen";
  }
  return out;
}

IAccessible* ObjectOf(HWND hwnd) {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  IAccessible* object = nullptr;
  EXPECT_EQ(AccessibleObjectFromWindow(hwnd, OBJID_CLIENT, __uuidof(IAccessible),
                                       reinterpret_cast<void**>(&object)),
            S_OK);
  return object;
}

LONG ChildOf(const VARIANT& v) { return v.vt == VT_I4 ? v.lVal : -1; }

// The events a screen reader hears, as "focus 3" or "selection 3" (the child's number).
std::vector<std::string> heard;

void CALLBACK Hear(HWINEVENTHOOK, DWORD event, HWND, LONG object, LONG child, DWORD, DWORD) {
  if (object != OBJID_CLIENT) return;
  const char* what = event == EVENT_OBJECT_FOCUS ? "focus " : "selection ";
  heard.push_back(what + std::to_string(child));
}

// The grid paints itself; to a screen reader it is a list named by its header, whose items
// are its rows with the texts they show, the current one selected and, while the grid has
// the keyboard, focused; a reader finds a row by its place and moves the selection.
TEST(FormWin32, AScreenReaderFindsTheGridsRowsSelectionAndFocus) {
  Form form("listefrm", "Liste", 300, 200);
  Button ok(form, "k_ok", {200, 10, 80, 25}, Button::Kind::ok, "OK");
  StringGrid grid(form, "tab", {10, 10, 190, 2 + 21 * 5});
  grid.set_default_row_height(20);
  grid.set_col_count(2);
  grid.set_col_width(0, 40);
  grid.set_col_width(1, 120);
  grid.set_row_count(8);
  grid.set_fixed_rows(1);
  grid.set_row_select(true);
  grid.set_cell(0, 0, "Vorhandene");
  grid.set_cell(1, 0, "Sicherungen");
  for (int r = 1; r < 8; ++r) {
    grid.set_cell(0, r, "    " + std::to_string(r));
    grid.set_cell(1, r, "Sicherung:  " + std::to_string(r) + ".1.2027");
  }
  grid.set_current(0, 2);
  form.on_activate = [&] {
    HWND hwnd = Find("tab");
    SetFocus(hwnd);
    IAccessible* list = ObjectOf(hwnd);
    ASSERT_NE(list, nullptr);
    LONG count = 0;
    EXPECT_EQ(list->get_accChildCount(&count), S_OK);
    EXPECT_EQ(count, 7);
    EXPECT_EQ(Describe(list, CHILDID_SELF), "list \"Vorhandene Sicherungen\" focused");
    EXPECT_EQ(Describe(list, 1), "item \"1 Sicherung: 1.1.2027\"");
    EXPECT_EQ(Describe(list, 2), "item \"2 Sicherung: 2.1.2027\" selected focused");
    EXPECT_EQ(Describe(list, 7), "item \"7 Sicherung: 7.1.2027\" offscreen");
    VARIANT focus{}, selection{};
    EXPECT_EQ(list->get_accFocus(&focus), S_OK);
    EXPECT_EQ(ChildOf(focus), 2);
    EXPECT_EQ(list->get_accSelection(&selection), S_OK);
    EXPECT_EQ(ChildOf(selection), 2);

    // The keyboard moves the row; the reader hears of it and sees it move.
    const HWINEVENTHOOK hook =
        SetWinEventHook(EVENT_OBJECT_FOCUS, EVENT_OBJECT_SELECTION, nullptr, Hear,
                        GetCurrentProcessId(), 0, WINEVENT_OUTOFCONTEXT);
    heard.clear();
    PostKey(hwnd, VK_DOWN);
    process_pending_messages();
    process_pending_messages();
    UnhookWinEvent(hook);
    EXPECT_EQ(heard, (std::vector<std::string>{"selection 3", "focus 3"}));
    EXPECT_EQ(Describe(list, 3), "item \"3 Sicherung: 3.1.2027\" selected focused");
    EXPECT_EQ(Describe(list, 2), "item \"2 Sicherung: 2.1.2027\"");

    // Where a row lies, and which row lies there.
    VARIANT row4{}, found{}, next{};
    row4.vt = VT_I4;
    row4.lVal = 4;
    LONG left = 0, top = 0, width = 0, height = 0;
    EXPECT_EQ(list->accLocation(&left, &top, &width, &height, row4), S_OK);
    EXPECT_EQ(height, Scaled(20));
    EXPECT_EQ(list->accHitTest(left + width / 2, top + height / 2, &found), S_OK);
    EXPECT_EQ(ChildOf(found), 4);
    EXPECT_EQ(list->accNavigate(NAVDIR_NEXT, row4, &next), S_OK);
    EXPECT_EQ(ChildOf(next), 5);

    // The reader selects a row as the keyboard would.
    EXPECT_EQ(list->accSelect(SELFLAG_TAKESELECTION, row4), S_OK);
    EXPECT_EQ(grid.row(), 4);
    VARIANT beyond{};
    beyond.vt = VT_I4;
    beyond.lVal = 8;
    BSTR name = nullptr;
    EXPECT_EQ(list->get_accName(beyond, &name), E_INVALIDARG);
    list->Release();
    PostMessageW(Find("k_ok"), BM_CLICK, 0, 0);
  };
  EXPECT_EQ(Show(form), ModalResult::ok);
}

// A screen reader names an edit field by its label; its value is the field's text. Windows
// (and Wine) would name it by the static control made just before it, which here is
// none: the field is made first.
TEST(FormWin32, AScreenReaderNamesAFieldByItsLabel) {
  Form form("feldfrm", "Feld", 300, 100);
  Edit edit(form, "Edit1", {140, 10, 25, 21}, "D");
  Button ok(form, "k_ok", {10, 60, 80, 25}, Button::Kind::ok, "OK");
  Label label(form, "Label1", {10, 10, 120, 20}, "Laufwerk:");
  form.on_activate = [&] {
    IAccessible* field = ObjectOf(Find("Edit1"));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(Describe(field, CHILDID_SELF).rfind("text \"Laufwerk:\" \"D\"", 0), 0u)
        << Describe(field, CHILDID_SELF);
    field->Release();
    PostMessageW(Find("k_ok"), BM_CLICK, 0, 0);
  };
  EXPECT_EQ(Show(form), ModalResult::ok);
}

// The wait between the passes of a wait loop sleeps through its time, yet wakes for a
// message that arrives meanwhile.
TEST(FormWin32, WaitingForMessagesSleepsUntilOneArrives) {
  // Handles what earlier tests may have left in the queue, which could end the wait at once.
  process_pending_messages();
  DWORD start = GetTickCount();
  wait_for_messages(100);
  // Less than the 100 asked for, because the tick count advances in coarse steps. The unsigned
  // difference stays right even if the counter wraps round.
  EXPECT_GE(GetTickCount() - start, 80u) << "returned without sleeping";

  // A timer without a window puts its message into the thread's queue, which stands for any
  // message that arrives during the wait.
  const UINT_PTR tick = SetTimer(nullptr, 0, 10, nullptr);
  ASSERT_NE(tick, 0u);
  start = GetTickCount();
  wait_for_messages(30000);
  const DWORD waited = GetTickCount() - start;
  KillTimer(nullptr, tick);
  MSG msg;
  // Killing a timer does not remove messages that it has already posted, so they are taken out
  // here.
  while (PeekMessageW(&msg, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE)) {
  }
  EXPECT_LT(waited, 15000u) << "slept through the timer's message";
}

TEST(FormWin32, QuitEndsTheModalLoopAndStaysQueued) {
  Form form("quitfrm", "Quit", 200, 100);
  form.on_activate = [] { PostQuitMessage(3); };
  EXPECT_EQ(Show(form), ModalResult::cancel);
  MSG msg;
  // The loop must end on the quit message and yet leave it, with its code 3, for the loop outside.
  // Here it is removed, or the forms of later tests would end at once.
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 3u);
}

TEST(FormWin32, MainFormRunsUntilClosed) {
  Form form("hauptfrm", "Haupt", 200, 100);
  bool closed = false;
  form.on_close = [&] { closed = true; };
  form.on_activate = [&] { PostMessageW(Find("hauptfrm"), WM_CLOSE, 0, 0); };
  // Runs without the guard of Show, so the posted WM_CLOSE alone ends it.
  run_main_form(form);
  EXPECT_TRUE(closed);
  EXPECT_EQ(form.modal_result(), ModalResult::cancel);
}

TEST(FormWin32, ClientAreaIsTheDesignedSizeCentred) {
  Form form("massfrm", "Maß"_cp, 321, 123);
  form.on_activate = [&] {
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    RECT client, frame;
    GetClientRect(Find("massfrm"), &client);
    // The client area, without frame and title, is the designed size scaled by the resolution: at
    // 120 dpi, 321 becomes 401 and 123 becomes 154.
    EXPECT_EQ(client.right, MulDiv(321, dpi, 96));
    EXPECT_EQ(client.bottom, MulDiv(123, dpi, 96));
    GetWindowRect(Find("massfrm"), &frame);
    const Rect area = work_area();
    // Compares twice the centre, which avoids halving. An odd remainder can put the frame one
    // pixel off: 327 wide in 1920 from the left edge gives 796 + 1123 = 1919.
    EXPECT_NEAR(frame.left + frame.right, 2 * area.left + area.width, 1);
    EXPECT_NEAR(frame.top + frame.bottom, 2 * area.top + area.height, 1);
    form.set_modal_result(ModalResult::ok);
  };
  EXPECT_EQ(Show(form), ModalResult::ok);
}

// Where a child window lies in its form's client area.
RECT PlaceInForm(HWND form, HWND child) {
  RECT place{};
  GetWindowRect(child, &place);
  MapWindowPoints(nullptr, form, reinterpret_cast<POINT*>(&place), 2);
  return place;
}

::testing::AssertionResult IsScaled(HWND form, HWND child, const Rect& designed, int dpi) {
  const RECT want = win32::scaled(designed, dpi), got = PlaceInForm(form, child);
  if (EqualRect(&want, &got)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "at " << got.left << "," << got.top << "-" << got.right << "," << got.bottom << ", not "
         << want.left << "," << want.top << "-" << want.right << "," << want.bottom;
}

// A window moved to a monitor of another scale gets WM_DPICHANGED with that monitor's
// DPI and the place Windows suggests (Wine has one scale for all monitors, so the test
// sends it): the form is laid out anew at that scale, there, with fonts of that scale,
// and comes back exactly when it returns. Asked before, it gives its size at that scale,
// with the frame of that scale; Wine keeps the frame of its own, the one it then gets.
TEST(FormWin32, AFormIsLaidOutAnewAtTheScaleOfItsNewMonitor) {
  Form form("massstabfrm", "Maßstab"_cp, 300, 150);
  Label label(form, "Label1", {10, 10, 120, 20}, "Laufwerk für:"_cp);
  label.align = Label::Align::right;
  label.set_auto_size(true);
  Edit edit(form, "Edit1", {140, 10, 25, 21}, "D");
  RadioGroup group(form, "RadioGroup1", {10, 40, 150, 72}, "Laufwerke");
  group.add_item("D   ");
  group.add_item("F   ");
  Button ok(form, "k_ok", {180, 110, 100, 30}, Button::Kind::ok, "OK");
  const int start = win32::screen_dpi();
  form.on_activate = [&] {
    HWND frm = Find("massstabfrm");
    for (int dpi : {192, 144, 120, start}) {
      SCOPED_TRACE(dpi);
      SIZE asked{};
      ASSERT_TRUE(SendMessageW(frm, WM_GETDPISCALEDSIZE, dpi, reinterpret_cast<LPARAM>(&asked)));
      RECT expected{0, 0, win32::scaled(300, dpi), win32::scaled(150, dpi)};
      AdjustWindowRectExForDpi(&expected, GetWindowLongW(frm, GWL_STYLE), FALSE,
                               GetWindowLongW(frm, GWL_EXSTYLE), dpi);
      EXPECT_EQ(asked.cx, expected.right - expected.left);
      EXPECT_EQ(asked.cy, expected.bottom - expected.top);
      const RECT suggested{40, 30, 40 + asked.cx, 30 + asked.cy};
      SendMessageW(frm, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
      RECT frame{}, client{};
      GetWindowRect(frm, &frame);
      GetClientRect(frm, &client);
      EXPECT_EQ(frame.left, 40);
      EXPECT_EQ(frame.top, 30);
      EXPECT_EQ(client.right, win32::scaled(300, dpi));
      EXPECT_EQ(client.bottom, win32::scaled(150, dpi));
      // All of it is to be painted anew, the old lines of the group's frame too.
      HRGN due = CreateRectRgn(0, 0, 0, 0), whole = CreateRectRgnIndirect(&client);
      GetUpdateRgn(frm, due, FALSE);
      EXPECT_TRUE(EqualRgn(due, whole));
      DeleteObject(due);
      DeleteObject(whole);
      UpdateWindow(frm);
      EXPECT_TRUE(IsScaled(frm, Find("Edit1"), edit.bounds(), dpi));
      EXPECT_TRUE(IsScaled(frm, Find("k_ok"), ok.bounds(), dpi));
      EXPECT_TRUE(IsScaled(frm, Find("RadioGroup1"), group.bounds(), dpi));
      // The label keeps its right edge and is as wide as its text at the new scale.
      EXPECT_TRUE(IsScaled(frm, Find("Label1"), label.bounds(), dpi));
      EXPECT_EQ(label.bounds().left + label.bounds().width, 130);
      const SIZE text = ShownExtent(frm, Find("Label1"));
      EXPECT_LE(text.cx,
                PlaceInForm(frm, Find("Label1")).right - PlaceInForm(frm, Find("Label1")).left);
      for (const char* item : {"RadioGroup1.0", "RadioGroup1.1"}) {
        RECT box = win32::scaled(group.bounds(), dpi), inner{};
        const RECT at = PlaceInForm(frm, Find(item));
        EXPECT_TRUE(IntersectRect(&inner, &box, &at) && EqualRect(&inner, &at)) << item;
      }
      for (const char* name : {"Edit1", "k_ok", "RadioGroup1.1"}) {
        const auto font = reinterpret_cast<HFONT>(SendMessageW(Find(name), WM_GETFONT, 0, 0));
        EXPECT_EQ(font, win32::font_handle(form.font, dpi)) << name;
      }
    }
    PostMessageW(Find("k_ok"), BM_CLICK, 0, 0);
  };
  EXPECT_EQ(Show(form), ModalResult::ok);
}

// A layout larger than the screen at the screen's scale is drawn at a smaller one, so that
// all of it can be seen: a window's frame then fits the work area, and a maximised one's
// controls its client area.
TEST(FormWin32, ALayoutLargerThanTheScreenIsDrawnSmallerToFit) {
  const Rect area = win32::native_work_area();
  for (const Form::State state : {Form::State::normal, Form::State::maximized}) {
    SCOPED_TRACE(state == Form::State::normal ? "normal" : "maximised");
    const int wide = area.width * 96 / win32::screen_dpi() * 3 / 2;
    Form form("grossfrm", "Groß"_cp, wide, 200);
    form.state = state;
    Label rechts(form, "Label1", {wide - 110, 150, 100, 20}, "ganz rechts");
    Button ok(form, "k_ok", {10, 150, 80, 25}, Button::Kind::ok, "OK");
    form.on_activate = [&] {
      HWND frm = Find("grossfrm");
      RECT frame{}, client{};
      GetWindowRect(frm, &frame);
      GetClientRect(frm, &client);
      EXPECT_EQ(IsZoomed(frm) != FALSE, state == Form::State::maximized);
      const int scale = win32::form_dpi(form);
      EXPECT_LT(scale, win32::screen_dpi());
      EXPECT_GE(client.right, win32::scaled(wide, scale));
      if (state == Form::State::normal) {
        EXPECT_LE(frame.right - frame.left, area.width);
        EXPECT_EQ(client.right, win32::scaled(wide, scale));
      }
      const RECT label = PlaceInForm(frm, Find("Label1"));
      EXPECT_LE(label.right, client.right);
      EXPECT_TRUE(IsScaled(frm, Find("Label1"), rechts.bounds(), scale));
      EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(Find("k_ok"), WM_GETFONT, 0, 0)),
                win32::font_handle(form.font, scale));
      PostMessageW(Find("k_ok"), BM_CLICK, 0, 0);
    };
    EXPECT_EQ(Show(form), ModalResult::ok);
  }
}

TEST(FormWin32, HourglassShowsOverTheForm) {
  Form form("wartefrm", "Warten", 200, 100);
  form.on_activate = [&] {
    HWND hwnd = Find("wartefrm");
    set_screen_cursor(Cursor::hourglass);
    // Sends what Windows sends when the mouse moves over the client area. TRUE means that the form
    // has set the cursor itself.
    EXPECT_TRUE(SendMessageW(hwnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(hwnd),
                             MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)));
    EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_WAIT));
    // The cursor is set for the program and not for this form, so it has to be put back for the
    // tests that follow.
    set_screen_cursor(Cursor::arrow);
    form.set_modal_result(ModalResult::ok);
  };
  EXPECT_EQ(Show(form), ModalResult::ok);
}

TEST(FormWin32, MissingPictureLeavesTheControlEmpty) {
  Form form("bildfrm", "Bild", 200, 100);
  Picture picture(form, "b_bild", {10, 10, 80, 60}, "GIBTESNICHT");
  form.on_activate = [&] {
    HWND hwnd = Find("b_bild");
    ASSERT_NE(hwnd, nullptr);
    // Forces a painting while there is no picture to draw, which the control must get through.
    RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    form.set_modal_result(ModalResult::ok);
  };
  EXPECT_EQ(Show(form), ModalResult::ok);
  EXPECT_EQ(win32::Image::from_resource("GIBTESNICHT"), nullptr);
}

TEST(FormWin32, PictureKeepsItsProportionsOrFillsTheBox) {
  const std::vector<unsigned char> file = BitmapFile(4, 2, RGB(255, 0, 0));
  const auto image = win32::Image::from_bytes(file.data(), file.size());
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->width(), 4);
  EXPECT_EQ(image->height(), 2);
  Bitmap canvas(40, 40);
  const RECT box{0, 0, 40, 40};
  for (bool proportional : {true, false}) {
    canvas.Fill(RGB(255, 255, 255), box);
    image->draw(canvas.dc(), box, proportional);
    EXPECT_EQ(canvas.At(20, 20), RGB(255, 0, 0)) << proportional;
    EXPECT_EQ(canvas.At(20, 2), proportional ? RGB(255, 255, 255) : RGB(255, 0, 0));
  }
}

// A screen of 192 DPI gets the picture made for it, one of 120 or 144 DPI the larger picture
// made smaller; only a place larger than every size scales one up.
TEST(FormWin32, APictureIsDrawnFromTheSizeThatFitsItsPlace) {
  const std::vector<unsigned char> small = BitmapFile(4, 2, RGB(255, 0, 0));
  const std::vector<unsigned char> large = BitmapFile(8, 4, RGB(0, 0, 255));
  const auto image = win32::Image::from_bytes(small.data(), small.size());
  ASSERT_NE(image, nullptr);
  ASSERT_TRUE(image->add_size(large.data(), large.size()));
  EXPECT_FALSE(image->add_size(small.data(), 10)) << "no picture";
  EXPECT_EQ(image->width(), 4) << "the first size is the layouts'";
  const struct {
    int width, height;
    COLORREF drawn;
  } cases[] = {{4, 2, RGB(255, 0, 0)}, {2, 1, RGB(255, 0, 0)}, {8, 4, RGB(0, 0, 255)},
               {6, 3, RGB(0, 0, 255)}, {5, 3, RGB(0, 0, 255)}, {16, 8, RGB(0, 0, 255)}};
  for (const auto& c : cases) {
    Bitmap canvas(20, 20);
    image->draw(canvas.dc(), {0, 0, c.width, c.height}, false);
    EXPECT_EQ(canvas.At(c.width / 2, c.height / 2), c.drawn) << c.width << "x" << c.height;
    EXPECT_EQ(canvas.At(c.width - 1, c.height - 1), c.drawn)
        << c.width << "x" << c.height << ": its edge has not faded";
    EXPECT_EQ(canvas.At(c.width, c.height), RGB(255, 255, 255)) << "nothing beyond the place";
  }
}

// Every picture of the setup comes in the size of its place in the layouts and in twice
// that; those that the layouts mark transparent let the ground show around their subject.
TEST(FormWin32, ThePicturesComeInTwoSizesTheTransparentOnesWithoutGround) {
  const struct {
    const wchar_t* name;
    int width, height;
    bool transparent;
  } pictures[] = {
      {L"INFO", 65, 105, true},          {L"FRAGE", 65, 105, true},
      {L"HILFE", 65, 105, true},         {L"ZIERFISCH", 128, 73, true},
      {L"ASSISTENTIN", 169, 225, false}, {L"PRODUKT", 561, 161, false},
      {L"LOGO", 33, 33, false},
  };
  const COLORREF ground = RGB(192, 220, 192);
  for (const auto& p : pictures) {
    const std::wstring twice = std::wstring(p.name) + L"_2X";
    const std::vector<unsigned char> one = Resource(p.name), two = Resource(twice.c_str());
    const auto image = win32::Image::from_bytes(one.data(), one.size());
    const auto large = win32::Image::from_bytes(two.data(), two.size());
    ASSERT_NE(image, nullptr) << win32::narrow(p.name);
    ASSERT_NE(large, nullptr) << win32::narrow(twice);
    EXPECT_EQ(image->width(), p.width) << win32::narrow(p.name);
    EXPECT_EQ(image->height(), p.height) << win32::narrow(p.name);
    EXPECT_EQ(large->width(), 2 * p.width) << win32::narrow(twice);
    EXPECT_EQ(large->height(), 2 * p.height) << win32::narrow(twice);
    for (const auto* drawn : {image.get(), large.get()}) {
      Bitmap canvas(drawn->width(), drawn->height());
      canvas.Fill(ground, {0, 0, drawn->width(), drawn->height()});
      drawn->draw(canvas.dc(), {0, 0, drawn->width(), drawn->height()}, false);
      EXPECT_EQ(canvas.At(drawn->width() - 1, drawn->height() - 1) == ground, p.transparent)
          << win32::narrow(p.name) << " " << drawn->width() << ": its corner";
    }
  }
}

// A transparent picture of a form lies under the form's other controls: where it has no
// subject the form's colour shows, and a label or static text laid over it shows it behind
// its text, as the message, question and help windows are laid out.
TEST(FormWin32, TextsOverATransparentPictureShowItBehindThem) {
  Form form("bildfrm", "Bild", 300, 150);
  form.color = colors::kMoneyGreen;
  Picture picture(form, "b_bild", {0, 0, 65, 105}, "INFO");
  picture.transparent = true;
  Label label(form, "b_text", {40, 20, 200, 40}, "Über dem Bild"_cp);
  StaticText text(form, "b_static", {8, 30, 200, 30});
  text.set_text("Auch darüber"_cp);
  const COLORREF ground = win32::native_color(colors::kMoneyGreen);
  // A point of the form in the window of one of its controls.
  auto pixel = [](const char* name, int x, int y) {
    HWND hwnd = Find(name);
    RECT place{};
    GetWindowRect(hwnd, &place);
    MapWindowPoints(nullptr, GetParent(hwnd), reinterpret_cast<POINT*>(&place), 2);
    HDC dc = GetDC(hwnd);
    const COLORREF c = GetPixel(dc, Scaled(x) - place.left, Scaled(y) - place.top);
    ReleaseDC(hwnd, dc);
    return c;
  };
  form.on_activate = [&] {
    RedrawWindow(win32::form_window(form), nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    // The sign's blue face lies round 30,34, its white glyph in the middle; the picture's
    // lower right corner is empty.
    const COLORREF sign = pixel("b_bild", 18, 30);
    EXPECT_GT(GetBValue(sign), GetRValue(sign) + 60) << "the sign's face";
    EXPECT_EQ(pixel("b_bild", 62, 102), ground) << "the picture's empty corner";
    EXPECT_TRUE(Near(pixel("b_text", 46, 30), sign)) << "the sign behind the label";
    EXPECT_EQ(pixel("b_text", 230, 34), ground) << "the label beside the picture";
    EXPECT_TRUE(Near(pixel("b_static", 15, 40), sign)) << "the sign behind the static text";
    EXPECT_EQ(pixel("b_static", 150, 55), ground) << "the static text beside the picture";
    form.set_modal_result(ModalResult::ok);
  };
  EXPECT_EQ(Show(form), ModalResult::ok);
}

TEST(FormWin32, FitCentresThePictureInItsProportions) {
  // The box is 100 by 50. A picture of 400 by 100 shrinks to 100 by 25, and half of the 25 left
  // over, rounded down to 12, puts its top at 22. One of 100 by 100 shrinks to 50 by 50 and starts
  // 25 further right, at 35.
  const RECT box{10, 10, 110, 60};
  const RECT wide = win32::fit(box, 400, 100, true);
  EXPECT_EQ((std::vector<LONG>{wide.left, wide.top, wide.right, wide.bottom}),
            (std::vector<LONG>{10, 22, 110, 47}));
  const RECT tall = win32::fit(box, 100, 100, true);
  EXPECT_EQ((std::vector<LONG>{tall.left, tall.top, tall.right, tall.bottom}),
            (std::vector<LONG>{35, 10, 85, 60}));
  const RECT stretched = win32::fit(box, 100, 100, false);
  EXPECT_EQ(stretched.right - stretched.left, 100);
}

}  // namespace
