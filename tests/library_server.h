// The DAISY Online server beside the project (PHP), on 127.0.0.1 with a state of its own, for
// the tests that use a real library; and a session bus with the desktop's keyring, unlocked, for
// those that keep a password there.
#pragma once

#include <signal.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUrl>

namespace quillo::test {

// Started by the constructor; `url` is empty when it could not be (`error` says why), and the
// server stops when the object goes. Its one reader is "kolibre", password "kolibre", with one
// book lent: con_3, the shared books' Mountains_skip.
struct LibraryServer {
    LibraryServer() {
        const QString start = QStringLiteral(QUILLO_KADOS_DIR "/start.sh");
        if (!QFile::exists(start)) {
            error = QStringLiteral("the library server is not beside the project");
            return;
        }
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost);
        port = probe.serverPort();
        probe.close();
        QProcess started;
        started.start(QStringLiteral("bash"), {start, QString::number(port), state.path()});
        if (!started.waitForFinished(60000) || started.exitCode() != 0) {
            error = QString::fromUtf8(started.readAllStandardError());
            return;
        }
        // "pid=N url=URL"
        const QString said = QString::fromUtf8(started.readAllStandardOutput()).trimmed();
        pid = said.section(u' ', 0, 0).section(u'=', 1).toLongLong();
        url = QUrl(said.section(u' ', 1).section(u'=', 1));
        // A new library lends afresh: copies a test of another run kept of an earlier server at
        // this port are not this one's books.
        QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
             QStringLiteral("/orvalle-daisy/library/127.0.0.1_%1").arg(port))
            .removeRecursively();
    }
    ~LibraryServer() {
        if (pid > 0) ::kill(static_cast<pid_t>(pid), SIGTERM);
    }
    // What the service has logged ("User 'kolibre' logged off", ...).
    QString log() const {
        QFile file(state.filePath(QStringLiteral("log/service.log")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    // One number from the library's database, asked in SQL.
    QString ask(const QString& sql) const {
        QProcess php;
        php.start(QStringLiteral("php"),
                  {QStringLiteral("-r"),
                   QStringLiteral("echo (new PDO('sqlite:' . $argv[1]))->query($argv[2])"
                                  "->fetchColumn();"),
                   state.filePath(QStringLiteral("kobra.sqlite3")), sql});
        php.waitForFinished(20000);
        return QString::fromUtf8(php.readAllStandardOutput()).trimmed();
    }

    QTemporaryDir state;
    quint16 port = 0;
    qint64 pid = 0;
    QUrl url;
    QString error;
};

// In a QtTest function: skipped where the server is not beside the project, failed where it
// would not start.
#define QUILLO_NEED_SERVER(server)                                                 \
    do {                                                                           \
        if (!(server).url.isEmpty()) break;                                        \
        if ((server).error.startsWith(QLatin1String("the library server is not"))) \
            QSKIP("the library server is not beside the project");                 \
        QFAIL(qPrintable((server).error));                                         \
    } while (false)

// A session bus of the test's own, with gnome-keyring's secret service on it, unlocked; this
// process and the programs it starts use it from then on. `error` says why there is none.
struct KeyringSession {
    KeyringSession() {
        bus.start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--session"), QStringLiteral("--nofork"),
                   QStringLiteral("--print-address=1")});
        if (!bus.waitForReadyRead(10000)) {
            error = QStringLiteral("no dbus-daemon");
            return;
        }
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus.readLine().trimmed());
        QProcess keyring;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home.path());
        keyring.setProcessEnvironment(environment);
        keyring.start(QStringLiteral("gnome-keyring-daemon"),
                      {QStringLiteral("--unlock"), QStringLiteral("--components=secrets"),
                       QStringLiteral("--daemonize")});
        keyring.write("session");
        keyring.closeWriteChannel();
        if (!keyring.waitForFinished(30000) || keyring.exitCode() != 0) {
            error = QStringLiteral("gnome-keyring-daemon did not start: ") +
                    QString::fromUtf8(keyring.readAllStandardError());
            return;
        }
        for (const QString& line : QString::fromUtf8(keyring.readAllStandardOutput()).split(u'\n'))
            if (line.startsWith(QLatin1String("GNOME_KEYRING_PID=")))
                keyringPid = line.section(u'=', 1).toLongLong();
    }
    ~KeyringSession() {
        if (keyringPid > 0) ::kill(static_cast<pid_t>(keyringPid), SIGTERM);
        bus.kill();
        bus.waitForFinished();
    }
    // What the keyring holds for `user` at `service`, read as another program would.
    static QString lookup(const QString& service, const QString& user) {
        QProcess tool;
        tool.start(QStringLiteral("secret-tool"),
                   {QStringLiteral("lookup"), QStringLiteral("service"), service,
                    QStringLiteral("user"), user});
        tool.waitForFinished(20000);
        return QString::fromUtf8(tool.readAllStandardOutput());
    }
    static bool store(const QString& service, const QString& user, const QString& password) {
        QProcess tool;
        tool.start(QStringLiteral("secret-tool"),
                   {QStringLiteral("store"), QStringLiteral("--label"), QStringLiteral("library"),
                    QStringLiteral("xdg:schema"), QStringLiteral("org.orvalle.Daisy.OnlineLibrary"),
                    QStringLiteral("service"), service, QStringLiteral("user"), user});
        tool.write(password.toUtf8());
        tool.closeWriteChannel();
        return tool.waitForFinished(20000) && tool.exitCode() == 0;
    }

    QProcess bus;
    QTemporaryDir home;
    qint64 keyringPid = 0;
    QString error;
};

}  // namespace quillo::test
