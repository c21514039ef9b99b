// quillo-library: a reader's account at an online library that lends DAISY books (the DAISY
// Online Delivery Protocol), from the command line.
//
//   quillo-library --url URL --user NAME [OPTIONS] COMMAND [ARGUMENTS]
//
// The password comes from QUILLO_LIBRARY_PASSWORD or the first line of standard input, never
// from the command line, where other users of the machine could read it.
#include "online_library.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <utility>

using quillo::platform::LibraryError;
using quillo::platform::OnlineLibrary;

namespace {

// Where the player keeps the books borrowed from online libraries, a folder a library.
QString borrowedBooks() {
    // GenericDataLocation leaves the application's name out of the path, so the name set in main
    // doesn't move the folder. On a Linux desktop with default settings it gives
    // ~/.local/share/orvalle-daisy/library.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/orvalle-daisy/library");
}

// The options, argument counts and defaults named here are repeated by hand from main: the 30
// seconds of --timeout, for one, is the starting value of timeoutSeconds. A change on one side
// needs the same change on the other.
void usage(std::FILE* out) {
    std::fputs(
        "Usage: quillo-library --url URL --user NAME [OPTIONS] COMMAND [ARGUMENTS]\n"
        "A reader's account at an online library (DAISY Online Delivery Protocol 2).\n"
        "Commands:\n"
        "  list [bookshelf|new|LIST]   the books on a list (the bookshelf by default), as JSON\n"
        "  questions [search|default]  the library's questions for finding books (its search, or\n"
        "                              its main menu), as JSON\n"
        "  questions QUESTION=ANSWER...\n"
        "                              answers them (a choice's id, or the words typed) and "
        "prints\n"
        "                              what the library asks next, the list to read with `list`,\n"
        "                              or its last words\n"
        "  borrow ID                   puts a book found on the bookshelf\n"
        "  get ID [FOLDER]             downloads a book into FOLDER/ID (by default the player's\n"
        "                              library folder) and prints where it is\n"
        "  return ID                   gives a book back, and removes its copy from the player's\n"
        "                              library folder\n"
        "  lastmark ID                 the place where the reader stopped, as the library keeps "
        "it\n"
        "  lastmark ID NCXREF URI TIME keeps this place at the library\n"
        "  bookmarks ID                the place and the bookmarks the library keeps, as JSON\n"
        "  announcements               the library's announcements, as JSON\n"
        "Options:\n"
        "  --accept-terms   accepts the library's terms of service when it asks (they are "
        "printed)\n"
        "  --allow-http     uses a plain http address on another machine (unprotected)\n"
        "  --timeout S      seconds a transfer may take to start or to bring 16 KB more (30)\n"
        "The password is read from QUILLO_LIBRARY_PASSWORD, else from the first line of standard "
        "input.\n"
        "Exit status: 0 when done, 1 when the library or the network failed, 2 on a usage error.\n",
        out);
}

// Prints to stderr and hands back exit status 2, so that a caller in main can report and leave in
// one return statement.
int usageError(const QString& message) {
    std::fprintf(stderr, "quillo-library: %s (try --help)\n", qPrintable(message));
    return 2;
}

// The password: from the environment, else a line of standard input (not echoed on a terminal).
std::string readPassword() {
    // A variable that is set but empty counts as given: the password is then empty and standard
    // input is left unread.
    if (const char* given = std::getenv("QUILLO_LIBRARY_PASSWORD")) return given;
    const bool terminal = isatty(STDIN_FILENO) != 0;
    termios before{};
    if (terminal) {
        std::fputs("Password: ", stderr);
        tcgetattr(STDIN_FILENO, &before);
        // The settings are copied first and just the echo bit is cleared in the copy, so that
        // `before` can put the terminal back exactly as it was. The prompt goes to stderr, which
        // keeps stdout for the command's result.
        termios quiet = before;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    std::string line;
    std::getline(std::cin, line);
    if (terminal) {
        tcsetattr(STDIN_FILENO, TCSANOW, &before);
        // The Enter that ended the password was not echoed either, so the line break is written
        // here; otherwise the next message would run on after the prompt.
        std::fputs("\n", stderr);
    }
    // getline strips the line feed but not a carriage return before it: "secret\r\n" arrives as
    // "secret\r" and would fail as a password.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

// A place the library keeps, as JSON.
QJsonObject placeJson(const quillo::platform::LibraryLastmark& at) {
    return QJsonObject{{QStringLiteral("ncxRef"), at.ncxRef},
                       {QStringLiteral("uri"), at.uri},
                       {QStringLiteral("timeOffset"), at.timeOffset}};
}

// Takes an array or an object. A value of another kind goes through toObject(), which yields an
// empty object, and comes out as {}.
void print(const QJsonValue& value) {
    const QByteArray text = value.isArray()
                                ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Indented)
                                : QJsonDocument(value.toObject()).toJson(QJsonDocument::Indented);
    std::fwrite(text.constData(), 1, static_cast<std::size_t>(text.size()), stdout);
    std::fflush(stdout);
}

}  // namespace

// Works in three stages: it checks the arguments, starts one asynchronous request, then runs the
// event loop until that request has called `finish`. Usage errors return 2 before the password is
// read, so a mistyped command doesn't prompt for it or reach the library.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quillo-library"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QUILLO_VERSION));

    QString url, user;
    bool acceptTerms = false, allowHttp = false;
    int timeoutSeconds = 30;
    QStringList words;
    const QStringList arguments = QCoreApplication::arguments();
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments.at(i);
        // Takes the argument after the option and moves i onto it, so that the loop doesn't see it
        // again. With "--url X list", i goes from 1 to 2 here and the loop goes on at "list". It
        // returns false when the option is the last argument. The value may itself begin with a
        // dash.
        auto value = [&](QString* into) {
            if (i + 1 >= arguments.size()) return false;
            *into = arguments.at(++i);
            return true;
        };
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            usage(stdout);
            return 0;
        }
        if (a == QLatin1String("--url")) {
            if (!value(&url))
                return usageError(QStringLiteral("--url needs the library's address"));
        } else if (a == QLatin1String("--user")) {
            if (!value(&user)) return usageError(QStringLiteral("--user needs the reader's name"));
        } else if (a == QLatin1String("--password")) {
            // Refused by name, before the general test for unknown options, so that the message
            // can say where the password does belong.
            return usageError(QStringLiteral(
                "the password is not taken from the command line: set QUILLO_LIBRARY_PASSWORD "
                "or give it on standard input"));
        } else if (a == QLatin1String("--accept-terms")) {
            acceptTerms = true;
        } else if (a == QLatin1String("--allow-http")) {
            allowHttp = true;
        } else if (a == QLatin1String("--timeout")) {
            QString seconds;
            bool ok = false;
            // `ok` stays false when the value is missing and turns false when it is no whole
            // number, such as "2.5", so one message below serves both cases as well as 0 and 3601.
            if (value(&seconds)) timeoutSeconds = seconds.toInt(&ok);
            if (!ok || timeoutSeconds <= 0 || timeoutSeconds > 3600)
                return usageError(QStringLiteral("--timeout takes whole seconds, 1 to 3600"));
        } else if (a.startsWith(u'-') && a.size() > 1) {
            // A lone "-" is too short to come here and counts as a word. "--" does come here: it
            // is refused, not taken as the end of the options.
            return usageError(QStringLiteral("unknown option %1").arg(a));
        } else {
            // Words are collected wherever they stand, so options may come before, between or
            // after the command and its arguments.
            words.append(a);
        }
    }
    if (url.isEmpty() || user.isEmpty())
        return usageError(QStringLiteral("--url and --user are needed"));
    if (words.isEmpty()) return usageError(QStringLiteral("a command is needed"));
    // Taken off the list, so that from here on `words` holds the arguments alone and words.first()
    // is the first of them.
    const QString command = words.takeFirst();
    // The branches further down rely on these counts when they index `words`. The last branch
    // there has no test of its own and runs `announcements`, so a command added here without a
    // branch below would end up in it. The form of the arguments of `questions` is checked
    // separately.
    const bool known =
        (command == QLatin1String("list") && words.size() <= 1) ||
        (command == QLatin1String("get") && (words.size() == 1 || words.size() == 2)) ||
        (command == QLatin1String("return") && words.size() == 1) ||
        (command == QLatin1String("borrow") && words.size() == 1) ||
        command == QLatin1String("questions") ||
        (command == QLatin1String("lastmark") && (words.size() == 1 || words.size() == 4)) ||
        (command == QLatin1String("bookmarks") && words.size() == 1) ||
        (command == QLatin1String("announcements") && words.isEmpty());
    if (!known)
        return usageError(QStringLiteral("%1: unknown command or wrong arguments").arg(command));
    QList<quillo::platform::LibraryAnswer> answers;
    if (command == QLatin1String("questions")) {
        // Without arguments the command asks for the library's search, the same as "questions
        // search".
        if (words.isEmpty()) words << QStringLiteral("search");
        for (const QString& word : std::as_const(words)) {
            // The first equals sign divides the word: "q1=a=b" answers q1 with "a=b", and "q1="
            // answers it with nothing. "=b" is refused, because the position must be above 0. The
            // words "search" and "default" need no sign, but just when they stand alone.
            const qsizetype equals = word.indexOf(u'=');
            if (words.size() == 1 &&
                (word == QLatin1String("search") || word == QLatin1String("default")))
                answers.append({word, {}});
            else if (equals > 0)
                answers.append({word.left(equals), word.mid(equals + 1)});
            else
                return usageError(QStringLiteral("questions: %1 is not QUESTION=ANSWER").arg(word));
        }
    }
    // fromUserInput completes what was typed, usually with http when the scheme is left out, so
    // the address check has to look at the resulting URL and not at the text.
    const QUrl service = QUrl::fromUserInput(url);
    if (const QString problem = quillo::platform::addressProblem(service, allowHttp);
        !problem.isEmpty()) {
        // The hint about the option hangs on the word "Confirm" in the message from
        // addressProblem. If that wording changes there, the hint is lost without any error.
        std::fprintf(stderr, "quillo-library: %s%s\n", qPrintable(problem),
                     problem.contains(QLatin1String("Confirm")) ? " (--allow-http)" : "");
        return 2;
    }

    // The password is asked for here, after the last check that can return. The library lives on
    // main's stack until after the event loop, so the callbacks below may refer to it.
    OnlineLibrary library(service, user, QString::fromStdString(readPassword()));
    // Seconds become milliseconds. The upper limit of 3600 gives 3,600,000, well within an int.
    library.setTimeout(timeoutSeconds * 1000);
    library.allowPlainHttp(allowHttp);
    // Nobody is asked at this point: the answer was settled by --accept-terms, and a refusal is
    // passed on just like a consent. The terms go to stderr, so that stdout can still be read as
    // JSON.
    library.setTermsQuestion([acceptTerms](const QString& terms, std::function<void(bool)> answer) {
        std::fprintf(stderr, "The library's terms of service:\n%s\n", qPrintable(terms));
        if (!acceptTerms)
            std::fputs("quillo-library: run again with --accept-terms to accept them.\n", stderr);
        answer(acceptTerms);
    });

    int status = 0;
    // Every command ends by logging off, whatever happened.
    auto finish = [&](const LibraryError& e) {
        if (e) {
            std::fprintf(stderr, "quillo-library: %s\n", qPrintable(e.message));
            status = 1;
        }
        // The loop is left with 0 even after a failure, since the result travels in `status`. An
        // error in logging off is ignored and doesn't change the exit status of the command.
        library.logOff([](const LibraryError&) { QCoreApplication::exit(0); });
    };

    if (command == QLatin1String("list")) {
        const QString list = words.isEmpty() ? QStringLiteral("bookshelf") : words.first();
        library.contentList(
            list, [&](const QList<quillo::platform::LibraryItem>& items, const LibraryError& e) {
                if (!e) {
                    QJsonArray out;
                    for (const auto& item : items) {
                        QJsonObject metadata;
                        // A key may occur more than once, so each one maps to an array, even for a
                        // single value: the pairs (a, 1) and (a, 2) give {"a": ["1", "2"]}.
                        // toArray() on a key not yet there yields an empty array. It returns a
                        // copy, which is why the array is inserted again.
                        for (const auto& [key, value] : item.metadata) {
                            QJsonArray values = metadata.value(key).toArray();
                            values.append(value);
                            metadata.insert(key, values);
                        }
                        QJsonObject book{
                            {QStringLiteral("id"), item.id},
                            {QStringLiteral("title"), item.title},
                            {QStringLiteral("format"), item.format},
                            {QStringLiteral("creators"), QJsonArray::fromStringList(item.creators)},
                            {QStringLiteral("metadata"), metadata}};
                        // A negative size leaves the key out, while 0 is written.
                        if (item.size >= 0) book.insert(QStringLiteral("size"), item.size);
                        if (!item.returnBy.isEmpty())
                            book.insert(QStringLiteral("returnBy"), item.returnBy);
                        out.append(book);
                    }
                    print(out);
                }
                finish(e);
            });
    } else if (command == QLatin1String("get")) {
        const QString id = words.first();
        const QString folder = words.size() > 1
                                   ? words.at(1)
                                   : quillo::platform::libraryFolder(borrowedBooks(), service);
        // absoluteFilePath resolves a relative FOLDER against the current directory, so the path
        // printed at the end is absolute. `return` builds the same path from libraryFolder and
        // folderName to find the copy, so the two must stay alike. A copy in a FOLDER of the
        // reader's choice is not looked for there.
        const QString destination = QDir(folder).absoluteFilePath(quillo::platform::folderName(id));
        // `destination` is captured by value because this block is left before the event loop runs
        // the callback. What is captured by reference, such as `finish`, belongs to main and
        // outlives the loop.
        library.contentResources(
            id, [&, destination](const QList<quillo::platform::LibraryResource>& resources,
                                 const LibraryError& e) {
                if (e) {
                    finish(e);
                    return;
                }
                auto* download = library.download(resources, destination, &library);
                // The second step of the command: the download's own result decides what is
                // printed and how the program ends. The path appears on stdout after a success
                // alone, so a script can take any output as the book's folder.
                QObject::connect(download, &quillo::platform::BookDownload::finished, &library,
                                 [&, destination](const LibraryError& done) {
                                     if (!done) std::printf("%s\n", qPrintable(destination));
                                     std::fflush(stdout);
                                     finish(done);
                                 });
            });
    } else if (command == QLatin1String("return")) {
        const QString id = words.first();
        // `id` is copied for the same reason as in `get`: the block is gone when the answer comes.
        // The local copy is touched after the library has confirmed the return; if that fails, the
        // reader keeps the files.
        library.returnContent(id, [&, id](const LibraryError& e) {
            if (!e) {
                // The loan is over: the copy in the player's library goes too.
                QDir copy(QDir(quillo::platform::libraryFolder(borrowedBooks(), service))
                              .absoluteFilePath(quillo::platform::folderName(id)));
                // A book that has no copy in this folder is no error; the command then just says
                // nothing about it.
                if (copy.exists() && copy.removeRecursively())
                    std::fprintf(stderr, "quillo-library: removed %s\n", qPrintable(copy.path()));
            }
            finish(e);
        });
    } else if (command == QLatin1String("borrow")) {
        library.addToBookshelf(words.first(), [&](const LibraryError& e) { finish(e); });
    } else if (command == QLatin1String("questions")) {
        library.questions(
            answers, [&](const quillo::platform::LibraryQuestions& asked, const LibraryError& e) {
                if (!e) {
                    QJsonArray questions;
                    for (const auto& question : asked.questions) {
                        QJsonObject one{
                            {QStringLiteral("id"), question.id},
                            {QStringLiteral("text"), question.text},
                            {QStringLiteral("type"),
                             question.typed ? QStringLiteral("input") : QStringLiteral("choice")}};
                        // The kind of question decides the keys: a typed one carries "numeric" and
                        // perhaps "default", the other kind a "choices" array whose ids can be
                        // given back as answers.
                        if (question.typed) {
                            one.insert(QStringLiteral("numeric"), question.numeric);
                            if (!question.defaultValue.isEmpty())
                                one.insert(QStringLiteral("default"), question.defaultValue);
                        } else {
                            QJsonArray choices;
                            // `words` here is the text of a choice and hides the command's
                            // arguments of the same name.
                            for (const auto& [id, words] : question.choices)
                                choices.append(QJsonObject{{QStringLiteral("id"), id},
                                                           {QStringLiteral("text"), words}});
                            one.insert(QStringLiteral("choices"), choices);
                        }
                        questions.append(one);
                    }
                    // "questions" is present even when it is empty. "list" and "text" are added
                    // when the library sent them, so a script can tell by the keys whether to
                    // answer further or to read a list.
                    QJsonObject out{{QStringLiteral("questions"), questions}};
                    if (!asked.contentList.isEmpty())
                        out.insert(QStringLiteral("list"), asked.contentList);
                    if (!asked.label.isEmpty()) out.insert(QStringLiteral("text"), asked.label);
                    print(out);
                }
                finish(e);
            });
    } else if (command == QLatin1String("lastmark") && words.size() == 1) {
        // The place comes with the bookmarks in one request; the list of bookmarks is not used
        // here.
        library.bookmarks(words.first(), [&](const quillo::platform::LibraryLastmark& mark,
                                             const QList<quillo::platform::LibraryBookmark>&,
                                             const LibraryError& e) {
            if (!e) print(placeJson(mark));
            finish(e);
        });
    } else if (command == QLatin1String("lastmark")) {
        // The ID is words[0], so the place starts at index 1. The members are filled by position,
        // in the order NCXREF, URI, TIME; all the values are strings, so the compiler wouldn't
        // notice two of them swapped.
        const quillo::platform::LibraryLastmark mark{words.at(1), words.at(2), words.at(3)};
        library.setLastmark(words.first(), words.first(), mark,
                            [&](const LibraryError& e) { finish(e); });
    } else if (command == QLatin1String("bookmarks")) {
        library.bookmarks(words.first(), [&](const quillo::platform::LibraryLastmark& mark,
                                             const QList<quillo::platform::LibraryBookmark>& marks,
                                             const LibraryError& e) {
            if (!e) {
                QJsonArray list;
                for (const auto& bookmark : marks) {
                    // The label and the note are added to the place's own keys, so each bookmark
                    // is one flat object.
                    QJsonObject one = placeJson(bookmark.place);
                    one.insert(QStringLiteral("label"), bookmark.label);
                    one.insert(QStringLiteral("note"), bookmark.note);
                    list.append(one);
                }
                // A default QJsonValue is null: the key "lastmark" stays in the output and reads
                // null when no place is set.
                print(QJsonObject{{QStringLiteral("lastmark"),
                                   mark.isSet() ? QJsonValue(placeJson(mark)) : QJsonValue()},
                                  {QStringLiteral("bookmarks"), list}});
            }
            finish(e);
        });
    } else {
        library.announcements(
            [&](const QList<quillo::platform::LibraryAnnouncement>& list, const LibraryError& e) {
                if (!e) {
                    QJsonArray out;
                    for (const auto& a : list)
                        out.append(QJsonObject{{QStringLiteral("id"), a.id},
                                               {QStringLiteral("text"), a.text},
                                               {QStringLiteral("priority"), a.priority}});
                    print(out);
                }
                finish(e);
            });
    }
    // The answers are delivered while this runs; it returns once `finish` has logged off.
    app.exec();
    return status;
}
