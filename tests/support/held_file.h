// A file that another program holds open for reading, sharing reading and writing but not
// deletion, as a virus scanner or the search indexer does just after the file was written:
// a rename of it, a replace of it and a delete of it fail with 32 meanwhile. Under Windows
// another handle holds it; the posix drives, whose sharing knows no other program, stand
// it in by faults that last so long on the virtual clock (support/fault_drives.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace support {

class HeldFile {
 public:
  static constexpr std::uint32_t kForGood = 0xFFFFFFFF;

  // Holds the file (a program path in code page 1252, which must exist) from now on for
  // `ms` milliseconds, or with kForGood as long as the object lives.
  HeldFile(const std::string& path, std::uint32_t ms);
  ~HeldFile();
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;

 private:
  struct Holder;
  std::unique_ptr<Holder> holder_;
};

}  // namespace support
