// What a backend of the toolkit implements. The portable model (form.h) calls these;
// native windows are made when a form is first shown, so a backend sees every control
// fully built.
#pragma once

#include "ui/form.h"

namespace ui::backend {

void form_changed(Form& form);        // caption, size, colour
void form_destroyed(Form& form);
void control_changed(Control& control);  // text, bounds, visibility, state, font, items
void control_destroyed(Control& control);
// Draws the control now, where it can be seen; a grid paints its cells (StringGrid::paint).
void control_repaint(Control& control);
void focus(Control& control);
// The focus moved to another control of the form (or the model was told so): what
// depends on it, such as the look of the default button, follows.
void focus_moved(Form& form);
void timer_changed(Timer& timer);     // enabled
void timer_destroyed(Timer& timer);

// Shows the form modally and returns once its modal result is no longer none. The
// portable part has already reset the result and runs on_close afterwards.
void run_modal(Form& form);
// Shows the main form and runs the message loop until it closes.
void run_main(Form& form);
// The screen's work area in pixels at 96 DPI, the unit of every designed size.
Rect work_area();
// A text's size on one line in the font as the form draws it, in pixels at 96 DPI,
// rounded up.
TextSize text_size(const Form& form, const Font& font, std::string_view text);

// What each kind of control that not every program has adds to the backend's windows,
// named only by that kind's Control::kind_peer: the launcher, with a label, a progress bar
// and a button, links no grid, picture decoder or screen reader object. A backend defines
// KindPeer as it needs; nullptr where it adds nothing.
const KindPeer* edit_peer();
const KindPeer* picture_peer();
const KindPeer* grid_peer();

}  // namespace ui::backend
