// The protocol's words on the wire: the SOAP envelope of a request, an answer read as a small
// tree of elements with caps on its size, and the protocol's faults in the reader's words.
#pragma once

#include <QByteArray>
#include <QString>
#include <QXmlStreamAttributes>
#include <QXmlStreamWriter>

#include <functional>
#include <optional>
#include <vector>

namespace quillo::platform {

inline const QString kDaisyOnline = QStringLiteral("http://www.daisy.org/ns/daisy-online/");
inline const QString kBookmark = QStringLiteral("http://www.daisy.org/z3986/2005/bookmark/");
inline const QString kSoap = QStringLiteral("http://schemas.xmlsoap.org/soap/envelope/");
inline const QString kDublinCore = QStringLiteral("http://purl.org/dc/elements/1.1/");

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

// The most elements an answer may hold: a list of thousands of books holds far fewer, and each
// element read costs memory.
constexpr std::size_t kMaxAnswerElements = 20000;

// The document's root element, or nothing when it is not well-formed XML, declares a DTD (an
// answer never needs one, and entities are a way to make a small answer huge), nests deeper
// than any answer does, or holds more than kMaxAnswerElements elements (then `tooMany`).
std::optional<Node> readAnswer(const QByteArray& data, bool* tooMany = nullptr);

// What the reader is told of one of the protocol's faults.
QString faultMessage(const QString& fault, const QString& reason, const QString& operation);

// Writes one SOAP request: the operation's element in the protocol's namespace, its contents
// written by `content`.
QByteArray envelope(const QString& operation,
                    const std::function<void(QXmlStreamWriter&)>& content);

// An element `name` holding `value`, in the protocol's namespace unless told another.
void writeText(QXmlStreamWriter& xml, const QString& name, const QString& value,
               const QString& ns = kDaisyOnline);

}  // namespace quillo::platform
