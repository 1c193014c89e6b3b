// The form toolkit: windows as layouts of named controls with event handlers, the way the
// program's windows are described (a form with a caption, client size, border, position,
// colour, font and key preview; labels, edits, buttons of the standard kinds, radio
// groups, progress bars, pictures, static texts, timers and string grids with cells
// drawn by the program).
//
// Event convention: every event is a std::function member named on_<event>; a window
// class wires its handlers in its constructor, e.g. k_ok.on_click = [this] { k_okClick(); }.
// Handlers run on the GUI thread, from the message loop or from a modal loop.
//
// Geometry is in pixels at 96 DPI, as designed; the win32 backend scales it for the
// monitor. Texts are code page 1252.
//
// The model below is portable. A backend (ui/win32, ui/headless) gives each form and
// control a peer: a native window, or nothing at all for the headless one, where a test
// acts as the user through ui/headless/robot.h.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

struct Rect {
  int left = 0, top = 0, width = 0, height = 0;
};

// 0x00BBGGRR, as Windows keeps colours.
using Color = std::uint32_t;
constexpr Color rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return Color{r} | Color{g} << 8 | Color{b} << 16;
}
namespace colors {
inline constexpr Color kBlack = rgb(0, 0, 0);
inline constexpr Color kWhite = rgb(255, 255, 255);
inline constexpr Color kNavy = rgb(0, 0, 128);
inline constexpr Color kRed = rgb(255, 0, 0);
inline constexpr Color kYellow = rgb(255, 255, 0);
inline constexpr Color kSilver = rgb(192, 192, 192);
inline constexpr Color kMoneyGreen = rgb(192, 220, 192);
inline constexpr Color kButtonFace = 0xFF000000;  // the system's dialog colour
// The system's colours of selected items and their text.
inline constexpr Color kHighlight = 0xFF00000D;
inline constexpr Color kHighlightText = 0xFF00000E;
}  // namespace colors

struct Font {
  std::string name = "MS Sans Serif";
  int pixels = 11;  // character height; 8 points at 96 DPI are 11 pixels
  bool bold = false;
  bool italic = false;
  bool strike_out = false;
  Color color = colors::kBlack;
  // Every character as wide as any other; where the named font is missing, the stand-in
  // keeps that.
  bool fixed_pitch = false;

  // The same font with one attribute changed: a window derives each of its fonts from the
  // default or from a control's font, e.g. Font().with_face("Arial").with_pixels(15).
  Font with_face(std::string_view face) const;
  Font with_pixels(int p) const;
  Font with_bold(bool b = true) const;
  Font with_color(Color c) const;
  Font with_fixed_pitch() const;
};

// The answer with which a modal window closed.
enum class ModalResult { none = 0, ok = 1, cancel = 2, yes = 6, no = 7, close = 8 };

// Virtual key codes the program reacts to.
namespace keys {
inline constexpr int kReturn = 13;
inline constexpr int kEscape = 27;
inline constexpr int kF1 = 112;
inline constexpr int kPageUp = 33;
inline constexpr int kPageDown = 34;
inline constexpr int kEnd = 35;
inline constexpr int kHome = 36;
inline constexpr int kLeft = 37;
inline constexpr int kUp = 38;
inline constexpr int kRight = 39;
inline constexpr int kDown = 40;
}  // namespace keys

class Form;

namespace backend {
// What a backend adds for a kind of control that not every program has (backend.h).
struct KindPeer;
}  // namespace backend

class Control {
 public:
  enum class Kind { label, edit, button, radio_group, progress_bar, picture, static_text, grid };

  Control(Form& form, std::string name, Kind kind, Rect bounds);
  virtual ~Control();
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  const std::string& name() const { return name_; }
  Kind kind() const { return kind_; }
  Form& form() const { return form_; }

  const Rect& bounds() const { return bounds_; }
  void set_bounds(Rect r);
  const std::string& text() const { return text_; }
  void set_text(std::string_view text);
  bool visible() const { return visible_; }
  void set_visible(bool v);
  bool enabled() const { return enabled_; }
  void set_enabled(bool e);
  const Font& font() const { return font_; }
  void set_font(const Font& f);
  bool focused() const;
  void set_focus();
  // A key that the focused control answers itself before the form's rules for Enter and
  // Escape apply; true when it took the key.
  virtual bool navigate(int key);
  // What the backend adds for the control's kind beyond what every form has: an edit, a
  // picture and a grid name theirs. Reached through the class's own table of virtual
  // functions, so that a program which never makes such a control links none of it.
  virtual const backend::KindPeer* kind_peer() const { return nullptr; }

  void* peer = nullptr;  // the backend's own object

 protected:
  friend class Form;
  // Tells the backend that the control's look or state changed.
  void changed();
  // The text or the font changed: a control that takes its size from them takes it anew.
  virtual void refit() {}
  // The bounds the program gave; those shown may differ for a control sized by its text.
  const Rect& designed_bounds() const { return designed_; }
  void set_bounds_quietly(Rect r) { bounds_ = r; }

 private:
  Form& form_;
  std::string name_;
  Kind kind_;
  Rect bounds_;
  Rect designed_;
  std::string text_;
  bool visible_ = true;
  bool enabled_ = true;
  Font font_;
};

// The size of a text as a font draws it on one line, in pixels at 96 DPI.
struct TextSize {
  int width = 0, height = 0;
};
// The size as the backend measures it in the form: with the real font at the form's scale
// in a native one, estimated from the font's height in the headless one
// (estimated_text_size).
TextSize text_size(const Form& form, const Font& font, std::string_view text);
// Each character's advance estimated from the font's height (narrow, ordinary, wide
// letters and capitals of a proportional font; one width for a fixed pitch), rounded up,
// and a line 1.2 times the character height.
TextSize estimated_text_size(const Font& font, std::string_view text);

class Label : public Control {
 public:
  enum class Align { left, center, right };
  Label(Form& form, std::string name, Rect bounds, std::string_view text = {});
  bool word_wrap = false;
  bool center_vertically = false;
  Align align = Align::left;
  bool transparent = true;  // otherwise drawn on `background`
  Color background = colors::kButtonFace;

  // A label sized automatically is as wide as its one line of text, and at least as high:
  // it follows each new text and font. Its right edge stays where a right-aligned one was
  // designed, its left edge otherwise, so a right-aligned label grows to the left.
  bool auto_size() const { return auto_size_; }
  void set_auto_size(bool on);

 protected:
  void refit() override;

 private:
  bool auto_size_ = false;
};

class StaticText : public Control {
 public:
  StaticText(Form& form, std::string name, Rect bounds);
};

// A one-line edit field. It never scrolls: what it shows is all of its text, so the user
// sees what the program will use, and typing that would not fit is refused. Getting the
// focus in any way (the program's set_focus, the window's activation, Tab) selects the
// whole text, so that typing replaces it.
class Edit : public Control {
 public:
  // The sunken frame and the blank margin on each side of the text, in pixels at 96 DPI.
  static constexpr int kFrame = 2;
  static constexpr int kMargin = 2;

  Edit(Form& form, std::string name, Rect bounds, std::string_view text = {});
  int max_length = 0;  // 0 = no limit
  bool upper_case = false;
  bool hide_selection = true;
  std::function<void()> on_change;
  // The text as the user types it at the selection: the edit's rules (upper case, length,
  // room) apply to each character; one that breaks them is refused, as the control does.
  void type_text(std::string_view typed);
  // What the user's typing did to the text; called by the backend.
  void text_typed(std::string_view now);

  // The selection, as characters; an empty one is the caret. Setting the text from the
  // program puts the caret before the first character, as the native control does.
  int selection_start() const { return sel_start_; }
  int selection_length() const { return sel_length_; }
  void select(int start, int length);
  void select_all();
  // Home, End and the left and right arrows move the caret.
  bool navigate(int key) override;
  const backend::KindPeer* kind_peer() const override;

  // Whether a text fits between the margins. The native control measures with the real
  // font; this model uses the estimate (estimated_text_size), which rounds up, so it
  // refuses rather than hides.
  bool fits(std::string_view text) const;

  // The label that names the field, for a screen reader: the nearest visible one on its
  // left that shares its line, else the nearest above it that it shares columns with;
  // nullptr where there is none.
  const Label* label() const;

 private:
  int sel_start_ = 0;
  int sel_length_ = 0;
};

class Button : public Control {
 public:
  enum class Kind { custom, ok, cancel, yes, no, help, close };
  Button(Form& form, std::string name, Rect bounds, Kind kind, std::string_view caption);
  Kind button_kind() const { return kind_; }
  // The default button answers Enter, the cancel button Escape, anywhere in the form.
  bool is_default = false;
  bool is_cancel = false;
  // Set as the form's modal result when clicked; the standard kinds bring their own.
  ModalResult modal_result = ModalResult::none;
  std::function<void()> on_click;
  // Runs the click as the user's: handler first, then the modal result.
  void click();

 private:
  Kind kind_;
};

// The control as a button, or nullptr: its kind names its class, so no run-time type
// information is needed.
inline Button* as_button(Control* c) {
  return c != nullptr && c->kind() == Control::Kind::button ? static_cast<Button*>(c) : nullptr;
}

class RadioGroup : public Control {
 public:
  RadioGroup(Form& form, std::string name, Rect bounds, std::string_view caption);
  const std::vector<std::string>& items() const { return items_; }
  void add_item(std::string_view item);
  int item_index() const { return index_; }  // -1 = none selected
  void select(int index);                    // as the user's click: runs on_click
  std::function<void()> on_click;
  // The arrow keys select the next or previous item (round the end) and keep the focus
  // on it; with none selected they start from the first, which has the focus then.
  bool navigate(int key) override;

 private:
  std::vector<std::string> items_;
  int index_ = -1;
};

class ProgressBar : public Control {
 public:
  ProgressBar(Form& form, std::string name, Rect bounds);
  int position() const { return position_; }
  void set_position(int p);  // 0..100

 private:
  int position_ = 0;
};

class Picture : public Control {
 public:
  // `resource` names a JPEG of the program's resources.
  Picture(Form& form, std::string name, Rect bounds, std::string resource);
  const std::string& resource() const { return resource_; }
  bool proportional = true;
  bool transparent = false;
  std::string hint;
  const backend::KindPeer* kind_peer() const override;

 private:
  std::string resource_;
};

// A timer of a form; it ticks on the GUI thread while enabled. One of interval 0 ticks
// whenever the form's loop has no message to handle: work that is to start the moment its
// window shows, without waiting a timer's shortest interval.
class Timer {
 public:
  Timer(Form& form, std::uint32_t interval_ms, bool enabled = true);
  ~Timer();
  std::uint32_t interval() const { return interval_; }
  bool enabled() const { return enabled_; }
  void set_enabled(bool e);
  std::function<void()> on_timer;
  Form& form() const { return form_; }
  void* peer = nullptr;

 private:
  Form& form_;
  std::uint32_t interval_;
  bool enabled_;
};

class Form {
 public:
  enum class Border { single, none };
  enum class Position { designed, screen_center };
  enum class State { normal, maximized };

  // `name` is the window's name ("infofrm"), for tests and the driver of the real program.
  Form(std::string name, std::string_view caption, int client_width, int client_height);
  virtual ~Form();
  Form(const Form&) = delete;
  Form& operator=(const Form&) = delete;

  const std::string& name() const { return name_; }
  const std::string& caption() const { return caption_; }
  void set_caption(std::string_view c);
  int client_width() const { return width_; }
  int client_height() const { return height_; }
  void set_client_size(int width, int height);

  // Where a window with Position::designed goes on the screen.
  int left = 0;
  int top = 0;
  // The outer size of the window, frame included, when set; otherwise the frame is
  // added to the client size.
  int window_width = 0;
  int window_height = 0;
  Border border = Border::single;
  bool title_bar_buttons = true;  // system menu and close box
  // False for a window that only the program may close, for work that must not be
  // skipped: it has no close box and no system menu, and the user's requests to close it
  // (Alt+F4, the system's close command, Escape) are refused while it shows.
  bool closable_by_user = true;
  Position position = Position::screen_center;
  State state = State::normal;
  Color color = colors::kButtonFace;
  bool key_preview = false;
  Font font;

  // Events. on_activate runs once per showing, when the window has appeared and become
  // the active one; returning to it from a window shown over it does not run it again.
  std::function<void()> on_activate;
  std::function<void(int key)> on_key_down;
  std::function<void(int key)> on_key_up;
  // A typed character, with key preview only. Enter and Escape arrive here when no button
  // answered them; the handler consumes a character by setting it to 0.
  std::function<void(char& key)> on_key_press;
  // Runs when the window has closed; modal_result() tells how.
  std::function<void()> on_close;

  // Shows the window modally: the other windows of the program are disabled until it
  // closes. Returns the modal result.
  ModalResult show_modal();
  // Closes a modal window with Cancel unless a result is set already.
  void close();
  // The user asks to close the window (close box, Alt+F4, the system menu's Close):
  // closes it as close() does, unless it is not closable by the user. True when it closed.
  bool user_close();
  ModalResult modal_result() const { return modal_result_; }
  // Setting a result other than none closes a modal window; none keeps it open.
  void set_modal_result(ModalResult r);
  bool showing() const { return showing_; }

  const std::vector<Control*>& controls() const { return controls_; }
  // Puts a control behind all others: its native window is made last, so it comes last
  // when the user moves on with Tab.
  void move_to_end(Control& c);
  Control* find(std::string_view name) const;
  Control* focused_control() const { return focused_; }
  Button* default_button() const;
  Button* cancel_button() const;
  // The button Enter presses now, and the one drawn as the default: the focused button,
  // or the default button while the focus is elsewhere.
  Button* enter_button() const;

  // The order in which Tab visits the controls: those named here first, in this order,
  // then the others in the order they were made.
  void set_tab_order(std::vector<Control*> order);
  // The controls that Tab reaches now, in its order: enabled and visible edits, buttons,
  // grids, and radio groups that have items.
  std::vector<Control*> tab_stops() const;
  // Moves the focus on to the next tab stop (Shift+Tab: the previous one), round the end.
  void focus_next(bool backwards = false);

  // Keys as the user presses them, with the rules of a form: key preview first, then
  // Enter for the default button (or the focused button), Escape for the cancel button.
  void key_down(int key);
  void key_up(int key);
  void key_press(char key);

  // The backend draws the form at another scale: each control takes its place anew, and
  // those sized by their text measure it again.
  void rescaled();

  void* peer = nullptr;

 private:
  friend class Control;
  friend class Timer;
  friend void run_main_form(Form& main);
  std::string name_;
  std::string caption_;
  int width_, height_;
  ModalResult modal_result_ = ModalResult::none;
  bool showing_ = false;
  std::vector<Control*> controls_;
  std::vector<Timer*> timers_;
  std::vector<Control*> tab_order_;
  Control* focused_ = nullptr;

 public:
  const std::vector<Timer*>& timers() const { return timers_; }
  // The backend reports where the focus went.
  void focus_changed(Control* c);
};

// The application object: runs the main form until it closes.
void run_main_form(Form& main);

// The screen's work area (the screen without task bars), in pixels at 96 DPI like every
// designed size, so that the program compares its sizes with it in one unit.
Rect work_area();

// Where a window of the outer size wanted.width × wanted.height goes in the work area
// `area`: a centred one in the middle, another at (wanted.left, wanted.top). It is never
// larger than the area and never beyond its edges, so that a window designed for a larger
// screen (or made larger by large fonts) can still be seen and moved whole.
Rect window_place(const Rect& area, Rect wanted, bool centred);

}  // namespace ui
