/*
 * Builds the ordered list of CD drives and the helpers that tie a device node to its mount point.
 * SystemDriveList::cdDrives() joins three sources in a fixed order, and a drive's position in the
 * result is the index other code uses. Virtual drives are worked out from their paths, while
 * optical drives come from udev or sysfs and get their root from the mount table. No state is kept
 * between calls: the environment, the devices and the mounts are read each time. Mount table
 * parsing takes plain text, so it also works on a table that was not read from this machine.
 */
#include "drive_list.h"

#include "file_names.h"

#include "udev_ptr.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace quillo::platform {

namespace {

// sr10 sorts after sr9.
bool kernelNameLess(const std::string& a, const std::string& b) {
    // Takes the first run of digits in the whole path: /dev/sr10 gives 10, and a name without
    // digits gives -1 and sorts first. Equal numbers fall back to comparing the text.
    auto number = [](const std::string& s) {
        const auto digits = s.find_first_of("0123456789");
        return digits == std::string::npos ? -1L : std::strtol(s.c_str() + digits, nullptr, 10);
    };
    const long na = number(a), nb = number(b);
    return na != nb ? na < nb : a < b;
}

bool udevHasDatabase() {
    return fs::exists("/run/udev/data");
}

std::vector<std::string> nodesFromUdev() {
    std::vector<std::string> nodes;
    UdevPtr<udev> context(udev_new());
    if (!context) return nodes;
    UdevPtr<udev_enumerate> enumerate(udev_enumerate_new(context.get()));
    if (!enumerate) return nodes;
    udev_enumerate_add_match_subsystem(enumerate.get(), "block");
    udev_enumerate_add_match_property(enumerate.get(), "ID_CDROM", "1");
    udev_enumerate_scan_devices(enumerate.get());
    udev_list_entry* entry = nullptr;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumerate.get())) {
        UdevPtr<udev_device> device(
            udev_device_new_from_syspath(context.get(), udev_list_entry_get_name(entry)));
        // The device may have gone since the scan.
        if (!device) continue;
        const char* type = udev_device_get_devtype(device.get());
        const char* node = udev_device_get_devnode(device.get());
        if (type != nullptr && std::string(type) == "disk" && node != nullptr)
            nodes.emplace_back(node);
    }
    return nodes;
}

std::vector<std::string> nodesFromSysfs() {
    std::vector<std::string> nodes;
    std::error_code error;
    // The error_code forms keep a missing or unreadable directory from throwing; the nodes found
    // so far are returned. Directory order is unspecified, so opticalDeviceNodes() sorts them.
    for (fs::directory_iterator it("/sys/class/block", error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.rfind("sr", 0) == 0 && name.size() > 2 &&
            std::all_of(name.begin() + 2, name.end(), [](char c) { return c >= '0' && c <= '9'; }))
            nodes.push_back("/dev/" + name);
    }
    return nodes;
}

}  // namespace

CdDrive virtualDrive(const std::string& path) {
    CdDrive drive{path, {}};
    // Used for root and archive; the id keeps the path as given, since that is the drive's
    // identity.
    const fs::path p = fs::absolute(path).lexically_normal();
    std::error_code error;
    // The order of the tests decides the kind. An image is known by its name alone, an archive
    // must also be a regular file, and a book file must not be a folder. A folder named like an
    // archive or a book file therefore ends up in the last branch, as a root.
    if (isAudioImageName(p.filename().string())) {
        drive.root.clear();  // an image has no files to read
    } else if (isBookArchiveName(p.filename().string()) && fs::is_regular_file(p, error)) {
        drive.archive = p.string();  // unpacked by the disc manager
    } else if (!fs::is_directory(p, error) && isBookFileName(p.filename().string())) {
        drive.root = p.parent_path().string();
    } else {
        std::string root = p.string();
        // Normalizing keeps a trailing slash, so /books/a/ becomes /books/a, while a lone / stays
        // as it is.
        if (root.size() > 1 && root.back() == '/') root.pop_back();
        drive.root = root;
    }
    return drive;
}

std::string unescapeMountField(const std::string& field) {
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() &&
            std::isdigit(static_cast<unsigned char>(field[i + 1])) &&
            std::isdigit(static_cast<unsigned char>(field[i + 2])) &&
            std::isdigit(static_cast<unsigned char>(field[i + 3]))) {
            // Three octal digits make one byte: \040 is 4 * 8 = 32, a space, so My\040Disc becomes
            // My Disc. The loop's own step passes the backslash and the line below passes the
            // digits. A backslash without three digits after it is copied as it stands.
            out.push_back(static_cast<char>(std::stoi(field.substr(i + 1, 3), nullptr, 8)));
            i += 3;
        } else {
            out.push_back(field[i]);
        }
    }
    return out;
}

std::vector<CdDrive> virtualDrives(const std::string& list) {
    std::vector<CdDrive> drives;
    std::stringstream stream(list);
    std::string path;
    while (std::getline(stream, path, ':')) {
        if (!path.empty()) drives.push_back(virtualDrive(path));
    }
    return drives;
}

std::vector<std::string> opticalDeviceNodes() {
    // The choice rests on whether the database exists, not on what it holds: an empty answer from
    // udev is final and sysfs is not asked.
    std::vector<std::string> nodes = udevHasDatabase() ? nodesFromUdev() : nodesFromSysfs();
    std::sort(nodes.begin(), nodes.end(), kernelNameLess);
    return nodes;
}

bool sameDevice(const std::string& a, const std::string& b) {
    if (a == b) return true;
    // Sources such as proc or tmpfs are no paths; stat would look for them in the current
    // directory.
    if (a.empty() || b.empty() || a.front() != '/' || b.front() != '/') return false;
    struct stat first {
    }, second{};
    if (::stat(a.c_str(), &first) != 0 || ::stat(b.c_str(), &second) != 0) return false;
    // Two nodes of one block device (/dev/sr0 and a node made elsewhere), or one file reached
    // through a link (/dev/cdrom -> sr0).
    if (S_ISBLK(first.st_mode) && S_ISBLK(second.st_mode)) return first.st_rdev == second.st_rdev;
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

std::vector<MountEntry> mountEntries(const std::string& mountTable) {
    std::vector<MountEntry> entries;
    std::stringstream lines(mountTable);
    std::string line;
    while (std::getline(lines, line)) {
        std::stringstream fields(line);
        std::string source, target;
        // Split first and unescape after, so that an escaped space inside a path does not cut the
        // field in two. Lines with fewer than two fields are skipped.
        if (fields >> source >> target)
            entries.push_back({unescapeMountField(source), unescapeMountField(target)});
    }
    return entries;
}

std::string mountPointIn(const std::string& mountTable, const std::string& device) {
    // The first matching line wins when a device is mounted in several places.
    for (const MountEntry& entry : mountEntries(mountTable))
        if (sameDevice(entry.source, device)) return entry.target;
    return {};
}

std::string readMountTable() {
    std::ifstream in("/proc/self/mounts");
    std::stringstream text;
    // If the file cannot be opened the text stays empty, which callers see as nothing mounted.
    text << in.rdbuf();
    return text.str();
}

std::optional<std::vector<CdDrive>> SystemDriveList::cdDrives() {
    std::vector<CdDrive> drives;
    // Disc arguments are encoded one to a line, so they need their own decoding and cannot go
    // through virtualDrives(), which splits at colons.
    if (const char* arguments = std::getenv(kDiscArgumentsVariable))
        for (const std::string& path : decodeDiscArguments(arguments))
            drives.push_back(virtualDrive(path));
    const char* list = std::getenv(kVirtualDrivesVariable);
    for (CdDrive& drive : virtualDrives(list != nullptr ? list : ""))
        drives.push_back(std::move(drive));
    const std::vector<std::string> nodes = opticalDeviceNodes();
    if (!nodes.empty()) {
        // One reading serves all the drives, so their roots come from the same table. A drive
        // without a disc is still listed, with an empty root, so that the indexes after it do not
        // shift.
        const std::string mounts = readMountTable();
        for (const std::string& node : nodes) drives.push_back({node, mountPointIn(mounts, node)});
    }
    return drives;
}

}  // namespace quillo::platform
