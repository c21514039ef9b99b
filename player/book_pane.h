// The text pane: the text of the section being read, a paragraph a phrase, shown as it is in the
// book (a heading larger and bold, a list's item after a bullet, a link or note reference
// underlined), the phrase being read marked and kept in view, bookmarked phrases marked, and the
// reader's appearance (typeface, size, spacing, margins, line length, colours, emphasis).
#pragma once

#include "text_appearance.h"
#include "text_lookup.h"

#include <QPlainTextEdit>
#include <QString>

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orvalle {

class BookPane : public QPlainTextEdit {
    Q_OBJECT
  public:
    struct Block {
        ContentTexts::Element element;
        TextLocation phrase;  // the phrase whose text it is, or the section's link
        QString text;
        bool ownPhrase = true;  // false: the text the section's link names, no phrase's own
    };

    explicit BookPane(QWidget* parent);

    // Shows `blocks`, a paragraph each (none: an empty pane). Nothing is marked until asked.
    void showBlocks(std::vector<Block> blocks);
    // Keeps the text shown, with no phrase of it known: the section shown now has no text.
    void keepShownText();
    const std::vector<Block>& blocks() const { return blocks_; }
    // The paragraph of the phrase being read, if the pane shows it.
    std::optional<int> highlighted() const { return highlighted_; }
    // The caret to the start of a paragraph, the pane focused and the paragraph in view.
    void putCaretAt(int block);

    // Marks the phrase being read and keeps it in view, the caret at its start unless the
    // reader is in the pane; false when the pane does not show it.
    bool markPhrase(const std::string& phrase);
    // The bookmarked phrases (their names) and their colours (empty: none), each marked.
    void markBookmarks(const std::vector<std::pair<std::string, QString>>& marks);

    // The caret to the next (or previous) paragraph of a kind, a list or a table at its first,
    // or to the next (previous) link (a note reference too) or note reference after (before) the
    // caret, in a phrase or a whole one; returns the words that say where it is, or that there
    // is none.
    enum class Kind { Heading, Link, List, Table, Note };
    QString moveTo(Kind kind, bool forward);

    // A link or note reference as the pane shows it: where it starts and how long it is, in the
    // pane's text, the paragraph it is in, where it leads as written, and what it is.
    struct Link {
        int position = 0;
        int length = 0;
        int block = 0;
        std::string href;
        bool note = false;
        bool whole = false;  // the paragraph is the link
    };
    // The one the caret is on (at its start, inside it or at its end), if any; one a paragraph
    // is as a whole when it is in no other.
    std::optional<Link> linkAtCaret() const;

    void setAppearance(const TextAppearance& shown);
    const TextAppearance& appearance() const { return appearance_; }
    // The pane's size, in percent of the reader's typeface size (or the desktop's).
    void setZoom(int percent);
    // Lines of at most the reader's length, in the middle of a wider pane: again once the pane
    // has its new size.
    void applyLineLength();

  private:
    void applyFont();
    void applyLineSpacing();
    void applyMarks();
    QString moveToLink(bool note, bool forward);
    // Scrolls the paragraph `number` to the top when any of it is out of view.
    void keepInView(int number);

    std::vector<Block> blocks_;
    std::vector<Link> links_;                      // in the order they stand
    std::map<std::string, int> phraseBlocks_;      // phrase text location -> its paragraph
    std::optional<int> highlighted_;               // the paragraph of the phrase being read
    std::vector<std::pair<int, QString>> marked_;  // bookmarked paragraphs, their colours
    TextAppearance appearance_;
    int zoomPercent_ = 100;
};

}  // namespace orvalle
