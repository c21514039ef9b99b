/*
 * Walks Qt's sentence boundaries from start to end, in a QString as the finder needs, and gives
 * each piece back as UTF-8.
 */
#include "sentences.h"

#include <QString>
#include <QTextBoundaryFinder>

namespace orvalle {

std::vector<std::string> sentencesOf(const std::string& text) {
    const QString whole = QString::fromStdString(text);
    std::vector<std::string> sentences;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Sentence, whole);
    qsizetype start = 0;
    while (start < whole.size()) {
        qsizetype end = finder.toNextBoundary();
        // Without a further boundary, the rest is taken as the last sentence, which also ends the
        // loop.
        if (end < 0) end = whole.size();
        const QString sentence = whole.mid(start, end - start).trimmed();
        if (!sentence.isEmpty()) sentences.push_back(sentence.toStdString());
        start = end;
    }
    return sentences;
}

}  // namespace orvalle
