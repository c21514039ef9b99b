// Opening a book without a CD: File > Open Book and Open Book Folder, the books opened last,
// and folders or files dropped on the window. What is opened takes drive 0's place in the disc
// manager, the way a new disc does; its GotCD rebuilds the window.
#include "bookmarks.h"
#include "disc.h"
#include "frm_cd.h"
#include "library_sync.h"
#include "recent_books.h"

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

void FrmCD::askToOpen(bool folder) {
    const QString start = RecentBooks::lastFolder(*bookmarks_);
    const QString location =
        folder ? QFileDialog::getExistingDirectory(
                     this, tr("Open Book Folder"), start,
                     QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog)
               : QFileDialog::getOpenFileName(
                     this, tr("Open Book"), start,
                     tr("DAISY and EPUB books, zipped books and CD images (ncc.html NCC.HTML "
                        "*.opf *.OPF *.epub *.EPUB *.zip *.ZIP *.cue *.CUE *.bin *.BIN);;"
                        "All files (*)"),
                     nullptr, QFileDialog::DontUseNativeDialog);
    if (!location.isEmpty()) openWhenActive(location);
}

void FrmCD::openWhenActive(const QString& location, int wait) {
    // A screen reader speaks what a window says once that window is active again, which comes a
    // moment after the dialog has gone. The window asks for the focus itself: without a window
    // manager, or on a slow one, nothing may give it back, and a screen reader passes over what
    // an inactive window says; so what it said is said again when it does become active.
    chosenLocation_ = location;
    if (isActiveWindow()) return openLocation(std::exchange(chosenLocation_, QString()));
    activateWindow();
    QTimer::singleShot(wait, this, [this] {
        if (chosenLocation_.isEmpty()) return;
        if (!isActiveWindow()) status_->sayAgainOnceActive();
        openLocation(std::exchange(chosenLocation_, QString()));
    });
}

void FrmCD::openLocation(const QString& location) {
    // Only what plays or is paused is stopped (and said so); nothing is said of a stop that
    // stops nothing.
    disc_->open(location, [this] {
        if (reading_.sounding()) Stop();
    });
}

void FrmCD::locationShown() {
    // After GotCD: what became of a location opened, in words, and the books opened last.
    const std::optional<Disc::Shown> shown = disc_->takeShown();
    if (!shown) return;
    // The drive's own disc: a book named on the command line is a book opened too.
    const QString opened = !shown->location.isEmpty()          ? shown->location
                           : book_.kind != Book::Kind::Nothing ? options_.commandLineBook
                                                               : QString();
    if (opened.isEmpty()) return;
    if (!shown->problem.empty()) {
        status_->say(
            tr("%1 cannot be opened: %2").arg(shown->name, Disc::problemText(shown->problem)),
            Announce::Always);
        return;
    }
    QString error;
    if (!bookmarks_->addRecentLocation(opened, QString::fromStdString(book_.title).trimmed(),
                                       &error))
        status_->say(error, Announce::Always);
    session_.librarySync()->bookOpened(opened);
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
