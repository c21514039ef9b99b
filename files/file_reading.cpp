/*
 * Opens and reads files through an owning descriptor, refusing what is not a regular file or
 * exceeds a limit.
 */
#include "file_reading.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillo {

FileDescriptor::~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
        // The descriptor held so far is closed first, or it would leak; the self-assignment test
        // keeps that from closing the one being kept.
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

FileDescriptor openRegularFile(const std::string& path, std::size_t limit) {
    // O_NONBLOCK: opening a FIFO must not wait for a writer.
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!file.valid()) return file;
    struct stat info {};
    // Checks the open descriptor rather than the path, so the file examined is the one that will
    // be read.
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0 ||
        static_cast<unsigned long long>(info.st_size) > limit)
        return FileDescriptor();
    return file;
}

// On false, `bytes` may hold part of the file, or its old content if the open failed.
bool readRegularFile(const std::string& path, std::string* bytes, std::size_t limit) {
    const FileDescriptor file = openRegularFile(path, limit);
    if (!file.valid()) return false;
    struct stat info {};
    ::fstat(file.get(), &info);
    bytes->clear();
    // The size is only a hint for the allocation; the loop reads until end of file.
    bytes->reserve(static_cast<std::size_t>(info.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
        if (got < 0) return false;
        if (got == 0) break;
        // A file that grows while it is read is held to the same limit.
        if (bytes->size() + static_cast<std::size_t>(got) > limit) return false;
        bytes->append(buffer, static_cast<std::size_t>(got));
    }
    return true;
}

}  // namespace quillo
