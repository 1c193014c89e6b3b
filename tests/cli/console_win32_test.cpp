// weiherix-medium.exe on Windows writes a console's characters as UTF-16 and a pipe's (or a
// file's) as UTF-8 bytes, so that "Schließen" is right in a German console (code page 850)
// and in a script that reads the output alike.
//
// Under Wine a console of the test's own works as on Windows: AllocConsole gives the
// process one (Wine's conhost, also without a terminal and under Xvfb), the tool started
// with its screen buffer as standard output writes to it, and ReadConsoleOutputCharacterW
// reads the characters back from the buffer. A pipe is read as it is.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "formats/message_text.h"
#include "medium/texts.h"
#include "text/cp1252.h"

namespace {

namespace fs = std::filesystem;
using cp1252::literals::operator""_cp;

// The tool of this build, beside the test programs' folder.
fs::path Tool() {
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  return (fs::path(self).parent_path() / WX_MEDIUM_EXE).lexically_normal();
}

class Console : public testing::Test {
 protected:
  Console() {
    const std::string bytes =
        medium::encode_text_file({formats::MessageRecord{'T', 9604, std::string("Schließen"_cp)}});
    text_ = fs::temp_directory_path() / ("wx_console_" + std::to_string(GetCurrentProcessId()));
    std::ofstream(text_, std::ios::binary) << bytes;
  }
  ~Console() override { fs::remove(text_); }

  // Runs "texts dump" with `output` as its standard output and error; its exit code.
  DWORD Dump(HANDLE output) {
    std::wstring command = L"\"" + Tool().wstring() + L"\" texts dump \"" + text_.wstring() + L"\"";
    STARTUPINFOW start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = nullptr;
    start.hStdOutput = output;
    start.hStdError = output;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &start, &process)) {
      ADD_FAILURE() << "cannot start " << Tool().string() << ": " << GetLastError();
      return 255;
    }
    WaitForSingleObject(process.hProcess, 60000);
    DWORD code = 255;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return code;
  }

  fs::path text_;
};

TEST_F(Console, APipeGetsUtf8Bytes) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE read = nullptr, write = nullptr;
  ASSERT_TRUE(CreatePipe(&read, &write, &inherit, 0));
  SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
  EXPECT_EQ(Dump(write), 0u);
  CloseHandle(write);
  std::string bytes;
  char piece[256];
  for (DWORD got = 0; ReadFile(read, piece, sizeof piece, &got, nullptr) && got > 0;) {
    bytes.append(piece, got);
  }
  CloseHandle(read);
  EXPECT_EQ(bytes,
            "T\t9604\tSchlie\xC3\x9F"
            "en\n");
}

TEST_F(Console, AConsoleGetsItsCharacters) {
  // A console of this process's own, whatever it had; its standard handles stay as ctest
  // gave them.
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE), err = GetStdHandle(STD_ERROR_HANDLE);
  FreeConsole();
  ASSERT_TRUE(AllocConsole()) << GetLastError();
  SetStdHandle(STD_OUTPUT_HANDLE, out);
  SetStdHandle(STD_ERROR_HANDLE, err);
  // A code page that shows "ß" as another character, as a German console's 850 shows
  // UTF-8 bytes: only UTF-16 gets it right.
  SetConsoleOutputCP(850);
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  const HANDLE screen =
      CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  &inherit, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(screen, INVALID_HANDLE_VALUE) << GetLastError();
  EXPECT_EQ(Dump(screen), 0u);
  CONSOLE_SCREEN_BUFFER_INFO info{};
  ASSERT_TRUE(GetConsoleScreenBufferInfo(screen, &info));
  std::wstring first(static_cast<std::size_t>(info.dwSize.X), L' ');
  DWORD got = 0;
  ASSERT_TRUE(ReadConsoleOutputCharacterW(screen, first.data(), static_cast<DWORD>(first.size()),
                                          COORD{0, 0}, &got));
  first.resize(got);
  EXPECT_EQ(first.substr(0, first.find_last_not_of(L' ') + 1), L"T       9604    Schließen")
      << "the first line of the console";
  CloseHandle(screen);
  FreeConsole();
}

}  // namespace
