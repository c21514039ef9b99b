/*
 * Talks to a DAISY Online library over SOAP. An operation builds its body, gives it to call and
 * turns the response element into the program's own types for the caller's callback. call logs on
 * when there is no session and repeats an operation once after a lost session or newly accepted
 * terms; send checks the address and runs the transfer. The answer is parsed on a pool thread,
 * then answered, back on the object's thread, sorts it into an error or an Answer. loggedOn_ and
 * the cookies carry the session from one request to the next.
 */
#include "online_library.h"

#include "http_transfer.h"
#include "library_answers.h"
#include "library_transfer.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QFuture>
#include <QLocale>
#include <QPromise>
#include <QThreadPool>
#include <QTimer>
#include <QXmlStreamWriter>

#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>

namespace quillo::platform {

namespace {

// An answer whose `result` element must say true; `refused` is said when it does not.
template <class Answer, class Done>
auto confirmed(const QString& result, const QString& refused, Done done) {
    // An earlier error passes through unchanged; only a successful answer is tested. A missing
    // result element reads as empty text and so counts as a refusal.
    return [result, refused, done](const Answer& answer, const LibraryError& e) {
        if (!e && answer.body.childText(result) != QLatin1String("true"))
            done(libraryError(LibraryError::Kind::Fault, refused));
        else
            done(e);
    };
}

// 127.0.0.0/8, ::1 (and 127.x as an IPv6-mapped address) or "localhost": this machine.
bool isLoopback(const QString& host) {
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
    // inet_pton takes numeric addresses only and looks up no names, so a host name other than
    // localhost is not counted as this machine, whatever it resolves to.
    const QByteArray text = host.toLatin1();
    in_addr v4{};
    if (::inet_pton(AF_INET, text.constData(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (::inet_pton(AF_INET6, text.constData(), &v6) != 1) return false;
    // An IPv4 address mapped into IPv6 sits in the last four bytes, so byte 12 is its first
    // number.
    return IN6_IS_ADDR_LOOPBACK(&v6) || (IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127);
}

}  // namespace

// Gives an empty string when the address may be used, otherwise the words for the reader. send
// asks this before each request, so a confirmation for plain http counts from the next request on.
QString addressProblem(const QUrl& service, bool plainHttpConfirmed) {
    if (!service.isValid() || service.host().isEmpty())
        return QStringLiteral("%1 is not the address of a library.").arg(service.toString());
    const QString scheme = service.scheme().toLower();
    if (scheme == QLatin1String("https")) return {};
    if (scheme != QLatin1String("http"))
        return QStringLiteral("%1 is not an http or https address.").arg(service.toString());
    // What goes to this machine itself does not cross the network, so it needs no confirmation.
    if (isLoopback(service.host()) || plainHttpConfirmed) return {};
    return QStringLiteral(
               "%1 is plain http: the password and the books would cross the network unprotected. "
               "Confirm it for this library to use it.")
        .arg(hostOf(service));
}

// Looks for the one file a book is opened by: ncc.html for DAISY 2.02, an .opf package, or a whole
// .epub. Folders and case do not matter, so Book/NCC.HTML is enough; an empty list makes no book.
bool resourcesMakeABook(const QList<LibraryResource>& resources) {
    for (const LibraryResource& resource : resources) {
        const QString name = QFileInfo(resource.localUri).fileName().toLower();
        if (name == QLatin1String("ncc.html") || name.endsWith(QLatin1String(".opf")) ||
            name.endsWith(QLatin1String(".epub")))
            return true;
    }
    return false;
}
// What a handler gets on success. With an error it gets an empty one, in which a search for a
// child finds nothing.
struct OnlineLibrary::Answer {
    Node body;  // the operation's response element
};

// An answer as read: its document, or nothing when it is not one, and whether it held too much.
struct OnlineLibrary::ParsedAnswer {
    std::optional<Node> root;
    // readAnswer sets this only when the cap is passed, so it must start at false.
    bool tooMany = false;
};

// Sends nothing: the first operation logs on by itself. The cookies are made once and given to
// each transfer, so a session that the library keeps in a cookie lasts between requests.
OnlineLibrary::OnlineLibrary(const QUrl& service, const QString& user, const QString& password,
                             QObject* parent)
    : QObject(parent),
      service_(service),
      user_(user),
      password_(password),
      cookies_(newHttpCookies()) {}

OnlineLibrary::~OnlineLibrary() = default;

// Tells the library who logs on and what this program can take. The writer closes the last element
// opened, so each end below must match its start: the last two close config and then
// readingSystemAttributes.
QByteArray OnlineLibrary::logOnBody() const {
    return envelope(QStringLiteral("logOn"), [this](QXmlStreamWriter& xml) {
        writeText(xml, QStringLiteral("username"), user_);
        writeText(xml, QStringLiteral("password"), password_);
        xml.writeStartElement(kDaisyOnline, QStringLiteral("readingSystemAttributes"));
        writeText(xml, QStringLiteral("manufacturer"), QStringLiteral("Orvalle"));
        writeText(xml, QStringLiteral("model"), QStringLiteral("OrvalleDaisy"));
        const QString version = QCoreApplication::applicationVersion();
        writeText(xml, QStringLiteral("version"),
                  version.isEmpty() ? QStringLiteral("1.0") : version);
        xml.writeStartElement(kDaisyOnline, QStringLiteral("config"));
        writeText(xml, QStringLiteral("accessConfig"), QStringLiteral("DOWNLOAD_ONLY"));
        writeText(xml, QStringLiteral("supportsMultipleSelections"), QStringLiteral("false"));
        writeText(xml, QStringLiteral("supportsAdvancedDynamicMenus"), QStringLiteral("false"));
        QString language = QLocale::system().bcp47Name();
        // The "C" locale is no language a person reads, so it is replaced by English, as is an
        // empty name.
        if (language.isEmpty() || language == QLatin1String("C")) language = QStringLiteral("en");
        writeText(xml, QStringLiteral("preferredUILanguage"), language);
        xml.writeStartElement(kDaisyOnline, QStringLiteral("supportedContentFormats"));
        for (const char* format : {"Daisy 2.02", "ANSI/NISO Z39.86-2005", "EPUB 3"})
            writeText(xml, QStringLiteral("contentFormat"), QString::fromLatin1(format));
        xml.writeEndElement();
        xml.writeEmptyElement(kDaisyOnline, QStringLiteral("supportedContentProtectionFormats"));
        xml.writeEmptyElement(kDaisyOnline, QStringLiteral("supportedMimeTypes"));
        xml.writeStartElement(kDaisyOnline, QStringLiteral("supportedInputTypes"));
        xml.writeEmptyElement(kDaisyOnline, QStringLiteral("input"));
        // The writer keeps an empty element open for attributes until something else is written,
        // so this must come straight after it.
        xml.writeAttribute(QStringLiteral("type"), QStringLiteral("TEXT_ALPHANUMERIC"));
        xml.writeEndElement();
        // Labels in the answers are read for their text only.
        writeText(xml, QStringLiteral("requiresAudioLabels"), QStringLiteral("false"));
        xml.writeEndElement();
        xml.writeEndElement();
    });
}

void OnlineLibrary::logOn(Done done) {
    // Cleared first, so that a failed log-on leaves no session and the next operation tries again.
    loggedOn_ = false;
    // Goes through send and not call: call would see that there is no session and log on again
    // without end.
    send(QStringLiteral("logOn"), logOnBody(),
         [this, done](const Answer& answer, const LibraryError& e) {
             if (!e) {
                 loggedOn_ = true;
                 // Reset before the answer is looked at, so that a library which no longer names
                 // these abilities does not keep them from an earlier log-on.
                 dynamicMenus_ = supportsSearch_ = false;
                 if (const Node* attributes =
                         answer.body.child(QStringLiteral("serviceAttributes"))) {
                     if (const Node* service = attributes->child(QStringLiteral("service")))
                         serviceId_ = service->attribute(QStringLiteral("id"));
                     supportsSearch_ = attributes->childText(QStringLiteral("supportsSearch")) ==
                                       QLatin1String("true");
                     // Dynamic menus count as offered only when the list of optional operations
                     // names them; a missing list leaves the flag false.
                     if (const Node* optional =
                             attributes->child(QStringLiteral("supportedOptionalOperations")))
                         for (const Node& operation : optional->children)
                             if (operation.text.trimmed() == QLatin1String("DYNAMIC_MENUS"))
                                 dynamicMenus_ = true;
                 }
             }
             // Comes last, so that `done` finds the session and the library's abilities already
             // set.
             done(e);
         });
}

void OnlineLibrary::logOff(Done done) {
    // Without a session there is nothing to end. `done` then runs before logOff returns, so the
    // caller must be ready for that.
    if (!loggedOn_) {
        done(LibraryError::none());
        return;
    }
    // Sent directly, since call might log on just to log off.
    send(QStringLiteral("logOff"), envelope(QStringLiteral("logOff"), {}),
         [this, done](const Answer&, const LibraryError& e) {
             // Cleared even when the library reports an error: the next operation then starts with
             // a fresh log-on.
             loggedOn_ = false;
             done(e);
         });
}

// Runs an operation within a session. `retried` marks the second try, on which a lost session or
// unaccepted terms go to the handler. Both share that one retry, so a library that repeats a fault
// cannot make this loop: the session is lost, log on, send again, and the same fault then ends it.
void OnlineLibrary::call(const QString& operation, const QByteArray& body, Handler handler,
                         bool retried) {
    if (!loggedOn_) {
        // The operation waits in this function, with copies of its body and handler, until the
        // log-on ends. A failed log-on is reported as the operation's own error.
        logOn([this, operation, body, handler, retried](const LibraryError& e) {
            if (e)
                handler({}, e);
            else
                call(operation, body, handler, retried);
        });
        return;
    }
    send(operation, body,
         [this, operation, body, handler, retried](const Answer& a, const LibraryError& e) {
             if (e.fault == QLatin1String("noActiveSessionFault") && !retried) {
                 // The session lost (the library restarted, it timed out): log on again, once.
                 loggedOn_ = false;
                 // With loggedOn_ now false, this logs on first and then sends the same body
                 // again.
                 call(operation, body, handler, true);
             } else if (e.fault == QLatin1String("termsOfServiceNotAcceptedFault") && !retried &&
                        termsQuestion_) {
                 answerTerms(operation, body, handler);
             } else {
                 handler(a, e);
             }
         });
}

// Fetches the terms, puts them to the reader through termsQuestion_ and, once they are accepted,
// tells the library and repeats the operation that met the fault. An error on the way goes to that
// operation's handler.
void OnlineLibrary::answerTerms(const QString& operation, const QByteArray& body, Handler handler) {
    send(QStringLiteral("getTermsOfService"), envelope(QStringLiteral("getTermsOfService"), {}),
         [this, operation, body, handler](const Answer& terms, const LibraryError& e) {
             if (e) {
                 handler({}, e);
                 return;
             }
             // Terms without a label are still asked about, with empty words.
             const Node* label = terms.body.child(QStringLiteral("label"));
             const QString words =
                 label != nullptr ? label->childText(QStringLiteral("text")) : QString();
             // The reader may answer long after, when this object may be gone. The QPointer is
             // null by then, and the answer is dropped without calling the handler.
             QPointer<OnlineLibrary> self(this);
             termsQuestion_(words, [self, operation, body, handler](bool accepted) {
                 if (!self) return;
                 if (!accepted) {
                     // A refusal carries the same fault name as the library's own, so a caller has
                     // one case to handle for terms not accepted.
                     handler({}, libraryError(
                                     LibraryError::Kind::Fault,
                                     faultMessage(QStringLiteral("termsOfServiceNotAcceptedFault"),
                                                  {}, {}),
                                     QStringLiteral("termsOfServiceNotAcceptedFault")));
                     return;
                 }
                 // The repeat is marked as retried: if the library still reports unaccepted terms
                 // after this, the handler is told and the reader is not asked again.
                 self->send(
                     QStringLiteral("acceptTermsOfService"),
                     envelope(QStringLiteral("acceptTermsOfService"), {}),
                     [self, operation, body, handler](const Answer&, const LibraryError& e2) {
                         if (!self) return;
                         if (e2)
                             handler({}, e2);
                         else
                             self->call(operation, body, handler, true);
                     });
             });
         });
}

// Sends one request whatever the state of the session, which is why logging on, logging off and
// the terms use it directly. Results come through the handler, after send has returned when the
// address is turned down.
void OnlineLibrary::send(const QString& operation, const QByteArray& body, Handler handler) {
    const QString problem = addressProblem(service_, plainHttpConfirmed_);
    if (!problem.isEmpty()) {
        // Put off to the event loop so that the handler does not run inside send. With this object
        // as context, it does not run at all once the object has gone.
        QTimer::singleShot(0, this, [handler, problem] {
            handler({}, libraryError(LibraryError::Kind::Address, problem));
        });
        return;
    }
    HttpRequest request;
    request.url = service_;
    request.post = true;
    request.body = body;
    request.headers = {
        "Content-Type: text/xml; charset=utf-8",
        "SOAPAction: \"urn:http://www.daisy.org/ns/daisy-online/" + operation.toUtf8() + '"'};
    // An answer comes with 200, a fault with 500; anything else is not read, since an error page
    // may go on for ever. The answer is counted as it comes, so that an endless one ends at the
    // cap and not in all the memory there is.
    HttpLimits limits;
    limits.statuses = {200, 500};
    limits.maxBytes = maxAnswerBytes_;
    limits.stallMs = timeoutMs_;
    // Shared by the transfer, the function below and the parsing job, so the bytes last until the
    // last of them is done.
    auto answer = std::make_shared<HttpBuffer>();
    auto* transfer = new HttpTransfer(cookies_, request, limits, answer, this);
    connect(
        transfer, &HttpTransfer::finished, this,
        [this, transfer, answer, operation, handler](const HttpOutcome& outcome) {
            // The transfer is still emitting its signal here, so it must not be deleted at once;
            // deleteLater waits for the event loop.
            transfer->deleteLater();
            using End = HttpOutcome::End;
            // Ends that rule out a usable answer are reported here, each with its own words. The
            // others go on to be parsed.
            switch (outcome.end) {
                case End::Status:
                    handler({}, libraryError(LibraryError::Kind::Answer,
                                             QStringLiteral("The library at %1 answered %2.")
                                                 .arg(hostOf(service_), outcome.statusInWords())));
                    return;
                case End::TooLarge:
                    // The cap is given in whole units of 1024 x 1024 bytes and never as less than
                    // 1: a cap of 500,000 bytes would otherwise be told as 0.
                    handler({},
                            libraryError(
                                LibraryError::Kind::Answer,
                                QStringLiteral("The library's answer is too large (over "
                                               "%1 MB).")
                                    .arg(std::max<qint64>(1, maxAnswerBytes_ / (1024 * 1024)))));
                    return;
                case End::Stalled:
                    handler({},
                            libraryError(LibraryError::Kind::Timeout,
                                         QStringLiteral("The library at %1 did not answer within "
                                                        "%2 seconds.")
                                             .arg(hostOf(service_))
                                             .arg(timeoutMs_ / 1000)));
                    return;
                case End::Elsewhere:
                    // toDisplayString leaves out a password in the address, and the cut at 200
                    // characters keeps a long one from filling the message.
                    handler({},
                            libraryError(LibraryError::Kind::Address,
                                         QStringLiteral("The library at %1 sent its answer "
                                                        "elsewhere (%2): that address was not "
                                                        "followed.")
                                             .arg(hostOf(service_),
                                                  outcome.elsewhere.toDisplayString().left(200))));
                    return;
                default:
                    // Even a transfer that failed may have brought a whole answer before it broke
                    // off, so its bytes are read before the failure is reported.
                    break;
            }
            // What the transport said, kept for when the answer has been read.
            const bool unreachable = outcome.end != End::Done && outcome.status == 0;
            const QString networkError = outcome.error;
            // Read on a thread of its own: an answer of 20,000 elements is work the window
            // need not wait for.
            auto parsed = std::make_shared<ParsedAnswer>();
            // A QPromise can be moved but not copied; held by a shared pointer, it can go into the
            // job's copyable function.
            auto promise = std::make_shared<QPromise<void>>();
            QFuture<void> read = promise->future();
            promise->start();
            // The job holds only shared data and not this object, which may be destroyed while it
            // runs.
            QThreadPool::globalInstance()->start([parsed, answer, promise] {
                // Written before finish and read only in the continuation after it, so the two
                // threads need no lock.
                parsed->root = readAnswer(answer->bytes, &parsed->tooMany);
                promise->finish();
            });
            // With this object as context, the continuation runs on the object's own thread, and
            // not at all if the object has been destroyed.
            read.then(this, [this, parsed, unreachable, networkError, operation, handler] {
                answered(*parsed, unreachable, networkError, operation, handler);
            });
        });
}

// Sorts a parsed answer in a fixed order: too many elements, no SOAP body, a fault, the wrong
// response, and last the answer itself. Each way out calls the handler exactly once.
void OnlineLibrary::answered(const ParsedAnswer& parsed, bool unreachable,
                             const QString& networkError, const QString& operation,
                             const Handler& handler) {
    const auto notAnAnswer = [this] {
        return libraryError(LibraryError::Kind::Answer,
                            QStringLiteral("The answer from %1 is not a DAISY Online answer.")
                                .arg(hostOf(service_)));
    };
    const std::optional<Node>& root = parsed.root;
    if (parsed.tooMany) {
        handler({},
                libraryError(LibraryError::Kind::Answer,
                             QStringLiteral("The library's answer holds too much to be read (over "
                                            "%1 parts).")
                                 .arg(kMaxAnswerElements)));
        return;
    }
    // Points into `parsed`, which the caller keeps alive during this call. The first element
    // inside Body is taken as the fault or the response; others beside it are not looked at.
    const Node* bodyNode = nullptr;
    if (root && root->ns == kSoap && root->name == QLatin1String("Envelope"))
        if (const Node* b = root->child(QStringLiteral("Body"));
            b != nullptr && !b->children.empty())
            bodyNode = &b->children.front();
    if (bodyNode == nullptr) {
        // The transport's error matters only when nothing readable came: a whole answer counts
        // even if the connection failed afterwards.
        if (unreachable) {
            handler({}, libraryError(LibraryError::Kind::Network,
                                     QStringLiteral("The library at %1 cannot be reached: %2.")
                                         .arg(hostOf(service_), networkError)));
        } else {
            handler({}, notAnAnswer());
        }
        return;
    }
    if (bodyNode->ns == kSoap && bodyNode->name == QLatin1String("Fault")) {
        // The protocol names the fault by the element inside detail.
        QString fault, reason = bodyNode->childText(QStringLiteral("faultstring"));
        if (const Node* detail = bodyNode->child(QStringLiteral("detail"));
            detail && !detail->children.empty()) {
            // This name travels in the error's `fault`, where call compares it to decide on a new
            // log-on or the terms.
            fault = detail->children.front().name;
            const QString given = detail->children.front().childText(QStringLiteral("reason"));
            // The protocol's own reason, inside the detail, is preferred to the general
            // faultstring, which stays when no reason is given.
            if (!given.isEmpty()) reason = given;
        }
        // The words come from the library and are shown to the reader, so their length is bounded.
        if (reason.size() > 300) reason = reason.left(300) + QStringLiteral("…");
        handler({}, libraryError(LibraryError::Kind::Fault, faultMessage(fault, reason, operation),
                                 fault));
        return;
    }
    // The response must be named after the request: getContentList is answered by
    // getContentListResponse. Its namespace is not compared.
    if (bodyNode->name != operation + QLatin1String("Response")) {
        handler({}, notAnAnswer());
        return;
    }
    handler(Answer{*bodyNode}, LibraryError::none());
}

void OnlineLibrary::contentList(
    const QString& list, std::function<void(const QList<LibraryItem>&, const LibraryError&)> done) {
    // envelope runs the function before it returns, so the function may hold `list` by reference.
    // The handlers given to call run later and hold copies.
    const QByteArray body =
        envelope(QStringLiteral("getContentList"), [&list](QXmlStreamWriter& xml) {
            writeText(xml, QStringLiteral("id"), list);
            // From the first item, 0, to -1, which in the protocol stands for the last: the whole
            // list comes in one answer.
            writeText(xml, QStringLiteral("firstItem"), QStringLiteral("0"));
            writeText(xml, QStringLiteral("lastItem"), QStringLiteral("-1"));
        });
    call(QStringLiteral("getContentList"), body,
         [done](const Answer& answer, const LibraryError& e) {
             QList<LibraryItem> items;
             if (e) {
                 done(items, e);
                 return;
             }
             const Node* contentList = answer.body.child(QStringLiteral("contentList"));
             // A missing list is an error, while one that is there but empty is a success with no
             // items.
             if (contentList == nullptr) {
                 done(items, libraryError(
                                 LibraryError::Kind::Answer,
                                 QStringLiteral("The library's list is missing from its answer.")));
                 return;
             }
             for (const Node& node : contentList->children) {
                 if (node.name != QLatin1String("contentItem")) continue;
                 LibraryItem item;
                 item.id = node.attribute(QStringLiteral("id"));
                 item.returnBy = node.attribute(QStringLiteral("returnBy"));
                 item.accessPermission = node.childText(QStringLiteral("accessPermission"));
                 // The label gives the title; a dc:title further down is used only when the label
                 // gave none.
                 if (const Node* label = node.child(QStringLiteral("label")))
                     item.title = label->childText(QStringLiteral("text"));
                 if (const Node* metadata = node.child(QStringLiteral("metadata"))) {
                     for (const Node& field : metadata->children) {
                         const QString value = field.text.trimmed();
                         const bool dc = field.ns == kDublinCore;
                         // A meta element holds its name and value in attributes, unlike the other
                         // fields, whose value is their text.
                         if (field.name == QLatin1String("meta")) {
                             item.metadata.append({field.attribute(QStringLiteral("name")),
                                                   field.attribute(QStringLiteral("content"))});
                             continue;
                         }
                         // Dublin Core fields get a prefix in the key, so a title there becomes
                         // dc:title, while a field such as size keeps its bare name.
                         const QString key = dc ? QStringLiteral("dc:") + field.name : field.name;
                         item.metadata.append({key, value});
                         if (dc && field.name == QLatin1String("title") && item.title.isEmpty())
                             item.title = value;
                         if (dc && field.name == QLatin1String("format")) item.format = value;
                         if (dc && field.name == QLatin1String("creator"))
                             item.creators.append(value);
                         // Text that is not a number gives 0.
                         if (!dc && field.name == QLatin1String("size"))
                             item.size = value.toLongLong();
                     }
                 }
                 // An item without an id is left out, since the other operations name a book by
                 // its id.
                 if (!item.id.isEmpty()) items.append(item);
             }
             done(items, LibraryError::none());
         });
}

void OnlineLibrary::contentResources(
    const QString& id,
    std::function<void(const QList<LibraryResource>&, const LibraryError&)> done) {
    const QByteArray body =
        envelope(QStringLiteral("getContentResources"), [&id](QXmlStreamWriter& xml) {
            writeText(xml, QStringLiteral("contentID"), id);
            writeText(xml, QStringLiteral("accessType"), QStringLiteral("DOWNLOAD"));
        });
    call(QStringLiteral("getContentResources"), body,
         [this, done](const Answer& answer, const LibraryError& e) {
             QList<LibraryResource> resources;
             if (e) {
                 done(resources, e);
                 return;
             }
             const Node* list = answer.body.child(QStringLiteral("resources"));
             // The choice yields a vector of its own, which lives for the whole loop. A missing
             // list gives an empty one, and the error below then tells of it.
             for (const Node& node : list != nullptr ? list->children : std::vector<Node>{}) {
                 if (node.name != QLatin1String("resource")) continue;
                 LibraryResource resource;
                 // A relative address is taken from the service's own, and an absolute one stays
                 // as it is.
                 resource.uri = service_.resolved(QUrl(node.attribute(QStringLiteral("uri"))));
                 resource.localUri = node.attribute(QStringLiteral("localURI"));
                 resource.mimeType = node.attribute(QStringLiteral("mimeType"));
                 bool ok = false;
                 resource.size = node.attribute(QStringLiteral("size")).toLongLong(&ok);
                 // -1 stands for a size not known: missing, not a number or negative. A true 0 is
                 // kept.
                 if (!ok || resource.size < 0) resource.size = -1;
                 resources.append(resource);
             }
             // Unlike an empty content list, a book without files is an error, for there is
             // nothing to download.
             if (resources.isEmpty())
                 done(resources,
                      libraryError(LibraryError::Kind::Answer,
                                   QStringLiteral("The library named no files for this book.")));
             else
                 done(resources, LibraryError::none());
         });
}

void OnlineLibrary::returnContent(const QString& id, Done done) {
    const QByteArray body = envelope(QStringLiteral("returnContent"), [&id](QXmlStreamWriter& xml) {
        writeText(xml, QStringLiteral("contentID"), id);
    });
    // confirmed turns a response other than "true" into an error as well, with these words and no
    // fault name.
    call(QStringLiteral("returnContent"), body,
         confirmed<Answer>(QStringLiteral("returnContentResult"),
                           QStringLiteral("The library did not take the book back."), done));
}

void OnlineLibrary::addToBookshelf(const QString& id, Done done) {
    const QByteArray body =
        envelope(QStringLiteral("addContentToBookshelf"),
                 [&id](QXmlStreamWriter& xml) { writeText(xml, QStringLiteral("contentID"), id); });
    // As with a return, a reply that arrives but does not say "true" reaches `done` as an error.
    call(QStringLiteral("addContentToBookshelf"), body,
         confirmed<Answer>(QStringLiteral("addContentToBookshelfResult"),
                           QStringLiteral("The library did not lend the book."), done));
}

namespace {

// The text inside a node's label, trimmed; empty when there is no label, so callers need no test
// of their own.
QString labelText(const Node& node) {
    const Node* label = node.child(QStringLiteral("label"));
    return label != nullptr ? label->childText(QStringLiteral("text")) : QString();
}

}  // namespace

// One step of a dialogue: the answers given go out, and the library sends more questions, a
// reference to a content list or a label to show. With no answers, the userResponses element is
// sent empty.
void OnlineLibrary::questions(
    const QList<LibraryAnswer>& answers,
    std::function<void(const LibraryQuestions&, const LibraryError&)> done) {
    const QByteArray body =
        envelope(QStringLiteral("getQuestions"), [&answers](QXmlStreamWriter& xml) {
            xml.writeStartElement(kDaisyOnline, QStringLiteral("userResponses"));
            for (const LibraryAnswer& answer : answers) {
                xml.writeEmptyElement(kDaisyOnline, QStringLiteral("userResponse"));
                xml.writeAttribute(QStringLiteral("questionID"), answer.questionId);
                // An empty value is left out, so the library sees an answer with a question's id
                // alone.
                if (!answer.value.isEmpty())
                    xml.writeAttribute(QStringLiteral("value"), answer.value);
            }
            xml.writeEndElement();
        });
    call(QStringLiteral("getQuestions"), body, [done](const Answer& answer, const LibraryError& e) {
        LibraryQuestions asked;
        // The error is tested first, so `all` is null both for an error and for an answer without
        // questions; the two differ only in what `done` is told.
        const Node* all = e ? nullptr : answer.body.child(QStringLiteral("questions"));
        if (e || all == nullptr) {
            done(asked,
                 e ? e
                   : libraryError(LibraryError::Kind::Answer,
                                  QStringLiteral("The library's questions are missing from its "
                                                 "answer.")));
            return;
        }
        for (const Node& node : all->children) {
            if (node.name == QLatin1String("contentListRef")) {
                // The library's choice of a list and not a question: this is the id to ask
                // contentList for.
                asked.contentList = node.text.trimmed();
            } else if (node.name == QLatin1String("label")) {
                asked.label = node.childText(QStringLiteral("text"));
            } else if (node.name == QLatin1String("multipleChoiceQuestion") ||
                       node.name == QLatin1String("inputQuestion")) {
                LibraryQuestion question;
                question.id = node.attribute(QStringLiteral("id"));
                question.text = labelText(node);
                // An inputQuestion is typed by the reader; the other kind is answered by picking
                // one of its choices.
                question.typed = node.name == QLatin1String("inputQuestion");
                question.defaultValue = node.attribute(QStringLiteral("defaultValue"));
                if (const Node* types = node.child(QStringLiteral("inputTypes"))) {
                    bool alphanumeric = false, numeric = false;
                    for (const Node& type : types->children) {
                        const QString name = type.attribute(QStringLiteral("type"));
                        alphanumeric |= name == QLatin1String("TEXT_ALPHANUMERIC");
                        numeric |= name == QLatin1String("TEXT_NUMERIC");
                    }
                    // Numeric only when digits are the sole kind allowed: a question that takes
                    // both TEXT_NUMERIC and TEXT_ALPHANUMERIC must still let letters be typed.
                    question.numeric = numeric && !alphanumeric;
                }
                if (const Node* choices = node.child(QStringLiteral("choices")))
                    for (const Node& choice : choices->children)
                        if (choice.name == QLatin1String("choice") &&
                            !choice.attribute(QStringLiteral("id")).isEmpty())
                            question.choices.append(
                                {choice.attribute(QStringLiteral("id")), labelText(choice)});
                // A choice with nothing to choose cannot be answered.
                if (!question.id.isEmpty() && (question.typed || !question.choices.isEmpty()))
                    asked.questions.append(question);
            }
        }
        // A label alone is enough to pass on, since it may be all the library has to say. Only an
        // answer without questions, list and label is an error.
        if (asked.questions.isEmpty() && asked.contentList.isEmpty() && asked.label.isEmpty())
            done(asked,
                 libraryError(LibraryError::Kind::Answer,
                              QStringLiteral("The library asked nothing that can be answered.")));
        else
            done(asked, LibraryError::none());
    });
}

namespace {

// A place inside a bm:lastmark or bm:bookmark.
LibraryLastmark placeIn(const Node& node) {
    // A part that is missing becomes an empty string. Children are found by their local name,
    // whatever prefix the library uses.
    return {node.childText(QStringLiteral("ncxRef")), node.childText(QStringLiteral("URI")),
            node.childText(QStringLiteral("timeOffset"))};
}

// Writes the three parts in the bookmark namespace, a part that is empty included.
void writePlace(QXmlStreamWriter& xml, const LibraryLastmark& place) {
    writeText(xml, QStringLiteral("ncxRef"), place.ncxRef, kBookmark);
    writeText(xml, QStringLiteral("URI"), place.uri, kBookmark);
    writeText(xml, QStringLiteral("timeOffset"), place.timeOffset, kBookmark);
}

}  // namespace

void OnlineLibrary::bookmarks(
    const QString& id,
    std::function<void(const LibraryLastmark&, const QList<LibraryBookmark>&, const LibraryError&)>
        done) {
    const QByteArray body = envelope(QStringLiteral("getBookmarks"), [&id](QXmlStreamWriter& xml) {
        writeText(xml, QStringLiteral("contentID"), id);
        writeText(xml, QStringLiteral("action"), QStringLiteral("ALL"));
    });
    call(QStringLiteral("getBookmarks"), body, [done](const Answer& answer, const LibraryError& e) {
        LibraryLastmark mark;
        QList<LibraryBookmark> marks;
        // With an error or a missing set, the loop below has nothing to go through, and `done`
        // gets an empty lastmark and list along with `e`. A missing set alone is not an error: the
        // book then has no bookmarks.
        const Node* object = e ? nullptr : answer.body.child(QStringLiteral("bookmarkObject"));
        const Node* set =
            object != nullptr ? object->child(QStringLiteral("bookmarkSet")) : nullptr;
        for (const Node& node : set != nullptr ? set->children : std::vector<Node>{}) {
            // Should the set hold more than one lastmark, the last one read counts.
            if (node.name == QLatin1String("lastmark")) mark = placeIn(node);
            if (node.name != QLatin1String("bookmark")) continue;
            const Node* note = node.child(QStringLiteral("note"));
            marks.append({placeIn(node), node.attribute(QStringLiteral("label")),
                          note != nullptr ? note->childText(QStringLiteral("text")) : QString()});
        }
        done(mark, marks, e);
    });
}

void OnlineLibrary::setLastmark(const QString& id, const QString& title,
                                const LibraryLastmark& mark, Done done) {
    // Not replacing is what matters here: with the empty list of bookmarks, REPLACE_ALL would ask
    // the library to drop the ones it holds.
    setBookmarks(id, title, mark, {}, false, std::move(done));
}

void OnlineLibrary::setBookmarks(const QString& id, const QString& title,
                                 const LibraryLastmark& mark, const QList<LibraryBookmark>& marks,
                                 bool replaceAll, Done done) {
    // Capturing everything by reference works because envelope runs this before it returns.
    const QByteArray body = envelope(QStringLiteral("updateBookmarks"), [&](QXmlStreamWriter& xml) {
        writeText(xml, QStringLiteral("contentID"), id);
        // ADD keeps what the library holds and replaces its lastmark with the one given.
        writeText(xml, QStringLiteral("action"),
                  replaceAll ? QStringLiteral("REPLACE_ALL") : QStringLiteral("ADD"));
        xml.writeStartElement(kDaisyOnline, QStringLiteral("bookmarkObject"));
        // Written after bookmarkObject has started, the declaration lands on that element, and the
        // elements inside take the prefix bm.
        xml.writeNamespace(kBookmark, QStringLiteral("bm"));
        xml.writeStartElement(kBookmark, QStringLiteral("bookmarkSet"));
        xml.writeStartElement(kBookmark, QStringLiteral("title"));
        writeText(xml, QStringLiteral("text"), title, kBookmark);
        xml.writeEndElement();
        writeText(xml, QStringLiteral("uid"), id, kBookmark);
        // A place that is not set is left out: an empty lastmark would otherwise go to the library
        // as the place to resume from.
        if (mark.isSet()) {
            xml.writeStartElement(kBookmark, QStringLiteral("lastmark"));
            writePlace(xml, mark);
            xml.writeEndElement();
        }
        for (const LibraryBookmark& bookmark : marks) {
            xml.writeStartElement(kBookmark, QStringLiteral("bookmark"));
            // The label and the note are optional, and an empty one is left out.
            if (!bookmark.label.isEmpty())
                xml.writeAttribute(QStringLiteral("label"), bookmark.label);
            writePlace(xml, bookmark.place);
            if (!bookmark.note.isEmpty()) {
                xml.writeStartElement(kBookmark, QStringLiteral("note"));
                writeText(xml, QStringLiteral("text"), bookmark.note, kBookmark);
                xml.writeEndElement();
            }
            xml.writeEndElement();
        }
        // Closes bookmarkSet, and the next line bookmarkObject.
        xml.writeEndElement();
        xml.writeEndElement();
    });
    call(QStringLiteral("updateBookmarks"), body,
         confirmed<Answer>(QStringLiteral("updateBookmarksResult"),
                           QStringLiteral("The library did not keep the bookmarks."), done));
}

void OnlineLibrary::announcements(
    std::function<void(const QList<LibraryAnnouncement>&, const LibraryError&)> done) {
    call(QStringLiteral("getServiceAnnouncements"),
         envelope(QStringLiteral("getServiceAnnouncements"), {}),
         [done](const Answer& answer, const LibraryError& e) {
             QList<LibraryAnnouncement> list;
             // An answer without announcements is taken as an empty list and not as an error, so
             // there is simply nothing to tell.
             const Node* all = e ? nullptr : answer.body.child(QStringLiteral("announcements"));
             for (const Node& node : all != nullptr ? all->children : std::vector<Node>{}) {
                 if (node.name != QLatin1String("announcement")) continue;
                 const Node* label = node.child(QStringLiteral("label"));
                 list.append(
                     {node.attribute(QStringLiteral("id")),
                      label != nullptr ? label->childText(QStringLiteral("text")) : QString(),
                      node.attribute(QStringLiteral("priority"))});
             }
             done(list, e);
         });
}

void OnlineLibrary::markAnnouncementsRead(const QStringList& ids, Done done) {
    const QByteArray body =
        envelope(QStringLiteral("markAnnouncementsAsRead"), [&ids](QXmlStreamWriter& xml) {
            xml.writeStartElement(kDaisyOnline, QStringLiteral("read"));
            // Each id gets an item of its own; an empty list sends an empty read element.
            for (const QString& id : ids) writeText(xml, QStringLiteral("item"), id);
            xml.writeEndElement();
        });
    // Only an error counts here: unlike the return of a book, the result inside the response is
    // not read.
    call(QStringLiteral("markAnnouncementsAsRead"), body,
         [done](const Answer&, const LibraryError& e) { done(e); });
}

BookDownload* OnlineLibrary::download(const QList<LibraryResource>& resources,
                                      const QString& destination, QObject* parent) {
    // The download belongs to `parent`, or to this library when none is given, and is deleted with
    // it.
    auto* download =
        new BookDownload(this, resources, destination, parent != nullptr ? parent : this);
    // Started from the event loop, so the caller can connect to the download first. If it is
    // deleted before then, it does not start, since it is the timer's context.
    QTimer::singleShot(0, download, [download] { download->start(); });
    return download;
}

}  // namespace quillo::platform
