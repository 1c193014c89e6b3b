#include <windows.h>

#include <string>

#include "platform/system_libraries.h"

namespace platform {

void restrict_library_search() {
  // Looked up, not imported: a program that imports a function the system lacks does not
  // start at all, and Windows 7 has this one only with its updates.
  using SetDefaultDllDirectories = BOOL WINAPI(DWORD);
  const auto set_default = reinterpret_cast<SetDefaultDllDirectories*>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories")));
  if (set_default && set_default(LOAD_LIBRARY_SEARCH_SYSTEM32)) return;
  SetDllDirectoryW(L"");
}

namespace {

HMODULE load(const wchar_t* library) {
  HMODULE module = LoadLibraryExW(library, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (module || GetLastError() != ERROR_INVALID_PARAMETER) return module;
  // A system without the search flags: the DLL by its full path, and the DLLs it imports
  // looked for in its folder before the program's.
  wchar_t folder[MAX_PATH];
  const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return nullptr;
  const std::wstring path = std::wstring(folder, length) + L'\\' + library;
  return LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

}  // namespace

bool load_system_library(const wchar_t* library) { return load(library) != nullptr; }

void* system_function(const wchar_t* library, const char* function) {
  HMODULE module = load(library);
  return module ? reinterpret_cast<void*>(GetProcAddress(module, function)) : nullptr;
}

}  // namespace platform
