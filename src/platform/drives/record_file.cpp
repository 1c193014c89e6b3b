// The portable half of the file layer: the pending result code and buffered record I/O
// on top of the raw handles of the installed file system.
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/drives/files.h"
#include "platform/drives/native.h"
#include "platform/held_files.h"

namespace platform {

namespace {
int pending = 0;
constexpr std::uint32_t kBufferBytes = 256 * 1024;
constexpr std::uint32_t kDirectBytes = 16 * 1024;
}  // namespace

int io_result() {
  const int c = pending;
  pending = 0;
  return c;
}

void io_fail(int code) {
  if (code != 0) pending = code;
}

struct RecordFile::State {
  native::Handle handle = 0;
  std::string path;  // as resolved by the backend
  std::uint32_t record_size = 1;
  bool writable = false;
  std::uint64_t position = 0;  // in records
  std::uint64_t size_bytes = 0;
  // Read buffer: bytes [buffer_start, buffer_start + buffered) of the file. Allocated at
  // the first read and never cleared: filling it is the only write it needs.
  std::unique_ptr<std::uint8_t[]> buffer;
  std::uint32_t buffered = 0;
  std::uint64_t buffer_start = 0;
  std::uint32_t buffer_bytes = kBufferBytes;  // how much one fill asks for

  std::uint64_t offset() const { return position * record_size; }

  // Reads `length` bytes at `at` through the buffer; returns the bytes delivered.
  int read_bytes(std::uint64_t at, std::uint8_t* out, std::uint32_t length, std::uint32_t& done) {
    done = 0;
    // Large reads that the buffer does not hold go straight to the system: the buffer is
    // there to spare small records a system call each, not to copy blocks twice.
    const bool buffered_here = at >= buffer_start && at < buffer_start + buffered;
    if (length >= kDirectBytes && !buffered_here) {
      return native::file_system().read_at(handle, at, out, length, done);
    }
    while (done < length) {
      const std::uint64_t want = at + done;
      if (want < buffer_start || want >= buffer_start + buffered) {
        if (int c = fill(want); c != 0) return c;
        if (buffered == 0) return 0;
      }
      const std::uint64_t skip = want - buffer_start;
      const auto n = static_cast<std::uint32_t>(
          std::min<std::uint64_t>(length - done, buffered - skip));
      std::memcpy(out + done, buffer.get() + skip, n);
      done += n;
    }
    return 0;
  }

  int fill(std::uint64_t at) {
    if (!buffer) buffer.reset(new std::uint8_t[buffer_bytes]);
    buffer_start = at;
    std::uint32_t got = 0;
    const int c = native::file_system().read_at(handle, at, buffer.get(), buffer_bytes, got);
    buffered = c == 0 ? got : 0;
    return c;
  }

  // Keeps the read buffer true to what was just written at [at, at + length).
  void written(std::uint64_t at, const std::uint8_t* data, std::uint32_t length) {
    const std::uint64_t end = at + length;
    const std::uint64_t buf_end = buffer_start + buffered;
    if (end > at && at < buf_end && end > buffer_start) {
      const std::uint64_t from = std::max(at, buffer_start);
      const std::uint64_t to = std::min(end, buf_end);
      std::memcpy(buffer.get() + (from - buffer_start), data + (from - at), to - from);
    }
    size_bytes = std::max(size_bytes, end);
  }
};

RecordFile::RecordFile() = default;

RecordFile::~RecordFile() {
  if (s_) native::file_system().close_file(s_->handle);
}

bool RecordFile::is_open() const { return s_ != nullptr; }

void RecordFile::read_ahead(std::uint32_t bytes) {
  bytes = std::max(bytes, kDirectBytes);
  if (!s_ || bytes == s_->buffer_bytes) return;
  s_->buffer_bytes = bytes;
  s_->buffer.reset();
  s_->buffered = 0;
}

bool RecordFile::open(std::string_view path, std::uint32_t record_size, std::uint8_t mode) {
  return open_or_create(path, record_size, mode != open_mode::kWriteOnly,
                        mode != open_mode::kReadOnly,
                        static_cast<int>(native::Disposition::open_existing));
}

bool RecordFile::create(std::string_view path, std::uint32_t record_size) {
  return open_or_create(path, record_size, true, true,
                        static_cast<int>(native::Disposition::create_always));
}

bool RecordFile::create_new(std::string_view path, std::uint32_t record_size) {
  return open_or_create(path, record_size, true, true,
                        static_cast<int>(native::Disposition::create_new));
}

bool RecordFile::open_or_create(std::string_view path, std::uint32_t record_size, bool read,
                                bool write, int disposition) {
  if (s_) close();
  auto s = std::make_unique<State>();
  s->record_size = record_size == 0 ? 1 : record_size;
  s->writable = write;
  const auto how = static_cast<native::Disposition>(disposition);
  // A file created over one that another program holds for a moment is tried again.
  HeldFileRetry retry;
  int c = 0;
  do {
    c = native::file_system().open_file(path, native::Access{read, write}, how, s->handle, s->path);
  } while (c != 0 && how == native::Disposition::create_always &&
           retry.again(native::held_may_clear(c, path)));
  if (c == 0) {
    c = native::file_system().file_size(s->handle, s->size_bytes);
    if (c != 0) native::file_system().close_file(s->handle);
  }
  if (c != 0) {
    io_fail(c);
    return false;
  }
  s_ = std::move(s);
  return true;
}

namespace {
// The state of an open file for an operation, or null (with its code stored) when the
// file is not open or the operation is not admitted.
RecordFile::State* usable(const std::unique_ptr<RecordFile::State>& s, native::FileOp op) {
  if (!s) {
    io_fail(code::kFileNotOpen);
    return nullptr;
  }
  if (int refused = native::admission(op, s->path); refused != 0) {
    io_fail(refused);
    return nullptr;
  }
  return s.get();
}
}  // namespace

bool RecordFile::close() {
  if (!s_) {
    io_fail(code::kFileNotOpen);
    return false;
  }
  const int refused = native::admission(native::FileOp::close, s_->path);
  const int c = native::file_system().close_file(s_->handle);
  s_.reset();
  io_fail(refused != 0 ? refused : c);
  return refused == 0 && c == 0;
}

bool RecordFile::flush() {
  State* s = usable(s_, native::FileOp::flush);
  if (!s) return false;
  const int c = native::file_system().flush_file(s->handle);
  io_fail(c);
  return c == 0;
}

bool RecordFile::read(void* record) {
  State* s = usable(s_, native::FileOp::read);
  if (!s) return false;
  std::uint32_t got = 0;
  int c = s->read_bytes(s->offset(), static_cast<std::uint8_t*>(record), s->record_size, got);
  if (c == 0 && got < s->record_size) c = code::kReadPastEnd;
  if (c != 0) {
    io_fail(c);
    return false;
  }
  ++s->position;
  return true;
}

std::uint32_t RecordFile::block_read(void* buffer, std::uint32_t count) {
  State* s = usable(s_, native::FileOp::read);
  if (!s) return 0;
  const std::uint64_t left = s->size_bytes > s->offset() ? s->size_bytes - s->offset() : 0;
  const auto records = static_cast<std::uint32_t>(std::min<std::uint64_t>(count, left / s->record_size));
  std::uint32_t got = 0;
  const int c = s->read_bytes(s->offset(), static_cast<std::uint8_t*>(buffer),
                              records * s->record_size, got);
  io_fail(c);
  const std::uint32_t whole = got / s->record_size;
  s->position += whole;
  return whole;
}

std::uint32_t RecordFile::block_write(const void* buffer, std::uint32_t count) {
  State* s = usable(s_, native::FileOp::write);
  if (!s) return 0;
  if (!s->writable) {
    io_fail(code::kAccessDenied);
    return 0;
  }
  const auto* bytes = static_cast<const std::uint8_t*>(buffer);
  const std::uint64_t at = s->offset();
  std::uint32_t done = 0;
  int c = native::file_system().write_at(s->handle, at, bytes, count * s->record_size, done);
  s->written(at, bytes, done);
  const std::uint32_t whole = done / s->record_size;
  s->position += whole;
  if (c == 0 && whole < count) c = code::kWriteFailed;
  io_fail(c);
  return whole;
}

bool RecordFile::write(const void* record) { return block_write(record, 1) == 1; }

bool RecordFile::seek(std::uint64_t record) {
  State* s = usable(s_, native::FileOp::seek);
  if (!s) return false;
  s->position = record;
  return true;
}

std::uint64_t RecordFile::position() const { return s_ ? s_->position : 0; }

std::uint64_t RecordFile::size() {
  if (!s_) {
    io_fail(code::kFileNotOpen);
    return 0;
  }
  return s_->size_bytes / s_->record_size;
}

bool RecordFile::eof() {
  if (!s_) {
    io_fail(code::kFileNotOpen);
    return true;
  }
  // A typed file ends after its last whole record; bytes behind it are no record.
  return s_->position >= s_->size_bytes / s_->record_size;
}

}  // namespace platform
