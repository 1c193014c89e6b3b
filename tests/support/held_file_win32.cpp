// Under Windows a handle of its own holds the file, and a thread lets it go when the time
// is up, as the other program would.
#include <windows.h>

#include <thread>

#include "support/held_file.h"
#include "text/cp1252.h"

namespace support {

struct HeldFile::Holder {
  HANDLE file = INVALID_HANDLE_VALUE;
  HANDLE ended = CreateEventW(nullptr, TRUE, FALSE, nullptr);  // set when the object goes
  std::thread letting_go;
};

HeldFile::HeldFile(const std::string& path, std::uint32_t ms) : holder_(new Holder) {
  holder_->file =
      CreateFileW(cp1252::to_wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  Holder& h = *holder_;
  h.letting_go = std::thread([&h, ms] {
    WaitForSingleObject(h.ended, ms == kForGood ? INFINITE : ms);
    CloseHandle(h.file);
  });
}

HeldFile::~HeldFile() {
  SetEvent(holder_->ended);
  holder_->letting_go.join();
  CloseHandle(holder_->ended);
}

}  // namespace support
