#include "choices.h"

#include "reader_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLockFile>
#include <QSaveFile>
#include <QStandardPaths>

namespace orvalle {

namespace {

constexpr const char* kFormat = "orvalle-daisy choices";
constexpr qint64 kLargestFile = 1024 * 1024;

}  // namespace

ReaderChoices::ReaderChoices(QString path) : path_(std::move(path)) {
    if (path_.isEmpty())
        path_ = QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
                    .filePath(QStringLiteral("orvalle-daisy/choices.json"));
    load();
}

void ReaderChoices::load() {
    root_ = {};
    damaged_ = leftAlone_ = false;
    problem_.clear();
    // A link where the file belongs leads elsewhere: nothing is read or written through it.
    if (QFileInfo(path_).isSymLink()) {
        problem_ = QObject::tr(
                       "The choices file %1 is a link to another file, so nothing is "
                       "saved to it.")
                       .arg(path_);
        leftAlone_ = true;
        return;
    }
    QFile file(path_);
    if (!file.exists()) return;
    if (!file.open(QIODevice::ReadOnly) || file.size() > kLargestFile) {
        problem_ = QObject::tr("The choices file %1 cannot be read, so nothing is saved to it.")
                       .arg(path_);
        leftAlone_ = true;
        return;
    }
    QJsonParseError parse{};
    const QJsonDocument document =
        QJsonDocument::fromJson(file.read(std::min(file.size() + 1, kLargestFile)), &parse);
    const QJsonObject root = document.object();
    if (parse.error != QJsonParseError::NoError || !document.isObject() ||
        root.value("format").toString() != kFormat || !root.value("version").isDouble()) {
        damaged_ = true;
        problem_ = QObject::tr(
                       "The choices file %1 is damaged; it will be kept aside when a choice is "
                       "saved.")
                       .arg(path_);
        return;
    }
    if (root.value("version").toInt() > kVersion) {
        leftAlone_ = true;
        problem_ = QObject::tr(
            "The choices file was written by a newer version of the player; nothing is saved to "
            "it.");
        return;
    }
    root_ = root;
}

std::optional<bool> ReaderChoices::flag(const char* group, const QString& name) const {
    const QJsonValue value = root_.value(QLatin1String(group)).toObject().value(name);
    if (!value.isBool()) return std::nullopt;
    return value.toBool();
}

bool ReaderChoices::setFlag(const char* group, const QString& name, bool on, QString* error) {
    return update(
        [&] {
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

bool ReaderChoices::update(const std::function<void()>& change, QString* error) {
    makeReaderFolder(path_);
    // One player at a time reads, changes and writes the file: what another saved is kept.
    QLockFile lock(path_ + QStringLiteral(".lock"));
    if (!lockReaderFile(lock)) {
        *error = QObject::tr(
                     "The choices file %1 is in use by another player, so nothing was "
                     "saved.")
                     .arg(path_);
        return false;
    }
    const QJsonObject before = root_;
    load();
    if (leftAlone_) {
        *error = problem_;
        root_ = before;
        return false;
    }
    if (damaged_ && QFile::exists(path_)) {
        // The reader's old file is not lost: it stays, under a name of its own.
        if (keepAside(path_).isEmpty()) {
            *error = QObject::tr(
                         "The damaged choices file %1 could not be kept aside, so "
                         "nothing was saved.")
                         .arg(path_);
            root_ = before;
            return false;
        }
        damaged_ = false;
        problem_.clear();
    }
    change();
    root_.insert("format", kFormat);
    root_.insert("version", kVersion);
    QSaveFile file(path_);
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(root_).toJson()) < 0 ||
        !file.commit()) {
        *error =
            QObject::tr("The choice could not be saved in %1: %2.").arg(path_, file.errorString());
        load();
        return false;
    }
    return true;
}

}  // namespace orvalle
