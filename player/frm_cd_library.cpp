// Books borrowed from an online library: File > Online Library, and what the window shows of the
// place and bookmarks a borrowed book keeps at its library (LibrarySync keeps them in step).
#include "frm_cd.h"
#include "library_dialog.h"
#include "library_sync.h"
#include "spoken.h"

#include <cmath>
#include <cstdio>

namespace orvalle {

// Shows the online library's dialog, one at a time, and acts on what it reports: a book to open,
// or one given back that must leave the recent books and stop sounding. The signals of the library
// sync are joined separately, in connectLibrarySync(), which moves the reading to a place found at
// the library and redraws merged bookmarks.
void FrmCD::showOnlineLibrary() {
    if (libraryDialog_) {
        libraryDialog_->raise();
        libraryDialog_->activateWindow();
        return;
    }
    auto* dialog = new LibraryDialog(*choices_, session_.libraryAccounts(), this);
    // The dialog deletes itself on closing, so libraryDialog_ has to read as null from then on for
    // the test above to hold.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    libraryDialog_ = dialog;
    if (options_.printStatus)
        connect(dialog, &LibraryDialog::said, this, [](const QString& text) {
            std::printf("%s\n", text.toUtf8().constData());
            // Output to a pipe is buffered in blocks; flushing passes each line on at once.
            std::fflush(stdout);
        });
    connect(dialog, &LibraryDialog::downloaded, this, [this](const QString& title) {
        status_->sayOnceActive(tr("%1 downloaded.").arg(title));
    });
    connect(dialog, &LibraryDialog::openBook, this,
            [this](const QString& folder) { openWhenActive(folder); });
    connect(dialog, &LibraryDialog::bookReturned, this, [this](const QString& folder) {
        // A book given back is no longer one to open again.
        QString error;
        // Locations inside the folder go too. The added slash keeps a folder named Book from
        // matching its neighbour Book2.
        for (const QString& location : bookmarks_->recentLocations())
            if (location == folder || location.startsWith(folder + u'/'))
                bookmarks_->removeRecentLocation(location, &error);
        // bookReturned() comes first so that it is called even when nothing is sounding.
        if (session_.librarySync()->bookReturned(folder) && reading_.sounding()) Stop();
    });
    dialog->open();
}

LibraryDialog* FrmCD::libraryDialog() const {
    return libraryDialog_;
}

void FrmCD::connectLibrarySync() {
    connect(session_.librarySync(), &LibrarySync::placeFound, this,
            [this](const Reading::Position& at) {
                const auto& startAt = session_.startAt();
                // A place in the same section and less than 1 away from the start already set
                // changes nothing and is not announced.
                if (startAt && startAt->section == at.section &&
                    std::abs(reading_.elapsed(*startAt) - reading_.elapsed(at)) < 1)
                    return;
                controls_->select(static_cast<int>(at.section));
                session_.setStartAt(at);
                reading_.standAt(at);
                status_->say(tr("The library's place: resuming at %1, %2, paused. Space reads on.")
                                 .arg(Spoken::entryName(book_, at.section),
                                      Spoken::time(reading_.elapsed(at))),
                             Announce::Always);
            });
    connect(session_.librarySync(), &LibrarySync::bookmarksMerged, this,
            [this](const QString& said) {
                showBookmarkMarks();
                status_->say(said, Announce::Always);
            });
}

}  // namespace orvalle
