/*
 * Keeps one client at a time, for the address, name and password last given to logOnAs. That
 * client is handed out again while all three match and is replaced otherwise; held looks it up
 * without asking for the password. logOff moves a client into leaving_, which keeps it alive until
 * its answer has come.
 */
#include "library_accounts.h"

#include <QTimer>

#include <algorithm>

namespace orvalle {

using quillo::platform::LibraryError;
using quillo::platform::OnlineLibrary;

std::shared_ptr<OnlineLibrary> LibraryAccounts::logOnAs(const QUrl& address, const QString& user,
                                                        const QString& password, bool plainHttp) {
    if (!library_ || address_ != address || user_ != user || password_ != password) {
        library_ = std::make_shared<OnlineLibrary>(address, user, password);
        address_ = address;
        user_ = user;
        password_ = password;
    }
    // Set at each call: a client already held may date from before plain http was confirmed.
    library_->allowPlainHttp(plainHttp);
    return library_;
}

std::shared_ptr<OnlineLibrary> LibraryAccounts::held(const QUrl& address,
                                                     const QString& user) const {
    return library_ && address_ == address && user_ == user ? library_ : nullptr;
}

void LibraryAccounts::logOff(std::shared_ptr<OnlineLibrary> library) {
    if (!library || !library->loggedOn()) return;
    OnlineLibrary* leaving = library.get();
    leaving_.push_back(std::move(library));
    leaving->logOff([this, leaving](const LibraryError&) {
        // Let go once the client's own answer is over, not inside it.
        QTimer::singleShot(0, this, [this, leaving] {
            std::erase_if(leaving_, [leaving](const auto& l) { return l.get() == leaving; });
        });
    });
}

}  // namespace orvalle
