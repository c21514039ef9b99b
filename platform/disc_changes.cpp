/*
 * Turns two signals, udev events and changes of the mount table, into calls that name a CD drive
 * by its index. start() takes a first reading and hooks both signals to the GLib main loop. Each
 * callback then compares what it sees with the state kept from the last time, and report() looks
 * the device node up in a freshly made drive list. Removable media take a shorter path: their
 * mount points are compared and handed on directly, with no drive index. Nothing is delivered
 * before start(), even if watchRemovableMedia() was called earlier.
 */
#include "disc_changes.h"

#include "glib_ptr.h"
#include "udev_ptr.h"

#include <gio/gunixmounts.h>
#include <glib-unix.h>

#include <cstring>
#include <set>

namespace quillo::platform {

struct SystemDiscChanges::Udev {
    UdevPtr<udev> context;
    UdevPtr<udev_monitor> monitor;
    guint watch = 0;
    std::map<std::string, bool> media;  // device node -> ID_CDROM_MEDIA last seen

    // The body runs before the members are released, so the main loop stops polling the descriptor
    // while the monitor that owns it is still open. The monitor then goes before its context,
    // being declared after it.
    ~Udev() {
        if (watch != 0) g_source_remove(watch);
    }
};

// GIO's mount monitor, with this source's handler connected to it for as long as it lives.
struct SystemDiscChanges::MountWatch {
    GObjectPtr<GUnixMountMonitor> monitor{g_unix_mount_monitor_get()};
    gulong handler = 0;

    // GIO hands out a shared monitor, so dropping this reference need not end it; without the
    // disconnect it could still call a destroyed source.
    ~MountWatch() {
        if (handler != 0) g_signal_handler_disconnect(monitor.get(), handler);
    }
};

bool isMediaChange(const std::string& action, bool isCdrom, bool diskMediaChange, bool hasMedia,
                   bool hadMedia) {
    // With hadMedia true and hasMedia false, an ejected disc counts even when the event has no
    // DISK_MEDIA_CHANGE. An event with neither the flag nor a difference is passed over.
    if (!isCdrom || action != "change") return false;
    return diskMediaChange || hasMedia != hadMedia;
}

namespace {

std::map<std::string, std::string> machineCdMounts() {
    std::map<std::string, std::string> result;
    const std::string table = readMountTable();
    for (const std::string& node : opticalDeviceNodes()) {
        const std::string point = mountPointIn(table, node);
        // A drive with nothing mounted is left out of the map, and onMountsChanged reads a missing
        // node as unmounted.
        if (!point.empty()) result[node] = point;
    }
    return result;
}

std::set<std::string> machineRemovableMounts() {
    return removableMountsIn(readMountTable(), opticalDeviceNodes());
}

}  // namespace

std::set<std::string> removableMountsIn(const std::string& mountTable,
                                        const std::vector<std::string>& cdNodes) {
    std::set<std::string> result;
    for (const auto& [source, target] : mountEntries(mountTable)) {
        if (source.rfind("/dev/", 0) != 0) continue;
        // The closing slash matters: /media/stick matches, while /media itself and /mediafiles do
        // not.
        if (target.rfind("/media/", 0) != 0 && target.rfind("/run/media/", 0) != 0) continue;
        bool cd = false;
        for (const std::string& node : cdNodes) cd = cd || sameDevice(source, node);
        if (!cd) result.insert(target);
    }
    return result;
}

SystemDiscChanges::SystemDiscChanges(DriveListFactory driveList, CdMounts cdMounts,
                                     RemovableMounts removableMounts)
    : driveList_(std::move(driveList)),
      cdMounts_(cdMounts ? std::move(cdMounts) : CdMounts(&machineCdMounts)),
      removableMounts_(removableMounts ? std::move(removableMounts)
                                       : RemovableMounts(&machineRemovableMounts)) {}

void SystemDiscChanges::watchRemovableMedia(RemovableHandler handler) {
    removableHandler_ = std::move(handler);
    removable_ = removableMounts_();  // what is mounted already was not just put in
}

// Defined here because the unique_ptr members need the complete Udev and MountWatch types. Both
// are declared after the handlers, so they are destroyed first.
SystemDiscChanges::~SystemDiscChanges() = default;

void SystemDiscChanges::start(Handler onMediaChange) {
    handler_ = std::move(onMediaChange);

    // Built aside and moved into udev_ once every step has worked; otherwise it is dropped here,
    // udev_ stays null and the mount table alone is watched.
    auto state = std::make_unique<Udev>();
    state->context.reset(udev_new());
    if (state->context)
        state->monitor.reset(udev_monitor_new_from_netlink(state->context.get(), "udev"));
    // The filter is set before receiving starts, so no unfiltered event gets queued. "disk" leaves
    // partitions out.
    if (state->monitor &&
        udev_monitor_filter_add_match_subsystem_devtype(state->monitor.get(), "block", "disk") >=
            0 &&
        udev_monitor_enable_receiving(state->monitor.get()) >= 0) {
        state->watch = g_unix_fd_add(
            udev_monitor_get_fd(state->monitor.get()), G_IO_IN,
            [](gint, GIOCondition, gpointer self) -> gboolean {
                static_cast<SystemDiscChanges*>(self)->onUdevEvent();
                return G_SOURCE_CONTINUE;
            },
            this);
        udev_ = std::move(state);
    }

    // The starting point for comparison: a disc mounted before this is not reported as a change.
    mounts_ = cdMounts_();
    mountWatch_ = std::make_unique<MountWatch>();
    mountWatch_->handler = g_signal_connect_swapped(
        mountWatch_->monitor.get(), "mounts-changed",
        G_CALLBACK(+[](SystemDiscChanges* self) { self->onMountsChanged(); }), this);
}

void SystemDiscChanges::onUdevEvent() {
    // One event is taken per wake-up; if more are queued, the descriptor stays readable and the
    // loop calls again.
    const UdevPtr<udev_device> device(udev_monitor_receive_device(udev_->monitor.get()));
    if (!device) return;
    auto property = [&device](const char* name) {
        const char* value = udev_device_get_property_value(device.get(), name);
        return value != nullptr && std::strcmp(value, "1") == 0;
    };
    const char* action = udev_device_get_action(device.get());
    const char* node = udev_device_get_devnode(device.get());
    if (action != nullptr && node != nullptr) {
        const bool hasMedia = property("ID_CDROM_MEDIA");
        // A node not seen before starts as false, so its first change event with a medium present
        // counts as a change.
        bool& hadMedia = udev_->media[node];
        const bool change = isMediaChange(action, property("ID_CDROM"),
                                          property("DISK_MEDIA_CHANGE"), hasMedia, hadMedia);
        hadMedia = hasMedia;
        if (change) report(node);
    }
}

void SystemDiscChanges::onMountsChanged() {
    std::map<std::string, std::string> now = cdMounts_();
    std::set<std::string> changed;
    for (const auto& [node, point] : now) {
        auto before = mounts_.find(node);
        if (before == mounts_.end() || before->second != point) changed.insert(node);
    }
    for (const auto& [node, point] : mounts_)
        if (now.find(node) == now.end()) changed.insert(node);
    // Stored before the reports, so that a handler which leads back here is compared with the new
    // state.
    mounts_ = std::move(now);
    for (const std::string& node : changed) report(node);

    if (!removableHandler_) return;
    std::set<std::string> removable = removableMounts_();
    const RemovableHandler handler = removableHandler_;  // the handler may end this source
    std::vector<std::pair<std::string, bool>> reports;
    // Departures are listed before arrivals: a stick that moves from /media/a to /media/b gives
    // (a, false), then (b, true).
    for (const std::string& point : removable_)
        if (removable.count(point) == 0) reports.emplace_back(point, false);
    for (const std::string& point : removable)
        if (removable_.count(point) == 0) reports.emplace_back(point, true);
    removable_ = std::move(removable);
    // Works on local copies alone, which stay valid if a handler destroys this object.
    for (const auto& [point, mounted] : reports) handler(point, mounted);
}

void SystemDiscChanges::report(const std::string& deviceNode) {
    if (!handler_ || !driveList_) return;
    std::unique_ptr<IDriveList> list = driveList_();
    if (!list) return;
    const auto drives = list->cdDrives();
    if (!drives) return;
    // Virtual drives come first in the system's list, so with two of them /dev/sr0 is index 2. The
    // id must equal the node exactly, and a node that is not listed is dropped silently.
    for (std::size_t i = 0; i < drives->size(); ++i) {
        if ((*drives)[i].id == deviceNode) {
            handler_(static_cast<int>(i));
            return;
        }
    }
}

}  // namespace quillo::platform
