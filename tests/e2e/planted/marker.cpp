// A marker DLL of the scenarios with planted DLLs (tests/e2e/run-scenarios, `planted-dlls`):
// named like a system DLL and put beside a program, it says that it was loaded by writing
// the file T:\markers\<its name> in <the program's name>. Every export forwards to the
// system's own DLL by its full path (the .def file the runner writes), so a program that
// loads it runs on as usual. It needs nothing but kernel32 and no C run time.
#include <windows.h>

namespace {

const wchar_t* base_name(const wchar_t* path) {
  const wchar_t* name = path;
  for (const wchar_t* p = path; *p; ++p) {
    if (*p == L'\\' || *p == L'/') name = p + 1;
  }
  return name;
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID) {
  if (reason != DLL_PROCESS_ATTACH) return TRUE;
  wchar_t dll[MAX_PATH], program[MAX_PATH], path[3 * MAX_PATH] = L"T:\\markers\\";
  if (!GetModuleFileNameW(self, dll, MAX_PATH) || !GetModuleFileNameW(nullptr, program, MAX_PATH)) {
    return TRUE;
  }
  lstrcatW(path, base_name(dll));
  lstrcatW(path, L" in ");
  lstrcatW(path, base_name(program));
  CreateDirectoryW(L"T:\\markers", nullptr);
  HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  return TRUE;
}
