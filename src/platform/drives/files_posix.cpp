// The posix stand-in for Windows drives and files: drive letters mapped to host folders,
// a current folder per drive, names matched without regard to case, names stored on the
// host in UTF-8, Windows sharing rules between the files this process holds open, and
// per-drive free-space quotas.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <optional>
#include <vector>

#include "platform/drives/files.h"
#include "platform/drives/files_posix.h"
#include "platform/drives/native.h"
#include "platform/drives/search_rules.h"
#include "text/cp1252.h"

namespace platform {

namespace {

struct Drive {
  std::string host;
  std::string cwd = "\\";  // absolute folder on the drive, without trailing backslash
  bool quota = false;
  std::int64_t free = 0;
};

struct OpenFile {
  std::string host;
  char drive = 0;
  native::Access access;
  native::Access share;
  bool share_delete = false;  // whether others may rename or delete the file meanwhile
};

struct State {
  std::array<std::optional<Drive>, 26> drives;
  char current_drive = 'C';
  std::map<native::Handle, OpenFile> open_files;
  // Whether a flush or a rename waits until the disk holds it; reset says no.
  bool durable = true;
};

// Never destroyed: files held in static objects elsewhere close at exit and still find it.
State& st() {
  static State* state = new State;
  return *state;
}

std::string upper_text(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = cp1252::upper(c);
  return out;
}

Drive* drive_of(char letter) {
  letter = cp1252::upper(letter);
  if (letter < 'A' || letter > 'Z') return nullptr;
  auto& d = st().drives[letter - 'A'];
  return d ? &*d : nullptr;
}

int errno_code(int e) {
  switch (e) {
    case ENOENT: return code::kFileNotFound;
    case ENOTDIR: return code::kPathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR: return code::kAccessDenied;
    case EROFS: return code::kWriteProtected;
    case ENOSPC:
    case EDQUOT: return code::kWriteFailed;
    case EEXIST: return code::kAlreadyExists;
    case EBUSY:
    case ETXTBSY: return code::kSharingViolation;
    case ENAMETOOLONG: return 206;
    default: return 31;  // a general failure of the device
  }
}

bool valid_component(std::string_view c, bool wildcards) {
  for (char ch : c) {
    const auto b = static_cast<unsigned char>(ch);
    if (b < 0x20) return false;
    if (std::string_view("<>:\"|").find(ch) != std::string_view::npos) return false;
    if (!wildcards && (ch == '*' || ch == '?')) return false;
  }
  return true;
}

// A program path taken apart: its drive and its folder names from the drive's root.
struct Parsed {
  int code = 0;
  char drive = 0;
  std::vector<std::string> parts;
  std::string full;  // "D:\A\B" as the program spelled it
};

Parsed parse(std::string_view path, bool wildcards_in_last = false) {
  Parsed p;
  std::string s(path);
  std::replace(s.begin(), s.end(), '/', '\\');
  std::string_view rest = s;
  if (rest.size() >= 2 && rest[1] == ':') {
    p.drive = cp1252::upper(rest[0]);
    rest.remove_prefix(2);
  } else {
    p.drive = st().current_drive;
  }
  Drive* d = drive_of(p.drive);
  if (!d) {
    p.code = (p.drive >= 'A' && p.drive <= 'Z') ? code::kPathNotFound : code::kInvalidName;
    return p;
  }
  std::string joined;
  if (rest.empty() || rest[0] != '\\') joined = d->cwd + "\\";
  joined += rest;
  std::size_t start = 0;
  std::vector<std::string_view> raw;
  while (start <= joined.size()) {
    const std::size_t end = std::min(joined.find('\\', start), joined.size());
    raw.push_back(std::string_view(joined).substr(start, end - start));
    start = end + 1;
  }
  for (std::size_t i = 0; i < raw.size(); ++i) {
    std::string_view c = raw[i];
    if (c.empty() || c == ".") continue;
    if (c == "..") {
      if (!p.parts.empty()) p.parts.pop_back();
      continue;
    }
    if (!valid_component(c, wildcards_in_last && i + 1 == raw.size())) {
      p.code = code::kInvalidName;
      return p;
    }
    p.parts.emplace_back(c);
  }
  p.full = std::string(1, p.drive) + ":\\";
  for (std::size_t i = 0; i < p.parts.size(); ++i) p.full += (i ? "\\" : "") + p.parts[i];
  // Windows takes no longer path, whatever the host could.
  if (p.full.size() > kMaxPath) p.code = code::kPathTooLong;
  return p;
}

bool fail(int c) {
  io_fail(c);
  return false;
}

bool host_is_dir(const std::string& host) {
  struct stat st;
  return ::stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A Windows drive holds folders and files only: a device or a pipe behind a name is no
// file the program can read, and opening a pipe nobody writes to would wait for ever.
bool host_is_other(const std::string& host) {
  struct stat st;
  return ::stat(host.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode);
}

// Opens an existing file to use as it is, without waiting, in case a pipe took the file's
// place since the look before; what opened must be a file. The descriptor, or -1 with the
// code in `code`.
int open_regular(const std::string& host, int flags, int& code) {
  const int fd = ::open(host.c_str(), flags | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    code = errno == ENXIO ? code::kAccessDenied : errno_code(errno);
    return -1;
  }
  struct stat opened;
  if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) ||
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    ::close(fd);
    code = code::kAccessDenied;
    return -1;
  }
  return fd;
}

// The host name of the entry of `folder` whose name equals `name` but for case.
std::optional<std::string> find_in_folder(const std::string& folder, std::string_view name) {
  const std::string exact = cp1252::to_utf8(name);
  struct stat st;
  if (::lstat((folder + "/" + exact).c_str(), &st) == 0) return exact;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return std::nullopt;
  std::optional<std::string> found;
  while (dirent* e = ::readdir(dir)) {
    const auto converted = cp1252::from_utf8(e->d_name);
    if (converted && cp1252::equal_ignoring_case(*converted, name)) {
      found = e->d_name;
      break;
    }
  }
  ::closedir(dir);
  return found;
}

// Host path of the folder that holds the last part, and of the last part itself.
struct Located {
  int code = 0;
  std::string folder;
  std::string host;  // the entry; it may not exist
  bool exists = false;
};

Located locate(const Parsed& p, std::size_t parts) {
  Located l;
  const Drive* d = drive_of(p.drive);
  if (!host_is_dir(d->host)) {
    l.code = code::kPathNotFound;
    return l;
  }
  std::string host = d->host;
  for (std::size_t i = 0; i + 1 < parts; ++i) {
    const auto name = find_in_folder(host, p.parts[i]);
    if (!name || !host_is_dir(host + "/" + *name)) {
      l.code = code::kPathNotFound;
      return l;
    }
    host += "/" + *name;
  }
  l.folder = host;
  if (parts == 0) {
    l.host = host;
    l.exists = true;
    return l;
  }
  const auto name = find_in_folder(host, p.parts[parts - 1]);
  l.exists = name.has_value();
  l.host = host + "/" + (name ? *name : cp1252::to_utf8(p.parts[parts - 1]));
  return l;
}

Located locate(const Parsed& p) { return locate(p, p.parts.size()); }

// Windows refuses an open whose access another open does not share, or whose sharing
// does not allow an access another open already has.
bool sharing_conflict(const std::string& host, native::Access access, native::Access share) {
  for (const auto& [handle, f] : st().open_files) {
    if (f.host != host) continue;
    if ((access.read && !f.share.read) || (access.write && !f.share.write)) return true;
    if ((f.access.read && !share.read) || (f.access.write && !share.write)) return true;
  }
  return false;
}

// Whether an open of the file forbids renaming or deleting it.
bool held_against_deletion(const std::string& host) {
  return std::any_of(st().open_files.begin(), st().open_files.end(), [&](const auto& e) {
    return e.second.host == host && !e.second.share_delete;
  });
}

std::uint64_t host_size(const std::string& host) {
  struct stat st;
  return ::stat(host.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

FileStamp stamp_of(std::time_t t) {
  std::tm tm{};
  ::localtime_r(&t, &tm);
  FileStamp s;
  s.year = static_cast<std::uint16_t>(tm.tm_year + 1900);
  s.month = static_cast<std::uint8_t>(tm.tm_mon + 1);
  s.day = static_cast<std::uint8_t>(tm.tm_mday);
  s.hour = static_cast<std::uint8_t>(tm.tm_hour);
  s.minute = static_cast<std::uint8_t>(tm.tm_min);
  s.second = static_cast<std::uint8_t>(tm.tm_sec & ~1);
  return s;
}

std::optional<DirEntry> entry_of(const std::string& folder, const std::string& host_name,
                                 std::string name) {
  struct stat st;
  if (::stat((folder + "/" + host_name).c_str(), &st) != 0) return std::nullopt;
  DirEntry e;
  e.name = std::move(name);
  if (S_ISDIR(st.st_mode)) {
    e.attributes |= attr::kDirectory;
  } else {
    e.attributes |= attr::kArchive;
    e.size = static_cast<std::uint64_t>(st.st_size);
  }
  if (!(st.st_mode & S_IWUSR)) e.attributes |= attr::kReadOnly;
  if (!e.name.empty() && e.name[0] == '.' && e.name != "." && e.name != "..") {
    e.attributes |= attr::kHidden;
  }
  e.modified = stamp_of(st.st_mtime);
  return e;
}

// Puts the names in a host folder on the disk, unless nothing need outlast a loss of
// power (reset); 0 or the code of the failure.
int force_folder(const std::string& host) {
  if (!st().durable) return 0;
  const int folder = ::open(host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return errno_code(errno);
  const int c = ::fsync(folder) == 0 ? 0 : errno_code(errno);
  ::close(folder);
  return c;
}

}  // namespace

namespace native::base {

int open_file(std::string_view path, Access access, Disposition how, Handle& handle,
              std::string& full) {
  const bool create = how != Disposition::open_existing;
  const Parsed p = parse(path);
  full = p.full;
  if (p.code != 0) return p.code;
  if (p.parts.empty()) return code::kAccessDenied;  // the root of a drive is no file
  const Located l = locate(p);
  if (l.code != 0) return l.code;
  if (int refused = admission(create ? FileOp::create : FileOp::open, p.full); refused != 0) {
    return refused;
  }
  if (!create && !l.exists) return code::kFileNotFound;
  if (how == Disposition::create_new && l.exists) return code::kFileExists;
  if (l.exists && (host_is_dir(l.host) || (!create && host_is_other(l.host)))) {
    return code::kAccessDenied;
  }
  // What the program's own opens share, as in the win32 backend: readers let others read,
  // write, rename and delete, writers let others only read.
  const Access share{true, !access.write};
  if (sharing_conflict(l.host, access, share)) return code::kSharingViolation;

  Drive* d = drive_of(p.drive);
  const std::uint64_t old_size = l.exists ? host_size(l.host) : 0;
  int flags = access.write ? (access.read ? O_RDWR : O_WRONLY) : O_RDONLY;
  if (create) flags = O_RDWR | O_CREAT | (how == Disposition::create_new ? O_EXCL : O_TRUNC);
  int refused = 0;
  const int fd = create ? ::open(l.host.c_str(), flags | O_CLOEXEC, 0644)
                        : open_regular(l.host, flags, refused);
  if (fd < 0) return create ? errno_code(errno) : refused;
  if (create && d->quota) d->free += static_cast<std::int64_t>(old_size);
  handle = fd;
  st().open_files[fd] = OpenFile{l.host, p.drive, access, share, !access.write};
  return 0;
}

int read_at(Handle handle, std::uint64_t offset, void* buffer, std::uint32_t length,
            std::uint32_t& done) {
  done = 0;
  auto* out = static_cast<char*>(buffer);
  while (done < length) {
    const ssize_t n = ::pread(static_cast<int>(handle), out + done, length - done,
                              static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno_code(errno);
    if (n == 0) break;
    done += static_cast<std::uint32_t>(n);
  }
  return 0;
}

int write_at(Handle handle, std::uint64_t offset, const void* buffer, std::uint32_t length,
             std::uint32_t& done) {
  done = 0;
  const auto it = st().open_files.find(handle);
  if (it == st().open_files.end()) return code::kFileNotOpen;
  std::uint32_t allowed = length;
  Drive* d = drive_of(it->second.drive);
  const bool quota = d && d->quota && d->free >= 0;
  const std::uint64_t size = quota ? host_size(it->second.host) : 0;
  if (quota) {
    // Growth of the file beyond its size uses free space; writing inside it does not.
    const std::uint64_t room = size + static_cast<std::uint64_t>(d->free);
    allowed = offset >= room ? 0 : static_cast<std::uint32_t>(std::min<std::uint64_t>(length, room - offset));
  }
  const auto* in = static_cast<const char*>(buffer);
  while (done < allowed) {
    const ssize_t n = ::pwrite(static_cast<int>(handle), in + done, allowed - done,
                               static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno_code(errno);
    done += static_cast<std::uint32_t>(n);
  }
  if (quota && offset + done > size) {
    d->free -= static_cast<std::int64_t>(offset + done - size);
  }
  return done < length ? code::kWriteFailed : 0;
}

int file_size(Handle handle, std::uint64_t& size) {
  struct stat st;
  if (::fstat(static_cast<int>(handle), &st) != 0) return errno_code(errno);
  size = static_cast<std::uint64_t>(st.st_size);
  return 0;
}

int close_file(Handle handle) {
  st().open_files.erase(handle);
  return ::close(static_cast<int>(handle)) == 0 ? 0 : errno_code(errno);
}

int flush_file(Handle handle) {
  if (!st().durable) return 0;
  return ::fsync(static_cast<int>(handle)) == 0 ? 0 : errno_code(errno);
}

int find_entries(std::string_view pattern, std::uint32_t attributes,
                 std::vector<DirEntry>& found) {
  found.clear();
  const Parsed p = parse(pattern, true);
  if (p.code != 0) return p.code;
  if (int refused = admission(FileOp::search, p.full); refused != 0) return refused;
  if (p.parts.empty()) return code::kFileNotFound;
  const Located l = locate(p, p.parts.size() - 1);
  if (l.code != 0 || !host_is_dir(l.host)) return code::kPathNotFound;
  const std::string& name_pattern = p.parts.back();
  DIR* dir = ::opendir(l.host.c_str());
  if (!dir) return code::kPathNotFound;
  while (dirent* e = ::readdir(dir)) {
    const std::string host_name = e->d_name;
    const bool dot = host_name == "." || host_name == "..";
    if (dot && p.parts.size() == 1) continue;  // a drive's root has no "." and ".."
    const auto name = cp1252::from_utf8(host_name);
    if (!name || !wildcard_match(name_pattern, *name)) continue;
    auto entry = entry_of(l.host, host_name, *name);
    if (entry && attributes_match(entry->attributes, attributes)) found.push_back(*entry);
  }
  ::closedir(dir);
  // Windows lists a folder in the order of its names; readdir's order is arbitrary.
  std::sort(found.begin(), found.end(), [](const DirEntry& a, const DirEntry& b) {
    return upper_text(a.name) < upper_text(b.name);
  });
  return found.empty() ? code::kFileNotFound : 0;
}

// Parses a path for an operation; the result is the parse's code or the admission's.
int parse_for(std::string_view path, FileOp op, Parsed& p) {
  p = parse(path);
  return p.code != 0 ? p.code : admission(op, p.full);
}

std::string current_directory() {
  const Drive* d = drive_of(st().current_drive);
  const std::string full = std::string(1, st().current_drive) + ":" + (d ? d->cwd : "\\");
  // A refusal here stands for a folder whose name the program cannot write.
  if (int refused = admission(FileOp::current_dir, full); refused != 0) {
    io_fail(refused);
    return {};
  }
  return full;
}

bool change_directory(std::string_view path) {
  Parsed p;
  if (int c = parse_for(path, FileOp::change_dir, p); c != 0) return fail(c);
  const Located l = locate(p);
  if (l.code != 0 || !l.exists || !host_is_dir(l.host)) {
    return fail(l.code != 0 ? l.code : code::kFileNotFound);
  }
  st().current_drive = p.drive;
  drive_of(p.drive)->cwd = p.full.substr(2);
  return true;
}

bool create_folder(std::string_view path) {
  Parsed p;
  if (int c = parse_for(path, FileOp::create_folder, p); c != 0) return fail(c);
  if (p.parts.empty()) return fail(code::kAccessDenied);
  const Located l = locate(p);
  if (l.code != 0) return fail(l.code);
  if (l.exists) return fail(code::kAlreadyExists);
  if (::mkdir(l.host.c_str(), 0755) != 0) return fail(errno_code(errno));
  return true;
}

bool delete_file(std::string_view path) {
  Parsed p;
  if (int c = parse_for(path, FileOp::remove, p); c != 0) return fail(c);
  const Located l = locate(p);
  if (l.code != 0) return fail(l.code);
  if (!l.exists) return fail(code::kFileNotFound);
  if (host_is_dir(l.host)) return fail(code::kAccessDenied);
  if (held_against_deletion(l.host)) return fail(code::kSharingViolation);
  const std::uint64_t size = host_size(l.host);
  if (::unlink(l.host.c_str()) != 0) return fail(errno_code(errno));
  Drive* d = drive_of(p.drive);
  if (d->quota && d->free >= 0) d->free += static_cast<std::int64_t>(size);
  return true;
}

bool rename_file(std::string_view from, std::string_view to) {
  const Parsed f = parse(from);
  if (f.code != 0) return fail(f.code);
  const Parsed t = parse(to);
  if (t.code != 0) return fail(t.code);
  if (int c = admission(FileOp::rename, f.full + " > " + t.full); c != 0) return fail(c);
  if (f.parts.empty() || t.parts.empty()) return fail(code::kAccessDenied);
  if (f.drive != t.drive) return fail(code::kNotSameDevice);
  const Located src = locate(f);
  if (src.code != 0) return fail(src.code);
  if (!src.exists) return fail(code::kFileNotFound);
  if (host_is_dir(src.host)) return fail(code::kAccessDenied);
  const Located dst = locate(t);
  if (dst.code != 0) return fail(dst.code);
  const bool same = dst.exists && dst.host == src.host;  // only the case of the name changes
  if (dst.exists && !same && host_is_dir(dst.host)) return fail(code::kAccessDenied);
  if (held_against_deletion(src.host) || (dst.exists && held_against_deletion(dst.host))) {
    return fail(code::kSharingViolation);
  }
  const std::uint64_t replaced = dst.exists && !same ? host_size(dst.host) : 0;
  const std::string target =
      same ? dst.folder + "/" + cp1252::to_utf8(t.parts.back()) : dst.host;
  if (::rename(src.host.c_str(), target.c_str()) != 0) return fail(errno_code(errno));
  // The new name is durable only once its folder is.
  force_folder(dst.folder);
  Drive* d = drive_of(t.drive);
  if (d->quota && d->free >= 0) d->free += static_cast<std::int64_t>(replaced);
  return true;
}

bool flush_folder(std::string_view path) {
  Parsed p;
  if (int c = parse_for(path, FileOp::flush_folder, p); c != 0) return fail(c);
  const Located l = locate(p);
  if (l.code != 0) return fail(l.code);
  if (!l.exists || !host_is_dir(l.host)) return fail(code::kPathNotFound);
  const int c = force_folder(l.host);
  return c == 0 || fail(c);
}

bool file_exists(std::string_view path) {
  const Parsed p = parse(path);
  if (p.code != 0 || p.parts.empty()) return false;
  if (admission(FileOp::exists, p.full) != 0) return false;
  const Located l = locate(p);
  struct stat st;
  return l.code == 0 && l.exists && ::stat(l.host.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::int64_t free_bytes(char drive) {
  const char letter = drive == 0 ? st().current_drive : cp1252::upper(drive);
  const Drive* d = drive_of(letter);
  if (!d) return -1;
  if (admission(FileOp::free_bytes, std::string(1, letter) + ":\\") != 0) return -1;
  if (d->quota) return d->free;
  struct statvfs vfs;
  if (::statvfs(d->host.c_str(), &vfs) != 0) return -1;
  return static_cast<std::int64_t>(vfs.f_bavail) * static_cast<std::int64_t>(vfs.f_frsize);
}

}  // namespace native::base

std::string date_time_text(const FileStamp& s) {
  // The German default as the system shows it ("d.M.yyyy HH:mm:ss"): day and month without
  // a leading zero, the time with one.
  char text[32];
  std::snprintf(text, sizeof text, "%u.%u.%04u %02u:%02u:%02u", s.day, s.month, s.year, s.hour,
                s.minute, s.second);
  return text;
}

bool same_file(std::string_view a, std::string_view b) {
  struct stat sa, sb;
  const auto host_stat = [](std::string_view path, struct stat& out) {
    const Parsed p = parse(path);
    if (p.code != 0 || p.parts.empty()) return false;
    const Located l = locate(p);
    return l.code == 0 && l.exists && ::stat(l.host.c_str(), &out) == 0;
  };
  return host_stat(a, sa) && host_stat(b, sb) && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

namespace posix {

void map_drive(char letter, std::string host_folder) {
  letter = cp1252::upper(letter);
  if (letter < 'A' || letter > 'Z') return;
  st().drives[letter - 'A'] = Drive{std::move(host_folder)};
}

void unmap_drive(char letter) {
  letter = cp1252::upper(letter);
  if (letter >= 'A' && letter <= 'Z') st().drives[letter - 'A'].reset();
}

void reset() {
  for (const auto& [handle, f] : st().open_files) ::close(static_cast<int>(handle));
  st().open_files.clear();
  for (auto& d : st().drives) d.reset();
  st().durable = false;
  st().current_drive = 'C';
}

void set_free_bytes(char letter, std::int64_t bytes) {
  if (Drive* d = drive_of(letter)) {
    d->quota = true;
    d->free = bytes;
  }
}

void clear_free_bytes(char letter) {
  if (Drive* d = drive_of(letter)) d->quota = false;
}

std::string host_path(std::string_view path) {
  const Parsed p = parse(path);
  if (p.code != 0) return {};
  const Located l = locate(p);
  return l.code == 0 ? l.host : std::string();
}

}  // namespace posix

}  // namespace platform
