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
        if (shown.ownPhrase) phraseBlocks_.emplace(shown.phrase.name, static_cast<int>(i));
        if (i > 0) cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
        QTextBlockFormat block;
        QTextCharFormat format;
        if (element.headingLevel > 0) {
            block.setHeadingLevel(element.headingLevel);
            format.setFontWeight(QFont::Bold);
            const int larger = element.headingLevel <= 2 ? 2 : element.headingLevel <= 4 ? 1 : 0;
            format.setProperty(QTextFormat::FontSizeAdjustment, larger);
        }
        if (!element.link.empty()) {
            format.setFontUnderline(true);
            format.setAnchor(true);
            format.setAnchorHref(QString::fromStdString(element.link));
        }
        cursor.setBlockFormat(block);
        cursor.insertText(element.listItem ? QStringLiteral("\u2022 ") + shown.text : shown.text,
                          format);
    }
    cursor.endEditBlock();
    applyLineSpacing();
}

void BookPane::keepShownText() {
    phraseBlocks_.clear();
    highlighted_.reset();
    marked_.clear();
    setExtraSelections({});
    applyLineSpacing();
}

bool BookPane::markPhrase(const std::string& phrase) {
    const auto found = phraseBlocks_.find(phrase);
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

void BookPane::markBookmarks(const std::vector<std::pair<std::string, QString>>& marks) {
    marked_.clear();
    for (const auto& [phrase, colour] : marks)
        if (const auto found = phraseBlocks_.find(phrase); found != phraseBlocks_.end())
            marked_.emplace_back(found->second, colour);
    applyMarks();
}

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
        if (!highlight.format.properties().isEmpty()) selections.append(highlight);
    }
    setExtraSelections(selections);
}

void BookPane::setAppearance(const TextAppearance& shown) {
    appearance_ = shown;
    setPalette(appearance_.palette());
    document()->setDocumentMargin(appearance_.margin);
    applyFont();  // and the line length in it
    applyLineSpacing();
    applyMarks();
}

void BookPane::setZoom(int percent) {
    zoomPercent_ = percent;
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
    all.mergeBlockFormat(spacing);
}

void BookPane::applyLineLength() {
    // Lines of at most so many characters, the text in the middle of a wider pane.
    int side = 0;
    if (appearance_.lineLength > 0) {
        const QFontMetricsF metrics(font());
        const double wanted =
            appearance_.lineLength * metrics.averageCharWidth() + 2 * appearance_.margin;
        const int room = width() - 2 * frameWidth() - verticalScrollBar()->sizeHint().width();
        side = std::max(0, static_cast<int>((room - wanted) / 2));
    }
    setViewportMargins(side, 0, side, 0);
}

void BookPane::keepInView(int number) {
    const QTextBlock block = document()->findBlockByNumber(number);
    if (!block.isValid()) return;
    const QRectF phrase = blockBoundingGeometry(block).translated(contentOffset());
    const QRectF shown = viewport()->rect();
    if (phrase.top() < shown.top() || phrase.bottom() > shown.bottom())
        verticalScrollBar()->setValue(block.firstLineNumber());
}

QString BookPane::moveTo(Kind kind, bool forward) {
    const int count = static_cast<int>(blocks_.size());
    const auto element = [this](int i) -> const ContentTexts::Element& {
        return blocks_[static_cast<std::size_t>(i)].element;
    };
    // A list or a table is found at its first paragraph.
    const auto is = [&](int i) {
        switch (kind) {
            case Kind::Heading:
                return element(i).headingLevel > 0;
            case Kind::Link:
                return !element(i).link.empty();
            case Kind::List:
                return element(i).listItem && (i == 0 || !element(i - 1).listItem);
            case Kind::Table:
                return element(i).tableCell && (i == 0 || !element(i - 1).tableCell);
        }
        return false;
    };
    const int from = textCursor().blockNumber();
    int found = -1;
    for (int i = forward ? from + 1 : from - 1; i >= 0 && i < count; i += forward ? 1 : -1)
        if (is(i)) {
            found = i;
            break;
        }
    if (found < 0) {
        static const char* const none[][2] = {
            {QT_TR_NOOP("No more headings in the text."),
             QT_TR_NOOP("No heading before this in the text.")},
            {QT_TR_NOOP("No more links in the text."),
             QT_TR_NOOP("No link before this in the text.")},
            {QT_TR_NOOP("No more lists in the text."),
             QT_TR_NOOP("No list before this in the text.")},
            {QT_TR_NOOP("No more tables in the text."),
             QT_TR_NOOP("No table before this in the text.")},
        };
        return tr(none[static_cast<int>(kind)][forward ? 0 : 1]);
    }
    const QTextBlock block = document()->findBlockByNumber(found);
    setFocus(Qt::OtherFocusReason);
    setTextCursor(QTextCursor(block));
    ensureCursorVisible();
    const QString text = block.text();
    switch (kind) {
        case Kind::Heading:
            return tr("Heading level %1, %2").arg(element(found).headingLevel).arg(text);
        case Kind::Link:
            return tr("Link: %1").arg(text);
        case Kind::List:
            return tr("List: %1").arg(text);
        case Kind::Table:
            return tr("Table: %1").arg(text);
    }
    return QString();
}

}  // namespace orvalle
