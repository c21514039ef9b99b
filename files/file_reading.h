// Reading a book's files: whole, and only when they are regular files of a sane size.
#pragma once

#include <cstddef>
#include <string>

namespace quillo {

// The largest book file (navigation, SMIL or content file) that is read: ten times the largest
// seen in real books. A larger one, or a sparse file claiming to be, is refused rather than
// exhausting memory.
inline constexpr std::size_t kMaxBookFileBytes = std::size_t{128} << 20;

// Owns a file descriptor: closed when it goes.
class FileDescriptor {
  public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor();
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }

  private:
    int fd_ = -1;
};

// Opens a regular file of at most `limit` bytes for reading; an invalid descriptor when it is
// none (missing, a directory, a FIFO, a device) or larger. Never blocks on a FIFO.
FileDescriptor openRegularFile(const std::string& path, std::size_t limit = kMaxBookFileBytes);

// Reads a whole regular file; false when it cannot be read (missing, a directory, a FIFO, a
// device...) or holds more than `limit` bytes. Never blocks on a FIFO.
bool readRegularFile(const std::string& path, std::string* bytes,
                     std::size_t limit = kMaxBookFileBytes);

}  // namespace quillo
