// The form toolkit: windows as layouts of named controls with event handlers, the way the
// program's windows are described (a form with a caption, client size, border, position,
// colour, font and key preview; labels, edits, buttons of the standard kinds, radio
// groups, progress bars, pictures, static texts and timers).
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
}  // namespace colors

struct Font {
  std::string name = "MS Sans Serif";
  int pixels = 11;  // character height; 8 points at 96 DPI are 11 pixels
  bool bold = false;
  bool italic = false;
  bool strike_out = false;
  Color color = colors::kBlack;
};

// The answer with which a modal window closed.
enum class ModalResult { none = 0, ok = 1, cancel = 2, yes = 6, no = 7, close = 8 };

// Virtual key codes the program reacts to.
namespace keys {
inline constexpr int kReturn = 13;
inline constexpr int kEscape = 27;
inline constexpr int kF1 = 112;
}  // namespace keys

class Form;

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

  void* peer = nullptr;  // the backend's own object

 protected:
  // Tells the backend that the control's look or state changed.
  void changed();

 private:
  Form& form_;
  std::string name_;
  Kind kind_;
  Rect bounds_;
  std::string text_;
  bool visible_ = true;
  bool enabled_ = true;
  Font font_;
};

class Label : public Control {
 public:
  enum class Align { left, center, right };
  Label(Form& form, std::string name, Rect bounds, std::string_view text = {});
  bool word_wrap = false;
  bool center_vertically = false;
  Align align = Align::left;
  bool transparent = true;  // otherwise drawn on `background`
  Color background = colors::kButtonFace;
};

class StaticText : public Control {
 public:
  StaticText(Form& form, std::string name, Rect bounds);
};

class Edit : public Control {
 public:
  Edit(Form& form, std::string name, Rect bounds, std::string_view text = {});
  int max_length = 0;  // 0 = no limit
  bool upper_case = false;
  bool hide_selection = true;
  std::function<void()> on_change;
  // The text as the user types it: the edit's rules (upper case, length) apply.
  void type_text(std::string_view typed);
  // What the user's typing did to the text; called by the backend.
  void text_typed(std::string_view now);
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

class RadioGroup : public Control {
 public:
  RadioGroup(Form& form, std::string name, Rect bounds, std::string_view caption);
  const std::vector<std::string>& items() const { return items_; }
  void add_item(std::string_view item);
  int item_index() const { return index_; }  // -1 = none selected
  void select(int index);                    // as the user's click: runs on_click
  std::function<void()> on_click;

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

 private:
  std::string resource_;
};

// A timer of a form; it ticks on the GUI thread while enabled.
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
  // Runs when the window has closed; modal_result() tells how.
  std::function<void()> on_close;

  // Shows the window modally: the other windows of the program are disabled until it
  // closes. Returns the modal result.
  ModalResult show_modal();
  // Closes a modal window with Cancel unless a result is set already.
  void close();
  ModalResult modal_result() const { return modal_result_; }
  // Setting a result other than none closes a modal window; none keeps it open.
  void set_modal_result(ModalResult r);
  bool showing() const { return showing_; }

  const std::vector<Control*>& controls() const { return controls_; }
  Control* find(std::string_view name) const;
  Control* focused_control() const { return focused_; }
  Button* default_button() const;
  Button* cancel_button() const;

  // Keys as the user presses them, with the rules of a form: key preview first, then
  // Enter for the default button (or the focused button), Escape for the cancel button.
  void key_down(int key);
  void key_up(int key);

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
  Control* focused_ = nullptr;

 public:
  const std::vector<Timer*>& timers() const { return timers_; }
  void focus_changed(Control* c) { focused_ = c; }
};

// The application object: runs the main form until it closes.
void run_main_form(Form& main);

// Size of the screen's work area (the screen without task bars), in pixels.
Rect work_area();

}  // namespace ui
