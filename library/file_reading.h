// Reading a book's files: whole, and only when they are regular files.
#pragma once

#include <string>

namespace quillo {

// Reads a whole regular file; false when it cannot be read (missing, a directory, a FIFO, a
// device...). Never blocks on a FIFO.
bool readRegularFile(const std::string& path, std::string* bytes);

}  // namespace quillo
