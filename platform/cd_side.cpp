#include "cd_side.h"

#include "file_names.h"

#include <cdio/cdio.h>
#include <cdio/logging.h>

#include <filesystem>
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

std::optional<std::vector<std::string>> CdioCdSide::playlist(const std::string& driveId) {
    std::error_code error;
    const fs::path path(driveId);
    const bool image = isAudioImageName(path.filename().string());
    if (!image && (fs::is_directory(path, error) || fs::is_regular_file(path, error)))
        return std::vector<std::string>{};  // a folder or a book's ncc.html: no CD playlist

    const std::string device = image ? fs::absolute(path).lexically_normal().string() : driveId;
    CdIoPtr cdio(cdio_open(device.c_str(), image ? DRIVER_BINCUE : DRIVER_DEVICE));
    if (!cdio) return std::nullopt;

    std::vector<std::string> entries;
    const track_t first = cdio_get_first_track_num(cdio.get());
    const track_t count = cdio_get_num_tracks(cdio.get());
    if (first == CDIO_INVALID_TRACK || count == CDIO_INVALID_TRACK) return entries;  // no medium
    for (track_t track = first; track < first + count; ++track) {
        if (cdio_get_track_format(cdio.get(), track) == TRACK_FORMAT_AUDIO)
            entries.push_back(cdTrackLocation(device, track));
    }
    return entries;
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
