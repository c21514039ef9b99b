// File > Online Library: the reader logs on to a library that lends DAISY books (DAISY Online
// Delivery Protocol), hears the bookshelf, downloads a book (with a progress bar that is shown
// and said at each quarter) and opens it, or gives one back. The library's address and the
// reader's name are kept as the reader's choices, the password in the desktop's secret store.
// The window never waits on the network: every call answers later, and a download can be
// cancelled.
#pragma once

#include "online_library.h"

#include <QDialog>
#include <QPointer>

#include <memory>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;

namespace orvalle {

class Announcer;
class ReaderChoices;
class WhenActivated;

// The questions a library asks to find books (search by author or title, a keyword, ...), as
// the library words them: a list of answers to choose from, or a field to type into, each named
// by its question. Next gives the answers; Cancel ends the search.
class LibraryQuestionsDialog : public QDialog {
    Q_OBJECT
  public:
    LibraryQuestionsDialog(const quillo::platform::LibraryQuestions& asked, QWidget* parent);
    ~LibraryQuestionsDialog() override;
    QList<quillo::platform::LibraryAnswer> answers() const;
    void accept() override;

  private:
    struct Field {
        quillo::platform::LibraryQuestion question;
        QListWidget* choices = nullptr;
        QLineEdit* typed = nullptr;
    };
    QList<Field> fields_;
    std::unique_ptr<WhenActivated> firstFocus_;
};

class LibraryAccounts;

class LibraryDialog : public QDialog {
    Q_OBJECT
  public:
    // Logs on through `accounts` (which outlives it), so that the open book's library is reached
    // through the same client while both are logged on there.
    LibraryDialog(ReaderChoices& choices, LibraryAccounts& accounts, QWidget* parent);
    ~LibraryDialog() override;

    // The commands of its buttons.
    void logOn();
    // Downloads the book selected on the bookshelf and opens it; one already here opens at once.
    void downloadSelected();
    void returnSelected();
    void cancelDownload();
    // Asks the library's questions for finding books, then shows the books found in place of the
    // bookshelf; Download and Open then borrows the one selected first.
    void search();
    void showBookshelf();

    QString statusText() const;
    QListWidget* bookshelf() const { return lstBookshelf_; }
    bool showingFound() const { return showingFound_; }
    QLineEdit* address() const { return txtAddress_; }
    QLineEdit* user() const { return txtUser_; }
    QLineEdit* password() const { return txtPassword_; }
    bool downloading() const { return download_ != nullptr; }
    // Where a book of this library is kept once downloaded.
    QString bookFolder(const QString& id) const;

  signals:
    // A book downloaded (or here already) to open: its folder, and the library's id for it.
    void openBook(const QString& folder);
    // What the dialog says, as it says it.
    void said(const QString& text);
    // A book downloaded whole: its title, to say once the window is active again.
    void downloaded(const QString& title);
    // A book given back: its folder, which is gone.
    void bookReturned(const QString& folder);

  protected:
    void done(int result) override;

  private:
    void say(const QString& text);
    void showShelf();
    // The bookshelf, or the books found, in the list, from its first entry.
    void showList(bool found);
    void answerQuestions(const quillo::platform::LibraryQuestions& asked,
                         const quillo::platform::LibraryError& error);
    void fetch(const quillo::platform::LibraryItem& item);
    bool onShelf(const QString& id) const;
    void setBusy(bool busy);
    QString itemText(const quillo::platform::LibraryItem& item) const;
    // The book selected on the shelf, when one is and nothing is being downloaded.
    std::optional<quillo::platform::LibraryItem> selectedItem() const;
    static QString titleOf(const quillo::platform::LibraryItem& item);
    bool confirmAddress(const QUrl& address);
    void downloadFinished(const quillo::platform::LibraryError& error, const QString& id,
                          const QString& title);

    ReaderChoices& choices_;
    LibraryAccounts& accounts_;
    std::shared_ptr<quillo::platform::OnlineLibrary> library_;
    QPointer<quillo::platform::BookDownload> download_;
    QList<quillo::platform::LibraryItem> shelf_;
    QList<quillo::platform::LibraryItem> found_;  // what the last search found
    bool showingFound_ = false;
    int lastQuarterSaid_ = 0;

    QLineEdit* txtAddress_ = nullptr;
    QLineEdit* txtUser_ = nullptr;
    QLineEdit* txtPassword_ = nullptr;
    QCheckBox* chkKeepPassword_ = nullptr;
    QPushButton* cmdLogOn_ = nullptr;
    QPushButton* cmdSearch_ = nullptr;
    QPushButton* cmdShelf_ = nullptr;
    QLabel* lblList_ = nullptr;
    QListWidget* lstBookshelf_ = nullptr;
    QProgressBar* prgDownload_ = nullptr;
    QPushButton* cmdDownload_ = nullptr;
    QPushButton* cmdReturn_ = nullptr;
    QPushButton* cmdCancel_ = nullptr;
    QLabel* lblStatus_ = nullptr;
    QLabel* lblNews_ = nullptr;  // the library's announcements
    Announcer* announcer_ = nullptr;
};

}  // namespace orvalle
