// The disc manager's host. It owns the components that need the event loop: the HTML loader
// that reads a navigation file, the one-shot timer tmrGotCD that delivers GotCD after the
// manager's constructor has returned, and the CD side of the media component with its disc-change
// reports (removable media coming and going among them). It forwards their events to its manager.
#pragma once

#include "html_document.h"

#include "cd_side.h"
#include "disc_changes.h"
#include "drive_list.h"

#include <quillo/quillo_cd_manager.h>

#include <functional>
#include <memory>

namespace quillo {

// The platform services a manager works with: real ones in the library, fakes in tests.
struct HostServices {
    // A new file-system service for each check, as the drive list may change between checks.
    std::function<std::unique_ptr<platform::IDriveList>()> driveList;
    std::unique_ptr<platform::ICdSide> cdSide;
    std::unique_ptr<platform::IDiscChangeSource> discChanges;
    std::unique_ptr<IHtmlLoader> htmlLoader;
};

// udev, /proc/self/mounts, libcdio, GIO and libxml2.
HostServices systemHostServices();

class CControlHost {
  public:
    // Loads the host: its components start, disc changes are watched.
    explicit CControlHost(HostServices services);
    // Unloads the host: the CD side is closed, the timer and any navigation under way end.
    ~CControlHost();
    CControlHost(const CControlHost&) = delete;
    CControlHost& operator=(const CControlHost&) = delete;

    // The manager that loaded this host. Not a counted reference: the manager owns its host,
    // and a host that kept its manager alive would keep both alive for ever.
    _CQuilloCDHandler* OwnerObject = nullptr;

    std::unique_ptr<platform::IDriveList> newDriveList() const;
    platform::ICdSide& wmp() { return *services_.cdSide; }
    // Has the loader load the navigation file at `path`; false when the request is refused.
    bool navigate(const std::string& path);
    // Enables tmrGotCD (50 ms, one shot). Enabling it while it runs changes nothing.
    void enableGotCDTimer();
    bool gotCDTimerEnabled() const { return tmrGotCD_ != 0; }

  private:
    void tmrGotCD_Timer();
    void WebBrowser_DocumentComplete(std::shared_ptr<HtmlDocument> document);
    void wmp_CdromMediaChange(int driveNumber);
    void removableMediumChange(const std::string& mountPoint, bool mounted);

    HostServices services_;
    unsigned tmrGotCD_ = 0;  // GLib source id while enabled
};

}  // namespace quillo
