/*
 * Takes a reader through an online library: logging on, searching, borrowing, downloading and
 * returning. Requests are answered through callbacks, so a step sets the window busy, says what is
 * under way and carries on in the answer, once it has checked that library_ is still the client it
 * asked. shelf_ and found_ hold the two lists of books, and showingFound_ says which of them fills
 * the list widget, row for index. A book that is ready is passed on by openBook and the dialog
 * closes; accept and reject both end in done, which cancels a download and logs off.
 */
#include "library_dialog.h"

#include "accessible_focus.h"
#include "announcer.h"
#include "choices.h"
#include "library_accounts.h"
#include "reader_files.h"
#include "secret_store.h"

#include <QCheckBox>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <algorithm>

namespace orvalle {

using quillo::platform::LibraryAnswer;
using quillo::platform::LibraryError;
using quillo::platform::LibraryItem;
using quillo::platform::LibraryQuestions;
using quillo::platform::LibraryResource;
using quillo::platform::OnlineLibrary;

namespace {

// A name typed without a scheme is given plain http by fromUserInput, so it meets the question in
// confirmAddress. Log on and bookFolder both read the address through here, so the same text gives
// both the same URL.
QUrl addressUrl(const QString& typed) {
    return QUrl::fromUserInput(typed.trimmed());
}

}  // namespace

// Lays out a label and an input for each question, in the order asked, and keeps them in fields_
// for accept and answers to go through. A question is either typed or a choice from a list: one of
// field.typed and field.choices is set, and the rest of the class tells which by whether typed is
// null.
LibraryQuestionsDialog::LibraryQuestionsDialog(const LibraryQuestions& asked, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("dlgLibraryQuestions"));
    setWindowTitle(tr("Search the Library"));
    auto* layout = new QVBoxLayout(this);
    if (!asked.label.isEmpty()) {
        auto* words = new QLabel(asked.label, this);
        words->setWordWrap(true);
        words->setTextFormat(Qt::PlainText);
        layout->addWidget(words);
    }
    for (const quillo::platform::LibraryQuestion& question : asked.questions) {
        Field field{question};
        const QString text = question.text.isEmpty() ? tr("Answer:") : question.text;
        // The library's words: an '&' in them is not a mnemonic.
        auto* label = new QLabel(QString(text).replace(u'&', QStringLiteral("&&")), this);
        label->setTextFormat(Qt::PlainText);  // never markup: its links and hidden text
        label->setWordWrap(true);
        QWidget* input = nullptr;
        if (question.typed) {
            field.typed = new ReaderField(question.defaultValue, this);
            // Digits alone can be typed, with no sign or decimal point. The pattern also matches
            // nothing at all, so an empty answer is left for accept to catch.
            if (question.numeric)
                field.typed->setValidator(new QRegularExpressionValidator(
                    QRegularExpression(QStringLiteral("[0-9]*")), field.typed));
            input = field.typed;
        } else {
            field.choices = new ReaderList(this);
            // Rows are added in the order of question.choices, since answers uses the row as an
            // index into it. A choice without words is shown by its id.
            for (const auto& [id, words] : question.choices)
                field.choices->addItem(words.isEmpty() ? id : words);
            // With a row current from the start, a choice has an answer even if the reader never
            // touches the list.
            field.choices->setCurrentRow(0);
            new EntryOnFocus(field.choices, true);
            // Enter on a choice sends the whole form, as Next does, and so goes through the same
            // check for empty answers.
            connect(field.choices, &QListWidget::itemActivated, this,
                    &LibraryQuestionsDialog::accept);
            input = field.choices;
        }
        // Numbered before the field is appended, so the first input is libraryQuestion0.
        input->setObjectName(QStringLiteral("libraryQuestion%1").arg(fields_.size()));
        // The accessible name takes the words as they came. Only the label needs the doubled '&':
        // there "Q && A" is drawn as "Q & A", while a name would be read with both.
        input->setAccessibleName(text);
        label->setBuddy(input);
        layout->addWidget(label);
        layout->addWidget(input);
        fields_.append(field);
    }
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* next = buttons->addButton(tr("&Next"), QDialogButtonBox::AcceptRole);
    next->setObjectName(QStringLiteral("cmdQuestionNext"));
    next->setDefault(true);
    buttons->addButton(QDialogButtonBox::Cancel)
        ->setObjectName(QStringLiteral("cmdQuestionCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &LibraryQuestionsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &LibraryQuestionsDialog::reject);
    layout->addWidget(buttons);
    // With no questions there is no first field to focus, and first() must not be called on an
    // empty list.
    if (fields_.isEmpty()) return;
    QWidget* first = fields_.first().typed != nullptr
                         ? static_cast<QWidget*>(fields_.first().typed)
                         : static_cast<QWidget*>(fields_.first().choices);
    first->setFocus();
    // Reported again once the dialog is active, after the window under it has gone inactive.
    firstFocus_ = std::make_unique<WhenActivated>(this, [first] {
        QAccessibleEvent focus(first, QAccessible::Focus);
        // For a list the event points at the current row, so that the choice itself is reported as
        // focused and not just the list around it.
        if (auto* list = qobject_cast<QListWidget*>(first)) focus.setChild(list->currentRow());
        QAccessible::updateAccessibility(&focus);
    });
}

LibraryQuestionsDialog::~LibraryQuestionsDialog() = default;

// Pairs each question's id with the trimmed text typed, or with the id of the row chosen, in the
// order asked.
QList<LibraryAnswer> LibraryQuestionsDialog::answers() const {
    QList<LibraryAnswer> out;
    for (const Field& field : fields_) {
        if (field.typed != nullptr) {
            out.append({field.question.id, field.typed->text().trimmed()});
        } else {
            // A list without a current row gives -1, taken as row 0. If the question came with no
            // choices, 0 is not below size 0 and the question is left out of the answers.
            const int row = std::max(0, field.choices->currentRow());
            if (row < field.question.choices.size())
                out.append({field.question.id, field.question.choices.at(row).first});
        }
    }
    return out;
}

// A typed answer left empty is asked for again, not sent.
void LibraryQuestionsDialog::accept() {
    // Fields are tried in order, so the focus goes to the first one left empty. Text of spaces
    // alone counts as empty, because answers would trim it to nothing.
    for (const Field& field : fields_)
        if (field.typed != nullptr && field.typed->text().trimmed().isEmpty()) {
            field.typed->setFocus();
            return;
        }
    QDialog::accept();
}

// Builds the window and fills in the address and name kept in choices_. Nothing is asked of the
// library here: that waits for Log On.
LibraryDialog::LibraryDialog(ReaderChoices& choices, LibraryAccounts& accounts, QWidget* parent)
    : QDialog(parent), choices_(choices), accounts_(accounts) {
    setObjectName(QStringLiteral("dlgLibrary"));
    setWindowTitle(tr("Online Library"));

    txtAddress_ = new ReaderField(choices_.libraryAddress(), this);
    txtAddress_->setObjectName(QStringLiteral("txtLibraryAddress"));
    txtAddress_->setPlaceholderText(QStringLiteral("https://"));
    txtUser_ = new ReaderField(choices_.libraryUser(), this);
    txtUser_->setObjectName(QStringLiteral("txtLibraryUser"));
    txtPassword_ = new ReaderField(this);
    txtPassword_->setObjectName(QStringLiteral("txtLibraryPassword"));
    txtPassword_->setEchoMode(QLineEdit::Password);
    chkKeepPassword_ = new QCheckBox(tr("&Keep the password in the desktop's keyring"), this);
    chkKeepPassword_->setObjectName(QStringLiteral("chkKeepPassword"));
    chkKeepPassword_->setChecked(true);
    cmdLogOn_ = new QPushButton(tr("&Log On"), this);
    cmdLogOn_->setObjectName(QStringLiteral("cmdLogOn"));
    cmdLogOn_->setDefault(true);
    cmdSearch_ = new QPushButton(tr("&Search the Library..."), this);
    cmdSearch_->setObjectName(QStringLiteral("cmdLibrarySearch"));
    cmdShelf_ = new QPushButton(tr("Show My Bookshel&f"), this);
    cmdShelf_->setObjectName(QStringLiteral("cmdShowBookshelf"));
    auto* find = new QHBoxLayout;
    // Push buttons in a dialog are auto-default unless told otherwise, and would take the default
    // from Log On when they get the focus. The row of buttons further down is treated the same
    // way.
    for (QPushButton* b : {cmdSearch_, cmdShelf_}) {
        b->setAutoDefault(false);
        find->addWidget(b);
    }

    auto* form = new QFormLayout;
    form->addRow(tr("Library &address:"), txtAddress_);
    form->addRow(tr("&Name:"), txtUser_);
    form->addRow(tr("&Password:"), txtPassword_);
    form->addRow(QString(), chkKeepPassword_);
    form->addRow(QString(), cmdLogOn_);
    form->addRow(QString(), find);

    lblList_ = new QLabel(tr("&Bookshelf:"), this);
    lstBookshelf_ = new ReaderList(this);
    lstBookshelf_->setObjectName(QStringLiteral("lstBookshelf"));
    lstBookshelf_->setAccessibleName(tr("Bookshelf"));
    // Its entry is said when the reader comes to it, not when it is filled.
    new EntryOnFocus(lstBookshelf_, true);
    lblList_->setBuddy(lstBookshelf_);
    prgDownload_ = new QProgressBar(this);
    prgDownload_->setObjectName(QStringLiteral("prgDownload"));
    prgDownload_->setAccessibleName(tr("Download"));
    prgDownload_->setRange(0, 100);
    prgDownload_->setValue(0);

    cmdDownload_ = new QPushButton(tr("&Download and Open"), this);
    cmdDownload_->setObjectName(QStringLiteral("cmdDownload"));
    cmdReturn_ = new QPushButton(tr("&Return Book"), this);
    cmdReturn_->setObjectName(QStringLiteral("cmdReturn"));
    cmdCancel_ = new QPushButton(tr("&Cancel Download"), this);
    cmdCancel_->setObjectName(QStringLiteral("cmdCancelDownload"));
    auto* close = new QPushButton(tr("Cl&ose"), this);
    close->setObjectName(QStringLiteral("cmdClose"));
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {cmdDownload_, cmdReturn_, cmdCancel_, close}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }

    lblStatus_ = new QLabel(this);
    lblStatus_->setObjectName(QStringLiteral("lblLibraryStatus"));
    lblStatus_->setWordWrap(true);
    // Messages here quote titles and errors that come from the library, so any markup in them is
    // shown as characters.
    lblStatus_->setTextFormat(Qt::PlainText);
    lblNews_ = new QLabel(this);
    lblNews_->setObjectName(QStringLiteral("lblLibraryNews"));
    lblNews_->setWordWrap(true);
    lblNews_->setTextFormat(Qt::PlainText);
    lblNews_->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    lblNews_->hide();
    // What the window says while this dialog is open is said here too, where the reader is.
    announcer_ = new Announcer(this);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(lblList_);
    layout->addWidget(lstBookshelf_, 1);
    layout->addWidget(prgDownload_);
    layout->addLayout(buttons);
    layout->addWidget(lblStatus_);
    layout->addWidget(lblNews_);
    resize(560, 460);

    connect(cmdLogOn_, &QPushButton::clicked, this, &LibraryDialog::logOn);
    connect(cmdSearch_, &QPushButton::clicked, this, &LibraryDialog::search);
    connect(cmdShelf_, &QPushButton::clicked, this, &LibraryDialog::showBookshelf);
    connect(cmdDownload_, &QPushButton::clicked, this, &LibraryDialog::downloadSelected);
    connect(lstBookshelf_, &QListWidget::itemActivated, this, &LibraryDialog::downloadSelected);
    connect(cmdReturn_, &QPushButton::clicked, this, &LibraryDialog::returnSelected);
    connect(cmdCancel_, &QPushButton::clicked, this, &LibraryDialog::cancelDownload);
    connect(close, &QPushButton::clicked, this, &LibraryDialog::reject);
    // Has to come after the list and the buttons it sets have been made. There is no client yet,
    // so of these buttons just Log On is enabled.
    setBusy(false);

    // The first field not filled in has the focus; with all of them, Log On does.
    if (txtAddress_->text().isEmpty())
        txtAddress_->setFocus();
    else if (txtUser_->text().isEmpty())
        txtUser_->setFocus();
    else
        txtPassword_->setFocus();
    if (!txtAddress_->text().isEmpty() && !txtUser_->text().isEmpty()) {
        const QString address = txtAddress_->text(), user = txtUser_->text();
        // The keyring answers later, when the reader may already have typed. The password found is
        // used only if the password field is still empty and the address and name are still those
        // asked about; otherwise it would overwrite what was typed or go with another account.
        SecretStore::lookup(address, user, this,
                            [this, address, user](const QString& password, const QString&) {
                                if (password.isEmpty() || !txtPassword_->text().isEmpty() ||
                                    txtAddress_->text() != address || txtUser_->text() != user)
                                    return;
                                txtPassword_->setText(password);
                                // The focus moves to Log On only from the password field, which
                                // now needs nothing more; a reader who has gone elsewhere is not
                                // pulled away.
                                if (txtPassword_->hasFocus()) cmdLogOn_->setFocus();
                            });
    }
}

// A download under way is a child of the dialog: it goes with it, leaving nothing behind.
LibraryDialog::~LibraryDialog() = default;

// The book of the current row, copied, since the lists can change while a request is under way.
// The row is an index into the list that showShelf last filled the widget from. There is none
// without a client, without a current row or while a download runs, so downloading and returning
// then do nothing.
std::optional<LibraryItem> LibraryDialog::selectedItem() const {
    const QList<LibraryItem>& shown = showingFound_ ? found_ : shelf_;
    const int row = lstBookshelf_->currentRow();
    if (!library_ || row < 0 || row >= shown.size() || download_ != nullptr) return std::nullopt;
    return shown.at(row);
}

// Matched by id, so a book that was found is known as borrowed when the shelf holds it too.
// downloadSelected decides by this whether to borrow first.
bool LibraryDialog::onShelf(const QString& id) const {
    return std::any_of(shelf_.cbegin(), shelf_.cend(),
                       [&id](const LibraryItem& item) { return item.id == id; });
}

QString LibraryDialog::titleOf(const LibraryItem& item) {
    return item.title.isEmpty() ? item.id : item.title;
}

QString LibraryDialog::statusText() const {
    return lblStatus_->text();
}

// Shows the text, has it announced and passes it on through said. The library's own announcements
// have a label to themselves, so the next message here does not wipe them out.
void LibraryDialog::say(const QString& text) {
    lblStatus_->setText(text);
    announcer_->announce(text);
    emit said(text);
}

// Works out the buttons afresh from `busy`, the client, the download and the list, so it is called
// after any of these has changed. `busy` is not remembered: the next setBusy(false), such as the
// one that ends showShelf, lifts it. The Close button is not touched, so the reader can leave at
// any time.
void LibraryDialog::setBusy(bool busy) {
    const bool loggedOn = library_ != nullptr && library_->loggedOn();
    const bool downloading = download_ != nullptr;
    const bool ready = !busy && !downloading && loggedOn;
    cmdLogOn_->setEnabled(!busy && !downloading);
    // `ready` is tested first because it implies a client; library_ may be null otherwise.
    cmdSearch_->setEnabled(ready && library_->asksQuestions());
    cmdShelf_->setEnabled(ready && showingFound_);
    cmdDownload_->setEnabled(ready && lstBookshelf_->count() > 0);
    // Books are given back from the bookshelf only, not from the list of books found.
    cmdReturn_->setEnabled(ready && !showingFound_ && lstBookshelf_->count() > 0);
    cmdCancel_->setEnabled(downloading);
}

// One folder for each library and, inside it, one for each book, named from its id. Nothing is
// created here. Whether this folder exists is what itemText, fetch and returnSelected take as the
// book being downloaded.
QString LibraryDialog::bookFolder(const QString& id) const {
    return quillo::platform::libraryFolder(borrowedBooksFolder(), addressUrl(txtAddress_->text())) +
           u'/' + quillo::platform::folderName(id);
}

// Everything about a book goes into one line, which is what the list has to show and be read from.
// A borrowed book "Tides" by A and B, with no format, no return date and no folder yet, gives
// "Tides, A and B, not downloaded".
QString LibraryDialog::itemText(const LibraryItem& item) const {
    QStringList parts{titleOf(item)};
    if (!item.creators.isEmpty()) parts << item.creators.join(tr(" and "));
    if (!item.format.isEmpty()) parts << item.format;
    if (showingFound_ && !onShelf(item.id))
        parts << tr("not borrowed");
    else
        parts << (QFileInfo::exists(bookFolder(item.id)) ? tr("downloaded") : tr("not downloaded"));
    // A return date that is missing or not in ISO form makes an invalid QDateTime, and that part
    // is then left out.
    const QDateTime returnBy = QDateTime::fromString(item.returnBy, Qt::ISODate);
    if (returnBy.isValid())
        parts << tr("return by %1").arg(QLocale().toString(returnBy.date(), QLocale::LongFormat));
    return parts.join(QStringLiteral(", "));
}

// Returns whether logging on may go ahead, and says why when it may not. An address without a
// problem, or plain http confirmed earlier, passes without a question. A problem with any other
// scheme is final, while plain http can be accepted by the reader, with No as the default.
bool LibraryDialog::confirmAddress(const QUrl& address) {
    // The confirmation is kept under this string, and logOn asks for it by the same one, so a yes
    // for one address does not cover another.
    const QString key = address.toString();
    if (quillo::platform::addressProblem(address, choices_.plainHttpConfirmed(key)).isEmpty())
        return true;
    if (address.scheme().toLower() != QLatin1String("http")) {
        say(quillo::platform::addressProblem(address, false));
        return false;
    }
    const auto answer = QMessageBox::warning(
        this, tr("Plain HTTP"),
        tr("%1 is plain http: your password and your books would cross the network unprotected. "
           "Use it anyway for this library?")
            .arg(address.host()),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes) {
        say(tr("Not logged on: the address is plain http."));
        return false;
    }
    QString error;
    if (!choices_.confirmPlainHttp(key, &error)) say(error);
    return true;
}

// Three requests, each made in the answer to the one before: log on, read the bookshelf, fetch the
// announcements. A failure in the first two is said and ends the chain.
void LibraryDialog::logOn() {
    const QUrl address = addressUrl(txtAddress_->text());
    const QString user = txtUser_->text().trimmed();
    // Unlike the name, the password is not trimmed: spaces at its ends may belong to it.
    const QString password = txtPassword_->text();
    if (txtAddress_->text().trimmed().isEmpty() || user.isEmpty()) {
        say(tr("The library's address and your name are needed."));
        (txtAddress_->text().trimmed().isEmpty() ? txtAddress_ : txtUser_)->setFocus();
        return;
    }
    if (!confirmAddress(address)) return;
    // This may be the client already held or a new one. If it is new, answers still due to the
    // former client no longer match library_ and are dropped.
    library_ =
        accounts_.logOnAs(address, user, password, choices_.plainHttpConfirmed(address.toString()));
    // Set before logOn is called, so that it is in place when the library asks. The box is opened
    // without waiting, and the answer goes back when it finishes: true for Accept, false for
    // Decline or Escape.
    library_->setTermsQuestion([this](const QString& terms, std::function<void(bool)> answer) {
        auto* box = new QMessageBox(QMessageBox::Question, tr("Terms of Service"),
                                    terms.isEmpty() ? tr("The library asks you to accept its "
                                                         "terms of service.")
                                                    : terms,
                                    QMessageBox::NoButton, this);
        box->setObjectName(QStringLiteral("dlgLibraryTerms"));
        box->setTextFormat(Qt::PlainText);  // the library's words, never its markup
        box->setAttribute(Qt::WA_DeleteOnClose);
        QPushButton* accept = box->addButton(tr("&Accept"), QMessageBox::AcceptRole);
        box->addButton(tr("&Decline"), QMessageBox::RejectRole);
        box->setDefaultButton(accept);
        connect(box, &QMessageBox::finished, this,
                [box, accept, answer] { answer(box->clickedButton() == accept); });
        box->open();
    });
    shelf_.clear();
    found_.clear();
    // The old account's books leave the list at once. showList ends in setBusy(false), so
    // setBusy(true) has to come after it or the buttons would stay enabled during the log on.
    showList(false);
    setBusy(true);
    say(tr("Logging on to %1...").arg(address.host()));
    OnlineLibrary* library = library_.get();
    library->logOn([this, library, address, user, password](const LibraryError& e) {
        // The pointer is compared before it is used. It differs once another client has taken its
        // place, or once done has emptied library_, and the answer is then ignored. The other
        // answers in this class begin with the same check.
        if (library != library_.get()) return;
        if (e) {
            setBusy(false);
            say(tr("Not logged on: %1").arg(e.message));
            return;
        }
        QString error;
        // Account and password are kept only now that the library has accepted them, so a mistyped
        // password does not replace a good one. Failing to keep the account is said but does not
        // stop the log on.
        if (!choices_.setLibraryAccount(address.toString(), user, &error)) say(error);
        // Without the tick, a password kept earlier is removed as well. The keyring's answer is
        // ignored either way, as the reader is logged on whatever it says.
        if (chkKeepPassword_->isChecked())
            SecretStore::store(address.toString(), user, password, this, [](const QString&) {});
        else
            SecretStore::forget(address.toString(), user, this, [](const QString&) {});
        library->contentList(QStringLiteral("bookshelf"), [this, library](
                                                              const QList<LibraryItem>& items,
                                                              const LibraryError& e2) {
            if (library != library_.get()) return;
            setBusy(false);
            // shelf_ was emptied before logging on, so after this error the list stays empty
            // although the reader is logged on.
            if (e2) {
                say(tr("The bookshelf cannot be read: %1").arg(e2.message));
                return;
            }
            shelf_ = items;
            showShelf();
            lstBookshelf_->setFocus();
            say(items.isEmpty() ? tr("Logged on. Your bookshelf is empty.")
                                : tr("Logged on. %n book(s) on your bookshelf.", "", items.size()));
            // What the library has to say, once, after the shelf.
            library->announcements(
                [this, library](const QList<quillo::platform::LibraryAnnouncement>& list,
                                const LibraryError& e3) {
                    // Announcements are an extra: an error or an empty list is passed over in
                    // silence, and the message about the bookshelf stands.
                    if (library != library_.get() || e3 || list.isEmpty()) return;
                    QStringList texts, ids;
                    for (const auto& a : list) {
                        texts << a.text;
                        ids << a.id;
                    }
                    // Said once: the library does not give them again.
                    library->markAnnouncementsRead(ids, [](const LibraryError&) {});
                    lblNews_->setText(tr("The library says: %1").arg(texts.join(u' ')));
                    lblNews_->show();
                    announcer_->announce(lblNews_->text());
                });
        });
    });
}

// Fills the list again from the books now shown, keeping the row number and not the book. If the
// last of five is returned from row 4, four are left and min(4, 3) selects row 3. The row is read
// before clear(), which resets it to -1. The final setBusy(false) is needed because Download and
// Return depend on the count.
void LibraryDialog::showShelf() {
    const int row = std::max(0, lstBookshelf_->currentRow());
    lstBookshelf_->clear();
    for (const LibraryItem& item : showingFound_ ? found_ : shelf_)
        lstBookshelf_->addItem(itemText(item));
    if (lstBookshelf_->count() > 0)
        lstBookshelf_->setCurrentRow(std::min(row, lstBookshelf_->count() - 1));
    setBusy(false);
}

// Starts the exchange of questions; answerQuestions takes it from there, and the window stays busy
// until that reaches an end.
void LibraryDialog::search() {
    if (!library_ || !library_->loggedOn() || download_ != nullptr) return;
    setBusy(true);
    say(tr("Asking the library..."));
    OnlineLibrary* library = library_.get();
    // Its search when it has one, else its main menu, where a search is usually found.
    const QString start =
        library->searches() ? QStringLiteral("search") : QStringLiteral("default");
    // The first request has the form of an answer too: a single one, with the starting point as
    // its id and no value.
    library->questions({{start, {}}},
                       [this, library](const LibraryQuestions& asked, const LibraryError& e) {
                           if (library == library_.get()) answerQuestions(asked, e);
                       });
}

// One round of the search. An error ends it; questions open a dialog whose answers are sent, and
// the reply comes back here, for as many rounds as the library asks; a content list is fetched and
// shown; a label alone is said. Both callers have checked library_ first, so it is not null here.
void LibraryDialog::answerQuestions(const LibraryQuestions& asked, const LibraryError& e) {
    OnlineLibrary* library = library_.get();
    if (e) {
        setBusy(false);
        say(tr("The library cannot be searched: %1").arg(e.message));
        return;
    }
    if (!asked.questions.isEmpty()) {
        auto* dialog = new LibraryQuestionsDialog(asked, this);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        // The dialog deletes itself after closing, but that deletion is deferred, so its answers
        // can still be read while finished is handled.
        connect(dialog, &QDialog::finished, this, [this, dialog, library](int result) {
            if (library != library_.get()) return;
            if (result != QDialog::Accepted) {
                setBusy(false);
                say(tr("Search cancelled."));
                return;
            }
            say(tr("Asking the library..."));
            library->questions(dialog->answers(), [this, library](const LibraryQuestions& next,
                                                                  const LibraryError& e2) {
                if (library == library_.get()) answerQuestions(next, e2);
            });
        });
        dialog->open();
        return;
    }
    if (asked.contentList.isEmpty()) {
        // The library's last words, with no list: a thank-you, nothing to show.
        setBusy(false);
        say(asked.label);
        return;
    }
    library->contentList(asked.contentList, [this, library](const QList<LibraryItem>& items,
                                                            const LibraryError& e2) {
        if (library != library_.get()) return;
        setBusy(false);
        // found_ is replaced only after a good answer, so an error leaves the list as it was.
        if (e2) {
            say(tr("What the library found cannot be read: %1").arg(e2.message));
            return;
        }
        found_ = items;
        showList(true);
        lstBookshelf_->setFocus();
        say(items.isEmpty() ? tr("The library found no books.")
                            : tr("%n book(s) found.", "", items.size()));
    });
}

// shelf_ is kept while books found are shown, so going back to it needs no request. Books borrowed
// meanwhile have been appended to it.
void LibraryDialog::showBookshelf() {
    if (!showingFound_) return;
    showList(false);
    lstBookshelf_->setFocus();
    say(shelf_.isEmpty() ? tr("Your bookshelf is empty.")
                         : tr("%n book(s) on your bookshelf.", "", shelf_.size()));
}

// showingFound_ is set first, as showShelf and itemText both read it to choose the list and the
// wording.
void LibraryDialog::showList(bool found) {
    showingFound_ = found;
    lblList_->setText(found ? tr("&Books found:") : tr("&Bookshelf:"));
    lstBookshelf_->setAccessibleName(found ? tr("Books found") : tr("Bookshelf"));
    // Cleared before showShelf so that it finds no current row and starts at the top. Otherwise
    // row 7 of the bookshelf would carry over to row 7 of the books found.
    lstBookshelf_->clear();
    showShelf();
}

void LibraryDialog::downloadSelected() {
    const std::optional<LibraryItem> selected = selectedItem();
    if (!selected) return;
    const LibraryItem item = *selected;
    if (onShelf(item.id)) {
        fetch(item);
        return;
    }
    // A book found, not yet lent: borrowed first, then downloaded as any on the bookshelf.
    const QString title = titleOf(item);
    setBusy(true);
    say(tr("Borrowing %1...").arg(title));
    OnlineLibrary* library = library_.get();
    // The callback holds its own copy of the item, so the download that follows does not depend on
    // what the list shows by then.
    library->addToBookshelf(item.id, [this, library, item, title](const LibraryError& e) {
        if (library != library_.get()) return;
        if (e) {
            setBusy(false);
            say(tr("%1 cannot be borrowed: %2").arg(title, e.message));
            return;
        }
        // Counted as borrowed from here on, without reading the bookshelf again. If the download
        // then fails, onShelf finds the book and the next try goes straight to fetch.
        shelf_.append(item);
        fetch(item);
    });
}

// Opens the book from its folder if that exists, with no request made. Otherwise it asks for the
// book's resources and then starts the download; the two signals connected at the end report on
// it.
void LibraryDialog::fetch(const LibraryItem& item) {
    const QString title = titleOf(item);
    const QString folder = bookFolder(item.id);
    if (QFileInfo::exists(folder)) {
        emit openBook(folder);
        accept();
        return;
    }
    setBusy(true);
    say(tr("Downloading %1...").arg(title));
    OnlineLibrary* library = library_.get();
    library->contentResources(
        item.id, [this, library, item, title, folder](const QList<LibraryResource>& resources,
                                                      const LibraryError& e) {
            if (library != library_.get()) return;
            if (e) {
                setBusy(false);
                say(tr("%1 cannot be downloaded: %2").arg(title, e.message));
                return;
            }
            download_ = library->download(resources, folder, this);
            lastQuarterSaid_ = 0;
            prgDownload_->setValue(0);
            // download_ is already set, so this call enables Cancel Download and keeps the other
            // buttons it governs off. It must come before setFocus, as a disabled button cannot
            // take the focus.
            setBusy(false);
            cmdCancel_->setFocus();
            connect(download_, &quillo::platform::BookDownload::progress, this,
                    [this](qint64 done, qint64 total) {
                        // A total of 0 counts as 0 percent, which also avoids dividing by it. With
                        // 300 of 700 done, 30000 / 700 gives 42, and 42 / 25 is quarter 1, said as
                        // 25%.
                        const int percent = total > 0 ? static_cast<int>(done * 100 / total) : 0;
                        prgDownload_->setValue(percent);
                        // Said at each quarter, not at each file.
                        const int quarter = percent / 25;
                        // Each quarter is said once at most. A jump from 20 to 80 percent says
                        // just 75%, and 100 is left to downloadFinished, which says how it ended.
                        if (quarter > lastQuarterSaid_ && percent < 100) {
                            lastQuarterSaid_ = quarter;
                            say(tr("Downloading: %1%").arg(quarter * 25));
                        }
                    });
            connect(download_, &quillo::platform::BookDownload::finished, this,
                    [this, item, title](const LibraryError& done) {
                        downloadFinished(done, item.id, title);
                    });
        });
}

void LibraryDialog::downloadFinished(const LibraryError& error, const QString& id,
                                     const QString& title) {
    // Cleared first: setBusy and selectedItem take a download_ that is set as one still running,
    // and so would done when accept reaches it.
    download_ = nullptr;
    setBusy(false);
    if (error) {
        prgDownload_->setValue(0);
        // Cancelling arrives here as an error too, but is worded as the reader's own doing.
        say(error.kind == LibraryError::Kind::Cancelled
                ? tr("The download of %1 was cancelled.").arg(title)
                : tr("%1 cannot be downloaded: %2").arg(title, error.message));
        // Cancel Download, which was given the focus, is disabled again, so the reader is taken
        // back to the list.
        lstBookshelf_->setFocus();
        return;
    }
    // Made again so that the book's line now says it is downloaded.
    showShelf();
    say(tr("%1 downloaded.").arg(title));
    emit downloaded(title);
    emit openBook(bookFolder(id));
    accept();
}

void LibraryDialog::cancelDownload() {
    // Just asks for the end. The buttons and the message change in downloadFinished, which has a
    // case for a cancelled download.
    if (download_) download_->cancel();
}

// Asks the reader, then the library, and only when the library has agreed removes the downloaded
// copy and the entry on the shelf.
void LibraryDialog::returnSelected() {
    const std::optional<LibraryItem> selected = selectedItem();
    if (!selected) return;
    const LibraryItem item = *selected;
    const QString title = titleOf(item);
    const QString folder = bookFolder(item.id);
    const bool here = QFileInfo::exists(folder);
    // The title is the library's: shown as plain text, never as markup.
    QMessageBox ask(QMessageBox::Question, tr("Return Book"),
                    here ? tr("Give %1 back to the library? Its downloaded copy is removed from "
                              "this computer.")
                               .arg(title)
                         : tr("Give %1 back to the library?").arg(title),
                    QMessageBox::Yes | QMessageBox::No, this);
    ask.setObjectName(QStringLiteral("dlgReturnBook"));
    ask.setTextFormat(Qt::PlainText);
    // No is the default, so that Enter pressed too soon gives nothing back.
    ask.setDefaultButton(QMessageBox::No);
    if (ask.exec() != QMessageBox::Yes) return;
    setBusy(true);
    say(tr("Returning %1...").arg(title));
    OnlineLibrary* library = library_.get();
    library->returnContent(item.id, [this, library, item, title, folder](const LibraryError& e) {
        if (library != library_.get()) return;
        if (e) {
            setBusy(false);
            say(tr("%1 was not returned: %2").arg(title, e.message));
            return;
        }
        // Removed only now, so a return that fails leaves the downloaded copy in place. The folder
        // is looked for again, as it may have come or gone since the question; bookReturned is
        // sent only when there was one.
        if (QFileInfo::exists(folder)) {
            QDir(folder).removeRecursively();
            emit bookReturned(folder);
        }
        // Removes every entry with this id. Stepping i back makes the loop look at the entry that
        // moves into the gap: with ids a, b, b, removing index 1 sets i to 0, and ++i brings it to
        // 1 again for the second b.
        for (qsizetype i = 0; i < shelf_.size(); ++i)
            if (shelf_.at(i).id == item.id) shelf_.removeAt(i--);
        showShelf();
        lstBookshelf_->setFocus();
        say(tr("%1 returned.").arg(title));
    });
}

// Every accept and reject ends here, whether from Close, Escape or a book being opened. The
// library's side is wound up before QDialog::done closes the window.
void LibraryDialog::done(int result) {
    if (download_) download_->cancel();
    if (library_) {
        // Logged off on the way out; the answer is not waited for. The library's questions no
        // longer come here.
        library_->setTermsQuestion({});
        // The accounts can keep the client longer than this dialog lasts, which is why the
        // question that captured `this` is taken out first. Moving library_ leaves it null, so an
        // answer arriving while the dialog still exists fails its check and is dropped.
        accounts_.logOff(std::move(library_));
    }
    QDialog::done(result);
}

}  // namespace orvalle
