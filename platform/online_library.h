// A reader's account at an online library that lends DAISY books through the DAISY Online
// Delivery Protocol (v2.0.2, SOAP over HTTP): log on, the bookshelf, a book's files, its return,
// the lastmark the library keeps, the library's announcements. Every call is asynchronous and
// answers once, through its callback, on the thread the object lives on; nothing waits.
#pragma once

#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>

namespace quillo::platform {

// Why a call failed, in words a reader can act on.
struct LibraryError {
    enum class Kind {
        None,
        Address,    // an address the reader has not allowed (plain http to another machine)
        Network,    // the library cannot be reached
        Timeout,    // it did not answer in time
        Fault,      // it answered with one of the protocol's faults (fault names which)
        Answer,     // its answer is not one the protocol gives (not XML, too large, ...)
        Download,   // a book's file is not what the library declared, or its name is unsafe
        NotABook,   // the files downloaded do not make a book
        Disk,       // the book cannot be written (the disc is full, the folder cannot be made)
        Cancelled,  // the reader cancelled
    };
    Kind kind = Kind::None;
    QString fault;    // the protocol's name for a fault: "unauthorizedFault", ...
    QString message;  // what the reader is told

    explicit operator bool() const { return kind != Kind::None; }
    static LibraryError none() { return {}; }
};

// A book on a list the library keeps (the bookshelf, new books), with what it says of it.
struct LibraryItem {
    QString id;
    QString title;
    QString format;
    QStringList creators;
    qint64 size = -1;  // bytes, when the library says
    QString returnBy;  // when the loan ends, as the library writes it
    QString accessPermission;
    QList<QPair<QString, QString>> metadata;  // "dc:title" -> value, in the library's order
};

// One file of a book: where it is fetched from, where it goes inside the book's folder.
struct LibraryResource {
    QUrl uri;
    QString localUri;
    QString mimeType;
    qint64 size = -1;
};

// The place where the reader stopped, as the library keeps it.
struct LibraryLastmark {
    QString ncxRef;      // the navigation entry: "ncc.html#id"
    QString uri;         // the audio's place: "file.smil#id"
    QString timeOffset;  // "hh:mm:ss.fff" into it
    bool isSet() const { return !uri.isEmpty(); }
};

// A bookmark as the library keeps it: its place, the reader's name for it and note.
struct LibraryBookmark {
    LibraryLastmark place;
    QString label;
    QString note;
};

// One of the questions a library asks to find books (the protocol's dynamic menus): a choice
// among answers it names, or words the reader types.
struct LibraryQuestion {
    QString id;
    QString text;
    bool typed = false;    // the reader types the answer; else picks one of `choices`
    bool numeric = false;  // digits only
    QString defaultValue;
    QList<QPair<QString, QString>> choices;  // the answer's id, its words
};

// What the library answers to questions answered: more questions, a list of books to show (its
// id, for contentList), or words that end the exchange.
struct LibraryQuestions {
    QList<LibraryQuestion> questions;
    QString contentList;
    QString label;
};

// A question's answer: the chosen answer's id, or the words typed.
struct LibraryAnswer {
    QString questionId;
    QString value;
};

struct LibraryAnnouncement {
    QString id;
    QString text;
    QString priority;  // HIGH, MEDIUM, LOW
};

// The path inside a book's folder where a resource named `localUri` goes, or an empty string
// when that name would leave the folder or is not a plain relative path.
QString safeResourcePath(const QString& localUri);

// A name for a folder made from what a library calls something (its address, a book's id):
// letters, digits, '.', '-' and '_' kept, anything else as %XX, never "." or "..".
QString folderName(const QString& name);

// Where the books borrowed from the library at `service` are kept, one folder each (named by
// folderName(id)), inside `borrowedBooks`, the folder of every library's: borrowedBooks/HOST_PORT.
QString libraryFolder(const QString& borrowedBooks, const QUrl& service);

// Why this address may not be used, or an empty string when it may: https anywhere; plain http
// only to this machine (127.0.0.1, ::1, localhost) unless the reader confirmed it for this service.
QString addressProblem(const QUrl& service, bool plainHttpConfirmed);

// Files a DAISY 2.02, DAISY 3 or EPUB book needs one of: ncc.html, a package file, an .epub.
bool resourcesMakeABook(const QList<LibraryResource>& resources);

class BookDownload;
class HttpCookies;

class OnlineLibrary : public QObject {
    Q_OBJECT
  public:
    // Nothing is sent before the first call.
    OnlineLibrary(const QUrl& service, const QString& user, const QString& password,
                  QObject* parent = nullptr);
    ~OnlineLibrary() override;

    // How long an answer may take to start and to keep coming, and how large it may be.
    void setTimeout(int milliseconds) { timeoutMs_ = milliseconds; }
    void setMaxAnswerBytes(qint64 bytes) { maxAnswerBytes_ = bytes; }
    // Plain http to another machine, which the reader confirmed for this service.
    void allowPlainHttp(bool allowed) { plainHttpConfirmed_ = allowed; }

    // Asked when the library wants its terms of service accepted first: the terms, and what to
    // answer (true accepts them, and the call goes on). Without it the call fails with the fault.
    using TermsQuestion = std::function<void(const QString& terms, std::function<void(bool)>)>;
    void setTermsQuestion(TermsQuestion question) { termsQuestion_ = std::move(question); }

    using Done = std::function<void(const LibraryError&)>;
    void logOn(Done done);
    void logOff(Done done);
    // "bookshelf", "new", or another list the library names.
    void contentList(const QString& list,
                     std::function<void(const QList<LibraryItem>&, const LibraryError&)> done);
    void contentResources(
        const QString& id,
        std::function<void(const QList<LibraryResource>&, const LibraryError&)> done);
    void returnContent(const QString& id, Done done);
    // Borrows a book the library listed elsewhere (in a search's results): it joins the bookshelf.
    void addToBookshelf(const QString& id, Done done);
    // The library's questions for finding books. Start with the answer {"search", ""} (its search,
    // when it has one) or {"default", ""} (its main menu), then send the reader's answers.
    void questions(const QList<LibraryAnswer>& answers,
                   std::function<void(const LibraryQuestions&, const LibraryError&)> done);
    // Once logged on: whether the library asks questions at all, and has a search among them.
    bool asksQuestions() const { return dynamicMenus_; }
    bool searches() const { return dynamicMenus_ && supportsSearch_; }
    // Keeps the place; the bookmarks kept there stay.
    void setLastmark(const QString& id, const QString& title, const LibraryLastmark& mark,
                     Done done);
    // The place and every bookmark kept for the book.
    void bookmarks(const QString& id,
                   std::function<void(const LibraryLastmark&, const QList<LibraryBookmark>&,
                                      const LibraryError&)>
                       done);
    // Keeps `mark` (when set) and `marks`: in place of everything kept (`replaceAll`), or added to
    // it.
    void setBookmarks(const QString& id, const QString& title, const LibraryLastmark& mark,
                      const QList<LibraryBookmark>& marks, bool replaceAll, Done done);
    void announcements(
        std::function<void(const QList<LibraryAnnouncement>&, const LibraryError&)> done);
    // The announcements the reader has heard: the library does not give them again.
    void markAnnouncementsRead(const QStringList& ids, Done done);

    // Downloads a book's files into `destination` (made; it must not be there yet as a file):
    // into a folder beside it first, moved into place once every file is whole. Starts at once.
    // Owned by `parent`, else by this object.
    BookDownload* download(const QList<LibraryResource>& resources, const QString& destination,
                           QObject* parent = nullptr);

    // The service's own name for itself, once logged on (may be empty).
    QString serviceId() const { return serviceId_; }
    QUrl address() const { return service_; }
    bool loggedOn() const { return loggedOn_; }

  private:
    struct Answer;
    using Handler = std::function<void(const Answer&, const LibraryError&)>;
    void call(const QString& operation, const QByteArray& body, Handler handler,
              bool retried = false);
    void send(const QString& operation, const QByteArray& body, Handler handler);
    struct ParsedAnswer;
    void answered(const ParsedAnswer& parsed, bool unreachable, const QString& networkError,
                  const QString& operation, const Handler& handler);
    void answerTerms(const QString& operation, const QByteArray& body, Handler handler);
    QByteArray logOnBody() const;

    QUrl service_;
    QString user_;
    QString password_;
    // The session's cookies, shared by its answers and downloads.
    std::shared_ptr<HttpCookies> cookies_;
    int timeoutMs_ = 30000;
    qint64 maxAnswerBytes_ = 2 * 1024 * 1024;  // the protocol's answers are kilobytes
    bool plainHttpConfirmed_ = false;
    bool loggedOn_ = false;
    QString serviceId_;
    bool dynamicMenus_ = false;
    bool supportsSearch_ = false;
    TermsQuestion termsQuestion_;

    friend class BookDownload;
};

// One book's files on their way: each checked against the size the library declared, cut
// transfers taken up again where they stopped (or restarted when the server cannot), and the book
// moved into place only when all of it is there. Cancelling or failing leaves nothing behind.
class BookDownload : public QObject {
    Q_OBJECT
  public:
    ~BookDownload() override;
    void cancel();
    QString destination() const { return destination_; }

  signals:
    void progress(qint64 bytesDone, qint64 bytesTotal);
    void finished(const quillo::platform::LibraryError& error);

  private:
    friend class OnlineLibrary;
    BookDownload(OnlineLibrary* library, const QList<LibraryResource>& resources,
                 const QString& destination, QObject* parent);
    void start();
    void fetch();
    void fail(LibraryError error);
    void finishFile();
    void install();

    QPointer<OnlineLibrary> library_;
    QList<LibraryResource> resources_;
    QString destination_;
    QString staging_;
    int index_ = 0;
    int attempts_ = 0;
    qint64 done_ = 0;   // bytes of the finished files
    qint64 total_ = 0;  // bytes declared
    struct Transfer;
    std::unique_ptr<Transfer> transfer_;
    bool over_ = false;
};

}  // namespace quillo::platform
Q_DECLARE_METATYPE(quillo::platform::LibraryError)
