// Find in Book, Find Next and Find Previous: the window's commands over the session's search.
#include "find_dialog.h"
#include "frm_cd.h"

#include <QMenu>

namespace orvalle {

void FrmCD::findInBook() {
    if (!book_.isBook()) return status_->say(tr("Only a book has text to find."), Announce::Always);
    session_.stopFinding();
    FindDialog dialog(session_, this);
    // A new book in the drive ends the search of this one.
    findDialog_ = &dialog;
    const std::optional<BookSearch::Hit> hit = dialog.ask();
    findDialog_ = nullptr;
    if (!hit) return;
    if (!session_.jumpTo({hit->section, hit->clip, 0}))
        return status_->sayOnceActive(tr("That place is not in the book any more."));
    status_->sayOnceActive(tr("Found in %1.").arg(session_.hitText(hit->section, hit->context)));
}

void FrmCD::findNext(bool forward) {
    if (!session_.findNext(forward)) findInBook();
}

}  // namespace orvalle
