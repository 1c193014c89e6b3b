// The picture control, in a file of its own: a program that shows no picture (the
// launcher) then links neither it nor the backend's picture code, nor the imports of that
// code, which a link keeps even where it drops the code itself.
#include <utility>

#include "ui/backend.h"
#include "ui/form.h"

namespace ui {

Picture::Picture(Form& form, std::string name, Rect bounds, std::string resource)
    : Control(form, std::move(name), Kind::picture, bounds), resource_(std::move(resource)) {}

const backend::KindPeer* Picture::kind_peer() const { return backend::picture_peer(); }

}  // namespace ui
