/*
 * Puts what Active Accessibility tells of a window's client area into one line of text.
 * describe_accessible fetches the object, has describe_one write role, name, value and states for
 * the object itself and then for its children, and puts the selection and focus from named_child
 * between them. quoted_text and named_child take the getter to call as a member pointer. Each
 * helper frees the strings and variants it had filled, and describe_accessible releases the object
 * once the line is complete.
 */
#include "accessible.h"

// After windows.h, whose declarations it builds on.
#include <oleacc.h>

namespace wxdrive {

namespace {

// The getters take the child as a VARIANT: CHILDID_SELF, which is 0, means the object itself, and
// numbers from 1 on mean its children.
VARIANT child_id(LONG child) {
  VARIANT id;
  VariantInit(&id);
  id.vt = VT_I4;
  id.lVal = child;
  return id;
}

std::wstring role_name(LONG role) {
  switch (role) {
    case ROLE_SYSTEM_LIST:
      return L"list";
    case ROLE_SYSTEM_LISTITEM:
      return L"item";
    case ROLE_SYSTEM_TEXT:
      return L"text";
    case ROLE_SYSTEM_PUSHBUTTON:
      return L"button";
    case ROLE_SYSTEM_STATICTEXT:
      return L"label";
    case ROLE_SYSTEM_CLIENT:
      return L"client";
    default:
      return L"role " + std::to_wstring(role);
  }
}

// A text of the object, quoted, or nothing where it has none.
std::wstring quoted_text(IAccessible* object, LONG child,
                         HRESULT (STDMETHODCALLTYPE IAccessible::*get)(VARIANT, BSTR*)) {
  BSTR text = nullptr;
  const HRESULT result = (object->*get)(child_id(child), &text);
  std::wstring out;
  // S_FALSE also counts as success but brings no text, hence the test for S_OK. A BSTR carries its
  // own length, which holds even with a null character inside.
  if (result == S_OK && text) out = L" \"" + std::wstring(text, SysStringLen(text)) + L"\"";
  SysFreeString(text);
  return out;
}

std::wstring describe_one(IAccessible* object, LONG child) {
  std::wstring out;
  VARIANT role, state;
  VariantInit(&role);
  VariantInit(&state);
  // A role can also come as a string; that is reported as "no role" here.
  out = SUCCEEDED(object->get_accRole(child_id(child), &role)) && role.vt == VT_I4
            ? role_name(role.lVal)
            : L"no role";
  out += quoted_text(object, child, &IAccessible::get_accName);
  out += quoted_text(object, child, &IAccessible::get_accValue);
  if (SUCCEEDED(object->get_accState(child_id(child), &state)) && state.vt == VT_I4) {
    const struct {
      LONG bit;
      const wchar_t* name;
    } states[] = {{STATE_SYSTEM_SELECTED, L"selected"},
                  {STATE_SYSTEM_FOCUSED, L"focused"},
                  {STATE_SYSTEM_UNAVAILABLE, L"unavailable"},
                  {STATE_SYSTEM_OFFSCREEN, L"offscreen"}};
    for (const auto& s : states) {
      if (state.lVal & s.bit) out += std::wstring(L" ") + s.name;
    }
  }
  VariantClear(&role);
  VariantClear(&state);
  return out;
}

// The child that get_accSelection or get_accFocus names: "selection 2".
std::wstring named_child(const wchar_t* what, IAccessible* object,
                         HRESULT (STDMETHODCALLTYPE IAccessible::*get)(VARIANT*)) {
  VARIANT id;
  VariantInit(&id);
  std::wstring out;
  // S_OK only, since S_FALSE means that no child is selected or focused. An answer that is not a
  // plain number is written as "of several".
  if ((object->*get)(&id) == S_OK) {
    out = std::wstring(what) + L" " +
          (id.vt == VT_I4 ? std::to_wstring(id.lVal) : std::wstring(L"of several"));
  }
  VariantClear(&id);
  return out;
}

}  // namespace

bool describe_accessible(HWND window, std::wstring& description) {
  IAccessible* object = nullptr;
  const HRESULT found = AccessibleObjectFromWindow(window, OBJID_CLIENT, __uuidof(IAccessible),
                                                   reinterpret_cast<void**>(&object));
  if (FAILED(found) || !object) {
    description = L"no accessible object (error " + std::to_wstring(found) + L")";
    return false;
  }
  description = describe_one(object, CHILDID_SELF);
  std::wstring named = named_child(L"selection", object, &IAccessible::get_accSelection);
  const std::wstring focus = named_child(L"focus", object, &IAccessible::get_accFocus);
  // The comma appears only between two parts: "selection 2, focus 2", but "focus 2" alone.
  if (!focus.empty()) named += (named.empty() ? L"" : L", ") + focus;
  if (!named.empty()) description += L" (" + named + L")";
  LONG count = 0;
  if (SUCCEEDED(object->get_accChildCount(&count)) && count > 0) {
    description += L":";
    // Child numbers start at 1, and the parent object answers for each of them.
    for (LONG child = 1; child <= count; ++child) {
      description += (child == 1 ? L" " : L"; ") + describe_one(object, child);
    }
  }
  object->Release();
  return true;
}

}  // namespace wxdrive
