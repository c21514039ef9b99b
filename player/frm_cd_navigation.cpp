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

QAction* FrmCD::addCommand(QMenu* menu, const QString& caption, const char* name,
                           QKeyCombination key, std::function<void()> run) {
    // The key shows in the menu's shortcut column and is handled with the window's other keys,
    // so that it works in the text pane too, which keeps some keys for itself.
    QAction* action = menu->addAction(caption + QLatin1Char('\t') +
                                      QKeySequence(key).toString(QKeySequence::NativeText));
    action->setObjectName(QString::fromLatin1(name));
    connect(action, &QAction::triggered, this, std::move(run));
    commandKeys_[key.toCombined()] = action;
    return action;
}

void FrmCD::buildReadingMenus() {
    QMenu* controls = findChild<QMenu*>(QStringLiteral("mnuControls"));
    controls->addSeparator();
    addCommand(controls, tr("&Faster"), "mnuControlsFaster", Qt::CTRL | Qt::Key_Up,
               [this] { session_.changeSpeed(+1); });
    addCommand(controls, tr("S&lower"), "mnuControlsSlower", Qt::CTRL | Qt::Key_Down,
               [this] { session_.changeSpeed(-1); });
    addCommand(controls, tr("Normal Spee&d"), "mnuControlsNormalSpeed",
               Qt::CTRL | Qt::Key_Backspace, [this] { session_.changeSpeed(0); });

    QMenu* go = menuBar()->addMenu(tr("&Go"));
    go->setObjectName(QStringLiteral("mnuGo"));
    // Ctrl with any other modifier and Left or Right is Next or Previous: phrases go down and
    // up, as they stand in the text pane, and time right and left.
    addCommand(go, tr("Next P&hrase"), "mnuGoNextPhrase", Qt::ALT | Qt::Key_Down,
               [this] { session_.nextPhrase(); });
    addCommand(go, tr("Previous Phr&ase"), "mnuGoPreviousPhrase", Qt::ALT | Qt::Key_Up,
               [this] { session_.previousPhrase(); });
    addCommand(go, tr("&Forward 10 Seconds"), "mnuGoForward", Qt::ALT | Qt::Key_Right,
               [this] { session_.skipSeconds(10); });
    addCommand(go, tr("&Back 10 Seconds"), "mnuGoBack", Qt::ALT | Qt::Key_Left,
               [this] { session_.skipSeconds(-10); });
    go->addSeparator();
    addCommand(go, tr("Next Headi&ng"), "mnuGoNextHeading", Qt::CTRL | Qt::Key_H,
               [this] { session_.nextHeading(); });
    addCommand(go, tr("Prev&ious Heading"), "mnuGoPreviousHeading",
               Qt::CTRL | Qt::SHIFT | Qt::Key_H, [this] { session_.previousHeading(); });
    QMenu* levels = go->addMenu(tr("Heading &Level"));
    levels->setObjectName(QStringLiteral("mnuGoHeadingLevel"));
    for (int level = 1; level <= 6; ++level) {
        const QString caption =
            level == 6 ? tr("Level &6 (All Headings)") : tr("Level &%1").arg(level);
        const QByteArray name = "mnuGoHeadingLevel" + QByteArray::number(level);
        addCommand(levels, caption, name.constData(), Qt::CTRL | Qt::Key(Qt::Key_0 + level),
                   [this, level] { session_.setHeadingLevel(level); });
    }
    go->addSeparator();
    addCommand(go, tr("Next &Page"), "mnuGoNextPage", Qt::CTRL | Qt::Key_PageDown,
               [this] { session_.nextPage(); });
    addCommand(go, tr("P&revious Page"), "mnuGoPreviousPage", Qt::CTRL | Qt::Key_PageUp,
               [this] { session_.previousPage(); });
    addCommand(go, tr("Go &to Page..."), "mnuGoToPage", Qt::CTRL | Qt::Key_G,
               [this] { askForPage(); });
    addCommand(go, tr("Go to Ti&me in Section..."), "mnuGoToTime", Qt::CTRL | Qt::Key_T,
               [this] { askForTime(false); });
    addCommand(go, tr("Go to Time in Boo&k..."), "mnuGoToBookTime",
               Qt::CTRL | Qt::SHIFT | Qt::Key_T, [this] { askForTime(true); });
    go->addSeparator();
    // Back and Forward as a web browser's Backspace once was: Alt with Left and Right moves in
    // time.
    addCommand(go, tr("Ba&ck"), "mnuGoBackJump", Qt::Key_Backspace, [this] { session_.goBack(); });
    addCommand(go, tr("F&orward"), "mnuGoForwardJump", Qt::SHIFT | Qt::Key_Backspace,
               [this] { session_.goForward(); });
    go->addSeparator();
    buildFindCommands(go);
    buildTextMenu(go);
    go->addSeparator();
    addCommand(go, tr("&Where Am I"), "mnuGoWhereAmI", Qt::CTRL | Qt::Key_I,
               [this] { session_.whereAmI(); });

    buildBookmarksMenu();
}

// ---- In the text pane ----------------------------------------------------------------------

void FrmCD::buildTextMenu(QMenu* go) {
    // Keys of the text pane alone, as a web page's for a screen reader's reader: letters that
    // type nothing in read-only text. Chosen from the menu, they act in the pane too.
    QMenu* text = go->addMenu(tr("Text &Structure"));
    text->setObjectName(QStringLiteral("mnuGoText"));
    const auto add = [this, text](const QString& caption, const char* name, QKeyCombination key,
                                  std::function<void()> run) {
        QAction* action = text->addAction(caption + QLatin1Char('\t') +
                                          QKeySequence(key).toString(QKeySequence::NativeText));
        action->setObjectName(QString::fromLatin1(name));
        connect(action, &QAction::triggered, this, std::move(run));
        textKeys_[key.toCombined()] = action;
    };
    struct Entry {
        QString next, previous;
        const char *nextName, *previousName;
        Qt::Key key;
        InText kind;
    };
    const Entry entries[] = {
        {tr("Next &Heading in Text"), tr("Previous H&eading in Text"), "mnuGoTextNextHeading",
         "mnuGoTextPreviousHeading", Qt::Key_H, InText::Heading},
        {tr("Next &Link in Text"), tr("Previous L&ink in Text"), "mnuGoTextNextLink",
         "mnuGoTextPreviousLink", Qt::Key_K, InText::Link},
        {tr("Next Li&st in Text"), tr("Previous Lis&t in Text"), "mnuGoTextNextList",
         "mnuGoTextPreviousList", Qt::Key_L, InText::List},
        {tr("Next T&able in Text"), tr("Previous Ta&ble in Text"), "mnuGoTextNextTable",
         "mnuGoTextPreviousTable", Qt::Key_T, InText::Table},
    };
    for (const Entry& entry : entries) {
        const InText kind = entry.kind;
        add(entry.next, entry.nextName, QKeyCombination(entry.key),
            [this, kind] { moveInText(kind, true); });
        add(entry.previous, entry.previousName, Qt::SHIFT | entry.key,
            [this, kind] { moveInText(kind, false); });
    }
    text->addSeparator();
    add(tr("&Read from Here"), "mnuGoTextReadFromHere", Qt::CTRL | Qt::Key_Return,
        [this] { readFromCaret(); });
}

void FrmCD::moveInText(InText kind, bool forward) {
    const std::vector<BookPane::Block>& blocks = txtText()->blocks();
    const int count = static_cast<int>(blocks.size());
    const auto element = [&blocks](int i) -> const ContentTexts::Element& {
        return blocks[static_cast<std::size_t>(i)].element;
    };
    // A list or a table is found at its first paragraph.
    const auto is = [&](int i) {
        switch (kind) {
            case InText::Heading:
                return element(i).headingLevel > 0;
            case InText::Link:
                return !element(i).link.empty();
            case InText::List:
                return element(i).listItem && (i == 0 || !element(i - 1).listItem);
            case InText::Table:
                return element(i).tableCell && (i == 0 || !element(i - 1).tableCell);
        }
        return false;
    };
    const int from = txtText()->textCursor().blockNumber();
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
        return setStatusText(tr(none[static_cast<int>(kind)][forward ? 0 : 1]), Announce::Always);
    }
    const QTextBlock block = txtText()->document()->findBlockByNumber(found);
    txtText()->setFocus(Qt::OtherFocusReason);
    txtText()->setTextCursor(QTextCursor(block));
    txtText()->ensureCursorVisible();
    const QString text = block.text();
    switch (kind) {
        case InText::Heading:
            return setStatusText(
                tr("Heading level %1, %2").arg(element(found).headingLevel).arg(text),
                Announce::Always);
        case InText::Link:
            return setStatusText(tr("Link: %1").arg(text), Announce::Always);
        case InText::List:
            return setStatusText(tr("List: %1").arg(text), Announce::Always);
        case InText::Table:
            return setStatusText(tr("Table: %1").arg(text), Announce::Always);
    }
}

void FrmCD::readFromCaret() {
    const int at = txtText()->textCursor().blockNumber();
    const std::vector<BookPane::Block>& blocks = txtText()->blocks();
    if (!book_.isBook() || !shownSection_ || at < 0 || at >= static_cast<int>(blocks.size()))
        return setStatusText(tr("No text to read from."), Announce::Always);
    const BookPane::Block& block = blocks[static_cast<std::size_t>(at)];
    const std::vector<Reading::Clip>& clips = reading_.clips(*shownSection_);
    const auto clip = std::find_if(clips.begin(), clips.end(),
                                   [&](const Reading::Clip& c) { return c.text == block.phrase; });
    if (clip == clips.end()) return setStatusText(tr("No text to read from."), Announce::Always);
    const std::string& link = block.element.link;
    if (!link.empty() && clip->note.empty()) {
        // A link elsewhere in the book is followed there; one out of it is not opened.
        const std::optional<Reading::Position> to = session_.linkTarget(block.phrase, link);
        if (!to) return setStatusText(tr("That link leads out of the book."), Announce::Always);
        if (!session_.jumpTo(*to))
            return setStatusText(tr("That place is not in the book any more."), Announce::Always);
        return setStatusText(tr("Link followed to %1.")
                                 .arg(Spoken::place(book_, to->section, reading_.elapsed(*to))),
                             Announce::Always);
    }
    if (!session_.jumpTo(
            {*shownSection_, static_cast<std::size_t>(clip - clips.begin()), clip->begin}))
        return setStatusText(tr("No text to read from."), Announce::Always);
    // A note reference leads to its note, which is read; the reading then comes back.
    if (!link.empty()) session_.readNote();
}

// ---- Headings and pages --------------------------------------------------------------------

void FrmCD::readSection(std::size_t section) {
    controls_->select(static_cast<int>(section));
    session_.setStartAt(std::nullopt);
    Play();  // which keeps the place left for Back
}

void FrmCD::askForPage() {
    if (!book_.isBook()) return setStatusText(tr("Only a book has pages."), Announce::Always);
    QInputDialog dialog(this);
    dialog.setObjectName(QStringLiteral("dlgGoToPage"));
    dialog.setWindowTitle(tr("Go to Page"));
    dialog.setLabelText(tr("&Page number:"));
    dialog.setInputMode(QInputDialog::TextInput);
    if (dialog.exec() == QDialog::Accepted) session_.goToPage(dialog.textValue());
}

// ---- Time ----------------------------------------------------------------------------------

void FrmCD::askForTime(bool inBook) {
    if (book_.empty()) return setStatusText(tr("No disc to read."), Announce::Always);
    QInputDialog dialog(this);
    dialog.setObjectName(QStringLiteral("dlgGoToTime"));
    dialog.setWindowTitle(inBook ? tr("Go to Time in Book") : tr("Go to Time in Section"));
    dialog.setLabelText(tr("&Time (minutes, or hours:minutes:seconds):"));
    dialog.setInputMode(QInputDialog::TextInput);
    if (dialog.exec() == QDialog::Accepted) session_.goToTime(dialog.textValue(), inBook);
}

// ---- Bookmarks and the remembered place ----------------------------------------------------

void FrmCD::setRemembersPlace(bool on) {
    if (session_.setRemembersPlace(on)) return;
    if (QAction* action = menuAction(QStringLiteral("mnuBookmarksRemember")))
        action->setChecked(!on);
}

}  // namespace orvalle
