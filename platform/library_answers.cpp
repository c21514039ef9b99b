/*
 * Turns the bytes of a SOAP answer into a tree of Nodes, builds the bytes of a request, and words
 * the protocol's faults for the reader. Reading goes over the same bytes twice, first to count and
 * then to build, so the cap on elements is met before a tree takes memory. For a request, envelope
 * opens the outer elements, hands its writer to the caller's function for the contents and closes
 * what it opened; that function must close whatever elements it starts.
 */
#include "library_answers.h"

#include <QXmlStreamReader>

namespace quillo::platform {

std::optional<Node> readAnswer(const QByteArray& data, bool* tooMany) {
    // Counted first, without building anything: an answer of too many elements costs no more
    // than its bytes.
    {
        QXmlStreamReader counter(data);
        std::size_t count = 0;
        // Malformed XML ends the count early without a verdict: the building pass meets the same
        // error and returns nothing.
        while (!counter.atEnd() && counter.readNext() != QXmlStreamReader::Invalid)
            if (counter.isStartElement() && ++count > kMaxAnswerElements) {
                // The flag is only ever set to true here, so the caller must start it at false.
                if (tooMany != nullptr) *tooMany = true;
                return std::nullopt;
            }
    }
    QXmlStreamReader reader(data);
    // The elements still open, outermost first. A finished one is moved into its parent, so the
    // tree is built from the leaves up and root is filled only when the outermost element closes.
    std::vector<Node> open;
    std::optional<Node> root;
    std::size_t elements = 0;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
            case QXmlStreamReader::DTD:
            case QXmlStreamReader::EntityReference:
                return std::nullopt;
            case QXmlStreamReader::StartElement:
                // Tested before the push: 64 open elements are allowed, and one nested inside the
                // 64th ends the reading.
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
                // Text may come in pieces, so it is appended: an element with x before a child and
                // z after it holds xz. White space between elements gathers here too, which is why
                // childText trims.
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
    // Both tests are needed: stray content after the root is an error although root is already
    // filled.
    if (reader.hasError() || !root) return std::nullopt;
    return root;
}

// The first name that matches decides; an unknown or empty fault gets the last sentence. The
// reason brings its own leading space and brackets, so "no such id" ends a sentence as "that (no
// such id)." and an empty reason leaves no gap.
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

QByteArray envelope(const QString& operation,
                    const std::function<void(QXmlStreamWriter&)>& content) {
    QByteArray out;
    QXmlStreamWriter xml(&out);
    xml.writeStartDocument();
    // Written before the first element starts, both declarations land on Envelope and serve the
    // elements inside it.
    xml.writeNamespace(kSoap, QStringLiteral("s"));
    xml.writeDefaultNamespace(kDaisyOnline);
    xml.writeStartElement(kSoap, QStringLiteral("Envelope"));
    xml.writeStartElement(kSoap, QStringLiteral("Body"));
    xml.writeStartElement(kDaisyOnline, operation);
    // An operation without parameters passes an empty function, and calling that would throw.
    if (content) content(xml);
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndDocument();
    return out;
}

void writeText(QXmlStreamWriter& xml, const QString& name, const QString& value,
               const QString& ns) {
    xml.writeTextElement(ns, name, value);
}

}  // namespace quillo::platform
