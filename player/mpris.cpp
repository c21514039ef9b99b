/*
 * Puts the player on the session bus as an MPRIS media player, answering the bus messages itself
 * instead of through Qt's adaptors. handleMessage() sorts each call to properties(), setProperty()
 * or call(), which read the session as it stands at that moment. Playback commands go through the
 * window's own command function, while seeking, rate and volume go straight to the session. The
 * other way, a change in the session starts a timer, and sendChanges() then compares the
 * properties with those last told and sends the differences.
 */
#include "mpris.h"

#include "session.h"
#include "spoken.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>

#include <cmath>

namespace orvalle {

namespace {

const QString kRoot = QStringLiteral("org.mpris.MediaPlayer2");
const QString kPlayer = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
// These names must hold no '|': call() and setProperty() return an error's name and its words in
// one string, parted by that sign.
const QString kInvalidArgs = QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs");
const QString kUnknownMethod = QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod");
const QString kUnknownProperty = QStringLiteral("org.freedesktop.DBus.Error.UnknownProperty");
const QString kPropertyReadOnly = QStringLiteral("org.freedesktop.DBus.Error.PropertyReadOnly");
const QString kNotSupported = QStringLiteral("org.freedesktop.DBus.Error.NotSupported");
// The range of Rate the desktop is told; a rate it asks for goes to Session::setSpeed() as it
// came.
constexpr double kMinimumRate = 0.5;
constexpr double kMaximumRate = 4.0;

// The interfaces as the bus describes them.
constexpr const char* kIntrospection = R"(<interface name="org.mpris.MediaPlayer2">
  <method name="Raise"/>
  <method name="Quit"/>
  <property name="CanQuit" type="b" access="read"/>
  <property name="CanRaise" type="b" access="read"/>
  <property name="HasTrackList" type="b" access="read"/>
  <property name="Identity" type="s" access="read"/>
  <property name="DesktopEntry" type="s" access="read"/>
  <property name="SupportedUriSchemes" type="as" access="read"/>
  <property name="SupportedMimeTypes" type="as" access="read"/>
</interface>
<interface name="org.mpris.MediaPlayer2.Player">
  <method name="Next"/>
  <method name="Previous"/>
  <method name="Pause"/>
  <method name="PlayPause"/>
  <method name="Stop"/>
  <method name="Play"/>
  <method name="Seek"><arg name="Offset" type="x" direction="in"/></method>
  <method name="SetPosition">
    <arg name="TrackId" type="o" direction="in"/>
    <arg name="Position" type="x" direction="in"/>
  </method>
  <method name="OpenUri"><arg name="Uri" type="s" direction="in"/></method>
  <signal name="Seeked"><arg name="Position" type="x"/></signal>
  <property name="PlaybackStatus" type="s" access="read"/>
  <property name="Rate" type="d" access="readwrite"/>
  <property name="Metadata" type="a{sv}" access="read"/>
  <property name="Volume" type="d" access="readwrite"/>
  <property name="Position" type="x" access="read"/>
  <property name="MinimumRate" type="d" access="read"/>
  <property name="MaximumRate" type="d" access="read"/>
  <property name="CanGoNext" type="b" access="read"/>
  <property name="CanGoPrevious" type="b" access="read"/>
  <property name="CanPlay" type="b" access="read"/>
  <property name="CanPause" type="b" access="read"/>
  <property name="CanSeek" type="b" access="read"/>
  <property name="CanControl" type="b" access="read"/>
</interface>
)";

// The value of a Set call arrives wrapped as a D-Bus variant. Left wrapped, it would fail
// setProperty()'s test for a double.
QVariant fromBus(const QVariant& value) {
    return value.canConvert<QDBusVariant>() ? value.value<QDBusVariant>().variant() : value;
}

}  // namespace

// A child of the window, so it is deleted with it; main() keeps no pointer to it.
Mpris::Mpris(Session& session, QWidget& window, std::function<bool(const QString&)> command,
             QDBusConnection bus)
    : QDBusVirtualObject(&window),
      session_(&session),
      window_(&window),
      command_(std::move(command)),
      bus_(std::move(bus)) {
    // When this or a registration below fails, the player runs on without media controls: no
    // change is listened to and serviceName_ stays empty.
    if (!bus_.isConnected()) return;
    // The object goes up before the name, so that a desktop that sees the name appear finds
    // something answering behind it.
    if (!bus_.registerVirtualObject(QString::fromLatin1(kPath), this, QDBusConnection::SingleNode))
        return;
    // A second player keeps its own name, numbered as the desktop's media controls expect.
    QString name = QString::fromLatin1(kServiceName);
    // Fails when another player holds the name. Process 4242 then asks for the same name with
    // ".instance4242" after it.
    if (!bus_.registerService(name)) {
        name += QStringLiteral(".instance%1").arg(QCoreApplication::applicationPid());
        if (!bus_.registerService(name)) {
            bus_.unregisterObject(QString::fromLatin1(kPath));
            return;
        }
    }
    // Set when both registrations have succeeded, and the destructor's sign that there is
    // something to undo.
    serviceName_ = name;
    // The starting point for sendChanges(): what holds already is not announced, and a desktop
    // that wants it asks with GetAll.
    told_ = properties(kPlayer);
    // Told once the command or the report under way is done, when the reading's state is what
    // it reports; a burst of changes makes one message.
    sendTimer_.setSingleShot(true);
    sendTimer_.setInterval(0);
    connect(&sendTimer_, &QTimer::timeout, this, &Mpris::sendChanges);
    // Starting a timer that is already waiting restarts it, so three changes within one command
    // still end in a single sendChanges().
    connect(&session, &Session::changed, &sendTimer_, qOverload<>(&QTimer::start));
}

Mpris::~Mpris() {
    if (serviceName_.isEmpty()) return;
    // In the reverse order of the constructor: the name goes while the object still answers.
    bus_.unregisterService(serviceName_);
    bus_.unregisterObject(QString::fromLatin1(kPath));
}

// Gives the interface elements alone, as Qt writes the node element around them. What
// kIntrospection declares has to match what properties() and call() deal with.
QString Mpris::introspect(const QString& path) const {
    return path == QLatin1String(kPath) ? QString::fromLatin1(kIntrospection) : QString();
}

// The path holds the section's index, counted from 0: the fourth section is ".../entry/3".
// SetPosition compares a client's track with this, so it must stay the same for as long as the
// section does. The NoTrack path is the one MPRIS reserves for no track at all.
QString Mpris::trackId() const {
    const std::optional<std::size_t> section = session_ ? session_->currentSection() : std::nullopt;
    if (!section || *section >= session_->book().size())
        return QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack");
    return QStringLiteral("/org/orvalle/daisy/entry/%1").arg(*section);
}

// MPRIS counts in microseconds: 12.5 seconds into the section is 12500000. It is the place in the
// section, not in the book, because the section is what is presented as the track.
qint64 Mpris::positionMicroseconds() const {
    if (!session_ || !session_->reading().position()) return 0;
    return std::llround(session_->reading().elapsedInSection() * 1e6);
}

// An unknown interface, or a session that is gone, gives an empty map, and callers take a missing
// key as "no such property". The C++ type of each value decides its type on the bus, so it must
// agree with kIntrospection: bool for b, double for d, qint64 for x.
QVariantMap Mpris::properties(const QString& interface) const {
    QVariantMap all;
    if (interface == kRoot) {
        all[QStringLiteral("CanQuit")] = true;
        all[QStringLiteral("CanRaise")] = true;
        all[QStringLiteral("HasTrackList")] = false;
        all[QStringLiteral("Identity")] = QStringLiteral("Orvalle Daisy");
        all[QStringLiteral("DesktopEntry")] = QStringLiteral("orvalle-daisy");
        all[QStringLiteral("SupportedUriSchemes")] = QStringList();
        all[QStringLiteral("SupportedMimeTypes")] = QStringList();
        return all;
    }
    if (interface != kPlayer || !session_) return all;
    Session& session = *session_;
    Reading& reading = session.reading();
    const Book& book = session.book();
    const std::optional<std::size_t> section = session.currentSection();
    // With nothing selected, -1 makes the tests below come out right: in a book of 5 entries Next
    // is possible (-1 < 4) and Previous is not. With the last entry, 4, selected it is the other
    // way round.
    const int selected = session.selected() ? static_cast<int>(*session.selected()) : -1;
    const int count = book.empty() ? 0 : static_cast<int>(book.size());

    all[QStringLiteral("PlaybackStatus")] =
        reading.state() == Reading::State::Playing  ? QStringLiteral("Playing")
        : reading.state() == Reading::State::Paused ? QStringLiteral("Paused")
                                                    : QStringLiteral("Stopped");
    all[QStringLiteral("Rate")] = session.speed();
    // 1.0 is the recording's own loudness, so a quiet book raised to 150 percent is told as 1.5.
    all[QStringLiteral("Volume")] = session.volume() / 100.0;
    all[QStringLiteral("Position")] = positionMicroseconds();
    all[QStringLiteral("MinimumRate")] = kMinimumRate;
    all[QStringLiteral("MaximumRate")] = kMaximumRate;
    // As the window's own commands go: Next and Previous from the entry selected.
    all[QStringLiteral("CanGoNext")] = count > 0 && selected < count - 1;
    all[QStringLiteral("CanGoPrevious")] = count > 0 && selected > 0;
    all[QStringLiteral("CanPlay")] = count > 0;
    all[QStringLiteral("CanPause")] = count > 0;
    // Only the section being read is looked into: the one merely selected is not read for the
    // desktop's sake.
    const bool read = section && *section < book.size() && reading.section() == section;
    // `read` comes first because it also ensures that there is a section to dereference.
    all[QStringLiteral("CanSeek")] = read && reading.position() && reading.timed(*section);
    all[QStringLiteral("CanControl")] = true;

    QVariantMap metadata;
    // Wrapped as an object path, since a plain string would go out with the wrong type for
    // mpris:trackid.
    metadata[QStringLiteral("mpris:trackid")] = QVariant::fromValue(QDBusObjectPath(trackId()));
    if (section && *section < book.size()) {
        metadata[QStringLiteral("xesam:title")] = Spoken::entryName(book, *section);
        // A length that is not known (clips to their file's end, text alone) is not said: a
        // desktop would show 0:00.
        const double length = read && reading.timed(*section) ? reading.duration(*section) : 0;
        // 0 stands for a length not known, here and in the line above.
        if (length > 0)
            metadata[QStringLiteral("mpris:length")] =
                static_cast<qint64>(std::llround(length * 1e6));
    }
    if (!book.title.empty())
        metadata[QStringLiteral("xesam:album")] = QString::fromStdString(book.title);
    // xesam:artist is a list even for one author, and is left out when the book names none.
    QStringList authors;
    for (const std::string& author : book.authors) authors << QString::fromStdString(author);
    if (!authors.isEmpty()) metadata[QStringLiteral("xesam:artist")] = authors;
    all[QStringLiteral("Metadata")] = metadata;
    return all;
}

void Mpris::sendChanges() {
    QVariantMap now = properties(kPlayer);
    QVariantMap changed;
    for (auto it = now.cbegin(); it != now.cend(); ++it) {
        // The position moves all the time: the desktop asks for it, and hears of jumps by Seeked.
        if (it.key() == QLatin1String("Position")) continue;
        // A key not told before yields an invalid value from told_, which differs, so a new
        // property is sent too. Metadata counts as one property: a new title sends the whole map
        // again.
        if (told_.value(it.key()) != it.value()) changed.insert(it.key(), it.value());
    }
    // `now` is emptied by this, so nothing below may read it.
    told_ = std::move(now);
    if (changed.isEmpty()) return;
    QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(kPath), kProperties,
                                                     QStringLiteral("PropertiesChanged"));
    // The last argument would name properties that changed without their value being given; it is
    // empty because the values go along.
    signal << kPlayer << changed << QStringList();
    bus_.send(signal);
}

// To be called after the session has moved, as it reads the position at that moment. Desktops work
// out the position between questions from the rate, so a jump they are not told of leaves their
// display wrong.
void Mpris::sendSeeked() {
    QDBusMessage signal =
        QDBusMessage::createSignal(QString::fromLatin1(kPath), kPlayer, QStringLiteral("Seeked"));
    signal << positionMicroseconds();
    bus_.send(signal);
}

// Returning true means that a reply was sent here. With false, Qt answers the caller with an error
// of its own.
bool Mpris::handleMessage(const QDBusMessage& message, const QDBusConnection& connection) {
    if (message.type() != QDBusMessage::MethodCallMessage) return false;
    const QString interface = message.interface();
    const QString member = message.member();
    const QString signature = message.signature();
    QDBusMessage reply;
    // Filled by setProperty() or call() as name, '|', words. It is split at the first bar, and the
    // rest from there on is the words, so a bar inside a name the client sent does no harm to the
    // message.
    QString error;
    if (interface == kProperties) {
        const QList<QVariant> args = message.arguments();
        // Matching the signature as well as the name is what makes args[0] and args[1] certain to
        // exist.
        if (member == QLatin1String("Get") && signature == QLatin1String("ss")) {
            const QVariantMap all = properties(args[0].toString());
            if (!all.contains(args[1].toString()))
                reply = message.createErrorReply(
                    kUnknownProperty,
                    QStringLiteral("No such property: %1").arg(args[1].toString()));
            else
                reply = message.createReply(
                    QVariant::fromValue(QDBusVariant(all.value(args[1].toString()))));
        } else if (member == QLatin1String("GetAll") && signature == QLatin1String("s")) {
            // An interface not known here gets an empty map, not an error, unlike a Get.
            reply = message.createReply(properties(args[0].toString()));
        } else if (member == QLatin1String("Set") && signature == QLatin1String("ssv")) {
            if (setProperty(args[0].toString(), args[1].toString(), fromBus(args[2]), &error))
                reply = message.createReply();
            else
                reply = message.createErrorReply(error.section(QLatin1Char('|'), 0, 0),
                                                 error.section(QLatin1Char('|'), 1));
        } else {
            // Also reached by Get, GetAll or Set with the wrong arguments, which is why the
            // signature is in the words.
            reply = message.createErrorReply(
                kUnknownMethod, QStringLiteral("No such method: %1(%2)").arg(member, signature));
        }
    } else if (interface == kRoot || interface == kPlayer || interface.isEmpty()) {
        // D-Bus lets a caller leave the interface out; call() then goes by the method's name
        // alone.
        if (call(message, &error))
            reply = message.createReply();
        else
            reply = message.createErrorReply(error.section(QLatin1Char('|'), 0, 0),
                                             error.section(QLatin1Char('|'), 1));
    } else {
        return false;
    }
    connection.send(reply);
    return true;
}

// Refusals come in a fixed order: the player closing, an unknown method, then wrong arguments.
// Past these a method that finds nothing to do still succeeds, so a desktop's key pressed at the
// wrong moment gives no error.
bool Mpris::call(const QDBusMessage& message, QString* error) {
    const QString member = message.member();
    const QString signature = message.signature();
    const QList<QVariant> args = message.arguments();
    const auto fail = [error](const QString& name, const QString& why) {
        *error = name + QLatin1Char('|') + why;
        return false;
    };
    if (!session_ || !window_) return fail(kNotSupported, QStringLiteral("The player is closing."));
    Session& session = *session_;
    QWidget& window = *window_;
    Reading& reading = session.reading();
    const bool any = !session.book().empty();
    // In D-Bus signatures x is a 64-bit integer, o an object path and s a string; the other
    // methods take nothing, so theirs is empty.
    const QString expects = member == QLatin1String("Seek")          ? QStringLiteral("x")
                            : member == QLatin1String("SetPosition") ? QStringLiteral("ox")
                            : member == QLatin1String("OpenUri")     ? QStringLiteral("s")
                                                                     : QString();
    static const QStringList kMethods = {
        QStringLiteral("Raise"),       QStringLiteral("Quit"),   QStringLiteral("Next"),
        QStringLiteral("Previous"),    QStringLiteral("Pause"),  QStringLiteral("PlayPause"),
        QStringLiteral("Stop"),        QStringLiteral("Play"),   QStringLiteral("Seek"),
        QStringLiteral("SetPosition"), QStringLiteral("OpenUri")};
    // Comparing the two truth values refuses both mismatches: Raise asked of the Player interface
    // and Play asked of the root one.
    const bool rootMethod = member == QLatin1String("Raise") || member == QLatin1String("Quit");
    if (!kMethods.contains(member) ||
        (!message.interface().isEmpty() && rootMethod != (message.interface() == kRoot)))
        return fail(kUnknownMethod, QStringLiteral("No such method: %1").arg(member));
    // From here on the arguments may be indexed and converted without further tests.
    if (signature != expects)
        return fail(kInvalidArgs,
                    QStringLiteral("%1 takes (%2), not (%3).").arg(member, expects, signature));

    // The window's own commands, run as their keys run them.
    const auto run = [this](const char* method) {
        // The function's result is not passed on: a command the window declines is answered as
        // done.
        if (command_) command_(QString::fromLatin1(method));
    };
    if (member == QLatin1String("Raise")) {
        // Brings a minimised window back first, which raise() would not do.
        window.showNormal();
        window.raise();
        window.activateWindow();
    } else if (member == QLatin1String("Quit")) {
        // Once this call has been answered.
        QMetaObject::invokeMethod(
            this, [run] { run("Quit"); }, Qt::QueuedConnection);
    } else if (member == QLatin1String("OpenUri")) {
        // Known as a method because the interface declares it, but refused with a reason, in
        // keeping with the empty SupportedUriSchemes. It is tested before the empty book so that
        // the answer is the same with no book open.
        return fail(kNotSupported, QStringLiteral("Open a book from the player's File menu."));
    } else if (!any) {
        // Nothing to read: as the window's disabled buttons, nothing happens.
    } else if (member == QLatin1String("Play")) {
        // Pause goes on from a pause.
        if (reading.state() == Reading::State::Paused)
            run("Pause");
        else if (reading.state() == Reading::State::Stopped)
            run("Play");
    } else if (member == QLatin1String("Pause")) {
        // The window's Pause command also resumes, as Play above uses it; sent during a pause it
        // would start the reading again.
        if (reading.state() == Reading::State::Playing) run("Pause");
    } else if (member == QLatin1String("PlayPause")) {
        // Playing and paused both go to Pause, which switches between the two.
        run(reading.state() == Reading::State::Stopped ? "Play" : "Pause");
    } else if (member == QLatin1String("Stop")) {
        run("Stop");
    } else if (member == QLatin1String("Next")) {
        run("Next");
    } else if (member == QLatin1String("Previous")) {
        run("Previous");
    } else if (member == QLatin1String("Seek")) {
        // The offset is in microseconds and may be negative: -5000000 goes back 5 seconds.
        session.skipSeconds(args[0].toLongLong() / 1e6);
        sendSeeked();
    } else if (member == QLatin1String("SetPosition")) {
        const QString track = args[0].value<QDBusObjectPath>().path();
        // The desktop may still be showing a section that has just ended; without this test its
        // position would be applied to the next one.
        if (track != trackId())
            return fail(
                kInvalidArgs,
                QStringLiteral("%1 is not the track being read (%2).").arg(track, trackId()));
        const qint64 at = args[1].toLongLong();
        if (at < 0) return fail(kInvalidArgs, QStringLiteral("A position is not negative."));
        // 90000000 microseconds ask for second 90.
        session.goToSeconds(at / 1e6, false);
        sendSeeked();
    }
    return true;
}

// Tests whether the property exists, then whether it can be set, then the value, so the error
// names the first thing wrong. Nothing in the session changes unless all of them pass.
bool Mpris::setProperty(const QString& interface, const QString& name, const QVariant& value,
                        QString* error) {
    const auto fail = [error](const QString& kind, const QString& why) {
        *error = kind + QLatin1Char('|') + why;
        return false;
    };
    const QVariantMap all = properties(interface);
    if (!all.contains(name))
        return fail(kUnknownProperty, QStringLiteral("No such property: %1").arg(name));
    // Rate and Volume are the two that kIntrospection declares as readwrite; one added there has
    // to be let through here and given a branch below.
    if (interface != kPlayer || (name != QLatin1String("Rate") && name != QLatin1String("Volume")))
        return fail(kPropertyReadOnly, QStringLiteral("%1 cannot be set.").arg(name));
    // No conversion is made: an integer 1 sent for Rate is refused, as the interface declares a
    // double.
    if (value.metaType().id() != QMetaType::Double)
        return fail(kInvalidArgs, QStringLiteral("%1 is a double.").arg(name));
    const double number = value.toDouble();
    // Infinity and NaN are valid doubles on the bus, but std::lround() below has no defined result
    // for them.
    if (!std::isfinite(number))
        return fail(kInvalidArgs, QStringLiteral("%1 is a number.").arg(name));
    if (!session_) return fail(kNotSupported, QStringLiteral("The player is closing."));
    if (name == QLatin1String("Rate")) {
        // A rate of 0 is a pause, as the desktop's controls mean it.
        if (number <= 0) {
            // pauseOrResume() would set a paused reading going again, so it is called only while
            // playing. The speed is left as it was, and a negative rate is treated like 0.
            if (session_->reading().state() == Reading::State::Playing) session_->pauseOrResume();
            return true;
        }
        session_->setSpeed(number);
    } else {
        // The reverse of the division in properties(). Rounding matters: 0.29 * 100 comes out just
        // under 29, and cutting it off would give 28.
        session_->setVolume(static_cast<int>(std::lround(number * 100)));
    }
    return true;
}

}  // namespace orvalle
