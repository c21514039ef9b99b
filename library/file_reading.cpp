/*
 * Opens the path, checks through the open descriptor that it names a regular file, then appends
 * blocks to the caller's string until read reports the end.
 */
#include "file_reading.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillo {

bool readRegularFile(const std::string& path, std::string* bytes) {
    // O_NONBLOCK: opening a FIFO must not wait for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return false;
    }
    // Cleared only after the checks, so a path that is refused leaves the caller's string as it
    // was.
    bytes->clear();
    bytes->reserve(static_cast<std::size_t>(info.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            ::close(fd);
            return false;
        }
        if (got == 0) break;
        bytes->append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return true;
}

}  // namespace quillo
