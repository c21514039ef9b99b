/*
 * Searches the session's book in small steps and hands back the result the reader picks. ask runs
 * the dialog's own event loop; in it, search resets the results and starts a timer, and each tick
 * calls step, which adds what it found to the list and to hits_ in the same order. A list row is
 * therefore an index into hits_, and the two must be cleared and filled together. When the search
 * ends, finished stops the timer and reports through tell, which both shows and announces the
 * text.
 */
#include "find_dialog.h"

#include "accessible_focus.h"
#include "announcer.h"
#include "session.h"
#include "twips.h"

#include <QAccessible>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace orvalle {

namespace {

// The most results listed.
constexpr int kMostResults = 2000;

}  // namespace

FindDialog::FindDialog(Session& session, QWidget* parent)
    : QDialog(parent),
      session_(session),
      words_(new QLineEdit(session.findWords(), this)),
      list_(new ReaderList(this)),
      count_(new QLabel(this)),
      said_(new Announcer(this)) {
    setObjectName(QStringLiteral("dlgFind"));
    setWindowTitle(tr("Find in Book"));
    auto* layout = new QVBoxLayout(this);
    auto* fields = new QHBoxLayout;
    auto* wordsLabel = new QLabel(tr("&Find:"), this);
    words_->setObjectName(QStringLiteral("txtFind"));
    wordsLabel->setBuddy(words_);
    auto* search = new QPushButton(tr("&Search"), this);
    search->setObjectName(QStringLiteral("cmdFind"));
    search->setDefault(true);
    fields->addWidget(wordsLabel);
    fields->addWidget(words_, 1);
    fields->addWidget(search);
    auto* resultsLabel = new QLabel(tr("&Results:"), this);
    list_->setObjectName(QStringLiteral("lstFindResults"));
    list_->setAccessibleName(tr("Results"));
    resultsLabel->setBuddy(list_);
    // Its first result becomes current when the reader goes to it, not before: a list made
    // current elsewhere tells a screen reader that the focus went there.
    new EntryOnFocus(list_, true);
    count_->setObjectName(QStringLiteral("lblFindCount"));
    auto* buttons = new QDialogButtonBox(this);
    goTo_ = buttons->addButton(tr("&Go To"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QDialogButtonBox::Close);
    goTo_->setEnabled(false);
    layout->addLayout(fields);
    layout->addWidget(resultsLabel);
    layout->addWidget(list_, 1);
    layout->addWidget(count_);
    layout->addWidget(buttons);
    const QWidget& measure = parent != nullptr ? *parent : *this;
    resize(twipsToPixels(measure, 9000), twipsToPixels(measure, 6000));

    // With a zero interval the timer fires when the event loop has handled what was waiting, so
    // typing and painting get their turn between steps.
    stepper_.setInterval(0);
    connect(&stepper_, &QTimer::timeout, this, &FindDialog::step);
    connect(search, &QPushButton::clicked, this, &FindDialog::search);
    // Closed, also by a new book in the drive, the search stops at once: no step of it runs on
    // in the moment before the dialog's own loop ends.
    connect(this, &QDialog::finished, &stepper_, &QTimer::stop);
    // Enter in the field presses Search, the dialog's default button.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(list_, &QListWidget::itemActivated, this, &QDialog::accept);
    words_->selectAll();
    words_->setFocus();
    firstFocus_ = std::make_unique<WhenActivated>(this, [words = words_] {
        QAccessibleEvent focus(words, QAccessible::Focus);
        QAccessible::updateAccessibility(&focus);
    });
}

// Defined here because the header only declares WhenActivated, and unique_ptr needs the whole type
// to delete it.
FindDialog::~FindDialog() = default;

std::optional<BookSearch::Hit> FindDialog::ask() {
    const bool chosen = exec() == QDialog::Accepted;
    // currentRow is -1 when no row is current; raised to 0, it makes Go To take the first result.
    // With no results, row 0 is not below size 0, so the answer is nullopt.
    const int row = std::max(list_->currentRow(), 0);
    if (!chosen || row >= static_cast<int>(hits_.size())) return std::nullopt;
    return hits_[static_cast<std::size_t>(row)];
}

void FindDialog::tell(const QString& text) {
    count_->setText(text);
    said_->announce(text);
}

void FindDialog::search() {
    // An earlier search may still be running: its timer stops before its results go, and stays off
    // if the new words turn out empty.
    stepper_.stop();
    hits_.clear();
    list_->clear();
    goTo_->setEnabled(false);
    session_.setFindWords(words_->text());
    const QString& findWords = session_.findWords();
    searching_ =
        std::make_unique<BookSearch>(session_.book(), session_.texts(), findWords.toStdString());
    if (searching_->empty()) return tell(tr("Type the words to find."));
    tell(tr("Searching for \"%1\"...").arg(findWords));
    stepper_.start();
}

void FindDialog::step() {
    std::vector<BookSearch::Hit> found;
    // The last argument is the room left: with 1990 results held, 10. The subtraction is unsigned,
    // so it must not run with more than kMostResults held; reaching that number stops the timer.
    const bool more = searching_->step(Session::kSearchStep, &found, kMostResults - hits_.size());
    for (BookSearch::Hit& hit : found) {
        list_->addItem(session_.hitText(hit.section, hit.context));
        hits_.push_back(std::move(hit));
    }
    // Go To works from the first hit on, while the search is still going.
    goTo_->setEnabled(!hits_.empty());
    if (!more || static_cast<int>(hits_.size()) >= kMostResults) finished(searching_->sawText());
}

void FindDialog::finished(bool sawText) {
    stepper_.stop();
    const QString quoted = words_->text().trimmed();
    // An empty result has two causes, told apart by sawText. Exactly 2000 results are also called
    // the first 2000, since the search stops there without looking further.
    if (hits_.empty())
        tell(sawText ? tr("\"%1\" is not in the book.").arg(quoted)
                     : tr("This book has no text to search."));
    else if (static_cast<int>(hits_.size()) >= kMostResults)
        tell(tr("The first %1 results for \"%2\".").arg(hits_.size()).arg(quoted));
    else
        tell(tr("%n result(s) for \"%1\".", nullptr, static_cast<int>(hits_.size())).arg(quoted));
}

}  // namespace orvalle
