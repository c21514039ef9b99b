// Find in Book: the window's search of the book's text, its list of results, and Find Next and
// Find Previous from the reading's place. The search goes a few phrases at a time between the
// window's other events, so that the window answers while a large book is searched.
#include "accessible_focus.h"
#include "book_search.h"
#include "frm_cd.h"
#include "spoken.h"

#include <QAccessible>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace orvalle {

namespace {

// How long one step of a search may keep the window from its other events.
constexpr std::chrono::milliseconds kSearchStep = Session::kSearchStep;
// The most results listed.
constexpr int kMostResults = 2000;

}  // namespace

void FrmCD::buildFindCommands(QMenu* go) {
    addCommand(go, tr("Fin&d in Book..."), "mnuGoFind", Qt::CTRL | Qt::Key_F,
               [this] { findInBook(); });
    addCommand(go, tr("Find Ne&xt"), "mnuGoFindNext", Qt::Key_F3, [this] { findNext(true); });
    addCommand(go, tr("Find Pre&vious"), "mnuGoFindPrevious", Qt::SHIFT | Qt::Key_F3,
               [this] { findNext(false); });
}

void FrmCD::findInBook() {
    if (!book_.isBook())
        return setStatusText(tr("Only a book has text to find."), Announce::Always);
    session_.stopFinding();
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("dlgFind"));
    dialog.setWindowTitle(tr("Find in Book"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* fields = new QHBoxLayout;
    auto* wordsLabel = new QLabel(tr("&Find:"), &dialog);
    auto* words = new QLineEdit(session_.findWords(), &dialog);
    words->setObjectName(QStringLiteral("txtFind"));
    wordsLabel->setBuddy(words);
    auto* search = new QPushButton(tr("&Search"), &dialog);
    search->setObjectName(QStringLiteral("cmdFind"));
    search->setDefault(true);
    fields->addWidget(wordsLabel);
    fields->addWidget(words, 1);
    fields->addWidget(search);
    auto* resultsLabel = new QLabel(tr("&Results:"), &dialog);
    auto* list = new ReaderList(&dialog);
    list->setObjectName(QStringLiteral("lstFindResults"));
    list->setAccessibleName(tr("Results"));
    resultsLabel->setBuddy(list);
    // Its first result becomes current when the reader goes to it, not before: a list made
    // current elsewhere tells a screen reader that the focus went there.
    new EntryOnFocus(list, true);
    auto* count = new QLabel(&dialog);
    count->setObjectName(QStringLiteral("lblFindCount"));
    auto* said = new Announcer(&dialog);
    auto* buttons = new QDialogButtonBox(&dialog);
    QPushButton* go = buttons->addButton(tr("&Go To"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QDialogButtonBox::Close);
    go->setEnabled(false);
    layout->addLayout(fields);
    layout->addWidget(resultsLabel);
    layout->addWidget(list, 1);
    layout->addWidget(count);
    layout->addWidget(buttons);
    dialog.resize(toPixels(9000), toPixels(6000));

    std::vector<BookSearch::Hit> hits;
    std::unique_ptr<BookSearch> searching;
    QTimer stepper;
    stepper.setInterval(0);
    auto tell = [&](const QString& text) {
        count->setText(text);
        said->announce(text);
    };
    auto finished = [&](bool sawText) {
        stepper.stop();
        const QString quoted = words->text().trimmed();
        if (hits.empty())
            tell(sawText ? tr("\"%1\" is not in the book.").arg(quoted)
                         : tr("This book has no text to search."));
        else if (static_cast<int>(hits.size()) >= kMostResults)
            tell(tr("The first %1 results for \"%2\".").arg(hits.size()).arg(quoted));
        else
            tell(
                tr("%n result(s) for \"%1\".", nullptr, static_cast<int>(hits.size())).arg(quoted));
    };
    connect(&stepper, &QTimer::timeout, &dialog, [&] {
        std::vector<BookSearch::Hit> found;
        const bool more = searching->step(kSearchStep, &found, kMostResults - hits.size());
        for (BookSearch::Hit& hit : found) {
            list->addItem(session_.hitText(hit.section, hit.context));
            hits.push_back(std::move(hit));
        }
        go->setEnabled(!hits.empty());
        if (!more || static_cast<int>(hits.size()) >= kMostResults) finished(searching->sawText());
    });
    auto start = [&] {
        stepper.stop();
        hits.clear();
        list->clear();
        go->setEnabled(false);
        session_.setFindWords(words->text());
        const QString& findWords = session_.findWords();
        searching = std::make_unique<BookSearch>(book_, session_.texts(), findWords.toStdString());
        if (searching->empty()) return tell(tr("Type the words to find."));
        tell(tr("Searching for \"%1\"...").arg(findWords));
        stepper.start();
    };
    connect(search, &QPushButton::clicked, &dialog, start);
    // Closed, also by a new book in the drive, the search stops at once: no step of it runs on
    // in the moment before the dialog's own loop ends.
    connect(&dialog, &QDialog::finished, &stepper, &QTimer::stop);
    // Enter in the field presses Search, the dialog's default button.
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    connect(list, &QListWidget::itemActivated, &dialog, &QDialog::accept);
    words->selectAll();
    words->setFocus();
    WhenActivated firstFocus(&dialog, [words] {
        QAccessibleEvent focus(words, QAccessible::Focus);
        QAccessible::updateAccessibility(&focus);
    });
    // A new book in the drive ends the search of this one.
    findDialog_ = &dialog;
    const bool chosen = dialog.exec() == QDialog::Accepted;
    findDialog_ = nullptr;
    const int row = std::max(list->currentRow(), 0);
    if (!chosen || row >= static_cast<int>(hits.size())) return;
    const BookSearch::Hit hit = hits[static_cast<std::size_t>(row)];
    if (!session_.jumpTo({hit.section, hit.clip, 0}))
        return sayOnceActive(tr("That place is not in the book any more."));
    sayOnceActive(tr("Found in %1.").arg(session_.hitText(hit.section, hit.context)));
}

void FrmCD::findNext(bool forward) {
    if (!session_.findNext(forward)) findInBook();
}

}  // namespace orvalle
