/*
 * Builds a section's text as one paragraph per block, so a block's index serves as its paragraph
 * number; this holds while no block's text contains a line break. showBlocks fills the link list
 * and the phrase map while inserting the text, and marking, link lookup and caret moves read them
 * afterwards. Marks are extra selections drawn over the document, rebuilt by applyMarks whenever a
 * mark or the appearance changes. Line spacing is stored in the paragraphs themselves, so it is
 * applied again after new text comes in.
 */
#include "book_pane.h"

#include "bookmark_colours.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

#include <algorithm>

namespace orvalle {

BookPane::BookPane(QWidget* parent) : QPlainTextEdit(parent) {
    // The margins beside the text, which keep its lines short, are the text's ground too.
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
}

void BookPane::showBlocks(std::vector<Block> blocks) {
    blocks_ = std::move(blocks);
    // These hold positions and paragraph numbers of the old document, which would point at the
    // wrong text in the new one.
    links_.clear();
    phraseBlocks_.clear();
    highlighted_.reset();
    marked_.clear();
    setExtraSelections({});
    if (blocks_.empty()) {
        setPlainText(QString());
        return applyLineSpacing();
    }
    document()->clear();
    QTextCursor cursor(document());
    cursor.beginEditBlock();  // laid out once, at the end
    for (std::size_t i = 0; i < blocks_.size(); ++i) {
        const Block& shown = blocks_[i];
        const ContentTexts::Element& element = shown.element;
        // emplace keeps the first entry, so a phrase that owns several blocks is marked at its
        // first paragraph.
        if (shown.ownPhrase) phraseBlocks_.emplace(shown.phrase.name, static_cast<int>(i));
        // A cleared document already has one empty paragraph, which takes block 0. Later ones
        // start with blank formats, so nothing carries over from a heading or link before them.
        if (i > 0) cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
        QTextBlockFormat block;
        QTextCharFormat format;
        if (element.headingLevel > 0) {
            block.setHeadingLevel(element.headingLevel);
            format.setFontWeight(QFont::Bold);
            // Steps relative to the pane's font, so headings grow with the zoom: levels 1 and 2
            // get two steps, 3 and 4 one, and deeper levels are only bold.
            const int larger = element.headingLevel <= 2 ? 2 : element.headingLevel <= 4 ? 1 : 0;
            format.setProperty(QTextFormat::FontSizeAdjustment, larger);
        }
        if (!element.link.empty()) {
            format.setFontUnderline(true);
            format.setAnchor(true);
            format.setAnchorHref(QString::fromStdString(element.link));
        }
        cursor.setBlockFormat(block);
        const QString bullet = element.listItem ? QStringLiteral("\u2022 ") : QString();
        // Taken before the bullet goes in: a link that is the whole paragraph covers the bullet
        // too, while links inside the text must add its length.
        const int start = cursor.position();
        cursor.insertText(bullet + shown.text, format);
        if (!element.link.empty())
            links_.push_back({start, static_cast<int>(bullet.size() + shown.text.size()),
                              static_cast<int>(i), element.link, element.linkIsNote, true});
        // The links inside it, underlined where they stand: their places are in bytes of the
        // text's UTF-8.
        const QByteArray utf8 = element.links.empty() ? QByteArray() : shown.text.toUtf8();
        for (const ContentTexts::Element::Link& link : element.links) {
            // A range that is empty, reversed or past the end of the text is left as plain text.
            if (link.end > static_cast<std::size_t>(utf8.size()) || link.begin >= link.end)
                continue;
            // Document positions count UTF-16 units, not bytes, so the text before the link is
            // decoded and measured. In "é one" a link at bytes 3 to 6 follows two units ("é" takes
            // two bytes), giving from 2 and length 3.
            const int from = static_cast<int>(
                QString::fromUtf8(utf8.first(static_cast<qsizetype>(link.begin))).size());
            const int length = static_cast<int>(
                QString::fromUtf8(utf8.sliced(static_cast<qsizetype>(link.begin),
                                              static_cast<qsizetype>(link.end - link.begin)))
                    .size());
            QTextCursor range(document());
            range.setPosition(start + static_cast<int>(bullet.size()) + from);
            range.setPosition(range.position() + length, QTextCursor::KeepAnchor);
            QTextCharFormat underlined;
            underlined.setFontUnderline(true);
            underlined.setAnchor(true);
            underlined.setAnchorHref(QString::fromStdString(link.href));
            // Merging adds the underline and anchor but keeps a heading's weight and size.
            range.mergeCharFormat(underlined);
            links_.push_back(
                {range.selectionStart(), length, static_cast<int>(i), link.href, link.note});
        }
    }
    cursor.endEditBlock();
    // Has to follow the loop, where setBlockFormat gave each paragraph a format without spacing.
    applyLineSpacing();
}

// blocks_ stays, matching the text still on screen, so moves by heading, list or table go on
// working while link moves and phrase marks find nothing.
void BookPane::keepShownText() {
    links_.clear();
    phraseBlocks_.clear();
    highlighted_.reset();
    marked_.clear();
    setExtraSelections({});
    applyLineSpacing();
}

bool BookPane::markPhrase(const std::string& phrase) {
    const auto found = phraseBlocks_.find(phrase);
    // A phrase not shown here leaves the earlier mark as it was.
    if (found == phraseBlocks_.end()) return false;
    QTextCursor cursor(document()->findBlockByNumber(found->second));
    highlighted_ = found->second;
    applyMarks();
    // The phrase is kept in view, with the caret at its start for a reader who moves to the
    // text; a reader already reading in the text keeps the caret where it is.
    if (!hasFocus()) {
        setTextCursor(cursor);
        ensureCursorVisible();
        return true;
    }
    // Reading in the pane: the view still follows the phrase, the caret staying where it is.
    keepInView(cursor.block().blockNumber());
    return true;
}

// Replaces the whole set of bookmark marks, passing over phrases that have no paragraph here.
// showBlocks and keepShownText empty the set, so it must be given again after either.
void BookPane::markBookmarks(const std::vector<std::pair<std::string, QString>>& marks) {
    marked_.clear();
    for (const auto& [phrase, colour] : marks)
        if (const auto found = phraseBlocks_.find(phrase); found != phraseBlocks_.end())
            marked_.emplace_back(found->second, colour);
    applyMarks();
}

// setExtraSelections replaces all selections at once, so bookmarks and the phrase being read are
// rebuilt together from marked_ and highlighted_; setting one kind alone would erase the other.
void BookPane::applyMarks() {
    // A bookmarked phrase is marked by a dashed line under it, in the bookmark's colour where it
    // has one; the phrase being read is marked over it.
    QList<QTextEdit::ExtraSelection> selections;
    auto wholeBlock = [this](int block) {
        QTextCursor cursor(document()->findBlockByNumber(block));
        cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        return cursor;
    };
    for (const auto& [block, colour] : marked_) {
        QTextEdit::ExtraSelection mark;
        mark.cursor = wholeBlock(block);
        mark.format.setUnderlineStyle(QTextCharFormat::DashUnderline);
        mark.format.setUnderlineColor(colour.isEmpty() ? palette().color(QPalette::Text)
                                                       : bookmarkColour(colour));
        mark.format.setProperty(QTextFormat::UserProperty, QStringLiteral("bookmark"));
        selections.append(mark);
    }
    if (highlighted_) {
        QTextEdit::ExtraSelection highlight;
        highlight.cursor = wholeBlock(*highlighted_);
        highlight.format = appearance_.emphasisFormat(palette());
        // An appearance without emphasis yields an empty format and draws nothing, yet
        // highlighted_ still tells which paragraph is being read.
        if (!highlight.format.properties().isEmpty()) selections.append(highlight);
    }
    setExtraSelections(selections);
}

void BookPane::setAppearance(const TextAppearance& shown) {
    appearance_ = shown;
    // Comes before applyMarks, which takes the default bookmark colour and the emphasis from the
    // palette.
    setPalette(appearance_.palette());
    document()->setDocumentMargin(appearance_.margin);
    applyFont();  // and the line length in it
    applyLineSpacing();
    applyMarks();
}

void BookPane::setZoom(int percent) {
    zoomPercent_ = percent;
    // Line spacing needs no new pass, being a percentage of each line's height.
    applyFont();
}

void BookPane::applyFont() {
    setFont(appearance_.font(QApplication::font(this), zoomPercent_));
    applyLineLength();
}

void BookPane::applyLineSpacing() {
    // Every paragraph of the pane, as each section's text comes in too.
    QTextCursor all(document());
    all.select(QTextCursor::Document);
    QTextBlockFormat spacing;
    spacing.setLineHeight(appearance_.lineSpacingPercent, QTextBlockFormat::ProportionalHeight);
    // A merge, so heading levels set by showBlocks survive.
    all.mergeBlockFormat(spacing);
}

void BookPane::applyLineLength() {
    // Lines of at most so many characters, the text in the middle of a wider pane.
    int side = 0;
    if (appearance_.lineLength > 0) {
        const QFontMetricsF metrics(font());
        const double wanted =
            appearance_.lineLength * metrics.averageCharWidth() + 2 * appearance_.margin;
        // Measured from the whole widget, since the viewport is already narrowed by the margins of
        // the last call. The scroll bar's width is taken off even while it is hidden.
        const int room = width() - 2 * frameWidth() - verticalScrollBar()->sizeHint().width();
        // With 60 characters of 8 pixels and a margin of 10, wanted is 500: room for 900 leaves
        // 200 each side, and room for 400 gives -50, raised to 0.
        side = std::max(0, static_cast<int>((room - wanted) / 2));
    }
    setViewportMargins(side, 0, side, 0);
}

void BookPane::keepInView(int number) {
    const QTextBlock block = document()->findBlockByNumber(number);
    if (!block.isValid()) return;
    const QRectF phrase = blockBoundingGeometry(block).translated(contentOffset());
    const QRectF shown = viewport()->rect();
    // The scroll bar of a plain text edit counts lines, not pixels. A paragraph taller than the
    // viewport never fits, so it is brought to its top on each call.
    if (phrase.top() < shown.top() || phrase.bottom() > shown.bottom())
        verticalScrollBar()->setValue(block.firstLineNumber());
}

std::optional<BookPane::Link> BookPane::linkAtCaret() const {
    const int at = textCursor().position();
    std::optional<Link> found;
    // The innermost: a link inside a phrase before the phrase that is one as a whole.
    for (const Link& link : links_)
        if (at >= link.position && at <= link.position + link.length &&
            (!found || link.length < found->length))
            found = link;
    return found;
}

QString BookPane::moveTo(Kind kind, bool forward) {
    if (kind == Kind::Link || kind == Kind::Note) return moveToLink(kind == Kind::Note, forward);
    const int count = static_cast<int>(blocks_.size());
    const auto element = [this](int i) -> const ContentTexts::Element& {
        return blocks_[static_cast<std::size_t>(i)].element;
    };
    // A list or a table is found at its first paragraph.
    const auto is = [&](int i) {
        switch (kind) {
            case Kind::Heading:
                return element(i).headingLevel > 0;
            case Kind::List:
                // Going back from the third item of a list stops at that list's own first item.
                // Two lists with no other paragraph between them count as one.
                return element(i).listItem && (i == 0 || !element(i - 1).listItem);
            case Kind::Table:
                return element(i).tableCell && (i == 0 || !element(i - 1).tableCell);
            default:
                return false;
        }
    };
    const int from = textCursor().blockNumber();
    int found = -1;
    // Starts beside the caret's paragraph, so repeated moves go on instead of finding the same
    // place again.
    for (int i = forward ? from + 1 : from - 1; i >= 0 && i < count; i += forward ? 1 : -1)
        if (is(i)) {
            found = i;
            break;
        }
    if (found < 0) {
        // Indexed by the value of Kind, so the rows must keep the enum's order. The null row holds
        // the place of Link, which, like Note, has already returned through moveToLink.
        static const char* const none[][2] = {
            {QT_TR_NOOP("No more headings in the text."),
             QT_TR_NOOP("No heading before this in the text.")},
            {nullptr, nullptr},
            {QT_TR_NOOP("No more lists in the text."),
             QT_TR_NOOP("No list before this in the text.")},
            {QT_TR_NOOP("No more tables in the text."),
             QT_TR_NOOP("No table before this in the text.")},
        };
        return tr(none[static_cast<int>(kind)][forward ? 0 : 1]);
    }
    putCaretAt(found);
    // Read from the document, so a list item's words include its bullet.
    const QString text = document()->findBlockByNumber(found).text();
    switch (kind) {
        case Kind::Heading:
            return tr("Heading level %1, %2").arg(element(found).headingLevel).arg(text);
        case Kind::List:
            return tr("List: %1").arg(text);
        case Kind::Table:
            return tr("Table: %1").arg(text);
        default:
            return QString();
    }
}

void BookPane::putCaretAt(int number) {
    const QTextBlock block = document()->findBlockByNumber(number);
    if (!block.isValid()) return;
    // Once the pane has the focus, markPhrase leaves the caret where the reader put it.
    setFocus(Qt::OtherFocusReason);
    setTextCursor(QTextCursor(block));
    ensureCursorVisible();
}

QString BookPane::moveToLink(bool note, bool forward) {
    // From the caret itself: the next that starts after it, or the last that starts before it.
    // Every link, a note reference too, is a link.
    const int at = textCursor().position();
    const Link* found = nullptr;
    // Compares positions over the whole list, so its order matters only for links with the same
    // start, where the first listed is taken. A link starting exactly at the caret is skipped,
    // letting repeated moves advance.
    for (const Link& link : links_) {
        if (note && !link.note) continue;
        if (forward && link.position > at && (!found || link.position < found->position))
            found = &link;
        if (!forward && link.position < at && (!found || link.position > found->position))
            found = &link;
    }
    if (found == nullptr) {
        if (note)
            return forward ? tr("No more note references in the text.")
                           : tr("No note reference before this in the text.");
        return forward ? tr("No more links in the text.") : tr("No link before this in the text.");
    }
    QTextCursor cursor(document());
    cursor.setPosition(found->position);
    setFocus(Qt::OtherFocusReason);
    setTextCursor(cursor);
    ensureCursorVisible();
    // The pane has its own copy of the cursor by now, so extending this one reads the link's words
    // without selecting them on screen.
    cursor.setPosition(found->position + found->length, QTextCursor::KeepAnchor);
    const QString words = cursor.selectedText();
    return note ? tr("Note reference: %1").arg(words) : tr("Link: %1").arg(words);
}

}  // namespace orvalle
