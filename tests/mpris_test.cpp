// The desktop's media controls: the window served on a private session bus of its own, with a
// fake media player and the real library, called as the desktop calls it.
#include "mpris.h"
#include "fake_media_player.h"
#include "frm_cd.h"
#include "qtest_outcome.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QFile>
#include <QListWidget>
#include <QProcess>
#include <QSlider>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace orvalle;
using quillo::test::FakeMediaPlayer;

namespace {

// The one object path used for the calls and for the signal subscription, so both sides stay in
// step with the path Mpris itself declares.
const QString kPath = QString::fromLatin1(Mpris::kPath);
const QString kPlayer = QStringLiteral("org.mpris.MediaPlayer2.Player");

// A session bus of the test's own, which goes with it.
struct PrivateBus {
    // With --nofork the process held here is the bus itself and not a launcher that exits, so
    // killing it in the destructor ends the bus. The address is printed on standard output, where
    // the next lines read it.
    PrivateBus() {
        daemon.start(QStringLiteral("dbus-daemon"),
                     {QStringLiteral("--session"), QStringLiteral("--nofork"),
                      QStringLiteral("--print-address=1")});
        // If the daemon does not start or says nothing within ten seconds, the address stays
        // empty; each test checks for that before it serves a window.
        if (daemon.waitForReadyRead(10000))
            address = QString::fromUtf8(daemon.readLine()).trimmed();
    }
    // Qt keeps named connections in a table for the whole process. Without the disconnects, the
    // next test's "connection0" would be given this bus's old connection instead of a new one.
    // Waiting after the kill lets the process end before its QProcess is destroyed.
    ~PrivateBus() {
        for (const QString& name : names) QDBusConnection::disconnectFromBus(name);
        daemon.kill();
        daemon.waitForFinished();
    }
    // A connection of its own to the bus, as a second program has.
    QDBusConnection connect() {
        // The number is the count before this name is added: connection0, connection1 and so on.
        // The names must differ, because connectToBus returns the existing connection when a name
        // is already in use, and the window and its client would then share one.
        names << QStringLiteral("connection%1").arg(names.size());
        return QDBusConnection::connectToBus(address, names.last());
    }
    QProcess daemon;
    QString address;
    QStringList names;
};

// Two sections in one recording: One (0-1 s) and Two (1-3 s, two phrases).
void writeBook(const QString& folder) {
    // QVERIFY returns only from this helper when it fails; the caller goes on with whatever was
    // written so far.
    QFile ncc(folder + "/ncc.html");
    QVERIFY(ncc.open(QIODevice::WriteOnly));
    ncc.write(R"(<html><head><title>Tones</title>
<meta name="dc:title" content="Tones"/><meta name="dc:creator" content="A. Writer"/>
<meta name="dc:identifier" content="mpris-tones"/></head><body>
<h1 id="h1"><a href="s.smil#p1">One</a></h1>
<h1 id="h2"><a href="s.smil#p2">Two</a></h1>
</body></html>)");
    QFile smil(folder + "/s.smil");
    QVERIFY(smil.open(QIODevice::WriteOnly));
    // The second heading owns p2 and p3, so its section runs from 1 s to 3 s in a.mp3. That gives
    // the tests a section that starts partway into its file and is made of more than one clip.
    smil.write(R"(<smil><body><seq>
<par id="p1"><text src="ncc.html#h1"/><audio src="a.mp3" clip-begin="npt=0.000s" clip-end="npt=1.000s"/></par>
<par id="p2"><text src="ncc.html#h2"/><audio src="a.mp3" clip-begin="npt=1.000s" clip-end="npt=2.000s"/></par>
<par id="p3"><text src="ncc.html#h2"/><audio src="a.mp3" clip-begin="npt=2.000s" clip-end="npt=3.000s"/></par>
</seq></body></smil>)");
    // Opening for writing is enough to create the file, and it stays empty: the fake player needs
    // no sound, and the times come from the clips above.
    QFile audio(folder + "/a.mp3");
    QVERIFY(audio.open(QIODevice::WriteOnly));
}

// Every property the desktop was told of, with its last value.
class Changes : public QObject {
    Q_OBJECT
  public slots:
    // The parameter types must match the SLOT string in Served, which is looked up at run time.
    // Inserting the map overwrites earlier values key by key, so properties that a later signal
    // does not name keep their last value.
    void changed(const QString&, const QVariantMap& properties, const QStringList&) {
        seen.insert(properties);
    }

  public:
    QVariantMap seen;
};

// The window on a book, served on the bus, and a client that calls it.
struct Served {
    // The book is on disk and the drive variable set before the window is made. The variable
    // belongs to the whole process, so a second Served points it at its own folder. Loading may
    // end after this returns, so tests wait for the track list to fill before they go on.
    explicit Served(PrivateBus& bus, void (*write)(const QString& folder) = writeBook) {
        write(disc.path());
        qputenv("QUILLO_CD_DRIVES", disc.path().toUtf8());
        auto fake = std::make_unique<FakeMediaPlayer>();
        // Taken before the move below, which leaves the unique_ptr empty; from then on this is
        // only a view of the player handed to the window.
        player = fake.get();
        FrmCD::Options options;
        options.bookmarksFile = data.filePath("bookmarks.json");
        options.choicesFile = data.filePath("choices.json");
        frm = std::make_unique<FrmCD>(std::move(fake), options);
        frm->show();
        mpris = new Mpris(
            frm->session(), *frm,
            [frm = frm.get()](const QString& method) {
                return frm->commands().runForMedia(method);
            },
            bus.connect());
        client = bus.connect();
        // The empty service name accepts the signal from any sender on this path. With two windows
        // on one bus, each client would therefore record the changes of both.
        client.connect(QString(), kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                       QStringLiteral("PropertiesChanged"), &changes,
                       SLOT(changed(QString, QVariantMap, QStringList)));
    }
    QDBusMessage call(const QString& member, const QVariantList& args = {},
                      const QString& interface = kPlayer) {
        QDBusMessage message =
            QDBusMessage::createMethodCall(mpris->serviceName(), kPath, interface, member);
        message.setArguments(args);
        // The window answers on this same thread, so the wait must keep the event loop running. A
        // plain blocking call would keep Mpris from handling the message until the five seconds
        // ran out.
        return client.call(message, QDBus::BlockWithGui, 5000);
    }
    // Properties.Get wraps its value in a variant, which is taken off here. An error reply carries
    // only text, so it comes out as an invalid QVariant, which reads as an empty string, false or
    // 0.
    QVariant get(const QString& name) {
        const QDBusMessage reply = call(QStringLiteral("Get"), {kPlayer, name},
                                        QStringLiteral("org.freedesktop.DBus.Properties"));
        return reply.arguments().isEmpty() ? QVariant()
                                           : reply.arguments()[0].value<QDBusVariant>().variant();
    }
    // The value travels with the type it has here: 1.5 goes as a double and 2 as an integer, a
    // difference the refusal test depends on.
    QDBusMessage set(const QString& name, const QVariant& value) {
        return call(QStringLiteral("Set"),
                    {kPlayer, name, QVariant::fromValue(QDBusVariant(value))},
                    QStringLiteral("org.freedesktop.DBus.Properties"));
    }
    // A map inside a variant arrives still packed as a QDBusArgument; qdbus_cast unpacks it.
    QVariantMap metadata() { return qdbus_cast<QVariantMap>(get(QStringLiteral("Metadata"))); }

    // Declared before the window so that they are destroyed after it: the folders with the book
    // and the settings files outlast the code that uses them.
    QTemporaryDir disc, data;
    std::unique_ptr<FrmCD> frm;
    FakeMediaPlayer* player = nullptr;
    Mpris* mpris = nullptr;
    // QDBusConnection has no default constructor, so this unconnected one holds the place until
    // the constructor body assigns the real one.
    QDBusConnection client{QString()};
    Changes changes;
};

}  // namespace

// A book of one section of text alone, whose length is not known.
void writeTextBook(const QString& folder) {
    QFile ncc(folder + "/ncc.html");
    QVERIFY(ncc.open(QIODevice::WriteOnly));
    ncc.write(R"(<html><head><title>Words</title></head><body>
<h1 id="h1"><a href="s.smil#p1">Words</a></h1></body></html>)");
    QFile smil(folder + "/s.smil");
    QVERIFY(smil.open(QIODevice::WriteOnly));
    // The par has no audio element, hence no clip times from which a length could be worked out.
    smil.write(
        R"(<smil><body><seq><par id="p1"><text src="ncc.html#h1"/></par></seq></body></smil>)");
}

class MprisTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() {
        // A skip in initTestCase skips the whole class, so a machine without the daemon reports no
        // failures.
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
            QSKIP("no dbus-daemon");
    }

    void aLengthThatIsNotKnownIsNotSaid() {
        // A section of text alone has no length to tell: the key is left out, not 0.
        PrivateBus bus;
        QVERIFY(!bus.address.isEmpty());
        Served s(bus, writeTextBook);
        QTRY_COMPARE(s.frm->lstTracks()->count(), 1);
        s.call("PlayPause");
        const QVariantMap metadata = s.metadata();
        QCOMPARE(metadata["xesam:title"].toString(), QStringLiteral("Words"));
        QVERIFY2(!metadata.contains("mpris:length"),
                 qPrintable(metadata.value("mpris:length").toString()));
    }

    void theDesktopsCallsAreTheWindowsCommands() {
        PrivateBus bus;
        QVERIFY(!bus.address.isEmpty());
        Served s(bus);
        QTRY_COMPARE(s.frm->lstTracks()->count(), 2);
        QCOMPARE(s.mpris->serviceName(), QStringLiteral("org.mpris.MediaPlayer2.orvalle_daisy"));
        QCOMPARE(s.get("PlaybackStatus").toString(), QStringLiteral("Stopped"));
        QCOMPARE(s.get("CanPlay").toBool(), true);

        QCOMPARE(s.call("PlayPause").type(), QDBusMessage::ReplyMessage);
        QCOMPARE(s.frm->statusText(), QStringLiteral("Playing - One"));
        QCOMPARE(s.get("PlaybackStatus").toString(), QStringLiteral("Playing"));
        QVariantMap metadata = s.metadata();
        QCOMPARE(metadata["xesam:title"].toString(), QStringLiteral("One"));
        QCOMPARE(metadata["xesam:album"].toString(), QStringLiteral("Tones"));
        QCOMPARE(metadata["xesam:artist"].toStringList(), QStringList{"A. Writer"});
        // MPRIS counts in microseconds: One's single clip of 1 s is 1000000.
        QCOMPARE(metadata["mpris:length"].toLongLong(), 1000000);
        // The last part of the path is the section's index from 0, so Two is entry/1 in the
        // SetPosition call further down.
        QCOMPARE(metadata["mpris:trackid"].value<QDBusObjectPath>().path(),
                 QStringLiteral("/org/orvalle/daisy/entry/0"));
        QCOMPARE(s.get("CanGoNext").toBool(), true);
        QCOMPARE(s.get("CanGoPrevious").toBool(), false);
        // get() asks for the value, while this checks that the change was also announced. Signals
        // arrive in their own time, so the recorded ones are waited for.
        QTRY_COMPARE(s.changes.seen.value("PlaybackStatus").toString(), QStringLiteral("Playing"));

        s.call("PlayPause");
        QCOMPARE(s.frm->statusText(), QStringLiteral("Paused - One"));
        QTRY_COMPARE(s.changes.seen.value("PlaybackStatus").toString(), QStringLiteral("Paused"));
        s.call("Play");
        QCOMPARE(s.get("PlaybackStatus").toString(), QStringLiteral("Playing"));

        s.call("Next");
        QCOMPARE(s.frm->statusText(), QStringLiteral("Playing - Two"));
        // Two's clips run 1-2 s and 2-3 s, and their lengths are added: 2000000 microseconds.
        QCOMPARE(s.metadata()["mpris:length"].toLongLong(), 2000000);
        QTRY_COMPARE(
            qdbus_cast<QVariantMap>(s.changes.seen.value("Metadata"))["xesam:title"].toString(),
            QStringLiteral("Two"));
        QTRY_COMPARE(s.changes.seen.value("CanGoNext").toBool(), false);
        QTRY_COMPARE(s.changes.seen.value("CanGoPrevious").toBool(), true);

        // The speed as the window's keys step it, and said the same way.
        QCOMPARE(s.set("Rate", 1.5).type(), QDBusMessage::ReplyMessage);
        QCOMPARE(s.frm->session().speed(), 1.5);
        QCOMPARE(s.player->rate(), 1.5);
        QCOMPARE(s.frm->statusText(), QStringLiteral("Speed 1.5"));
        s.set("Rate", 1.26);  // the nearest step
        // Speeds move in tenths, so 1.26 becomes 1.3, and the property reads back the speed in
        // use, not the one asked for.
        QCOMPARE(s.get("Rate").toDouble(), 1.3);
        s.set("Rate", 9.0);
        QCOMPARE(s.frm->statusText(), QStringLiteral("Speed 4.0"));
        QTRY_COMPARE(s.changes.seen.value("Rate").toDouble(), 4.0);

        // Louder than the recording, up to four times.
        s.set("Volume", 1.2);
        // 1.0 on the bus is 100 on the slider, so 1.2 is 120. The 10.0 below would be 1000 and is
        // held at 400, which reads back as 4.0.
        QCOMPARE(s.frm->controls().sliVolume()->value(), 120);
        QCOMPARE(s.player->volume(), 120);
        QCOMPARE(s.frm->statusText(), QStringLiteral("Volume 120%"));
        s.set("Volume", 10.0);
        QCOMPARE(s.get("Volume").toDouble(), 4.0);
        QTRY_COMPARE(s.changes.seen.value("Volume").toDouble(), 4.0);

        // A place in the section being read.
        s.player->calls.clear();
        QCOMPARE(s.call("SetPosition",
                        {QVariant::fromValue(QDBusObjectPath("/org/orvalle/daisy/entry/1")),
                         qlonglong(1500000)})
                     .type(),
                 QDBusMessage::ReplyMessage);
        QVERIFY2(!s.player->calls.empty(), "nothing played");
        // The position counts from the start of the section: 1.5 s into Two, which starts at 1 s,
        // is 2.5 s in the file. That falls in the clip from 2 s to 3 s, so the player is given
        // 2500-3000 in milliseconds. Only the end is compared, as the folder before it is
        // temporary.
        QVERIFY2(QString::fromStdString(s.player->calls.back()).endsWith("a.mp3@2500-3000"),
                 s.player->calls.back().c_str());

        s.call("Stop");
        QCOMPARE(s.get("PlaybackStatus").toString(), QStringLiteral("Stopped"));
        QTRY_COMPARE(s.changes.seen.value("PlaybackStatus").toString(), QStringLiteral("Stopped"));
    }

    void whatIsWrongIsRefusedAndChangesNothing() {
        PrivateBus bus;
        QVERIFY(!bus.address.isEmpty());
        Served s(bus);
        QTRY_COMPARE(s.frm->lstTracks()->count(), 2);
        // Something must be playing first, so that a wrongly accepted request would have a section
        // to act on and would show in the player's calls.
        s.call("Play");
        s.player->calls.clear();
        const QString statusBefore = s.frm->statusText();
        struct Wrong {
            const char* what;
            QDBusMessage reply;
            const char* error;
        };
        // The requests are sent in order while this array is being filled, before the first reply
        // is checked. The checks after the loop thus cover the effect of all of them together.
        const Wrong wrongs[] = {
            {"a rate that is text", s.set("Rate", QStringLiteral("fast")),
             "org.freedesktop.DBus.Error.InvalidArgs"},
            {"a volume that is a whole number", s.set("Volume", 2),
             "org.freedesktop.DBus.Error.InvalidArgs"},
            {"a property that is only read", s.set("Position", qlonglong(0)),
             "org.freedesktop.DBus.Error.PropertyReadOnly"},
            {"a property there is not", s.set("Shuffle", true),
             "org.freedesktop.DBus.Error.UnknownProperty"},
            {"a track that is not being read",
             s.call("SetPosition",
                    {QVariant::fromValue(QDBusObjectPath("/org/orvalle/daisy/entry/7")),
                     qlonglong(0)}),
             "org.freedesktop.DBus.Error.InvalidArgs"},
            {"a seek by text", s.call("Seek", {QStringLiteral("far")}),
             "org.freedesktop.DBus.Error.InvalidArgs"},
            {"a method there is not", s.call("Shuffle"),
             "org.freedesktop.DBus.Error.UnknownMethod"},
            {"a uri to open", s.call("OpenUri", {QStringLiteral("file:///etc/passwd")}),
             "org.freedesktop.DBus.Error.NotSupported"},
        };
        for (const Wrong& wrong : wrongs) {
            QVERIFY2(wrong.reply.type() == QDBusMessage::ErrorMessage, wrong.what);
            QVERIFY2(wrong.reply.errorName() == QLatin1String(wrong.error),
                     qPrintable(QStringLiteral("%1: %2").arg(wrong.what, wrong.reply.errorName())));
        }
        // Nothing here has chosen a speed or volume, so these are the starting values: 1.0 and 50.
        QCOMPARE(s.frm->session().speed(), 1.0);
        QCOMPARE(s.frm->controls().sliVolume()->value(), 50);
        QCOMPARE(s.player->calls.size(), size_t(0));
        QCOMPARE(s.frm->statusText(), statusBefore);
    }

    void aSecondPlayerIsNumberedAndNoBusIsNoMatter() {
        PrivateBus bus;
        QVERIFY(!bus.address.isEmpty());
        Served first(bus);
        Served second(bus);
        // The first window holds the plain name while the second is made on a connection of its
        // own, so the second has to take the name with the process number.
        QCOMPARE(first.mpris->serviceName(),
                 QStringLiteral("org.mpris.MediaPlayer2.orvalle_daisy"));
        QCOMPARE(second.mpris->serviceName(),
                 QStringLiteral("org.mpris.MediaPlayer2.orvalle_daisy.instance%1")
                     .arg(QCoreApplication::applicationPid()));
        QTRY_COMPARE(second.frm->lstTracks()->count(), 2);
        // call() addresses the service name its own Mpris reports, so this answer comes through
        // the numbered name.
        QCOMPARE(second.get("CanPlay").toBool(), true);
        // Without a bus the window is served nowhere, and says nothing of it.
        Mpris nowhere(second.frm->session(), *second.frm, {},
                      QDBusConnection(QStringLiteral("none")));
        // No connection called "none" was ever opened, so Mpris is given a disconnected one, and
        // the empty name shows that nothing was registered.
        QVERIFY(nowhere.serviceName().isEmpty());
    }
};

// The .moc include that follows is needed because Changes and MprisTest declare Q_OBJECT in a
// source file, not in a header.
QUILLO_QTEST_MAIN(MprisTest)
#include "mpris_test.moc"
