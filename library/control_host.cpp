/*
 * Wires platform services to the manager that owns this host. The constructor starts the
 * disc-change source, whose callbacks, like those of the timer and the HTML loader, end in a small
 * handler that passes the event to OwnerObject. While OwnerObject is null these events are
 * dropped, so it has to be set before an event is expected to arrive.
 */
#include "control_host.h"

#include "disc_manager.h"

#include <glib.h>

namespace quillo {

HostServices systemHostServices() {
    HostServices services;
    services.driveList = [] { return std::make_unique<platform::SystemDriveList>(); };
    services.cdSide = std::make_unique<platform::CdioCdSide>();
    // Needs driveList assigned first, since the disc-change source is built from it.
    services.discChanges = std::make_unique<platform::SystemDiscChanges>(services.driveList);
    services.htmlLoader = std::make_unique<HtmlLoader>();
    return services;
}

CControlHost::CControlHost(HostServices services) : services_(std::move(services)) {
    if (services_.discChanges) {
        services_.discChanges->start([this](int number) { wmp_CdromMediaChange(number); });
        services_.discChanges->watchRemovableMedia(
            [this](const std::string& mountPoint, bool mounted) {
                removableMediumChange(mountPoint, mounted);
            });
    }
}

CControlHost::~CControlHost() {
    // A pending source holds a raw pointer to this host, so it must go before the host does. Zero
    // means no source is pending.
    if (tmrGotCD_ != 0) g_source_remove(tmrGotCD_);
    if (services_.cdSide) services_.cdSide->close();
}

std::unique_ptr<platform::IDriveList> CControlHost::newDriveList() const {
    return services_.driveList ? services_.driveList() : nullptr;
}

bool CControlHost::navigate(const std::string& path) {
    if (!services_.htmlLoader) return false;
    return services_.htmlLoader->navigate(path, [this](std::shared_ptr<HtmlDocument> document) {
        WebBrowser_DocumentComplete(std::move(document));
    });
}

void CControlHost::enableGotCDTimer() {
    if (tmrGotCD_ != 0) return;
    tmrGotCD_ = g_timeout_add(
        50,
        [](gpointer self) -> gboolean {
            static_cast<CControlHost*>(self)->tmrGotCD_Timer();
            return G_SOURCE_REMOVE;
        },
        this);
}

// The handlers below may see their manager, and so this host, destroyed by the GotCD subscriber:
// they touch no member after calling into the manager.

void CControlHost::tmrGotCD_Timer() {
    // Cleared before notifying: if the subscriber destroys the host, the destructor then finds 0
    // and leaves the source being dispatched to G_SOURCE_REMOVE.
    tmrGotCD_ = 0;  // fires once per enabling
    if (OwnerObject != nullptr) CQuilloCDHandler::NotifyGotCD(OwnerObject);
}

void CControlHost::WebBrowser_DocumentComplete(std::shared_ptr<HtmlDocument> document) {
    if (OwnerObject != nullptr) CQuilloCDHandler::DocumentLoaded(OwnerObject, std::move(document));
}

void CControlHost::removableMediumChange(const std::string& mountPoint, bool mounted) {
    if (OwnerObject != nullptr)
        CQuilloCDHandler::RemovableMediumChanged(OwnerObject, mountPoint, mounted);
}

void CControlHost::wmp_CdromMediaChange(int driveNumber) {
    if (OwnerObject != nullptr) CQuilloCDHandler::CheckDrive(OwnerObject, driveNumber);
}

}  // namespace quillo
