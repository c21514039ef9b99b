// The online library's client where the command line cannot reach it: the caps on its answers,
// the addresses plain http may go to, a session the real server lost, and transfers cut short by
// a peer that breaks the connection on purpose.
#include "library_answers.h"
#include "library_server.h"
#include "online_library.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include "qtest_outcome.h"

using quillo::platform::BookDownload;
using quillo::platform::LibraryError;
using quillo::platform::LibraryItem;
using quillo::platform::LibraryResource;
using quillo::platform::OnlineLibrary;

namespace {

// Serves one file over HTTP, badly on purpose: every answer to a request without `Range` stops
// after `cutAt` bytes and the connection closes, so the file only ever arrives whole through a
// `Range` request (the network layer may send a request again by itself when a connection
// closes); a `Range` request is answered with 206 and the rest, or, with `honoursRange` off, with
// the whole file again. Counts the requests.
class FlakyServer : public QTcpServer {
  public:
    // No port is given, so the system picks a free one; url() reads it back through serverPort().
    // The server has no thread of its own: it accepts and answers only while the test's event loop
    // turns, which the waits in the tests see to.
    FlakyServer(QByteArray body, qint64 cutAt, bool honoursRange)
        : body_(std::move(body)), cutAt_(cutAt), honoursRange_(honoursRange) {
        listen(QHostAddress::LocalHost);
        connect(this, &QTcpServer::newConnection, this, [this] {
            // One newConnection can stand for several waiting connections, so the queue is emptied
            // each time. The socket is the context of the inner connection, which therefore ends
            // with the socket.
            while (QTcpSocket* socket = nextPendingConnection())
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { answer(socket); });
        });
    }
    QUrl url(const QString& name) const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1/%2").arg(serverPort()).arg(name));
    }
    // Both grow by one for each request answered: `ranges` gets an empty entry when a request had
    // no Range header, so its last entry belongs to the latest request.
    int requests = 0;
    QList<QByteArray> ranges;

  private:
    // Runs on every readyRead of a socket. What has come so far is kept on the socket itself, so
    // connections open at the same time do not mix their requests.
    void answer(QTcpSocket* socket) {
        // A request may come in pieces: the whole of it is answered once.
        const QByteArray request = socket->property("request").toByteArray() + socket->readAll();
        socket->setProperty("request", request);
        // The blank line ends the headers; until it has come there is nothing to answer. Bytes
        // that come after the answer find `answered` set and are ignored.
        if (!request.contains("\r\n\r\n") || socket->property("answered").toBool()) return;
        socket->setProperty("answered", true);
        ++requests;
        QByteArray range;
        // Header names may come in any case, so the line is lowered for the comparison only.
        // Splitting at the line feed leaves a carriage return at the end, which trimmed() takes
        // off with the space after the colon.
        for (const QByteArray& line : request.split('\n'))
            if (line.toLower().startsWith("range:")) range = line.mid(6).trimmed();
        ranges << range;
        qint64 from = 0;
        QByteArray status = "200 OK";
        if (!range.isEmpty() && honoursRange_) {
            // "bytes=70000-" has its hyphen at index 11, so 11 - 6 = 5 characters are taken from
            // index 6: 70000.
            from = range.mid(6, range.indexOf('-') - 6).toLongLong();
            status = "206 Partial Content";
        }
        const QByteArray rest = body_.mid(from);
        // The length promised is that of everything left, even when the body is cut below. That is
        // how the client can tell a broken transfer from a finished one: 200000 promised, 70000
        // received.
        QByteArray head = "HTTP/1.1 " + status +
                          "\r\nContent-Length: " + QByteArray::number(rest.size()) +
                          "\r\nConnection: close\r\n";
        // The last position is inclusive, hence the size less one: a 200000 byte body taken up at
        // 70000 gives "bytes 70000-199999/200000".
        if (status.startsWith("206"))
            head += "Content-Range: bytes " + QByteArray::number(from) + '-' +
                    QByteArray::number(body_.size() - 1) + '/' + QByteArray::number(body_.size()) +
                    "\r\n";
        socket->write(head + "\r\n");
        // Depends on what was asked, not on `honoursRange_`: a server that ignores the range still
        // sends its whole body uncut the second time, so the download can end.
        const bool cut = range.isEmpty();
        socket->write(cut ? rest.left(cutAt_) : rest);
        // Closed once what was written has gone: mid-file, when cut.
        socket->disconnectFromHost();
    }
    QByteArray body_;
    qint64 cutAt_;
    bool honoursRange_;
};

// Letters in steps of seven, which go through all 26 before they repeat: a, h, o, v, c and so on.
// A restart glued on at the wrong place shows: position 70000 holds 'e', while a body begun again
// would put 'a' there.
QByteArray someBytes(int size) {
    QByteArray out;
    for (int i = 0; i < size; ++i) out += static_cast<char>('a' + (i * 7) % 26);
    return out;
}

}  // namespace

class OnlineLibraryClientTest : public QObject {
    Q_OBJECT

  private slots:
    void namesThatWouldLeaveTheBooksFolderAreRefused() {
        // An empty second column means refused. Escapes are decoded before the path is judged, so
        // an escaped ".." or leading slash is refused like a plain one, and a good name comes back
        // decoded, with its space.
        const std::pair<const char*, const char*> cases[] = {
            {"ncc.html", "ncc.html"},
            {"audio/part%201.mp3", "audio/part 1.mp3"},
            {"../ncc.html", ""},
            {"a/../../b", ""},
            {"%2e%2e/b", ""},
            {"/etc/passwd", ""},
            {"%2Fetc%2Fpasswd", ""},
            {"a//b", ""},
            {"./a", ""},
            {"c:\\x", ""},
            {"a\\..\\b", ""},
            {"file:///etc/passwd", ""},
            {"a\nb", ""},
            {"", ""},
        };
        for (const auto& [given, kept] : cases)
            QCOMPARE(quillo::platform::safeResourcePath(QString::fromUtf8(given)),
                     QString::fromUtf8(kept));
        // Changing the first dot is enough to make ".." an ordinary name, and the escaped slash
        // keeps "a/b" one folder instead of two.
        QCOMPARE(quillo::platform::folderName(QStringLiteral("..")), QStringLiteral("%2E."));
        QCOMPARE(quillo::platform::folderName(QStringLiteral("con_3")), QStringLiteral("con_3"));
        QCOMPARE(quillo::platform::folderName(QStringLiteral("a/b")), QStringLiteral("a%2Fb"));
    }

    void answersAreReadWithinTheirCaps() {
        const auto nested = [](int depth) {
            return QByteArray("<a>").repeated(depth) + QByteArray("</a>").repeated(depth);
        };
        // The root counts as an element, so one fewer child is written: many(20000) is `r` with
        // 19,999 children, exactly at the cap.
        const auto many = [](int elements) {
            return "<r>" + QByteArray("<x a=\"1\"/>").repeated(elements - 1) + "</r>";
        };
        struct Case {
            const char* what;
            QByteArray answer;
            bool read;
            bool tooMany;
        };
        // The caps are tried on both sides, at the last value read and the first refused. Only too
        // many elements sets the flag; an answer nested too deep is refused with it still false,
        // like one that is not well-formed.
        const Case cases[] = {
            {"an answer", "<r><x>text</x></r>", true, false},
            {"64 deep", nested(64), true, false},
            {"65 deep", nested(65), false, false},
            {"20,000 elements", many(20000), true, false},
            {"20,001 elements", many(20001), false, true},
            {"a DTD", "<!DOCTYPE r [<!ENTITY e \"x\">]><r>&e;</r>", false, false},
            {"an undeclared entity", "<r>&e;</r>", false, false},
            {"not well-formed", "<r><x></r>", false, false},
            {"nothing", "", false, false},
        };
        for (const Case& c : cases) {
            bool tooMany = false;
            const std::optional<quillo::platform::Node> root =
                quillo::platform::readAnswer(c.answer, &tooMany);
            QVERIFY2(root.has_value() == c.read, c.what);
            QVERIFY2(tooMany == c.tooMany, c.what);
        }
    }

    void plainHttpGoesOnlyToThisMachineUnlessConfirmed() {
        // The whole IPv4 loopback block counts as this machine, not just its usual address, and so
        // does its IPv6-mapped form; the neighbours just outside are refused. https passes to any
        // of these hosts, while ftp is refused even to this machine.
        const std::pair<const char*, bool> cases[] = {
            {"https://library.example.org/service", true},
            {"http://127.0.0.1:8080/service", true},
            {"http://127.45.6.7/service", true},
            {"http://[::1]:8080/service", true},
            {"http://[::ffff:127.0.0.1]/service", true},
            {"http://localhost/service", true},
            {"http://10.0.0.1/service", false},
            {"http://128.0.0.1/service", false},
            {"http://[::2]/service", false},
            {"http://127.0.0.1.example.org/service", false},  // a name, not this machine
            {"ftp://127.0.0.1/service", false},
        };
        for (const auto& [address, allowed] : cases) {
            const QUrl url(QString::fromLatin1(address));
            // addressProblem() returns the text of the problem, so an empty string means allowed.
            // The second argument is the user's confirmation, which lets the private address
            // refused here through in the check after the loop.
            QVERIFY2(quillo::platform::addressProblem(url, false).isEmpty() == allowed, address);
        }
        QVERIFY(quillo::platform::addressProblem(QUrl(QStringLiteral("http://10.0.0.1/s")), true)
                    .isEmpty());
    }

    void aTransferCutShortIsTakenUpWhereItStopped() {
        for (const bool honoursRange : {true, false}) {
            const QByteArray body = someBytes(200000);
            // With the range honoured the file comes as 70000 bytes and then the other 130000;
            // without it, as 70000 bytes to be dropped and then all 200000.
            FlakyServer server(body, 70000, honoursRange);
            OnlineLibrary library(server.url(QStringLiteral("service")), QStringLiteral("u"),
                                  QStringLiteral("p"));
            QTemporaryDir scratch;
            const QString destination = scratch.filePath(QStringLiteral("book"));
            BookDownload* download = library.download(
                {LibraryResource{server.url(QStringLiteral("ncc.html")), QStringLiteral("ncc.html"),
                                 QStringLiteral("text/html"), body.size()}},
                destination);
            // The spy is in place before the event loop turns again, and the server in this same
            // thread cannot answer earlier than that.
            QSignalSpy finished(download, &BookDownload::finished);
            QVERIFY(finished.wait(20000));
            const auto error = finished.first().first().value<LibraryError>();
            QVERIFY2(!error, qPrintable(error.message));
            // Asked again from where it stopped; a server that sends it all again is heard from
            // the start.
            QVERIFY(server.requests >= 2);
            QVERIFY(server.ranges.last().startsWith("bytes="));
            QFile file(destination + QStringLiteral("/ncc.html"));
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), body);
            // Hidden entries are listed too, so a partial file or working folder left beside the
            // finished book would fail this.
            QCOMPARE(QDir(scratch.path())
                         .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                     QStringList{QStringLiteral("book")});
        }
    }

    void aCancelledDownloadLeavesNothing() {
        const QByteArray body = someBytes(100000);
        // The first answer stops after 1000 of the 100000 bytes, so progress is reported while
        // most of the file is still to come.
        FlakyServer server(body, 1000, true);
        OnlineLibrary library(server.url(QStringLiteral("service")), QStringLiteral("u"),
                              QStringLiteral("p"));
        QTemporaryDir scratch;
        BookDownload* download = library.download(
            {LibraryResource{server.url(QStringLiteral("ncc.html")), QStringLiteral("ncc.html"),
                             QStringLiteral("text/html"), body.size()}},
            scratch.filePath(QStringLiteral("book")));
        QSignalSpy progress(download, &BookDownload::progress);
        QSignalSpy finished(download, &BookDownload::finished);
        QVERIFY(progress.wait(10000));
        download->cancel();
        // No event loop turns between cancel() and this check: finished has to be emitted, once,
        // before cancel() returns.
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first().first().value<LibraryError>().kind,
                 LibraryError::Kind::Cancelled);
        QCOMPARE(
            QDir(scratch.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{});
    }

    void aSessionTheLibraryLostIsLoggedOnAgainOnce() {
        const quillo::test::LibraryServer server;
        QUILLO_NEED_SERVER(server);
        OnlineLibrary library(server.url, QStringLiteral("kolibre"), QStringLiteral("kolibre"));
        library.setTermsQuestion(
            [](const QString&, std::function<void(bool)> answer) { answer(true); });

        // Makes the asynchronous call a plain one by turning the event loop until the callback has
        // filled `got`. On a timeout it returns an empty list, which the size check after each
        // call catches.
        auto shelf = [&library] {
            std::optional<std::pair<QList<LibraryItem>, LibraryError>> got;
            library.contentList(QStringLiteral("bookshelf"),
                                [&got](const QList<LibraryItem>& items, const LibraryError& e) {
                                    got.emplace(items, e);
                                });
            if (!QTest::qWaitFor([&got] { return got.has_value(); }, 20000))
                return std::pair<QList<LibraryItem>, LibraryError>{};
            return *got;
        };
        auto [items, error] = shelf();
        QVERIFY2(!error, qPrintable(error.message));
        QCOMPARE(items.size(), 1);
        // Nothing above asked for a logon, so the request for the bookshelf has to have made it by
        // itself.
        QVERIFY(library.loggedOn());
        // The server forgets every session, as one restarted does.
        for (const QString& name :
             QDir(server.state.filePath(QStringLiteral("sessions"))).entryList(QDir::Files))
            QFile::remove(server.state.filePath(QStringLiteral("sessions/") + name));
        // The client still holds the session whose file is gone. The same call must succeed with
        // no help from here: the refusal is not passed on, and the caller gets its list.
        std::tie(items, error) = shelf();
        QVERIFY2(!error, qPrintable(error.message));
        QCOMPARE(items.size(), 1);
        QCOMPARE(items.first().title, QStringLiteral("Climbing the Highest Mountain"));
    }
};

// A class with Q_OBJECT defined in a .cpp file needs its moc output included after it, as is done
// below; without that the test class does not link.
QUILLO_QTEST_CORE_MAIN(OnlineLibraryClientTest)
#include "online_library_client_test.moc"
