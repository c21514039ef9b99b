#include "text_commands.h"

#include "spoken.h"
#include "status_line.h"
#include "voice.h"

#include <QTextBlock>
#include <QTextCursor>

#include <algorithm>

namespace orvalle {

TextCommands::TextCommands(BookPane& pane, Session& session, Voice& voice, StatusLine& status,
                           const Book& book,
                           std::function<std::optional<std::size_t>()> shownSection)
    : pane_(pane),
      session_(session),
      voice_(voice),
      status_(status),
      book_(book),
      shownSection_(std::move(shownSection)) {}

void TextCommands::say(const QString& text) {
    status_.say(text, StatusLine::Announce::Always);
}

void TextCommands::moveTo(BookPane::Kind kind, bool forward) {
    QString said = pane_.moveTo(kind, forward);
    const std::vector<BookPane::Block>& blocks = pane_.blocks();
    const int at = pane_.textCursor().blockNumber();
    if (kind == BookPane::Kind::Table && at >= 0 && at < static_cast<int>(blocks.size())) {
        const QString table = session_.tableSummary(blocks[static_cast<std::size_t>(at)].phrase);
        if (!table.isEmpty())
            said = table + QStringLiteral(". ") + blocks[static_cast<std::size_t>(at)].text;
    }
    say(said);
}

void TextCommands::moveInTable(Session::TableMove move) {
    const std::optional<std::size_t> shown = shownSection_();
    const std::vector<BookPane::Block>& blocks = pane_.blocks();
    const std::optional<int> from =
        pane_.hasFocus() ? pane_.textCursor().blockNumber() : pane_.highlighted();
    std::vector<TextLocation> phrases;
    for (const BookPane::Block& block : blocks)
        phrases.push_back(block.ownPhrase ? block.phrase : TextLocation{});
    if (!shown || !from || *from < 0 || *from >= static_cast<int>(phrases.size()))
        return say(tr("Not in a table."));
    // While the reading is heard it goes to the cell, and the pane's mark with it; else the caret
    // does, into the pane.
    const bool heard = session_.reading().playing() && !pane_.hasFocus();
    const auto to = session_.moveInTable(*shown, phrases, static_cast<std::size_t>(*from), move);
    if (to && !heard) pane_.putCaretAt(static_cast<int>(*to));
}

void TextCommands::readFromCaret() {
    const std::optional<std::size_t> shown = shownSection_();
    // On a link or note reference, inside a phrase or a phrase that is one: that one.
    const std::optional<BookPane::Link> on = pane_.linkAtCaret();
    const int at = on ? on->block : pane_.textCursor().blockNumber();
    const std::vector<BookPane::Block>& blocks = pane_.blocks();
    if (!book_.isBook() || !shown || at < 0 || at >= static_cast<int>(blocks.size()))
        return say(tr("No text to read from."));
    const BookPane::Block& block = blocks[static_cast<std::size_t>(at)];
    const std::vector<Reading::Clip>& clips = session_.reading().clips(*shown);
    const auto clip = std::find_if(clips.begin(), clips.end(),
                                   [&](const Reading::Clip& c) { return c.text == block.phrase; });
    if (clip == clips.end()) return say(tr("No text to read from."));
    // A closed details' summary opens: its contents are read from there. The pane shows them
    // from now on, in blocks of its own: `block` is not looked at again.
    if (!on && !session_.closedSummary(block.phrase).empty()) {
        const TextLocation summary = block.phrase;
        session_.openDetails(session_.closedSummary(summary));
        const std::vector<BookPane::Block>& now = pane_.blocks();
        for (std::size_t i = 0; i < now.size(); ++i)
            if (now[i].phrase == summary) pane_.putCaretAt(static_cast<int>(i) + 1);
        auto inside = std::find_if(clip + 1, clips.end(),
                                   [&](const Reading::Clip& c) { return c.text != summary; });
        if (inside == clips.end() || session_.collapsed(inside->text)) inside = clip;
        if (!session_.jumpTo(
                {*shown, static_cast<std::size_t>(inside - clips.begin()), inside->begin}))
            say(tr("No text to read from."));
        return;
    }
    const std::string link = on ? on->href : std::string();
    // A note reference whose note the book gives with its phrase is read there and comes back;
    // any other link is followed to where it leads.
    if (!link.empty() && (clip->note.empty() || (!on->whole && !on->note))) {
        // A link elsewhere in the book is followed there; one out of it is not opened.
        const std::optional<Reading::Position> to = session_.linkTarget(block.phrase, link);
        if (!to) return say(tr("That link leads out of the book."));
        if (!session_.jumpTo(*to)) return say(tr("That place is not in the book any more."));
        return say(tr("Link followed to %1.")
                       .arg(Spoken::place(book_, to->section, session_.reading().elapsed(*to))));
    }
    if (!session_.jumpTo({*shown, static_cast<std::size_t>(clip - clips.begin()), clip->begin}))
        return say(tr("No text to read from."));
    // A note reference leads to its note, which is read; the reading then comes back.
    if (!link.empty()) session_.readNote();
}

void TextCommands::readSelection() {
    const QString selected = pane_.textCursor().selectedText();
    if (selected.trimmed().isEmpty()) return say(tr("No text is selected in the text pane."));
    voice_.readAloud(selected, book_.language);
}

void TextCommands::readImageDescription() {
    TextLocation image;
    const int at = pane_.textCursor().blockNumber();
    const std::vector<BookPane::Block>& blocks = pane_.blocks();
    const auto position = session_.reading().position();
    if (pane_.hasFocus() && at >= 0 && at < static_cast<int>(blocks.size()))
        image = blocks[static_cast<std::size_t>(at)].phrase;
    else if (position && position->clip < session_.reading().clips(position->section).size())
        image = session_.reading().clips(position->section)[position->clip].text;
    const std::optional<std::string> description = session_.imageDescription(image);
    if (!description) return say(tr("No description of an image here."));
    voice_.readAloud(QString::fromStdString(*description), book_.language);
}

void TextCommands::phraseStarted() {
    Reading& reading = session_.reading();
    const auto at = reading.position();
    if (!at || reading.readingNote()) return;
    const Reading::Clip& clip = reading.clips(at->section)[at->clip];
    const QString entered = session_.tableEntered(clip.text);
    if (!entered.isEmpty()) say(entered);
    if (!clip.audio.empty() && !session_.closedSummary(clip.text).empty()) say(tr("Collapsed"));
}

}  // namespace orvalle
