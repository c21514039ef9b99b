#include "cd_side.h"

#include "file_names.h"

#include <cdio/cdio.h>
#include <cdio/cdtext.h>
#include <cdio/logging.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>

namespace fs = std::filesystem;

namespace quillo::platform {

namespace {

struct CdIoDeleter {
    void operator()(CdIo_t* cdio) const { cdio_destroy(cdio); }
};
using CdIoPtr = std::unique_ptr<CdIo_t, CdIoDeleter>;

// libcdio reports every unreadable image or empty drive on stderr; that is an answer here, not
// an error worth a line on the user's terminal.
void quietLog(cdio_log_level_t level, const char* message) {
    if (level >= CDIO_LOG_ERROR) fprintf(stderr, "libcdio: %s\n", message);
}

}  // namespace

CdioCdSide::CdioCdSide() {
    static const bool once = [] {
        cdio_log_set_handler(quietLog);
        return true;
    }();
    (void)once;
}

namespace {

// The data files a CD image reads: the FILE lines of a .cue sheet, or a .bin itself and those of
// the .cue sheet beside it that libcdio reads with it.
std::vector<fs::path> imageDataFiles(const fs::path& image) {
    std::vector<fs::path> files;
    fs::path cue = image;
    if (!equalsIgnoringCase(image.extension().string(), ".cue")) {
        files.push_back(image);
        cue.replace_extension(".cue");
    }
    std::ifstream sheet(cue);
    std::string line;
    for (int lines = 0; lines < 10000 && std::getline(sheet, line); ++lines) {
        const std::size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line.size() < start + 5 ||
            !equalsIgnoringCase(line.substr(start, 5), "FILE "))
            continue;
        std::string name = line.substr(start + 5);
        name.erase(0, name.find_first_not_of(" \t"));
        if (!name.empty() && name.front() == '"') {
            const std::size_t close = name.find('"', 1);
            name = name.substr(1, close == std::string::npos ? std::string::npos : close - 1);
        } else {
            name = name.substr(0, name.find_first_of(" \t\r"));
        }
        if (!name.empty()) files.push_back(cue.parent_path() / name);
    }
    return files;
}

// Whether every data file of a CD image is a regular file inside the image's folder, links
// followed: an image must not play a device, a pipe or a file elsewhere.
bool imageStaysInItsFolder(const fs::path& image) {
    std::error_code error;
    const fs::path folder = fs::canonical(fs::absolute(image).parent_path(), error);
    if (error) return false;
    for (const fs::path& file : imageDataFiles(fs::absolute(image))) {
        const fs::path real = fs::canonical(file, error);
        if (error || !fs::is_regular_file(real, error)) return false;
        const auto [end, unused] = std::mismatch(folder.begin(), folder.end(), real.begin());
        if (end != folder.end()) return false;
    }
    return true;
}

// The disc in a drive, opened: `device` says how it is played; `isDisc` false for a folder or a
// book's file, which has no CD playlist. Null when it cannot be opened, or is an image whose data
// lies elsewhere than beside it.
CdIoPtr openDisc(const std::string& driveId, std::string* device, bool* isDisc) {
    std::error_code error;
    const fs::path path(driveId);
    const bool image = isAudioImageName(path.filename().string());
    *isDisc = image || !(fs::is_directory(path, error) || fs::is_regular_file(path, error));
    if (!*isDisc) return nullptr;
    if (image && !imageStaysInItsFolder(path)) return nullptr;
    *device = image ? fs::absolute(path).lexically_normal().string() : driveId;
    return CdIoPtr(cdio_open(device->c_str(), image ? DRIVER_BINCUE : DRIVER_DEVICE));
}

// The audio tracks of an open disc, in order; none without a medium.
std::vector<track_t> audioTracks(CdIo_t* cdio) {
    std::vector<track_t> tracks;
    const track_t first = cdio_get_first_track_num(cdio);
    const track_t count = cdio_get_num_tracks(cdio);
    if (first == CDIO_INVALID_TRACK || count == CDIO_INVALID_TRACK) return tracks;
    for (track_t track = first; track < first + count; ++track)
        if (cdio_get_track_format(cdio, track) == TRACK_FORMAT_AUDIO) tracks.push_back(track);
    return tracks;
}

// The length of the UTF-8 sequence at `at`, or 0 where the bytes are not UTF-8.
std::size_t utf8Sequence(const std::string& text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) return 1;
    const std::size_t length = lead >= 0xF0 && lead <= 0xF4   ? 4
                               : lead >= 0xE0                 ? 3
                               : lead >= 0xC2 && lead <= 0xDF ? 2
                                                              : 0;
    if (length == 0 || at + length > text.size()) return 0;
    for (std::size_t i = 1; i < length; ++i)
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
    if (length == 3 &&
        ((lead == 0xE0 && byte(at + 1) < 0xA0) || (lead == 0xED && byte(at + 1) >= 0xA0)))
        return 0;  // too long a form, or a surrogate
    if (length == 4 &&
        ((lead == 0xF0 && byte(at + 1) < 0x90) || (lead == 0xF4 && byte(at + 1) >= 0x90)))
        return 0;
    return length;
}

bool isUtf8(const std::string& text) {
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = utf8Sequence(text, at);
        if (length == 0) return false;
        at += length;
    }
    return true;
}

std::string latin1ToUtf8(const std::string& text) {
    std::string utf8;
    for (const unsigned char c : text) {
        if (c < 0x80) {
            utf8 += static_cast<char>(c);
        } else {
            utf8 += static_cast<char>(0xC0 | (c >> 6));
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return utf8;
}

// UTF-8 text whose every character is below 256, as the bytes those characters are; none when
// a character is beyond Latin-1.
std::optional<std::string> utf8ToLatin1(const std::string& text) {
    std::string bytes;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const auto c = static_cast<unsigned char>(text[at]);
        if (c < 0x80) {
            bytes += static_cast<char>(c);
        } else if ((c == 0xC2 || c == 0xC3) && at + 1 < text.size()) {
            bytes += static_cast<char>(((c & 0x03) << 6) | (text[++at] & 0x3F));
        } else {
            return std::nullopt;
        }
    }
    return bytes;
}

}  // namespace

std::string readableDiscText(const std::string& text) {
    std::string utf8 = isUtf8(text) ? text : latin1ToUtf8(text);
    // UTF-8 read as Latin-1 and written out again as UTF-8: its bytes are UTF-8 once more.
    if (const auto bytes = utf8ToLatin1(utf8); bytes && *bytes != utf8 && isUtf8(*bytes))
        utf8 = *bytes;
    std::string readable;
    for (const char c : utf8)
        readable += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? ' ' : c;
    const auto begin = readable.find_first_not_of(' ');
    if (begin == std::string::npos) return {};
    return readable.substr(begin, readable.find_last_not_of(' ') - begin + 1);
}

std::optional<std::vector<std::string>> CdioCdSide::playlist(const std::string& driveId) {
    std::string device;
    bool isDisc = false;
    const CdIoPtr cdio = openDisc(driveId, &device, &isDisc);
    if (!isDisc) return std::vector<std::string>{};  // a folder or a book's ncc.html
    if (!cdio) return std::nullopt;
    std::vector<std::string> entries;
    for (const track_t track : audioTracks(cdio.get()))
        entries.push_back(cdTrackLocation(device, track));
    return entries;
}

CdText CdioCdSide::cdText(const std::string& driveId) {
    std::string device;
    bool isDisc = false;
    const CdIoPtr cdio = openDisc(driveId, &device, &isDisc);
    CdText text;
    if (!cdio) return text;
    const std::vector<track_t> tracks = audioTracks(cdio.get());
    const cdtext_t* found = cdio_get_cdtext(cdio.get());
    const auto field = [found](cdtext_field_t which, track_t track) {
        const char* value = found != nullptr ? cdtext_get_const(found, which, track) : nullptr;
        return value != nullptr ? readableDiscText(value) : std::string();
    };
    text.title = field(CDTEXT_FIELD_TITLE, 0);
    text.performer = field(CDTEXT_FIELD_PERFORMER, 0);
    for (const track_t track : tracks) {
        text.trackTitles.push_back(field(CDTEXT_FIELD_TITLE, track));
        text.trackPerformers.push_back(field(CDTEXT_FIELD_PERFORMER, track));
    }
    return text;
}

std::string cdTrackLocation(const std::string& device, int track) {
    static const char* hex = "0123456789ABCDEF";
    std::string escaped;
    for (unsigned char c : device) {
        if (c <= 0x20 || c >= 0x7F || c == '#' || c == '%' || c == '?') {
            escaped += '%';
            escaped += hex[c >> 4];
            escaped += hex[c & 15];
        } else {
            escaped += static_cast<char>(c);
        }
    }
    return "cdda://" + escaped + "#" + std::to_string(track);
}

}  // namespace quillo::platform
