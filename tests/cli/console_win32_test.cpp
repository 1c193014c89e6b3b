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
#include <functional>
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
    return Run(Tool(), L"texts dump \"" + text_.wstring() + L"\"", output);
  }

  // Runs the tool `tool` with the arguments, `output` as its standard output and error.
  static DWORD Run(const fs::path& tool, const std::wstring& args, HANDLE output) {
    std::wstring command = L"\"" + tool.wstring() + L"\" " + args;
    STARTUPINFOW start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = nullptr;
    start.hStdOutput = output;
    start.hStdError = output;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &start, &process)) {
      ADD_FAILURE() << "cannot start " << tool.string() << ": " << GetLastError();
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

// Runs the tool with a pipe as its standard output and error: what came through it.
std::string ThroughAPipe(const std::function<DWORD(HANDLE)>& run, DWORD expected_code) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE read = nullptr, write = nullptr;
  if (!CreatePipe(&read, &write, &inherit, 0)) return "(no pipe)";
  SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
  EXPECT_EQ(run(write), expected_code);
  CloseHandle(write);
  std::string bytes;
  char piece[256];
  for (DWORD got = 0; ReadFile(read, piece, sizeof piece, &got, nullptr) && got > 0;) {
    bytes.append(piece, got);
  }
  CloseHandle(read);
  return bytes;
}

TEST_F(Console, APipeGetsUtf8Bytes) {
  EXPECT_EQ(ThroughAPipe([this](HANDLE pipe) { return Dump(pipe); }, 0),
            "T\t9604\tSchlie\xC3\x9F"
            "en\n");
}

// Where a message on Linux names a build folder or a Debian package, the Windows tool says
// what a Windows user can do; the dry run, which stands on Linux drives, says where it runs.
TEST_F(Console, MessagesSayWhatAWindowsUserCanDo) {
  // The tool alone in a folder, with no Windows build beside it to take setup.exe from.
  const fs::path folder = text_.parent_path() / (text_.filename().wstring() + L"-tool");
  fs::create_directories(folder / L"medium");
  const fs::path tool = folder / L"weiherix-medium.exe";
  fs::copy_file(Tool(), tool, fs::copy_options::overwrite_existing);
  const std::wstring medium = L"\"" + (folder / L"medium").wstring() + L"\"";
  const std::string shown = (folder / L"medium").string();
  const struct {
    std::wstring args;
    DWORD code;
    std::string message;
  } kCases[] = {
      {L"medium simulate " + medium, 2,
       "medium simulate runs on Linux only; on Windows, start setup.exe of the medium (or the "
       "bundle) in a test machine instead\n"},
      {L"medium bundle " + medium + L" \"" + (folder / L"out.exe").wstring() + L"\"", 1,
       shown + ": no setup.exe in the medium: copy the setup.exe of a release into it\n"},
      {L"medium iso " + medium + L" \"" + (folder / L"out.iso").wstring() + L"\"", 1,
       "xorriso.exe is not installed: put it into a folder that PATH names\n"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(ThroughAPipe([&](HANDLE pipe) { return Run(tool, c.args, pipe); }, c.code),
              c.message);
  }
  fs::remove_all(folder);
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
