// A leak made in a slot, as the window's and the reading's code would make one, and (run with
// `dbus`, on a session bus) in the handler of a D-Bus object called over the bus, as the media
// controls' handler would make one: the sanitizer build's leak check must report each with the
// suppressions the tests run with. Qt's frames below them (QtCore's, QtDBus's) must not hide it.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVirtualObject>
#include <QTimer>
#include <cstring>

namespace {

char* volatile kept = nullptr;

[[gnu::noinline]] void plantedLeak() {
    kept = new char[123];
    kept = nullptr;  // the only pointer to it is gone
}

// Answers every call on its path, leaking as it does.
class LeakyObject : public QDBusVirtualObject {
  public:
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.type() != QDBusMessage::MethodCallMessage) return false;
        plantedLeak();
        connection.send(message.createReply());
        return true;
    }
};

int leakInADBusHandler() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    LeakyObject object;
    if (!bus.registerVirtualObject(QStringLiteral("/planted"), &object)) return 2;
    // Called from a connection of its own, so that the call goes through the bus and is
    // dispatched to the handler as any caller's would be.
    QDBusConnection caller =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("caller"));
    const QDBusMessage call = QDBusMessage::createMethodCall(
        bus.baseService(), QStringLiteral("/planted"), QStringLiteral("org.example.Planted"),
        QStringLiteral("Leak"));
    auto* watcher = new QDBusPendingCallWatcher(caller.asyncCall(call), qApp);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, qApp,
                     [] { QCoreApplication::quit(); });
    const int status = QCoreApplication::exec();
    delete watcher;
    bus.unregisterObject(QStringLiteral("/planted"));
    QDBusConnection::disconnectFromBus(QStringLiteral("caller"));
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "dbus") == 0) return leakInADBusHandler();
    QTimer::singleShot(0, &app, [] {
        plantedLeak();
        QCoreApplication::quit();
    });
    return QCoreApplication::exec();
}
