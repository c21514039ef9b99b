// The reader's passwords for online libraries, in the desktop's secret store (the Secret Service:
// GNOME Keyring, KWallet), never in a file of ours. Each call is asynchronous and answers once,
// on GLib's main context, which the window's event loop runs.
#pragma once

#include <QString>

#include <functional>

class QObject;

namespace orvalle {

class SecretStore {
  public:
    // The password kept for `user` at the library `service`; empty when none is kept or the store
    // cannot be reached (`error` then says why).
    static void lookup(const QString& service, const QString& user, QObject* context,
                       std::function<void(const QString& password, const QString& error)> done);
    // Keeps it; `error` empty when kept.
    static void store(const QString& service, const QString& user, const QString& password,
                      QObject* context, std::function<void(const QString& error)> done);
    // Forgets it; `error` empty when nothing is kept any more.
    static void forget(const QString& service, const QString& user, QObject* context,
                       std::function<void(const QString& error)> done);
};

}  // namespace orvalle
