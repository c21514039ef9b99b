#include "online_library.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QHostAddress>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPromise>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QThreadPool>
#include <QTimer>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace quillo::platform {

namespace {

const QString kDaisyOnline = QStringLiteral("http://www.daisy.org/ns/daisy-online/");
const QString kBookmark = QStringLiteral("http://www.daisy.org/z3986/2005/bookmark/");
const QString kSoap = QStringLiteral("http://schemas.xmlsoap.org/soap/envelope/");
const QString kDublinCore = QStringLiteral("http://purl.org/dc/elements/1.1/");

// An answer's elements as a small tree: the protocol's answers are small and read whole.
struct Node {
    QString ns;
    QString name;
    QString text;
    QXmlStreamAttributes attributes;
    std::vector<Node> children;

    const Node* child(const QString& local) const {
        for (const Node& c : children)
            if (c.name == local) return &c;
        return nullptr;
    }
    QString childText(const QString& local) const {
        const Node* c = child(local);
        return c != nullptr ? c->text.trimmed() : QString();
    }
    QString attribute(const QString& local) const { return attributes.value(local).toString(); }
};

// The document's root element, or nothing when it is not well-formed XML, declares a DTD (an
// answer never needs one, and entities are a way to make a small answer huge) or nests deeper
// than any answer does.
// The most elements an answer may hold: a list of thousands of books holds far fewer, and each
// element read costs memory.
constexpr std::size_t kMaxAnswerElements = 20000;

std::optional<Node> parseXml(const QByteArray& data, bool* tooMany = nullptr) {
    // Counted first, without building anything: an answer of too many elements costs no more
    // than its bytes.
    {
        QXmlStreamReader counter(data);
        std::size_t count = 0;
        while (!counter.atEnd() && counter.readNext() != QXmlStreamReader::Invalid)
            if (counter.isStartElement() && ++count > kMaxAnswerElements) {
                if (tooMany != nullptr) *tooMany = true;
                return std::nullopt;
            }
    }
    QXmlStreamReader reader(data);
    std::vector<Node> open;
    std::optional<Node> root;
    std::size_t elements = 0;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
            case QXmlStreamReader::DTD:
            case QXmlStreamReader::EntityReference:
                return std::nullopt;
            case QXmlStreamReader::StartElement:
                if (open.size() >= 64) return std::nullopt;
                if (++elements > kMaxAnswerElements) {
                    if (tooMany != nullptr) *tooMany = true;
                    return std::nullopt;
                }
                open.push_back(Node{reader.namespaceUri().toString(),
                                    reader.name().toString(),
                                    {},
                                    reader.attributes(),
                                    {}});
                break;
            case QXmlStreamReader::Characters:
                if (!open.empty()) open.back().text += reader.text();
                break;
            case QXmlStreamReader::EndElement: {
                Node done = std::move(open.back());
                open.pop_back();
                if (open.empty())
                    root = std::move(done);
                else
                    open.back().children.push_back(std::move(done));
                break;
            }
            default:
                break;
        }
    }
    if (reader.hasError() || !root) return std::nullopt;
    return root;
}

// What the reader is told of one of the protocol's faults.
QString faultMessage(const QString& fault, const QString& reason, const QString& operation) {
    const QString because = reason.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(reason);
    if (fault == QLatin1String("unauthorizedFault"))
        return operation == QLatin1String("logOn")
                   ? QStringLiteral("The library did not accept the name and password.")
                   : QStringLiteral("The library does not allow that%1.").arg(because);
    if (fault == QLatin1String("noActiveSessionFault"))
        return QStringLiteral("The library ended the session and would not start a new one.");
    if (fault == QLatin1String("termsOfServiceNotAcceptedFault"))
        return QStringLiteral("The library's terms of service must be accepted first.");
    if (fault == QLatin1String("invalidParameterFault"))
        return QStringLiteral("The library does not know that%1.").arg(because);
    if (fault == QLatin1String("operationNotSupportedFault"))
        return QStringLiteral("The library does not offer that.");
    if (fault == QLatin1String("invalidOperationFault"))
        return QStringLiteral("The library does not allow that now%1.").arg(because);
    if (fault == QLatin1String("internalServerErrorFault"))
        return QStringLiteral("The library had an internal error%1.").arg(because);
    if (fault == QLatin1String("operationFailedFault"))
        return QStringLiteral("The library could not do that%1.").arg(because);
    return QStringLiteral("The library refused%1.").arg(because);
}

LibraryError error(LibraryError::Kind kind, const QString& message, const QString& fault = {}) {
    LibraryError e;
    e.kind = kind;
    e.message = message;
    e.fault = fault;
    return e;
}

QString hostOf(const QUrl& url) {
    return url.port() > 0 ? QStringLiteral("%1:%2").arg(url.host()).arg(url.port()) : url.host();
}

// A folder of a borrowed book: the reader's alone (0700).
constexpr QFileDevice::Permissions kOwnerFolder =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

// What the network layer holds of a transfer before it is read here.
constexpr qint64 kReadBuffer = 256 * 1024;
// How many redirects in a row are followed.
constexpr int kMostRedirects = 5;

int portOf(const QUrl& url) {
    return url.port(url.scheme() == QLatin1String("https") ? 443 : 80);
}

// Follows the redirects of `reply` that stay at `origin`'s scheme, host and port, a few at
// most. Any other is refused: `refused` is told where it led, and the transfer is aborted, so
// that nothing sent with the request (a password, a session's cookie) reaches another host and
// no address the library could not be given directly is reached by a redirect.
void followRedirects(QNetworkReply* reply, const QUrl& origin,
                     std::function<void(const QUrl&)> refused) {
    auto count = std::make_shared<int>(0);
    QObject::connect(reply, &QNetworkReply::redirected, reply,
                     [reply, origin, refused, count](const QUrl& to) {
                         const QUrl target = origin.resolved(to);
                         if (++*count <= kMostRedirects && target.scheme() == origin.scheme() &&
                             target.host() == origin.host() && portOf(target) == portOf(origin)) {
                             emit reply->redirectAllowed();
                             return;
                         }
                         refused(target);
                         reply->abort();
                     });
}

// A transfer is going on while it brings this much more within the time it is given; a server
// that sends a byte now and then to keep it open has stopped, as one that sends nothing has.
constexpr qint64 kProgressBytes = 16 * 1024;

// Ends a transfer that makes no progress: `timer` runs for the transfer's time, and is started
// again only when kProgressBytes more have arrived since it last was.
class ProgressWatch {
  public:
    ProgressWatch(QTimer* timer, int milliseconds) : timer_(timer), milliseconds_(milliseconds) {
        timer_->setSingleShot(true);
        timer_->start(milliseconds_);
    }
    void arrived(qint64 bytes) {
        since_ += bytes;
        if (since_ < kProgressBytes) return;
        since_ = 0;
        timer_->start(milliseconds_);
    }

  private:
    QTimer* timer_;
    int milliseconds_;
    qint64 since_ = 0;
};

// The network layer is asked to hold little of an answer at a time. Asked when the request is
// made, for a request that starts at once (as every one here does), that wish reaches the layer
// before it has anything to apply it to, and a chunked answer then arrives as fast as the server
// sends it, all of it held: it is asked again once the request is sent, and once the headers
// are in.
void boundReadBuffer(QNetworkReply* reply) {
    reply->setReadBufferSize(kReadBuffer);
}

void boundReadBufferOnceSent(QNetworkReply* reply) {
    boundReadBuffer(reply);
    QObject::connect(reply, &QNetworkReply::requestSent, reply,
                     [reply] { boundReadBuffer(reply); });
}

// "404 Not Found": an answer's status and the server's words for it, kept short.
QString statusInWords(const QNetworkReply* reply) {
    QString reason =
        reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString().left(80);
    for (QChar& c : reason)
        if (!c.isPrint()) c = u' ';
    return QStringLiteral("%1 %2")
        .arg(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt())
        .arg(reason.simplified())
        .trimmed();
}

QString megabytes(qint64 bytes) {
    return QString::number(static_cast<double>(bytes) / 1e6, 'f', 1);
}

// Writes one SOAP request: the operation's element in the protocol's namespace, its contents
// written by `content`.
QByteArray envelope(const QString& operation,
                    const std::function<void(QXmlStreamWriter&)>& content) {
    QByteArray out;
    QXmlStreamWriter xml(&out);
    xml.writeStartDocument();
    xml.writeNamespace(kSoap, QStringLiteral("s"));
    xml.writeDefaultNamespace(kDaisyOnline);
    xml.writeStartElement(kSoap, QStringLiteral("Envelope"));
    xml.writeStartElement(kSoap, QStringLiteral("Body"));
    xml.writeStartElement(kDaisyOnline, operation);
    if (content) content(xml);
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndDocument();
    return out;
}

// An answer whose `result` element must say true; `refused` is said when it does not.
template <class Answer, class Done>
auto confirmed(const QString& result, const QString& refused, Done done) {
    return [result, refused, done](const Answer& answer, const LibraryError& e) {
        if (!e && answer.body.childText(result) != QLatin1String("true"))
            done(error(LibraryError::Kind::Fault, refused));
        else
            done(e);
    };
}

void text(QXmlStreamWriter& xml, const QString& name, const QString& value,
          const QString& ns = kDaisyOnline) {
    xml.writeTextElement(ns, name, value);
}

}  // namespace

QString safeResourcePath(const QString& localUri) {
    const QString path = QUrl::fromPercentEncoding(localUri.toUtf8());
    if (path.isEmpty() || path.size() > 1024 || path.startsWith(u'/') || path.contains(u'\\') ||
        path.contains(u':'))
        return {};
    for (const QChar c : path)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) return {};
    const QStringList segments = path.split(u'/');
    for (const QString& segment : segments)
        if (segment.isEmpty() || segment == QLatin1String(".") || segment == QLatin1String(".."))
            return {};
    return path;
}

QString folderName(const QString& name) {
    QString out;
    for (const char c : name.toUtf8()) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '_' ||
                           (c == '.' && !out.isEmpty());
        out += plain ? QString(QChar(c))
                     : QStringLiteral("%%1")
                           .arg(static_cast<unsigned char>(c), 2, 16, QChar(u'0'))
                           .toUpper();
    }
    return out.isEmpty() ? QStringLiteral("%00") : out.left(200);
}

QString libraryFolder(const QUrl& service) {
    const QString host = service.port() > 0
                             ? QStringLiteral("%1_%2").arg(service.host()).arg(service.port())
                             : service.host();
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/orvalle-daisy/library/") + folderName(host);
}

QString addressProblem(const QUrl& service, bool plainHttpConfirmed) {
    if (!service.isValid() || service.host().isEmpty())
        return QStringLiteral("%1 is not the address of a library.").arg(service.toString());
    const QString scheme = service.scheme().toLower();
    if (scheme == QLatin1String("https")) return {};
    if (scheme != QLatin1String("http"))
        return QStringLiteral("%1 is not an http or https address.").arg(service.toString());
    const QHostAddress host(service.host());
    if (host.isLoopback() || service.host() == QLatin1String("localhost") || plainHttpConfirmed)
        return {};
    return QStringLiteral(
               "%1 is plain http: the password and the books would cross the network unprotected. "
               "Confirm it for this library to use it.")
        .arg(hostOf(service));
}

bool resourcesMakeABook(const QList<LibraryResource>& resources) {
    for (const LibraryResource& resource : resources) {
        const QString name = QFileInfo(resource.localUri).fileName().toLower();
        if (name == QLatin1String("ncc.html") || name.endsWith(QLatin1String(".opf")) ||
            name.endsWith(QLatin1String(".epub")))
            return true;
    }
    return false;
}

struct OnlineLibrary::Answer {
    Node body;  // the operation's response element
};

// An answer as read: its document, or nothing when it is not one, and whether it held too much.
struct OnlineLibrary::ParsedAnswer {
    std::optional<Node> root;
    bool tooMany = false;
};

OnlineLibrary::OnlineLibrary(const QUrl& service, const QString& user, const QString& password,
                             QObject* parent)
    : QObject(parent),
      service_(service),
      user_(user),
      password_(password),
      network_(new QNetworkAccessManager(this)) {
    // Each redirect is judged (followRedirects): only to the same scheme, host and port, so that
    // nothing sent with a request (the password, the session's cookie) reaches another host.
    network_->setRedirectPolicy(QNetworkRequest::UserVerifiedRedirectPolicy);
}

OnlineLibrary::~OnlineLibrary() = default;

QByteArray OnlineLibrary::logOnBody() const {
    return envelope(QStringLiteral("logOn"), [this](QXmlStreamWriter& xml) {
        text(xml, QStringLiteral("username"), user_);
        text(xml, QStringLiteral("password"), password_);
        xml.writeStartElement(kDaisyOnline, QStringLiteral("readingSystemAttributes"));
        text(xml, QStringLiteral("manufacturer"), QStringLiteral("Orvalle"));
        text(xml, QStringLiteral("model"), QStringLiteral("OrvalleDaisy"));
        const QString version = QCoreApplication::applicationVersion();
        text(xml, QStringLiteral("version"), version.isEmpty() ? QStringLiteral("1.0") : version);
        xml.writeStartElement(kDaisyOnline, QStringLiteral("config"));
        text(xml, QStringLiteral("accessConfig"), QStringLiteral("DOWNLOAD_ONLY"));
        text(xml, QStringLiteral("supportsMultipleSelections"), QStringLiteral("false"));
        text(xml, QStringLiteral("supportsAdvancedDynamicMenus"), QStringLiteral("false"));
        QString language = QLocale::system().bcp47Name();
        if (language.isEmpty() || language == QLatin1String("C")) language = QStringLiteral("en");
        text(xml, QStringLiteral("preferredUILanguage"), language);
        xml.writeStartElement(kDaisyOnline, QStringLiteral("supportedContentFormats"));
        for (const char* format : {"Daisy 2.02", "ANSI/NISO Z39.86-2005", "EPUB 3"})
            text(xml, QStringLiteral("contentFormat"), QString::fromLatin1(format));
        xml.writeEndElement();
        xml.writeEmptyElement(kDaisyOnline, QStringLiteral("supportedContentProtectionFormats"));
        xml.writeEmptyElement(kDaisyOnline, QStringLiteral("supportedMimeTypes"));
        xml.writeStartElement(kDaisyOnline, QStringLiteral("supportedInputTypes"));
        xml.writeEmptyElement(kDaisyOnline, QStringLiteral("input"));
        xml.writeAttribute(QStringLiteral("type"), QStringLiteral("TEXT_ALPHANUMERIC"));
        xml.writeEndElement();
        text(xml, QStringLiteral("requiresAudioLabels"), QStringLiteral("false"));
        xml.writeEndElement();
        xml.writeEndElement();
    });
}

void OnlineLibrary::logOn(Done done) {
    loggedOn_ = false;
    send(QStringLiteral("logOn"), logOnBody(),
         [this, done](const Answer& answer, const LibraryError& e) {
             if (!e) {
                 loggedOn_ = true;
                 dynamicMenus_ = supportsSearch_ = false;
                 if (const Node* attributes =
                         answer.body.child(QStringLiteral("serviceAttributes"))) {
                     if (const Node* service = attributes->child(QStringLiteral("service")))
                         serviceId_ = service->attribute(QStringLiteral("id"));
                     supportsSearch_ = attributes->childText(QStringLiteral("supportsSearch")) ==
                                       QLatin1String("true");
                     if (const Node* optional =
                             attributes->child(QStringLiteral("supportedOptionalOperations")))
                         for (const Node& operation : optional->children)
                             if (operation.text.trimmed() == QLatin1String("DYNAMIC_MENUS"))
                                 dynamicMenus_ = true;
                 }
             }
             done(e);
         });
}

void OnlineLibrary::logOff(Done done) {
    if (!loggedOn_) {
        done(LibraryError::none());
        return;
    }
    send(QStringLiteral("logOff"), envelope(QStringLiteral("logOff"), {}),
         [this, done](const Answer&, const LibraryError& e) {
             loggedOn_ = false;
             done(e);
         });
}

void OnlineLibrary::call(const QString& operation, const QByteArray& body, Handler handler,
                         bool retried) {
    if (!loggedOn_) {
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
                 call(operation, body, handler, true);
             } else if (e.fault == QLatin1String("termsOfServiceNotAcceptedFault") && !retried &&
                        termsQuestion_) {
                 answerTerms(operation, body, handler);
             } else {
                 handler(a, e);
             }
         });
}

void OnlineLibrary::answerTerms(const QString& operation, const QByteArray& body, Handler handler) {
    send(
        QStringLiteral("getTermsOfService"), envelope(QStringLiteral("getTermsOfService"), {}),
        [this, operation, body, handler](const Answer& terms, const LibraryError& e) {
            if (e) {
                handler({}, e);
                return;
            }
            const Node* label = terms.body.child(QStringLiteral("label"));
            const QString words =
                label != nullptr ? label->childText(QStringLiteral("text")) : QString();
            QPointer<OnlineLibrary> self(this);
            termsQuestion_(words, [self, operation, body, handler](bool accepted) {
                if (!self) return;
                if (!accepted) {
                    handler({}, error(LibraryError::Kind::Fault,
                                      faultMessage(QStringLiteral("termsOfServiceNotAcceptedFault"),
                                                   {}, {}),
                                      QStringLiteral("termsOfServiceNotAcceptedFault")));
                    return;
                }
                self->send(QStringLiteral("acceptTermsOfService"),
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

void OnlineLibrary::send(const QString& operation, const QByteArray& body, Handler handler) {
    const QString problem = addressProblem(service_, plainHttpConfirmed_);
    if (!problem.isEmpty()) {
        QTimer::singleShot(0, this, [handler, problem] {
            handler({}, error(LibraryError::Kind::Address, problem));
        });
        return;
    }
    QNetworkRequest request(service_);
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QStringLiteral("text/xml; charset=utf-8"));
    request.setRawHeader("SOAPAction",
                         "\"urn:http://www.daisy.org/ns/daisy-online/" + operation.toUtf8() + '"');
    QNetworkReply* reply = network_->post(request, body);
    // The network layer holds little of the answer at a time: it is read here as it comes, and
    // counted, so that an endless answer ends at the cap and not in all the memory there is.
    boundReadBufferOnceSent(reply);
    auto* timer = new QTimer(reply);
    auto watch = std::make_shared<ProgressWatch>(timer, timeoutMs_);
    // What went wrong before the answer ended: set before the reply is aborted.
    auto stopped = std::make_shared<LibraryError>();
    auto data = std::make_shared<QByteArray>();
    followRedirects(reply, service_, [this, stopped](const QUrl& to) {
        *stopped = error(LibraryError::Kind::Address,
                         QStringLiteral("The library at %1 sent its answer elsewhere (%2): that "
                                        "address was not followed.")
                             .arg(hostOf(service_), to.toDisplayString().left(200)));
    });
    connect(timer, &QTimer::timeout, reply, [reply, stopped, this] {
        *stopped = error(LibraryError::Kind::Timeout,
                         QStringLiteral("The library at %1 did not answer within %2 seconds.")
                             .arg(hostOf(service_))
                             .arg(timeoutMs_ / 1000));
        reply->abort();
    });
    const auto tooLarge = [this] {
        return error(LibraryError::Kind::Answer,
                     QStringLiteral("The library's answer is too large (over %1 MB).")
                         .arg(std::max<qint64>(1, maxAnswerBytes_ / (1024 * 1024))));
    };
    connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, stopped, tooLarge, this] {
        boundReadBuffer(reply);
        if (*stopped) return;
        // An answer comes with 200, a fault with 500; anything else is not read on, since an
        // error page may go on for ever. (Redirects are judged on their own.)
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status != 200 && status != 500 && !(status >= 300 && status < 400)) {
            *stopped =
                error(LibraryError::Kind::Answer, QStringLiteral("The library at %1 answered %2.")
                                                      .arg(hostOf(service_), statusInWords(reply)));
            reply->abort();
            return;
        }
        if (reply->header(QNetworkRequest::ContentLengthHeader).toLongLong() > maxAnswerBytes_) {
            *stopped = tooLarge();
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::readyRead, reply, [reply, watch, stopped, data, tooLarge, this] {
        if (*stopped) return;
        const qint64 before = data->size();
        data->append(reply->read(maxAnswerBytes_ + 1 - data->size()));
        watch->arrived(data->size() - before);
        if (data->size() > maxAnswerBytes_) {
            *stopped = tooLarge();
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, stopped, data, tooLarge, operation, handler] {
                reply->deleteLater();
                if (*stopped) {
                    handler({}, *stopped);
                    return;
                }
                data->append(reply->read(maxAnswerBytes_ + 1 - data->size()));
                if (data->size() > maxAnswerBytes_) {
                    handler({}, tooLarge());
                    return;
                }
                // What the network layer said, kept for when the answer has been read: the
                // reply is gone by then.
                const bool unreachable =
                    reply->error() != QNetworkReply::NoError &&
                    reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 0;
                const QString networkError = reply->errorString();
                // Read on a thread of its own: an answer of 20,000 elements is work the window
                // need not wait for.
                auto parsed = std::make_shared<ParsedAnswer>();
                auto promise = std::make_shared<QPromise<void>>();
                QFuture<void> read = promise->future();
                promise->start();
                QThreadPool::globalInstance()->start([parsed, data, promise] {
                    parsed->root = parseXml(*data, &parsed->tooMany);
                    promise->finish();
                });
                read.then(this, [this, parsed, unreachable, networkError, operation, handler] {
                    answered(*parsed, unreachable, networkError, operation, handler);
                });
            });
}

void OnlineLibrary::answered(const ParsedAnswer& parsed, bool unreachable,
                             const QString& networkError, const QString& operation,
                             const Handler& handler) {
    const auto notAnAnswer = [this] {
        return error(LibraryError::Kind::Answer,
                     QStringLiteral("The answer from %1 is not a DAISY Online answer.")
                         .arg(hostOf(service_)));
    };
    const std::optional<Node>& root = parsed.root;
    if (parsed.tooMany) {
        handler({}, error(LibraryError::Kind::Answer,
                          QStringLiteral("The library's answer holds too much to be read (over "
                                         "%1 parts).")
                              .arg(kMaxAnswerElements)));
        return;
    }
    const Node* bodyNode = nullptr;
    if (root && root->ns == kSoap && root->name == QLatin1String("Envelope"))
        if (const Node* b = root->child(QStringLiteral("Body"));
            b != nullptr && !b->children.empty())
            bodyNode = &b->children.front();
    if (bodyNode == nullptr) {
        if (unreachable) {
            handler({}, error(LibraryError::Kind::Network,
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
            fault = detail->children.front().name;
            const QString given = detail->children.front().childText(QStringLiteral("reason"));
            if (!given.isEmpty()) reason = given;
        }
        if (reason.size() > 300) reason = reason.left(300) + QStringLiteral("…");
        handler({},
                error(LibraryError::Kind::Fault, faultMessage(fault, reason, operation), fault));
        return;
    }
    if (bodyNode->name != operation + QLatin1String("Response")) {
        handler({}, notAnAnswer());
        return;
    }
    handler(Answer{*bodyNode}, LibraryError::none());
}

void OnlineLibrary::contentList(
    const QString& list, std::function<void(const QList<LibraryItem>&, const LibraryError&)> done) {
    const QByteArray body =
        envelope(QStringLiteral("getContentList"), [&list](QXmlStreamWriter& xml) {
            text(xml, QStringLiteral("id"), list);
            text(xml, QStringLiteral("firstItem"), QStringLiteral("0"));
            text(xml, QStringLiteral("lastItem"), QStringLiteral("-1"));
        });
    call(QStringLiteral("getContentList"), body,
         [done](const Answer& answer, const LibraryError& e) {
             QList<LibraryItem> items;
             if (e) {
                 done(items, e);
                 return;
             }
             const Node* contentList = answer.body.child(QStringLiteral("contentList"));
             if (contentList == nullptr) {
                 done(items,
                      error(LibraryError::Kind::Answer,
                            QStringLiteral("The library's list is missing from its answer.")));
                 return;
             }
             for (const Node& node : contentList->children) {
                 if (node.name != QLatin1String("contentItem")) continue;
                 LibraryItem item;
                 item.id = node.attribute(QStringLiteral("id"));
                 item.returnBy = node.attribute(QStringLiteral("returnBy"));
                 item.accessPermission = node.childText(QStringLiteral("accessPermission"));
                 if (const Node* label = node.child(QStringLiteral("label")))
                     item.title = label->childText(QStringLiteral("text"));
                 if (const Node* metadata = node.child(QStringLiteral("metadata"))) {
                     for (const Node& field : metadata->children) {
                         const QString value = field.text.trimmed();
                         const bool dc = field.ns == kDublinCore;
                         if (field.name == QLatin1String("meta")) {
                             item.metadata.append({field.attribute(QStringLiteral("name")),
                                                   field.attribute(QStringLiteral("content"))});
                             continue;
                         }
                         const QString key = dc ? QStringLiteral("dc:") + field.name : field.name;
                         item.metadata.append({key, value});
                         if (dc && field.name == QLatin1String("title") && item.title.isEmpty())
                             item.title = value;
                         if (dc && field.name == QLatin1String("format")) item.format = value;
                         if (dc && field.name == QLatin1String("creator"))
                             item.creators.append(value);
                         if (!dc && field.name == QLatin1String("size"))
                             item.size = value.toLongLong();
                     }
                 }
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
            text(xml, QStringLiteral("contentID"), id);
            text(xml, QStringLiteral("accessType"), QStringLiteral("DOWNLOAD"));
        });
    call(QStringLiteral("getContentResources"), body,
         [this, done](const Answer& answer, const LibraryError& e) {
             QList<LibraryResource> resources;
             if (e) {
                 done(resources, e);
                 return;
             }
             const Node* list = answer.body.child(QStringLiteral("resources"));
             for (const Node& node : list != nullptr ? list->children : std::vector<Node>{}) {
                 if (node.name != QLatin1String("resource")) continue;
                 LibraryResource resource;
                 resource.uri = service_.resolved(QUrl(node.attribute(QStringLiteral("uri"))));
                 resource.localUri = node.attribute(QStringLiteral("localURI"));
                 resource.mimeType = node.attribute(QStringLiteral("mimeType"));
                 bool ok = false;
                 resource.size = node.attribute(QStringLiteral("size")).toLongLong(&ok);
                 if (!ok || resource.size < 0) resource.size = -1;
                 resources.append(resource);
             }
             if (resources.isEmpty())
                 done(resources,
                      error(LibraryError::Kind::Answer,
                            QStringLiteral("The library named no files for this book.")));
             else
                 done(resources, LibraryError::none());
         });
}

void OnlineLibrary::returnContent(const QString& id, Done done) {
    const QByteArray body = envelope(QStringLiteral("returnContent"), [&id](QXmlStreamWriter& xml) {
        text(xml, QStringLiteral("contentID"), id);
    });
    call(QStringLiteral("returnContent"), body,
         confirmed<Answer>(QStringLiteral("returnContentResult"),
                           QStringLiteral("The library did not take the book back."), done));
}

void OnlineLibrary::addToBookshelf(const QString& id, Done done) {
    const QByteArray body =
        envelope(QStringLiteral("addContentToBookshelf"),
                 [&id](QXmlStreamWriter& xml) { text(xml, QStringLiteral("contentID"), id); });
    call(QStringLiteral("addContentToBookshelf"), body,
         confirmed<Answer>(QStringLiteral("addContentToBookshelfResult"),
                           QStringLiteral("The library did not lend the book."), done));
}

namespace {

QString labelText(const Node& node) {
    const Node* label = node.child(QStringLiteral("label"));
    return label != nullptr ? label->childText(QStringLiteral("text")) : QString();
}

}  // namespace

void OnlineLibrary::questions(
    const QList<LibraryAnswer>& answers,
    std::function<void(const LibraryQuestions&, const LibraryError&)> done) {
    const QByteArray body =
        envelope(QStringLiteral("getQuestions"), [&answers](QXmlStreamWriter& xml) {
            xml.writeStartElement(kDaisyOnline, QStringLiteral("userResponses"));
            for (const LibraryAnswer& answer : answers) {
                xml.writeEmptyElement(kDaisyOnline, QStringLiteral("userResponse"));
                xml.writeAttribute(QStringLiteral("questionID"), answer.questionId);
                if (!answer.value.isEmpty())
                    xml.writeAttribute(QStringLiteral("value"), answer.value);
            }
            xml.writeEndElement();
        });
    call(QStringLiteral("getQuestions"), body, [done](const Answer& answer, const LibraryError& e) {
        LibraryQuestions asked;
        const Node* all = e ? nullptr : answer.body.child(QStringLiteral("questions"));
        if (e || all == nullptr) {
            done(asked, e ? e
                          : error(LibraryError::Kind::Answer,
                                  QStringLiteral("The library's questions are missing from its "
                                                 "answer.")));
            return;
        }
        for (const Node& node : all->children) {
            if (node.name == QLatin1String("contentListRef")) {
                asked.contentList = node.text.trimmed();
            } else if (node.name == QLatin1String("label")) {
                asked.label = node.childText(QStringLiteral("text"));
            } else if (node.name == QLatin1String("multipleChoiceQuestion") ||
                       node.name == QLatin1String("inputQuestion")) {
                LibraryQuestion question;
                question.id = node.attribute(QStringLiteral("id"));
                question.text = labelText(node);
                question.typed = node.name == QLatin1String("inputQuestion");
                question.defaultValue = node.attribute(QStringLiteral("defaultValue"));
                if (const Node* types = node.child(QStringLiteral("inputTypes"))) {
                    bool alphanumeric = false, numeric = false;
                    for (const Node& type : types->children) {
                        const QString name = type.attribute(QStringLiteral("type"));
                        alphanumeric |= name == QLatin1String("TEXT_ALPHANUMERIC");
                        numeric |= name == QLatin1String("TEXT_NUMERIC");
                    }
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
        if (asked.questions.isEmpty() && asked.contentList.isEmpty() && asked.label.isEmpty())
            done(asked, error(LibraryError::Kind::Answer,
                              QStringLiteral("The library asked nothing that can be answered.")));
        else
            done(asked, LibraryError::none());
    });
}

namespace {

// A place inside a bm:lastmark or bm:bookmark.
LibraryLastmark placeIn(const Node& node) {
    return {node.childText(QStringLiteral("ncxRef")), node.childText(QStringLiteral("URI")),
            node.childText(QStringLiteral("timeOffset"))};
}

void writePlace(QXmlStreamWriter& xml, const LibraryLastmark& place) {
    text(xml, QStringLiteral("ncxRef"), place.ncxRef, kBookmark);
    text(xml, QStringLiteral("URI"), place.uri, kBookmark);
    text(xml, QStringLiteral("timeOffset"), place.timeOffset, kBookmark);
}

}  // namespace

void OnlineLibrary::bookmarks(
    const QString& id,
    std::function<void(const LibraryLastmark&, const QList<LibraryBookmark>&, const LibraryError&)>
        done) {
    const QByteArray body = envelope(QStringLiteral("getBookmarks"), [&id](QXmlStreamWriter& xml) {
        text(xml, QStringLiteral("contentID"), id);
        text(xml, QStringLiteral("action"), QStringLiteral("ALL"));
    });
    call(QStringLiteral("getBookmarks"), body, [done](const Answer& answer, const LibraryError& e) {
        LibraryLastmark mark;
        QList<LibraryBookmark> marks;
        const Node* object = e ? nullptr : answer.body.child(QStringLiteral("bookmarkObject"));
        const Node* set =
            object != nullptr ? object->child(QStringLiteral("bookmarkSet")) : nullptr;
        for (const Node& node : set != nullptr ? set->children : std::vector<Node>{}) {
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
    setBookmarks(id, title, mark, {}, false, std::move(done));
}

void OnlineLibrary::setBookmarks(const QString& id, const QString& title,
                                 const LibraryLastmark& mark, const QList<LibraryBookmark>& marks,
                                 bool replaceAll, Done done) {
    const QByteArray body = envelope(QStringLiteral("updateBookmarks"), [&](QXmlStreamWriter& xml) {
        text(xml, QStringLiteral("contentID"), id);
        // ADD keeps what the library holds and replaces its lastmark with the one given.
        text(xml, QStringLiteral("action"),
             replaceAll ? QStringLiteral("REPLACE_ALL") : QStringLiteral("ADD"));
        xml.writeStartElement(kDaisyOnline, QStringLiteral("bookmarkObject"));
        xml.writeNamespace(kBookmark, QStringLiteral("bm"));
        xml.writeStartElement(kBookmark, QStringLiteral("bookmarkSet"));
        xml.writeStartElement(kBookmark, QStringLiteral("title"));
        text(xml, QStringLiteral("text"), title, kBookmark);
        xml.writeEndElement();
        text(xml, QStringLiteral("uid"), id, kBookmark);
        if (mark.isSet()) {
            xml.writeStartElement(kBookmark, QStringLiteral("lastmark"));
            writePlace(xml, mark);
            xml.writeEndElement();
        }
        for (const LibraryBookmark& bookmark : marks) {
            xml.writeStartElement(kBookmark, QStringLiteral("bookmark"));
            if (!bookmark.label.isEmpty())
                xml.writeAttribute(QStringLiteral("label"), bookmark.label);
            writePlace(xml, bookmark.place);
            if (!bookmark.note.isEmpty()) {
                xml.writeStartElement(kBookmark, QStringLiteral("note"));
                text(xml, QStringLiteral("text"), bookmark.note, kBookmark);
                xml.writeEndElement();
            }
            xml.writeEndElement();
        }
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
            for (const QString& id : ids) text(xml, QStringLiteral("item"), id);
            xml.writeEndElement();
        });
    call(QStringLiteral("markAnnouncementsAsRead"), body,
         [done](const Answer&, const LibraryError& e) { done(e); });
}

BookDownload* OnlineLibrary::download(const QList<LibraryResource>& resources,
                                      const QString& destination, QObject* parent) {
    auto* download =
        new BookDownload(this, resources, destination, parent != nullptr ? parent : this);
    QTimer::singleShot(0, download, [download] { download->start(); });
    return download;
}

// --- the download of a book ---

struct BookDownload::Transfer {
    QPointer<QNetworkReply> reply;
    QFile file;
    qint64 written = 0;   // bytes of the file in hand, this answer's and earlier ones'
    qint64 received = 0;  // bytes of this answer
    bool resuming = false;
    LibraryError stopped;
    QTimer stall;
    std::optional<ProgressWatch> watch;
};

BookDownload::BookDownload(OnlineLibrary* library, const QList<LibraryResource>& resources,
                           const QString& destination, QObject* parent)
    : QObject(parent),
      library_(library),
      resources_(resources),
      destination_(QDir::cleanPath(destination)) {}

BookDownload::~BookDownload() {
    if (!over_) {
        over_ = true;
        if (transfer_ && transfer_->reply) transfer_->reply->abort();
        transfer_.reset();
        if (!staging_.isEmpty()) QDir(staging_).removeRecursively();
    }
}

void BookDownload::start() {
    for (const LibraryResource& resource : resources_) {
        if (safeResourcePath(resource.localUri).isEmpty()) {
            fail(error(LibraryError::Kind::Download,
                       QStringLiteral("The library named a file \"%1\" outside the book's folder: "
                                      "nothing was downloaded.")
                           .arg(resource.localUri.left(200))));
            return;
        }
        if (resource.size < 0) {
            fail(error(LibraryError::Kind::Download,
                       QStringLiteral("The library did not say how large \"%1\" is.")
                           .arg(resource.localUri)));
            return;
        }
        const bool plainConfirmed = library_ && (library_->plainHttpConfirmed_ ||
                                                 library_->service_.host() == resource.uri.host());
        if (!addressProblem(resource.uri, plainConfirmed).isEmpty()) {
            fail(error(LibraryError::Kind::Address,
                       QStringLiteral("The library sent a file's address that is not allowed: %1")
                           .arg(resource.uri.toDisplayString().left(200))));
            return;
        }
        total_ += resource.size;
    }
    if (!resourcesMakeABook(resources_)) {
        fail(error(LibraryError::Kind::NotABook,
                   QStringLiteral("The library's files do not make a book: there is no ncc.html, "
                                  "package file or EPUB among them.")));
        return;
    }
    const QFileInfo target(destination_);
    if (!QDir().mkpath(target.absolutePath())) {
        fail(error(LibraryError::Kind::Disk,
                   QStringLiteral("The folder %1 cannot be made.").arg(target.absolutePath())));
        return;
    }
    // Borrowed books are the reader's alone, and written only into a folder of the reader's own.
    struct stat folder {};
    if (::lstat(QFile::encodeName(target.absolutePath()).constData(), &folder) != 0 ||
        !S_ISDIR(folder.st_mode) || folder.st_uid != ::getuid()) {
        fail(error(LibraryError::Kind::Disk,
                   QStringLiteral("The folder %1 is a link or someone else's: no book is written "
                                  "into it.")
                       .arg(target.absolutePath())));
        return;
    }
    const QStorageInfo storage(target.absolutePath());
    if (storage.isValid() && storage.bytesAvailable() >= 0 &&
        storage.bytesAvailable() < total_ + 1024 * 1024) {
        fail(error(
            LibraryError::Kind::Disk,
            QStringLiteral("The disc is too full for this book: it needs %1 MB, %2 MB are free.")
                .arg(megabytes(total_), megabytes(storage.bytesAvailable()))));
        return;
    }
    // The files gather beside the destination, on the same disc, so the move in is a rename.
    staging_ =
        target.absolutePath() + QStringLiteral("/.") + target.fileName() + QStringLiteral(".part");
    QDir(staging_).removeRecursively();
    if (!QDir().mkpath(staging_) || !QFile::setPermissions(staging_, kOwnerFolder)) {
        fail(error(LibraryError::Kind::Disk,
                   QStringLiteral("The folder %1 cannot be made.").arg(staging_)));
        return;
    }
    emit progress(0, total_);
    fetch();
}

void BookDownload::fetch() {
    if (over_) return;
    if (!library_) {
        fail(error(LibraryError::Kind::Cancelled, QStringLiteral("The download was cancelled.")));
        return;
    }
    if (index_ >= resources_.size()) {
        install();
        return;
    }
    const LibraryResource& resource = resources_.at(index_);
    const QString path = staging_ + u'/' + safeResourcePath(resource.localUri);
    // Each folder made below the book's, the reader's alone as the book's is.
    QStringList missing;
    for (QString folder = QFileInfo(path).absolutePath();
         folder.size() > staging_.size() && !QFileInfo::exists(folder);
         folder = QFileInfo(folder).absolutePath())
        missing.prepend(folder);
    for (const QString& folder : std::as_const(missing))
        if (QDir().mkdir(folder)) QFile::setPermissions(folder, kOwnerFolder);

    const bool resume = transfer_ && transfer_->written > 0;
    const qint64 have = resume ? transfer_->written : 0;
    transfer_ = std::make_unique<Transfer>();
    transfer_->file.setFileName(path);
    transfer_->written = have;
    transfer_->resuming = resume;
    if (!transfer_->file.open(resume ? QIODevice::Append
                                     : QIODevice::WriteOnly | QIODevice::Truncate) ||
        !transfer_->file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        fail(error(
            LibraryError::Kind::Disk,
            QStringLiteral("%1 cannot be written: %2.").arg(path, transfer_->file.errorString())));
        return;
    }
    QNetworkRequest request(resource.uri);
    if (resume) request.setRawHeader("Range", "bytes=" + QByteArray::number(have) + '-');
    QNetworkReply* reply = library_->network_->get(request);
    boundReadBufferOnceSent(reply);
    transfer_->reply = reply;
    Transfer* t = transfer_.get();
    followRedirects(reply, resource.uri, [this, t](const QUrl& to) {
        t->stopped =
            error(LibraryError::Kind::Address,
                  QStringLiteral("The library sent \"%1\" elsewhere (%2): that address was "
                                 "not followed, and nothing of it was kept.")
                      .arg(resources_.at(index_).localUri, to.toDisplayString().left(200)));
    });
    connect(&t->stall, &QTimer::timeout, reply, [this, t] {
        t->stopped =
            error(LibraryError::Kind::Timeout, QStringLiteral("The library stopped sending \"%1\".")
                                                   .arg(resources_.at(index_).localUri));
        t->reply->abort();
    });
    t->watch.emplace(&t->stall, library_->timeoutMs_);
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, t, reply] {
        boundReadBuffer(reply);
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // Anything but the file (or the rest of it) is refused at once, unread: an error page
        // may go on for ever.
        if (status != 200 && !(status == 206 && t->resuming) && !(status >= 300 && status < 400) &&
            !t->stopped) {
            t->stopped =
                error(LibraryError::Kind::Download,
                      QStringLiteral("The library answered %1 for \"%2\": nothing of it was kept.")
                          .arg(statusInWords(reply), resources_.at(index_).localUri));
            reply->abort();
            return;
        }
        if (t->resuming && status == 200) {
            // The server sends the whole file again: start it over.
            t->file.resize(0);
            t->file.seek(0);
            t->written = 0;
            t->resuming = false;
        }
    });
    connect(reply, &QNetworkReply::readyRead, this, [this, t, reply] {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (t->stopped || (status != 200 && status != 206)) return;  // refused: not the file
        const QByteArray data = reply->readAll();
        const LibraryResource& resource = resources_.at(index_);
        if (t->written + data.size() > resource.size) {
            t->stopped = error(LibraryError::Kind::Download,
                               QStringLiteral("\"%1\" is larger than the library said (%2 bytes): "
                                              "the book was not kept.")
                                   .arg(resource.localUri)
                                   .arg(resource.size));
            reply->abort();
            return;
        }
        if (t->file.write(data) != data.size()) {
            t->stopped =
                error(LibraryError::Kind::Disk,
                      QStringLiteral("The book cannot be written (%1): the disc may be full.")
                          .arg(t->file.errorString()));
            reply->abort();
            return;
        }
        t->written += data.size();
        t->received += data.size();
        t->watch->arrived(data.size());
        emit progress(done_ + t->written, total_);
    });
    connect(reply, &QNetworkReply::finished, this, [this, t, reply] {
        reply->deleteLater();
        t->stall.stop();
        if (over_) return;
        if (t->stopped) {
            fail(t->stopped);
            return;
        }
        const LibraryResource& resource = resources_.at(index_);
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const bool failed = reply->error() != QNetworkReply::NoError || status >= 300;
        // A transfer cut short is taken up again, a few times, where it stopped: one the network
        // layer says failed, and one that ended before the length it announced, whatever the
        // network layer says.
        const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        const bool cut =
            failed ? (status == 0 || status == 200 || status == 206) &&
                         reply->error() != QNetworkReply::OperationCanceledError
                   : t->written < resource.size && announced > 0 && t->received < announced;
        if (cut && ++attempts_ < 4) {
            t->file.flush();
            fetch();
            return;
        }
        if (failed) {
            fail(error(LibraryError::Kind::Network,
                       QStringLiteral("\"%1\" could not be downloaded: %2.")
                           .arg(resource.localUri, reply->errorString())));
            return;
        }
        if (!t->file.flush()) {
            fail(error(LibraryError::Kind::Disk,
                       QStringLiteral("The book cannot be written (%1): the disc may be full.")
                           .arg(t->file.errorString())));
            return;
        }
        if (t->written != resource.size) {
            fail(error(LibraryError::Kind::Download,
                       QStringLiteral("\"%1\" is smaller than the library said (%2 of %3 bytes): "
                                      "the book was not kept.")
                           .arg(resource.localUri)
                           .arg(t->written)
                           .arg(resource.size)));
            return;
        }
        finishFile();
    });
}

void BookDownload::finishFile() {
    done_ += transfer_->written;
    transfer_->file.close();
    transfer_.reset();
    attempts_ = 0;
    ++index_;
    fetch();
}

void BookDownload::install() {
    // An older copy makes way only once the new one is whole.
    const QString old = staging_ + QStringLiteral(".old");
    QDir(old).removeRecursively();
    const bool had = QFileInfo::exists(destination_);
    if (had && !QDir().rename(destination_, old)) {
        fail(error(LibraryError::Kind::Disk,
                   QStringLiteral("%1 cannot be replaced.").arg(destination_)));
        return;
    }
    if (!QDir().rename(staging_, destination_)) {
        if (had) QDir().rename(old, destination_);
        fail(error(LibraryError::Kind::Disk,
                   QStringLiteral("%1 cannot be made.").arg(destination_)));
        return;
    }
    QDir(old).removeRecursively();
    staging_.clear();
    over_ = true;
    emit progress(total_, total_);
    emit finished(LibraryError::none());
}

void BookDownload::cancel() {
    fail(error(LibraryError::Kind::Cancelled, QStringLiteral("The download was cancelled.")));
}

void BookDownload::fail(LibraryError e) {
    if (over_) return;
    over_ = true;
    if (transfer_) {
        if (transfer_->reply) {
            transfer_->reply->disconnect(this);
            transfer_->reply->abort();
        }
        transfer_->file.close();
        transfer_.reset();
    }
    if (!staging_.isEmpty()) QDir(staging_).removeRecursively();
    staging_.clear();
    emit finished(e);
}

}  // namespace quillo::platform
