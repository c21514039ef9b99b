// The main window's reading commands beyond the five buttons: speed, phrases, time, headings,
// pages, where am I and the remembered place.
#include "book_pane.h"
#include "bookmarks.h"
#include "frm_cd.h"
#include "library_sync.h"
#include "spoken.h"

#include <QAction>
#include <QDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <utility>

namespace orvalle {

// ---- Headings and pages --------------------------------------------------------------------

void FrmCD::askForPage() {
    // say() and the return are one statement, so the dialog is not made unless a book is open.
    if (!book_.isBook()) return status_->say(tr("Only a book has pages."), Announce::Always);
    QInputDialog dialog(this);
    dialog.setObjectName(QStringLiteral("dlgGoToPage"));
    dialog.setWindowTitle(tr("Go to Page"));
    dialog.setLabelText(tr("&Page number:"));
    // Text input, not a number box, also takes pages such as iv; making sense of it is left to
    // goToPage().
    dialog.setInputMode(QInputDialog::TextInput);
    if (dialog.exec() == QDialog::Accepted) session_.goToPage(dialog.textValue());
}

// ---- Time ----------------------------------------------------------------------------------

void FrmCD::askForTime(bool inBook) {
    // The test is for an empty disc, not for a book as in askForPage(), so other discs can be
    // moved through by time too.
    if (book_.empty()) return status_->say(tr("No disc to read."), Announce::Always);
    QInputDialog dialog(this);
    dialog.setObjectName(QStringLiteral("dlgGoToTime"));
    dialog.setWindowTitle(inBook ? tr("Go to Time in Book") : tr("Go to Time in Section"));
    dialog.setLabelText(tr("&Time (minutes, or hours:minutes:seconds):"));
    // A number box could not take the colons of a time such as 1:02:30.
    dialog.setInputMode(QInputDialog::TextInput);
    // Cancelling leaves the reading where it is. inBook goes along with the unparsed text, as the
    // same time means different places in the section and in the book.
    if (dialog.exec() == QDialog::Accepted) session_.goToTime(dialog.textValue(), inBook);
}

}  // namespace orvalle
