// CD drives as Linux has them: the virtual drives named by QUILLO_CD_DRIVES (book folders, a
// book's ncc.html, audio CD images), then the optical drives that udev lists. A drive's identity
// stands where a drive letter stood; its root is where the disc's files are.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillo::platform {

struct CdDrive {
    // The device node (/dev/sr0) or the virtual drive's path as given.
    std::string id;
    // The disc's root: the device's mount point, or the virtual drive's folder. Empty while
    // nothing is mounted, and for an audio CD image.
    std::string root;
};

// The list of CD drives, in the order drive indexes count them.
class IDriveList {
public:
    virtual ~IDriveList() = default;
    // nullopt when the list cannot be obtained at all.
    virtual std::optional<std::vector<CdDrive>> cdDrives() = 0;
};

// The virtual drive of one path: a book folder, a book's ncc.html or an audio CD image.
CdDrive virtualDrive(const std::string& path);

// The virtual drives of a ':'-separated list, in order; empty entries are passed over.
std::vector<CdDrive> virtualDrives(const std::string& list);

// Programs' disc arguments as they travel to the drive list: one path a line, '%' and line
// breaks escaped, so that any path (one holding ':' too) arrives as it was given.
std::string encodeDiscArguments(const std::vector<std::string>& paths);
std::vector<std::string> decodeDiscArguments(const std::string& encoded);

// Device nodes of the machine's optical drives in kernel-name order (sr0, sr1, ...): from udev's
// database where there is one (ID_CDROM=1), else from /sys/class/block/sr*.
std::vector<std::string> opticalDeviceNodes();

// Whether two paths name one device: the same path, the same block device (by its device
// number), or the same file reached through a symbolic link.
bool sameDevice(const std::string& a, const std::string& b);

// The mount point of `device` in a mount table in /proc/self/mounts form, the device matched by
// identity (a disc mounted through /dev/cdrom is the disc of /dev/sr0); empty when none.
std::string mountPointIn(const std::string& mountTable, const std::string& device);

// Reads /proc/self/mounts.
std::string readMountTable();

// The programs' disc arguments, then QUILLO_CD_DRIVES, then the optical drives with their
// current mount points.
class SystemDriveList final : public IDriveList {
public:
    std::optional<std::vector<CdDrive>> cdDrives() override;
};

// The environment variable that names virtual drives.
inline constexpr const char* kVirtualDrivesVariable = "QUILLO_CD_DRIVES";
// The environment variable through which a program hands its disc arguments to the library
// that it loads (encodeDiscArguments).
inline constexpr const char* kDiscArgumentsVariable = "QUILLO_DISC_ARGUMENTS";

// Puts `paths` before the virtual drives already named: before earlier disc arguments and
// before QUILLO_CD_DRIVES.
void prependVirtualDrives(const std::vector<std::string>& paths);

}  // namespace quillo::platform
