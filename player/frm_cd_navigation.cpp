// The main window's reading commands beyond the five buttons: speed, phrases, time, headings,
// pages, the text pane's structure, where am I and the remembered place.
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

// ---- In the text pane ----------------------------------------------------------------------

void FrmCD::moveInText(BookPane::Kind kind, bool forward) {
    QString said = txtText()->moveTo(kind, forward);
    const std::vector<BookPane::Block>& blocks = txtText()->blocks();
    const int at = txtText()->textCursor().blockNumber();
    if (kind == BookPane::Kind::Table && at >= 0 && at < static_cast<int>(blocks.size())) {
        const QString table = session_.tableSummary(blocks[static_cast<std::size_t>(at)].phrase);
        if (!table.isEmpty())
            said = table + QStringLiteral(". ") + blocks[static_cast<std::size_t>(at)].text;
    }
    status_->say(said, Announce::Always);
}

void FrmCD::moveInTable(Session::TableMove move) {
    const std::vector<BookPane::Block>& blocks = txtText()->blocks();
    const std::optional<int> from =
        txtText()->hasFocus() ? txtText()->textCursor().blockNumber() : txtText()->highlighted();
    std::vector<TextLocation> phrases;
    for (const BookPane::Block& block : blocks)
        phrases.push_back(block.ownPhrase ? block.phrase : TextLocation{});
    if (!shownSection_ || !from || *from < 0 || *from >= static_cast<int>(phrases.size()))
        return status_->say(tr("Not in a table."), Announce::Always);
    // While the reading is heard it goes to the cell, and the pane's mark with it; else the caret
    // does, into the pane.
    const bool heard = reading_.playing() && !txtText()->hasFocus();
    const auto to =
        session_.moveInTable(*shownSection_, phrases, static_cast<std::size_t>(*from), move);
    if (to && !heard) txtText()->putCaretAt(static_cast<int>(*to));
}

void FrmCD::readFromCaret() {
    // On a link or note reference, inside a phrase or a phrase that is one: that one.
    const std::optional<BookPane::Link> on = txtText()->linkAtCaret();
    const int at = on ? on->block : txtText()->textCursor().blockNumber();
    const std::vector<BookPane::Block>& blocks = txtText()->blocks();
    if (!book_.isBook() || !shownSection_ || at < 0 || at >= static_cast<int>(blocks.size()))
        return status_->say(tr("No text to read from."), Announce::Always);
    const BookPane::Block& block = blocks[static_cast<std::size_t>(at)];
    const std::vector<Reading::Clip>& clips = reading_.clips(*shownSection_);
    const auto clip = std::find_if(clips.begin(), clips.end(),
                                   [&](const Reading::Clip& c) { return c.text == block.phrase; });
    if (clip == clips.end()) return status_->say(tr("No text to read from."), Announce::Always);
    // A closed details' summary opens: its contents are read from there.
    if (!on) {
        const std::string details = session_.closedSummary(block.phrase);
        if (!details.empty()) {
            session_.openDetails(details);
            const auto inside = std::find_if(clip + 1, clips.end(), [&](const Reading::Clip& c) {
                return c.text != block.phrase;
            });
            if (inside != clips.end() && !session_.collapsed(inside->text) &&
                session_.jumpTo({*shownSection_, static_cast<std::size_t>(inside - clips.begin()),
                                 inside->begin}))
                return;
        }
    }
    const std::string link = on ? on->href : std::string();
    // A note reference whose note the book gives with its phrase is read there and comes back;
    // any other link is followed to where it leads.
    if (!link.empty() && (clip->note.empty() || (!on->whole && !on->note))) {
        // A link elsewhere in the book is followed there; one out of it is not opened.
        const std::optional<Reading::Position> to = session_.linkTarget(block.phrase, link);
        if (!to) return status_->say(tr("That link leads out of the book."), Announce::Always);
        if (!session_.jumpTo(*to))
            return status_->say(tr("That place is not in the book any more."), Announce::Always);
        return status_->say(tr("Link followed to %1.")
                                .arg(Spoken::place(book_, to->section, reading_.elapsed(*to))),
                            Announce::Always);
    }
    if (!session_.jumpTo(
            {*shownSection_, static_cast<std::size_t>(clip - clips.begin()), clip->begin}))
        return status_->say(tr("No text to read from."), Announce::Always);
    // A note reference leads to its note, which is read; the reading then comes back.
    if (!link.empty()) session_.readNote();
}

// ---- Headings and pages --------------------------------------------------------------------

void FrmCD::askForPage() {
    if (!book_.isBook()) return status_->say(tr("Only a book has pages."), Announce::Always);
    QInputDialog dialog(this);
    dialog.setObjectName(QStringLiteral("dlgGoToPage"));
    dialog.setWindowTitle(tr("Go to Page"));
    dialog.setLabelText(tr("&Page number:"));
    dialog.setInputMode(QInputDialog::TextInput);
    if (dialog.exec() == QDialog::Accepted) session_.goToPage(dialog.textValue());
}

// ---- Time ----------------------------------------------------------------------------------

void FrmCD::askForTime(bool inBook) {
    if (book_.empty()) return status_->say(tr("No disc to read."), Announce::Always);
    QInputDialog dialog(this);
    dialog.setObjectName(QStringLiteral("dlgGoToTime"));
    dialog.setWindowTitle(inBook ? tr("Go to Time in Book") : tr("Go to Time in Section"));
    dialog.setLabelText(tr("&Time (minutes, or hours:minutes:seconds):"));
    dialog.setInputMode(QInputDialog::TextInput);
    if (dialog.exec() == QDialog::Accepted) session_.goToTime(dialog.textValue(), inBook);
}

}  // namespace orvalle
