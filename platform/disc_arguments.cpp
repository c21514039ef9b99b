/*
 * Carries a list of paths through one environment variable: encoding joins them with line breaks
 * and escapes what would blur the borders, decoding reverses this, and prepending decodes what the
 * variable holds, puts new paths in front and writes the whole back.
 */
#include "disc_arguments.h"

#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace fs = std::filesystem;

namespace quillo::platform {

std::string encodeDiscArguments(const std::vector<std::string>& paths) {
    std::string out;
    for (const std::string& path : paths) {
        if (path.empty()) continue;
        if (!out.empty()) out += '\n';
        for (char c : path) {
            // '%' is escaped as well as the line break, so that a path holding the text %0A comes
            // back intact: it travels as %250A, and decoding turns %25 into '%' and copies the 0A
            // after it.
            if (c == '%')
                out += "%25";
            else if (c == '\n')
                out += "%0A";
            else
                out += c;
        }
    }
    return out;
}

std::vector<std::string> decodeDiscArguments(const std::string& encoded) {
    std::vector<std::string> paths;
    std::stringstream stream(encoded);
    std::string line;
    while (std::getline(stream, line, '\n')) {
        std::string path;
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (line.compare(i, 3, "%25") == 0) {
                path += '%';
                i += 2;
            } else if (line.compare(i, 3, "%0A") == 0) {
                path += '\n';
                i += 2;
            } else {
                path += line[i];
            }
        }
        if (!path.empty()) paths.push_back(std::move(path));
    }
    return paths;
}

void prependVirtualDrives(const std::vector<std::string>& paths) {
    // The paths travel apart from QUILLO_CD_DRIVES, whose ':' would split a path that holds one.
    std::vector<std::string> all;
    // Relative paths are resolved here, against the present working directory, so a later change
    // of directory does not alter which disc is meant.
    for (const std::string& path : paths)
        if (!path.empty()) all.push_back(fs::absolute(path).lexically_normal().string());
    if (const char* existing = std::getenv(kDiscArgumentsVariable))
        for (std::string& path : decodeDiscArguments(existing)) all.push_back(std::move(path));
    setenv(kDiscArgumentsVariable, encodeDiscArguments(all).c_str(), 1);
}

}  // namespace quillo::platform
