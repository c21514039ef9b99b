// What the fuzz targets share: a disc folder of their own, and a trap for results that leave it.
#pragma once

#include "disc_paths.h"

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace quillo::fuzz {

// A folder for this process's disc, made once.
inline const std::string& discRoot() {
    static const std::string root = [] {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "quillo-fuzz-XXXXXX").string();
        return std::string(mkdtemp(pattern.data()));
    }();
    return root;
}

inline std::string writeFile(const std::string& name, const std::string& bytes) {
    const std::string path = discRoot() + "/" + name;
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    return path;
}

// The first line of the input, and the rest.
inline std::pair<std::string, std::string> firstLine(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const auto newline = input.find('\n');
    if (newline == std::string::npos) return {input, {}};
    return {input.substr(0, newline), input.substr(newline + 1)};
}

// The input's parts between lines "%%"; missing parts are empty.
inline std::vector<std::string> parts(const uint8_t* data, size_t size, std::size_t count) {
    std::string rest(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> out;
    while (out.size() + 1 < count) {
        const auto mark = rest.find("\n%%\n");
        if (mark == std::string::npos) break;
        out.push_back(rest.substr(0, mark));
        rest.erase(0, mark + 4);
    }
    out.push_back(rest);
    out.resize(count);
    return out;
}

inline bool onDisc(const std::string& file) {
    if (!isInsideLexically(discRoot(), file)) return false;
    // A path that cannot be resolved (a name too long, a loop) opens nothing: the lexical
    // judgement stands. Each resolution keeps its own error: one must not clear the other's.
    std::error_code fileError, rootError;
    const auto real = std::filesystem::weakly_canonical(file, fileError);
    const auto realRoot = std::filesystem::weakly_canonical(discRoot(), rootError);
    return fileError || rootError || isInsideLexically(realRoot.string(), real.string());
}

// Every path the library hands out must lie on the disc: anything else is a finding. A path is
// judged whole: '#' is an ordinary character in a file name.
inline void requireOnDisc(const std::string& path) {
    if (!path.empty() && !onDisc(path)) __builtin_trap();
}

// A text location is a path, then '#' and an id when it has one; the path may hold '#' and so
// may the id: one of the places where it can be split must leave a path on the disc.
inline void requireLocationOnDisc(const std::string& location) {
    if (location.empty() || onDisc(location)) return;
    for (auto hash = location.find('#'); hash != std::string::npos;
         hash = location.find('#', hash + 1))
        if (onDisc(location.substr(0, hash))) return;
    __builtin_trap();
}

}  // namespace quillo::fuzz
