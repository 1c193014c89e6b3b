// What screen readers learn of the program's windows through Active Accessibility. The
// string grid paints itself, so Windows knows nothing of its rows: it answers as a list
// whose items are its rows, each with the text it shows, selected and focused as the grid
// shows them. An edit field is what Windows makes of it, named by its label. Both answer
// WM_GETOBJECT; oleacc.dll, which is no KnownDLL, is loaded from System32 when a screen
// reader first asks, and COM starts on the GUI thread then.
#include "ui/win32/win32_ui.h"
// After windows.h, whose declarations oleacc.h builds on.
#include <oleacc.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/system_libraries.h"
#include "text/cp1252.h"
#include "ui/string_grid.h"

namespace ui::win32 {

namespace {

using LresultFromObjectFn = LRESULT WINAPI(REFIID, WPARAM, LPUNKNOWN);
using CreateStdAccessibleObjectFn = HRESULT WINAPI(HWND, LONG, REFIID, void**);

LresultFromObjectFn* lresult_from_object() {
  static const auto f =
      platform::system_function<LresultFromObjectFn>(L"oleacc.dll", "LresultFromObject");
  return f;
}

// Windows' own object for a part of a window (OBJID_WINDOW, OBJID_CLIENT), with the
// interface asked for; nullptr where there is none.
template <typename Interface>
Interface* standard_object(HWND hwnd, LONG part) {
  static const auto create = platform::system_function<CreateStdAccessibleObjectFn>(
      L"oleacc.dll", "CreateStdAccessibleObject");
  void* object = nullptr;
  if (!create || FAILED(create(hwnd, part, __uuidof(Interface), &object))) return nullptr;
  return static_cast<Interface*>(object);
}

// The GUI thread joins COM's single-threaded apartment for the rest of the process once a
// screen reader asks: its calls then arrive as window messages, which the toolkit's loops
// dispatch.
bool com_ready() {
  static const bool ready = [] {
    static const auto co_initialize =
        platform::system_function<decltype(CoInitializeEx)>(L"ole32.dll", "CoInitializeEx");
    if (!co_initialize) return false;
    const HRESULT result = co_initialize(nullptr, COINIT_APARTMENTTHREADED);
    return SUCCEEDED(result) || result == RPC_E_CHANGED_MODE;
  }();
  return ready;
}

BSTR to_bstr(std::string_view text) {
  const std::wstring wide = cp1252::to_wide(text);
  static const auto alloc =
      platform::system_function<decltype(SysAllocStringLen)>(L"oleaut32.dll", "SysAllocStringLen");
  return alloc ? alloc(wide.data(), static_cast<UINT>(wide.size())) : nullptr;
}

// What VariantInit does, without importing oleaut32 for it: an [out] VARIANT holds nothing.
void variant_init(VARIANT* out) { *out = VARIANT{}; }

void set_child(VARIANT* out, LONG id) {
  variant_init(out);
  out->vt = VT_I4;
  out->lVal = id;
}

bool is_self(const VARIANT& id) { return id.vt == VT_I4 && id.lVal == CHILDID_SELF; }

// An object of ours that is `Interface` (and the interfaces it derives from, `Bases`):
// made with one reference, gone with the last.
template <typename Interface, typename... Bases>
class ComObject : public Interface {
 public:
  virtual ~ComObject() = default;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (iid == __uuidof(IUnknown) || iid == __uuidof(Interface) ||
        ((iid == __uuidof(Bases)) || ...)) {
      *out = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

 private:
  ULONG references_ = 1;
};

// The parts every accessible object answers alike: no late-bound calls (screen readers
// call through the interface), and how it is handed over.
class AccessibleObject : public ComObject<IAccessible, IDispatch> {
 public:
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                   UINT*) override {
    return E_NOTIMPL;
  }

  // Hands the object to the one who asked by WM_GETOBJECT, which holds it from then on.
  LRESULT answer(WPARAM wp) {
    LresultFromObjectFn* const hand_over = lresult_from_object();
    const LRESULT result = hand_over ? hand_over(__uuidof(IAccessible), wp, this) : 0;
    Release();
    return result;
  }
};

// The grid as a list of its scrollable rows: child k (from 1) is row fixed_rows + k - 1.
// It finds the grid through its window at every call: a reader may hold it longer than
// the window lives, and then gets "disconnected".
class GridObject final : public AccessibleObject {
 public:
  explicit GridObject(HWND hwnd) : hwnd_(hwnd) {}

  HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override {
    if (!parent) return E_POINTER;
    *parent = grid() ? standard_object<IDispatch>(hwnd_, OBJID_WINDOW) : nullptr;
    return *parent ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE get_accChildCount(LONG* count) override {
    if (!count) return E_POINTER;
    const StringGrid* g = grid();
    if (!g) return RPC_E_DISCONNECTED;
    *count = rows(*g);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accChild(VARIANT id, IDispatch** child) override {
    if (!child) return E_POINTER;
    *child = nullptr;
    int row = 0;
    const HRESULT checked = check(id, row);
    return checked == S_OK ? S_FALSE : checked;  // rows are simple elements, not objects
  }
  HRESULT STDMETHODCALLTYPE get_accName(VARIANT id, BSTR* name) override {
    if (!name) return E_POINTER;
    *name = nullptr;
    int row = 0;
    const HRESULT checked = check(id, row);
    if (checked != S_OK) return checked;
    const StringGrid& g = *grid();
    std::string text;
    if (!is_self(id)) {
      text = g.row_text(row);
    } else {
      // The list is named by its header.
      for (int r = 0; r < g.fixed_rows(); ++r) {
        const std::string line = g.row_text(r);
        if (!line.empty()) text += (text.empty() ? "" : " ") + line;
      }
    }
    if (text.empty()) return S_FALSE;
    *name = to_bstr(text);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accValue(VARIANT id, BSTR* value) override {
    return nothing(id, value);
  }
  HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT id, BSTR* description) override {
    return nothing(id, description);
  }
  HRESULT STDMETHODCALLTYPE get_accRole(VARIANT id, VARIANT* role) override {
    if (!role) return E_POINTER;
    int row = 0;
    const HRESULT checked = check(id, row);
    if (checked != S_OK) return checked;
    set_child(role, is_self(id) ? ROLE_SYSTEM_LIST : ROLE_SYSTEM_LISTITEM);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accState(VARIANT id, VARIANT* state) override {
    if (!state) return E_POINTER;
    int row = 0;
    const HRESULT checked = check(id, row);
    if (checked != S_OK) return checked;
    const StringGrid& g = *grid();
    const bool focused = GetFocus() == hwnd_;
    LONG bits = STATE_SYSTEM_FOCUSABLE;
    if (is_self(id)) {
      if (focused) bits |= STATE_SYSTEM_FOCUSED;
      if (!IsWindowEnabled(hwnd_)) bits |= STATE_SYSTEM_UNAVAILABLE;
      if (!IsWindowVisible(hwnd_)) bits |= STATE_SYSTEM_INVISIBLE;
    } else {
      bits |= STATE_SYSTEM_SELECTABLE;
      if (row >= g.selection().top && row <= g.selection().bottom) bits |= STATE_SYSTEM_SELECTED;
      if (focused && row == g.row()) bits |= STATE_SYSTEM_FOCUSED;
      const std::vector<int> seen = g.seen_rows();
      if (std::find(seen.begin(), seen.end(), row) == seen.end()) {
        bits |= STATE_SYSTEM_OFFSCREEN | STATE_SYSTEM_INVISIBLE;
      }
    }
    set_child(state, bits);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT id, BSTR* help) override {
    return nothing(id, help);
  }
  HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT id, LONG* topic) override {
    if (!topic) return E_POINTER;
    *topic = 0;
    return nothing(id, file);
  }
  HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT id, BSTR* shortcut) override {
    return nothing(id, shortcut);
  }
  HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* id) override {
    if (!id) return E_POINTER;
    variant_init(id);
    const StringGrid* g = grid();
    if (!g) return RPC_E_DISCONNECTED;
    if (GetFocus() != hwnd_) return S_FALSE;
    set_child(id, child_of(*g, g->row()));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* id) override {
    if (!id) return E_POINTER;
    variant_init(id);
    const StringGrid* g = grid();
    if (!g) return RPC_E_DISCONNECTED;
    std::vector<LONG> selected;
    for (int r = std::max(g->selection().top, g->fixed_rows()); r <= g->selection().bottom; ++r) {
      selected.push_back(child_of(*g, r));
    }
    if (selected.empty()) return S_FALSE;
    if (selected.size() == 1) {
      set_child(id, selected.front());
      return S_OK;
    }
    id->vt = VT_UNKNOWN;
    id->punkVal = new Children(std::move(selected));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT id, BSTR* action) override {
    return nothing(id, action);
  }
  // A reader moves the focus or the selection to a row as the keyboard would.
  HRESULT STDMETHODCALLTYPE accSelect(LONG flags, VARIANT id) override {
    int row = 0;
    const HRESULT checked = check(id, row);
    if (checked != S_OK) return checked;
    if (is_self(id) || (flags & ~(SELFLAG_TAKEFOCUS | SELFLAG_TAKESELECTION)) != 0) {
      return E_INVALIDARG;
    }
    if (flags == SELFLAG_NONE) return S_OK;
    if (flags & SELFLAG_TAKEFOCUS) SetFocus(hwnd_);
    grid()->set_current(grid()->col(), row);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE accLocation(LONG* left, LONG* top, LONG* width, LONG* height,
                                        VARIANT id) override {
    if (!left || !top || !width || !height) return E_POINTER;
    int row = 0;
    const HRESULT checked = check(id, row);
    if (checked != S_OK) return checked;
    RECT place{};
    if (is_self(id)) {
      GetWindowRect(hwnd_, &place);
    } else {
      place = row_place(*grid(), row);
      MapWindowPoints(hwnd_, nullptr, reinterpret_cast<POINT*>(&place), 2);
    }
    *left = place.left;
    *top = place.top;
    *width = place.right - place.left;
    *height = place.bottom - place.top;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE accNavigate(LONG direction, VARIANT start, VARIANT* end) override {
    if (!end) return E_POINTER;
    variant_init(end);
    int row = 0;
    const HRESULT checked = check(start, row);
    if (checked != S_OK) return checked;
    const StringGrid& g = *grid();
    const LONG count = rows(g);
    LONG to = 0;
    if (is_self(start)) {
      if (direction == NAVDIR_FIRSTCHILD) to = 1;
      if (direction == NAVDIR_LASTCHILD) to = count;
    } else if (direction == NAVDIR_NEXT || direction == NAVDIR_DOWN) {
      to = child_of(g, row) + 1;
    } else if (direction == NAVDIR_PREVIOUS || direction == NAVDIR_UP) {
      to = child_of(g, row) - 1;
    }
    if (to < 1 || to > count) return S_FALSE;
    set_child(end, to);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE accHitTest(LONG x, LONG y, VARIANT* id) override {
    if (!id) return E_POINTER;
    variant_init(id);
    const StringGrid* g = grid();
    if (!g) return RPC_E_DISCONNECTED;
    RECT window{};
    GetWindowRect(hwnd_, &window);
    if (!PtInRect(&window, POINT{x, y})) return S_FALSE;
    POINT at{x, y};
    ScreenToClient(hwnd_, &at);
    const int dpi = dpi_of(*g);
    int col = 0, row = 0;
    const bool on_row = g->cell_at(MulDiv(at.x, 96, dpi), MulDiv(at.y, 96, dpi), col, row) &&
                        row >= g->fixed_rows();
    set_child(id, on_row ? child_of(*g, row) : CHILDID_SELF);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT id) override {
    int row = 0;
    const HRESULT checked = check(id, row);
    return checked == S_OK ? DISP_E_MEMBERNOTFOUND : checked;
  }
  HRESULT STDMETHODCALLTYPE put_accName(VARIANT, BSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_accValue(VARIANT, BSTR) override { return E_NOTIMPL; }

 private:
  // The selected rows of a selection of several.
  class Children final : public ComObject<IEnumVARIANT> {
   public:
    explicit Children(std::vector<LONG> ids, std::size_t next = 0)
        : ids_(std::move(ids)), next_(next) {}
    HRESULT STDMETHODCALLTYPE Next(ULONG wanted, VARIANT* out, ULONG* given) override {
      if (!out) return E_POINTER;
      ULONG n = 0;
      for (; n < wanted && next_ < ids_.size(); ++n) set_child(&out[n], ids_[next_++]);
      if (given) *given = n;
      return n == wanted ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Skip(ULONG count) override {
      next_ = std::min(ids_.size(), next_ + static_cast<std::size_t>(count));
      return next_ < ids_.size() ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Reset() override {
      next_ = 0;
      return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Clone(IEnumVARIANT** copy) override {
      if (!copy) return E_POINTER;
      *copy = new Children(ids_, next_);
      return S_OK;
    }

   private:
    std::vector<LONG> ids_;
    std::size_t next_;
  };

  StringGrid* grid() const {
    Control* c = IsWindow(hwnd_) ? control_of(hwnd_) : nullptr;
    return c && c->kind() == Control::Kind::grid ? static_cast<StringGrid*>(c) : nullptr;
  }
  static LONG rows(const StringGrid& g) { return g.row_count() - g.fixed_rows(); }
  static LONG child_of(const StringGrid& g, int row) { return row - g.fixed_rows() + 1; }

  // S_OK for the list itself or one of its rows (then `row`), else why not.
  HRESULT check(const VARIANT& id, int& row) const {
    const StringGrid* g = grid();
    if (!g) return RPC_E_DISCONNECTED;
    if (id.vt != VT_I4 || id.lVal < 0 || id.lVal > rows(*g)) return E_INVALIDARG;
    row = is_self(id) ? -1 : g->fixed_rows() + id.lVal - 1;
    return S_OK;
  }

  // A property neither the list nor its rows have.
  HRESULT nothing(const VARIANT& id, BSTR* out) const {
    if (!out) return E_POINTER;
    *out = nullptr;
    int row = 0;
    const HRESULT checked = check(id, row);
    return checked == S_OK ? DISP_E_MEMBERNOTFOUND : checked;
  }

  // The row's cells that can be seen side by side, in the grid's client area.
  static RECT row_place(const StringGrid& g, int row) {
    const std::vector<int> cols = g.seen_cols();
    if (cols.empty()) return {};
    const Rect first = g.cell_rect(cols.front(), row), last = g.cell_rect(cols.back(), row);
    return scaled({first.left, first.top, last.left + last.width - first.left, first.height},
                  dpi_of(g));
  }

  HWND hwnd_;
};

// Windows' own object for an edit field, named by the field's label; everything else is
// Windows' answer.
class NamedField final : public AccessibleObject {
 public:
  NamedField(HWND hwnd, IAccessible* standard) : hwnd_(hwnd), standard_(standard) {}
  ~NamedField() override { standard_->Release(); }

  HRESULT STDMETHODCALLTYPE get_accName(VARIANT id, BSTR* name) override {
    if (!name) return E_POINTER;
    const Control* c = is_self(id) && IsWindow(hwnd_) ? control_of(hwnd_) : nullptr;
    const Label* label =
        c && c->kind() == Control::Kind::edit ? static_cast<const Edit*>(c)->label() : nullptr;
    if (!label) return standard_->get_accName(id, name);
    *name = to_bstr(label->text());
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** p) override {
    return standard_->get_accParent(p);
  }
  HRESULT STDMETHODCALLTYPE get_accChildCount(LONG* n) override {
    return standard_->get_accChildCount(n);
  }
  HRESULT STDMETHODCALLTYPE get_accChild(VARIANT id, IDispatch** p) override {
    return standard_->get_accChild(id, p);
  }
  HRESULT STDMETHODCALLTYPE get_accValue(VARIANT id, BSTR* v) override {
    return standard_->get_accValue(id, v);
  }
  HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT id, BSTR* d) override {
    return standard_->get_accDescription(id, d);
  }
  HRESULT STDMETHODCALLTYPE get_accRole(VARIANT id, VARIANT* r) override {
    return standard_->get_accRole(id, r);
  }
  HRESULT STDMETHODCALLTYPE get_accState(VARIANT id, VARIANT* s) override {
    return standard_->get_accState(id, s);
  }
  HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT id, BSTR* h) override {
    return standard_->get_accHelp(id, h);
  }
  HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* f, VARIANT id, LONG* t) override {
    return standard_->get_accHelpTopic(f, id, t);
  }
  HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT id, BSTR* k) override {
    return standard_->get_accKeyboardShortcut(id, k);
  }
  HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* id) override {
    return standard_->get_accFocus(id);
  }
  HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* id) override {
    return standard_->get_accSelection(id);
  }
  HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT id, BSTR* a) override {
    return standard_->get_accDefaultAction(id, a);
  }
  HRESULT STDMETHODCALLTYPE accSelect(LONG flags, VARIANT id) override {
    return standard_->accSelect(flags, id);
  }
  HRESULT STDMETHODCALLTYPE accLocation(LONG* l, LONG* t, LONG* w, LONG* h, VARIANT id) override {
    return standard_->accLocation(l, t, w, h, id);
  }
  HRESULT STDMETHODCALLTYPE accNavigate(LONG direction, VARIANT start, VARIANT* end) override {
    return standard_->accNavigate(direction, start, end);
  }
  HRESULT STDMETHODCALLTYPE accHitTest(LONG x, LONG y, VARIANT* id) override {
    return standard_->accHitTest(x, y, id);
  }
  HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT id) override {
    return standard_->accDoDefaultAction(id);
  }
  HRESULT STDMETHODCALLTYPE put_accName(VARIANT id, BSTR n) override {
    return standard_->put_accName(id, n);
  }
  HRESULT STDMETHODCALLTYPE put_accValue(VARIANT id, BSTR v) override {
    return standard_->put_accValue(id, v);
  }

 private:
  HWND hwnd_;
  IAccessible* standard_;
};

bool asks_for_client(LPARAM lp) {
  return static_cast<LONG>(static_cast<DWORD>(lp)) == OBJID_CLIENT;
}

}  // namespace

LRESULT grid_object(HWND hwnd, WPARAM wp, LPARAM lp) {
  if (!asks_for_client(lp) || !lresult_from_object() || !com_ready()) return 0;
  return (new GridObject(hwnd))->answer(wp);
}

namespace {

LRESULT field_object(HWND hwnd, WPARAM wp, LPARAM lp) {
  if (!asks_for_client(lp) || !lresult_from_object() || !com_ready()) return 0;
  IAccessible* standard = standard_object<IAccessible>(hwnd, OBJID_CLIENT);
  if (!standard) return 0;
  return (new NamedField(hwnd, standard))->answer(wp);
}

// An edit field keeps the edit control's own window procedure, which field_proc calls.
struct FieldState : KindState {
  WNDPROC edit_proc = nullptr;
};

// An edit field answers screen readers with its label as its name; everything else is
// the edit control's own.
LRESULT CALLBACK field_proc(HWND hwnd, UINT message, WPARAM wp, LPARAM lp) {
  const ControlWindow* w = window_of(hwnd);
  const auto* state = w ? static_cast<const FieldState*>(w->kind_state.get()) : nullptr;
  if (!state || !state->edit_proc) return DefWindowProcW(hwnd, message, wp, lp);
  if (message == WM_GETOBJECT) {
    if (const LRESULT answer = field_object(hwnd, wp, lp)) return answer;
  }
  return CallWindowProcW(state->edit_proc, hwnd, message, wp, lp);
}

void update_field(ControlWindow& w, bool made) {
  if (!made) return;
  auto state = std::make_unique<FieldState>();
  state->edit_proc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(w.hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(field_proc)));
  w.kind_state = std::move(state);
}

constexpr backend::KindPeer kFieldPeer{nullptr, update_field};

}  // namespace

}  // namespace ui::win32

namespace ui::backend {

const KindPeer* edit_peer() { return &win32::kFieldPeer; }

}  // namespace ui::backend
