// Find in Book: the words to find, the list of results as they are found, and the one chosen.
// The search goes a few phrases at a time between the window's other events, so that the window
// answers while a large book is searched; closed, it stops at once.
#pragma once

#include "book_search.h"

#include <QDialog>
#include <QTimer>

#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;

namespace orvalle {

class Announcer;
class ReaderList;
class Session;
class WhenActivated;

class FindDialog : public QDialog {
    Q_OBJECT
  public:
    // Searches the session's book, from its last words (which a search made here replaces).
    FindDialog(Session& session, QWidget* parent);
    ~FindDialog() override;
    // Shows the dialog until it is closed; the result the reader went to, if any.
    std::optional<BookSearch::Hit> ask();

  private:
    void search();
    void step();
    void finished(bool sawText);
    void tell(const QString& text);

    Session& session_;
    QLineEdit* words_;
    ReaderList* list_;
    QLabel* count_;
    QPushButton* goTo_;
    Announcer* said_;
    std::vector<BookSearch::Hit> hits_;
    std::unique_ptr<BookSearch> searching_;
    QTimer stepper_;
    std::unique_ptr<WhenActivated> firstFocus_;
};

}  // namespace orvalle
