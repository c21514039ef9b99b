// The player on the desktop's media controls: the MPRIS interfaces (org.mpris.MediaPlayer2 and
// its Player) at /org/mpris/MediaPlayer2 on the session bus. A headset's or keyboard's media keys
// and the desktop's media controls drive the reading through the session's own commands, which
// say what they did as the keys do; the desktop hears of each change of what it shows.
#pragma once

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QPointer>
#include <QTimer>
#include <QVariantMap>
#include <QWidget>

#include <functional>

namespace orvalle {

class Session;

class Mpris : public QDBusVirtualObject {
    Q_OBJECT
  public:
    static constexpr const char* kServiceName = "org.mpris.MediaPlayer2.orvalle_daisy";
    static constexpr const char* kPath = "/org/mpris/MediaPlayer2";

    // Serves `session` on `bus` as the player whose window is `window` (raised by the desktop;
    // the Mpris is its child), under kServiceName or, when another player holds that name, under
    // kServiceName + ".instance" and this process's number. Without a bus, nothing. `command`
    // runs the window's command that a media method names (Play, Pause, Next, Previous, Stop,
    // Quit), as its key would.
    Mpris(Session& session, QWidget& window, std::function<bool(const QString& method)> command,
          QDBusConnection bus);
    ~Mpris() override;
    // The bus name taken; empty when none could be.
    QString serviceName() const { return serviceName_; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;
    QString introspect(const QString& path) const override;

    // The properties of one interface, as the bus reads them.
    QVariantMap properties(const QString& interface) const;

  private:
    // What the window shows now, compared with what the desktop was last told: the properties
    // that differ are sent in one PropertiesChanged each interface.
    void sendChanges();
    // A method of org.mpris.MediaPlayer2 or its Player; false when there is no such method (or
    // its arguments are not of its types), with `error` set for the reply.
    bool call(const QDBusMessage& message, QString* error);
    bool setProperty(const QString& interface, const QString& name, const QVariant& value,
                     QString* error);
    QString trackId() const;
    qint64 positionMicroseconds() const;
    void sendSeeked();

    QPointer<Session> session_;
    QPointer<QWidget> window_;
    std::function<bool(const QString&)> command_;
    QDBusConnection bus_;
    QString serviceName_;
    QVariantMap told_;  // the Player's properties as last sent
    QTimer sendTimer_;
};

}  // namespace orvalle
