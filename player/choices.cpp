/*
 * Keeps the reader's choices in memory as one JSON object, `root_`, and saves each change to disk.
 * The getters look only at `root_`, so they show the file as of the last load or save by this
 * object. Every setter describes its change as a small function and hands it to update(), which
 * locks the file, loads it afresh, applies the change and writes the result. A change must
 * therefore work on `root_` as it stands when called, not on values read earlier.
 */
#include "choices.h"

#include "reader_files.h"

#include <QDir>
#include <QJsonArray>
#include <QLockFile>
#include <QStandardPaths>

namespace orvalle {

namespace {

constexpr const char* kFormat = "orvalle-daisy choices";
// 1,048,576 bytes. The text in words() says 1 MiB, so the two have to be changed together.
constexpr qint64 kLargestFile = 1024 * 1024;

}  // namespace

namespace {

QString defaultPath(const QString& path) {
    return !path.isEmpty()
               ? path
               : QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
                     .filePath(QStringLiteral("orvalle-daisy/choices.json"));
}

// The texts fill Words by position, so their order is what ties each one to its case; a text moved
// or left out would put the wrong message on a failure.
ReaderJsonFile::Words words() {
    return {
        QObject::tr("The choices file %1 is a link to another file, so nothing is saved to it."),
        QObject::tr("The choices file %1 cannot be read: %2."),
        QObject::tr(
            "The choices file %1 is larger than 1 MiB, so it is not read and nothing is saved to "
            "it."),
        QObject::tr(
            "The choices file %1 is damaged; it will be kept aside when a choice is saved."),
        QObject::tr(
            "The choices file was written by a newer version of the player; nothing is saved to "
            "it."),
        QObject::tr("The choices file %1 is in use by another player, so nothing was saved."),
        QObject::tr("The damaged choices file %1 could not be kept aside, so nothing was saved."),
        QObject::tr("The choice could not be saved in %1: %2."),
        QObject::tr(
            "The choice could not be saved in %1: the file could not be written whole (is the disc "
            "full?)."),
    };
}

}  // namespace

ReaderChoices::ReaderChoices(QString path)
    : file_(defaultPath(path), kFormat, kVersion, kLargestFile, words()) {
    load();
}

void ReaderChoices::load() {
    root_ = file_.read();
}

// Three answers are possible: on, off, or no choice. A missing group reads as an empty object and
// a missing name as undefined, so both give none, as does a value that isn't a boolean, such as 1
// or "true".
std::optional<bool> ReaderChoices::flag(const char* group, const QString& name) const {
    const QJsonValue value = root_.value(QLatin1String(group)).toObject().value(name);
    if (!value.isBool()) return std::nullopt;
    return value.toBool();
}

bool ReaderChoices::setFlag(const char* group, const QString& name, bool on, QString* error) {
    return update(
        [&] {
            // toObject() returns a copy, so the altered group has to be inserted back into
            // `root_`. Starting from the present group keeps its other flags.
            QJsonObject flags = root_.value(QLatin1String(group)).toObject();
            flags.insert(name, on);
            root_.insert(QLatin1String(group), flags);
        },
        error);
}

std::optional<bool> ReaderChoices::skips(const QString& kind) const {
    return flag("skip", kind);
}

bool ReaderChoices::setSkips(const QString& kind, bool skip, QString* error) {
    return setFlag("skip", kind, skip, error);
}

// Removing the group differs from setting its flags to false: afterwards skips() returns none for
// each kind, and the default applies again.
bool ReaderChoices::forgetSkipping(QString* error) {
    return update([&] { root_.remove("skip"); }, error);
}

std::optional<bool> ReaderChoices::shows(const QString& name) const {
    return flag("view", name);
}

bool ReaderChoices::setShows(const QString& name, bool on, QString* error) {
    return setFlag("view", name, on, error);
}

QJsonValue ReaderChoices::speech(const QString& name) const {
    return root_.value("speech").toObject().value(name);
}

// Other names in the group are kept: setting "rate" to 20 in {"voice": "x"} gives both, and an
// undefined "rate" later leaves just the voice.
bool ReaderChoices::setSpeech(const QString& name, const QJsonValue& value, QString* error) {
    return update(
        [&] {
            QJsonObject speech = root_.value("speech").toObject();
            if (value.isUndefined())
                speech.remove(name);
            else
                speech.insert(name, value);
            root_.insert("speech", speech);
        },
        error);
}

bool ReaderChoices::forgetVoice(QString* error) {
    return update(
        [&] {
            QJsonObject speech = root_.value("speech").toObject();
            // Only these four go; "pauses" and "readText" share the group and stay.
            for (const char* name : {"voice", "rate", "pitch", "volume"})
                speech.remove(QLatin1String(name));
            root_.insert("speech", speech);
        },
        error);
}

QJsonObject ReaderChoices::textAppearance() const {
    return root_.value("text").toObject();
}

bool ReaderChoices::setTextAppearance(const QJsonObject& shown, QString* error) {
    return update(
        [&] {
            if (shown.isEmpty())
                root_.remove("text");
            else
                root_.insert("text", shown);
        },
        error);
}

// A missing value, or one that isn't a string, reads as empty, the same as no choice.
QString ReaderChoices::output() const {
    return root_.value("output").toString();
}

bool ReaderChoices::setOutput(const QString& output, QString* error) {
    return update(
        [&] {
            if (output.isEmpty())
                root_.remove("output");
            else
                root_.insert("output", output);
        },
        error);
}

QString ReaderChoices::libraryAddress() const {
    return root_.value("library").toObject().value("address").toString();
}

QString ReaderChoices::libraryUser() const {
    return root_.value("library").toObject().value("user").toString();
}

// Address and user are put into the existing group, so addresses already confirmed for plain http
// survive a change of account.
bool ReaderChoices::setLibraryAccount(const QString& address, const QString& user, QString* error) {
    return update(
        [&] {
            QJsonObject library = root_.value("library").toObject();
            library.insert("address", address);
            library.insert("user", user);
            root_.insert("library", library);
        },
        error);
}

bool ReaderChoices::plainHttpConfirmed(const QString& address) const {
    return root_.value("library").toObject().value("plainHttp").toArray().contains(address);
}

// May come before any account is saved; the group is then created with just this array. Confirming
// the same address twice leaves one entry, though the file is written again.
bool ReaderChoices::confirmPlainHttp(const QString& address, QString* error) {
    return update(
        [&] {
            QJsonObject library = root_.value("library").toObject();
            QJsonArray confirmed = library.value("plainHttp").toArray();
            if (!confirmed.contains(address)) confirmed.append(address);
            library.insert("plainHttp", confirmed);
            root_.insert("library", library);
        },
        error);
}

bool ReaderChoices::forgetLibrary(QString* error) {
    return update([&] { root_.remove("library"); }, error);
}

// The one way to change the file. `error` must point to a string, since it is written without a
// null test. Each return releases the lock through QLockFile's destructor, and `change` runs
// before this returns, so the setters may capture their arguments by reference.
bool ReaderChoices::update(const std::function<void()>& change, QString* error) {
    // One player at a time reads, changes and writes the file: what another saved is kept.
    QLockFile lock(file_.path() + QStringLiteral(".lock"));
    if (!file_.lock(lock, error)) return false;
    // Taken before load() replaces `root_`, so that the choices in memory can be put back if the
    // file must be left alone.
    const QJsonObject before = root_;
    // The reload has to follow the lock; done earlier, it could miss what another player wrote in
    // between, and the write below would undo it.
    load();
    if (file_.leftAlone()) {
        *error = file_.problem();
        root_ = before;
        return false;
    }
    change();
    if (file_.write(root_, error)) return true;
    // The change is already in `root_` but did not reach the file, so reading again drops it from
    // memory too.
    load();
    return false;
}

}  // namespace orvalle
