// The reader's online-library accounts, one client each: the library window logs on with what
// the reader types, and a borrowed book's place and bookmarks go to its library through the same
// client when the window is logged on there, else through one logged on with the password kept.
#pragma once

#include "online_library.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>
#include <vector>

namespace orvalle {

class LibraryAccounts : public QObject {
    Q_OBJECT
  public:
    explicit LibraryAccounts(QObject* parent = nullptr) : QObject(parent) {}

    // The client of `user` at `address`: the one held, when it was made with this password, else
    // a new one (plain http to another machine as `plainHttp` says) that takes its place.
    std::shared_ptr<quillo::platform::OnlineLibrary> logOnAs(const QUrl& address,
                                                             const QString& user,
                                                             const QString& password,
                                                             bool plainHttp);
    // The client held for `user` at `address`, if any.
    std::shared_ptr<quillo::platform::OnlineLibrary> held(const QUrl& address,
                                                          const QString& user) const;
    // Logs `library` off when it is logged on, and keeps it until the library has answered (the
    // answer is not waited for: it goes with the accounts if it never comes). Held, it is
    // logged on again when next used.
    void logOff(std::shared_ptr<quillo::platform::OnlineLibrary> library);

  private:
    QUrl address_;
    QString user_;
    QString password_;
    std::shared_ptr<quillo::platform::OnlineLibrary> library_;
    std::vector<std::shared_ptr<quillo::platform::OnlineLibrary>> leaving_;
};

}  // namespace orvalle
