// The program's windows are reached from their helpers through a global pointer each
// (setupfrm, infofrm, btabfrm, ...) that names the window only while it is shown.
// ScopedName sets that pointer for a scope and puts the one before back when the scope
// ends, also when the run leaves it early through the end of the program.
#pragma once

namespace ui {

template <typename T>
class ScopedName {
 public:
  ScopedName(T*& global, T& form) : global_(global), outer_(global) { global_ = &form; }
  ~ScopedName() { global_ = outer_; }
  ScopedName(const ScopedName&) = delete;
  ScopedName& operator=(const ScopedName&) = delete;

 private:
  T*& global_;
  T* outer_;
};

}  // namespace ui
