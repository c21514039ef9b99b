// Which book a folder holds, by the files at its root: the one answer for the disc manager, the
// reading of package books and the unpacking of archives.
#pragma once

#include <string>
#include <vector>

namespace quillo {

// A DAISY 2.02 navigation file (ncc.html in any case; a link is judged by what it leads to)
// makes the folder a book; without one, an EPUB's container (META-INF/container.xml, or a
// `mimetype` file saying application/epub+zip) does, whatever else lies beside it; without
// either, its package files (.opf in any case) may, the first in name order that reads as a book.
// When the folder cannot be looked into (for a reason other than its not being there or not being a
// folder), the test failed: a book may still be there.
struct BookFiles {
    enum class State { Found, Absent, TestFailed };
    State state = State::Absent;
    std::string folder;
    std::string navigation;  // the navigation file's path, when there is one
    // The package files' paths, in name order; looked for only where there is no navigation file.
    std::vector<std::string> packages;
    bool epub = false;  // the folder is an unpacked EPUB
};
BookFiles bookFilesIn(const std::string& folder);

}  // namespace quillo
