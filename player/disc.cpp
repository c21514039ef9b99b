/*
 * Asks the disc manager to show a location in the drive's place and turns its answers into
 * sentences for the reader. A successful open returns before the book is there; arrived comes
 * later, and takeShown then collects the location, its name and any problem. In between, a
 * non-empty openingName_ marks the opening as under way, and clearing it ends that state.
 * shownBefore_ keeps the location that cancel asks for again.
 */
#include "disc.h"

#include "book_from_disc.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace orvalle {

using namespace quillo;

namespace {

// The disc manager's reasons for not opening a location, in English; listed here for
// translators, and shown in the reader's language where a translation has them.
[[maybe_unused]] const char* const kLocationProblems[] = {
    QT_TRANSLATE_NOOP("orvalle::LocationProblem", "It cannot be found."),
    QT_TRANSLATE_NOOP("orvalle::LocationProblem", "It is neither a folder nor a file."),
    QT_TRANSLATE_NOOP(
        "orvalle::LocationProblem",
        "It is not a DAISY or EPUB book, a zip archive of one, or an audio CD image."),
    QT_TRANSLATE_NOOP("orvalle::LocationProblem", "The archive cannot be found."),
    QT_TRANSLATE_NOOP("orvalle::LocationProblem",
                      "The archive holds a file name that cannot be read."),
    QT_TRANSLATE_NOOP("orvalle::LocationProblem",
                      "The archive holds a file name that leads outside it."),
    QT_TRANSLATE_NOOP("orvalle::LocationProblem",
                      "The archive holds folders too deep to be a book."),
    QT_TRANSLATE_NOOP("orvalle::LocationProblem", "The archive holds no DAISY book."),
    QT_TRANSLATE_NOOP("orvalle::LocationProblem", "The archive holds too many files to be a book."),
    QT_TRANSLATE_NOOP("orvalle::LocationProblem", "The archive is damaged."),
    QT_TRANSLATE_NOOP("orvalle::LocationProblem", "The archive is protected by a password."),
    QT_TRANSLATE_NOOP("orvalle::LocationProblem",
                      "The archive unpacks to far more than a book holds."),
    QT_TRANSLATE_NOOP("orvalle::LocationProblem",
                      "The file is not a zip archive, or it cannot be read."),
    QT_TRANSLATE_NOOP("orvalle::LocationProblem",
                      "The folder for unpacked books belongs to someone else: it is not used."),
    QT_TRANSLATE_NOOP("orvalle::LocationProblem",
                      "The folder for unpacked books cannot be written."),
    QT_TRANSLATE_NOOP("orvalle::LocationProblem",
                      "The folder for unpacked books is a link: it is not used."),
    QT_TRANSLATE_NOOP("orvalle::LocationProblem", "There is no DAISY book or audio CD image here."),
    QT_TRANSLATE_NOOP("orvalle::LocationProblem", "There is no room to unpack the archive."),
    QT_TRANSLATE_NOOP("orvalle::LocationProblem", "Unpacking was cancelled."),
};

}  // namespace

QString Disc::problemText(const std::string& problem) {
    // The English sentence is itself the lookup key, so an entry in the list above has to match it
    // letter for letter. A reason with no translation comes back unchanged.
    return QCoreApplication::translate("orvalle::LocationProblem", problem.c_str());
}

Disc::Disc(QObject* parent) : QObject(parent) {
    if (SUCCEEDED(createInstance(CLSID_CQuilloCDHandler, IID__CQuilloCDHandler,
                                 reinterpret_cast<void**>(manager_.put()))))
        gotCD_ = std::make_unique<GotCDSubscription>(manager_.get(), [this] { emit arrived(); });
}

Disc::~Disc() {
    // The subscription goes before the manager it was made from; its callback uses this object.
    gotCD_.reset();
    manager_.reset();
}

void Disc::open(const QString& location, const std::function<void()>& stopReading) {
    // fileName is empty for a path that ends in a slash: /books/tale.zip is called tale.zip, while
    // /books/tale/ keeps its whole path as its name.
    const QString name =
        QFileInfo(location).fileName().isEmpty() ? location : QFileInfo(location).fileName();
    DiscLocation shown;
    if (!shownLocation(manager_.get(), &shown))
        return emit said(tr("%1 cannot be opened: the disc manager is not available.").arg(name));
    // What was playing stops before anything of the new book is read. An opening under way is
    // replaced by this one: what was shown before it stays the one to go back to.
    const bool replacing = opening();
    // Cleared before stopReading runs, so that opening() is false during it: a Stop made from
    // there would otherwise find an opening under way and, through the window's hook, call cancel.
    // The line above reads opening() first because this one resets it.
    openingName_.clear();
    stopReading();
    if (!replacing) shownBefore_ = QString::fromStdString(shown.location);
    // Set before the request, so that takeShown has the reader's name however soon GotCD comes.
    openingName_ = name;
    std::string problem;
    if (!showLocation(manager_.get(), QFileInfo(location).absoluteFilePath().toStdString(),
                      &problem)) {
        openingName_.clear();
        return emit said(tr("%1 cannot be opened: %2").arg(name, problemText(problem)));
    }
    // An archive takes a moment to unpack; GotCD follows.
    emit said(tr("Opening %1...").arg(name));
}

void Disc::cancel() {
    const QString name = openingName_;
    openingName_.clear();
    DiscLocation shown;
    if (!shownLocation(manager_.get(), &shown)) return;
    // Asking for what was shown before lets the opening go (an archive stops unpacking).
    showLocation(manager_.get(), shownBefore_.toStdString(), nullptr);
    emit said(tr("Opening %1 stopped.").arg(name));
}

std::optional<Disc::Shown> Disc::takeShown() {
    DiscLocation shown;
    if (!shownLocation(manager_.get(), &shown)) return std::nullopt;
    const QString where = QString::fromStdString(shown.location);
    // Read before the clear below, which makes opening() false. A disc that arrives unasked is
    // named by the last part of its location; an empty location, the drive's own disc, gives an
    // empty name.
    const QString name = opening() ? openingName_ : QFileInfo(where).fileName();
    openingName_.clear();
    return Shown{where, name, shown.problem};
}

}  // namespace orvalle
