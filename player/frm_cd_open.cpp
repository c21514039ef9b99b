// Opening a book without a CD: File > Open Book and Open Book Folder, the books opened last,
// and folders or files dropped on the window. What is opened takes drive 0's place in the disc
// manager, the way a new disc does; its GotCD rebuilds the window.
#include "book_from_disc.h"
#include "bookmarks.h"
#include "frm_cd.h"
#include "library_sync.h"

#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

#include <utility>

namespace orvalle {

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

QString problemText(const std::string& problem) {
    return QCoreApplication::translate("orvalle::LocationProblem", problem.c_str());
}

}  // namespace

void FrmCD::buildFileMenu(QMenu* file) {
    addCommand(file, tr("&Open Book..."), "mnuFileOpen", Qt::CTRL | Qt::Key_O,
               [this] { openBook(); });
    addCommand(file, tr("Open Book &Folder..."), "mnuFileOpenFolder",
               Qt::CTRL | Qt::SHIFT | Qt::Key_O, [this] { openBookFolder(); });
    addCommand(file, tr("Online &Library..."), "mnuFileLibrary", Qt::CTRL | Qt::Key_L,
               [this] { showOnlineLibrary(); });
    QMenu* recent = file->addMenu(tr("&Recent Books"));
    recent->setObjectName(QStringLiteral("mnuFileRecent"));
    connect(recent, &QMenu::aboutToShow, this, [this] { fillRecentMenu(); });
    fillRecentMenu();
    file->addSeparator();
}

void FrmCD::fillRecentMenu() {
    QMenu* recent = findChild<QMenu*>(QStringLiteral("mnuFileRecent"));
    if (recent == nullptr) return;
    recent->clear();
    const QStringList locations = bookmarks_->recentLocations();
    int number = 0;
    for (const QString& location : locations) {
        // Numbered for their access keys; the book's title first, where a screen reader
        // starts, else the file's name and where it is.
        const QFileInfo info(location);
        const QString name = info.fileName().isEmpty() ? location : info.fileName();
        const QString title = bookmarks_->recentTitle(location).trimmed();
        QAction* action = recent->addAction(
            title.isEmpty() ? tr("&%1 %2 (%3)").arg(++number).arg(name, info.absolutePath())
                            : tr("&%1 %2").arg(++number).arg(title));
        action->setObjectName(QStringLiteral("mnuFileRecent%1").arg(number));
        action->setStatusTip(location);
        action->setData(location);
        connect(action, &QAction::triggered, this, [this, location] { openLocation(location); });
    }
    if (locations.isEmpty()) {
        QAction* none = recent->addAction(bookmarks_->remembersPlaces()
                                              ? tr("&No books opened yet")
                                              : tr("&Kept only while Remember My Place is on"));
        none->setEnabled(false);
    }
}

void FrmCD::openBook() {
    const QString file = QFileDialog::getOpenFileName(
        this, tr("Open Book"), lastOpenedFolder(),
        tr("DAISY and EPUB books, zipped books and CD images (ncc.html NCC.HTML *.opf *.OPF *.epub "
           "*.EPUB *.zip *.ZIP *.cue *.CUE *.bin *.BIN);;"
           "All files (*)"),
        nullptr, QFileDialog::DontUseNativeDialog);
    if (file.isEmpty()) return;
    openWhenActive(file);
}

void FrmCD::openBookFolder() {
    const QString folder = QFileDialog::getExistingDirectory(
        this, tr("Open Book Folder"), lastOpenedFolder(),
        QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    if (folder.isEmpty()) return;
    openWhenActive(folder);
}

void FrmCD::openWhenActive(const QString& location, int wait) {
    // A screen reader speaks what a window says once that window is active again, which comes a
    // moment after the dialog has gone. The window asks for the focus itself: without a window
    // manager, or on a slow one, nothing may give it back, and a screen reader passes over what
    // an inactive window says; so what it said is said again when it does become active.
    chosenLocation_ = location;
    if (isActiveWindow()) return openChosenLocation();
    activateWindow();
    QTimer::singleShot(wait, this, [this] {
        if (chosenLocation_.isEmpty()) return;
        sayAgainWhenActive_ = !isActiveWindow();
        openChosenLocation();
    });
}

void FrmCD::openChosenLocation() {
    const QString location = std::exchange(chosenLocation_, QString());
    openLocation(location);
}

QString FrmCD::lastOpenedFolder() const {
    const QStringList recent = bookmarks_->recentLocations();
    if (!recent.isEmpty()) {
        const QFileInfo last(recent.first());
        if (last.absoluteDir().exists()) return last.absolutePath();
    }
    return QDir::homePath();
}

void FrmCD::openLocation(const QString& location) {
    const QString name =
        QFileInfo(location).fileName().isEmpty() ? location : QFileInfo(location).fileName();
    DiscLocation shown;
    if (!shownLocation(mCDManager.get(), &shown)) {
        setStatusText(tr("%1 cannot be opened: the disc manager is not available.").arg(name),
                      Announce::Always);
        return;
    }
    // What was playing stops before anything of the new book is read. An opening under way is
    // replaced by this one: what was shown before it stays the one to go back to.
    const bool opening = !openingName_.isEmpty();
    openingName_.clear();
    // Only what plays or is paused is stopped (and said so); nothing is said of a stop that
    // stops nothing.
    if (reading_.sounding()) Stop();
    if (!opening) shownBefore_ = QString::fromStdString(shown.location);
    openingName_ = name;
    std::string problem;
    if (!showLocation(mCDManager.get(), QFileInfo(location).absoluteFilePath().toStdString(),
                      &problem)) {
        openingName_.clear();
        setStatusText(tr("%1 cannot be opened: %2").arg(name, problemText(problem)),
                      Announce::Always);
        return;
    }
    // An archive takes a moment to unpack; GotCD follows.
    setStatusText(tr("Opening %1...").arg(name), Announce::Always);
}

void FrmCD::cancelOpening() {
    const QString name = openingName_;
    openingName_.clear();
    DiscLocation shown;
    if (!shownLocation(mCDManager.get(), &shown)) return;
    // Asking for what was shown before lets the opening go (an archive stops unpacking).
    showLocation(mCDManager.get(), shownBefore_.toStdString(), nullptr);
    setStatusText(tr("Opening %1 stopped.").arg(name), Announce::Always);
}

void FrmCD::locationShown() {
    // After GotCD: what became of a location opened, in words, and the books opened last.
    DiscLocation shown;
    if (!shownLocation(mCDManager.get(), &shown)) return;
    const QString where = QString::fromStdString(shown.location);
    const QString name = !openingName_.isEmpty() ? openingName_ : QFileInfo(where).fileName();
    openingName_.clear();
    // The drive's own disc: a book named on the command line is a book opened too.
    const QString opened = !where.isEmpty()                    ? where
                           : book_.kind != Book::Kind::Nothing ? options_.commandLineBook
                                                               : QString();
    if (opened.isEmpty()) return;
    if (!shown.problem.empty()) {
        setStatusText(tr("%1 cannot be opened: %2").arg(name, problemText(shown.problem)),
                      Announce::Always);
        return;
    }
    QString error;
    if (!bookmarks_->addRecentLocation(opened, QString::fromStdString(book_.title).trimmed(),
                                       &error))
        setStatusText(error, Announce::Always);
    librarySync_->bookOpened(opened);
}

void FrmCD::forgetRecent(QAction* entry) {
    const QString location = entry != nullptr ? entry->data().toString() : QString();
    if (location.isEmpty()) return;
    QMenu* recent = findChild<QMenu*>(QStringLiteral("mnuFileRecent"));
    const int row = recent->actions().indexOf(entry);
    const QString name = entry->text().section(QLatin1Char(' '), 1);
    QString error;
    if (!bookmarks_->removeRecentLocation(location, &error))
        return setStatusText(error, Announce::Always);
    fillRecentMenu();
    // The entry that took its place is the one the reader is on.
    const QList<QAction*> left = recent->actions();
    if (!left.isEmpty())
        recent->setActiveAction(left.at(std::min<qsizetype>(row, left.size() - 1)));
    setStatusText(tr("%1 removed from Recent Books.").arg(name), Announce::Always);
}

void FrmCD::dragEnterEvent(QDragEnterEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    if (!urls.isEmpty() && urls.first().isLocalFile()) event->acceptProposedAction();
}

void FrmCD::dropEvent(QDropEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.isEmpty() || !urls.first().isLocalFile()) return;
    event->acceptProposedAction();
    openLocation(urls.first().toLocalFile());
}

}  // namespace orvalle
