// CD drives as Linux has them: the programs' disc arguments and the virtual drives named by
// QUILLO_CD_DRIVES (book folders, a book's ncc.html, audio CD images), then the optical drives
// that udev lists. A drive is known by its identity (a device node or a virtual drive's path);
// its root is where the disc's files are.
#pragma once

#include "disc_arguments.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillo::platform {

struct CdDrive {
    // The device node (/dev/sr0) or the virtual drive's path as given.
    std::string id;
    // The disc's root: the device's mount point, or the virtual drive's folder. Empty while
    // nothing is mounted, for an audio CD image, and for a zipped book.
    std::string root;
    // A zipped book: the archive, for the disc manager to unpack (away from the event loop).
    std::string archive{};
};

// The list of CD drives, in the order drive indexes count them.
class IDriveList {
  public:
    virtual ~IDriveList() = default;
    // nullopt when the list cannot be obtained at all.
    virtual std::optional<std::vector<CdDrive>> cdDrives() = 0;
};

// The virtual drive of one path: a book folder, a book's ncc.html or .opf, a zip archive of a book
// (named, not yet unpacked), or an audio CD image.
CdDrive virtualDrive(const std::string& path);

// The virtual drives of a ':'-separated list, in order; empty entries are passed over.
std::vector<CdDrive> virtualDrives(const std::string& list);

// Device nodes of the machine's optical drives in kernel-name order (sr0, sr1, ...): from udev's
// database where there is one (ID_CDROM=1), else from /sys/class/block/sr*.
std::vector<std::string> opticalDeviceNodes();

// Whether two paths name one device: the same path, the same block device (by its device
// number), or the same file reached through a symbolic link.
bool sameDevice(const std::string& a, const std::string& b);

// The mount point of `device` in a mount table in /proc/self/mounts form, the device matched by
// identity (a disc mounted through /dev/cdrom is the disc of /dev/sr0); empty when none.
std::string mountPointIn(const std::string& mountTable, const std::string& device);

// What each line of a mount table in /proc/self/mounts form mounts, and where: its first two
// fields with their escapes undone.
struct MountEntry {
    std::string source;
    std::string target;
};
std::vector<MountEntry> mountEntries(const std::string& mountTable);

// A field of /proc/self/mounts with its octal escapes (space, tab, newline, backslash) undone.
std::string unescapeMountField(const std::string& field);

// Reads /proc/self/mounts.
std::string readMountTable();

// The programs' disc arguments, then QUILLO_CD_DRIVES, then the optical drives with their
// current mount points.
class SystemDriveList final : public IDriveList {
  public:
    std::optional<std::vector<CdDrive>> cdDrives() override;
};

}  // namespace quillo::platform
