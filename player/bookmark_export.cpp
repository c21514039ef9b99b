/*
 * Turns a title and a list of marks into plain text or a web page, and puts finished contents on
 * the disc. text() and html() only build strings and share no state. write() encodes whatever
 * contents it is given and turns the outcome of writeWhole() into a sentence. So a caller builds
 * first and writes second, and a failure of the disc shows in write() alone.
 */
#include "bookmark_export.h"

#include "reader_files.h"

#include <QStringList>

namespace orvalle {

QString BookmarkExport::text(const QString& title, const QList<ExportedBookmark>& marks) {
    QStringList lines{tr("Bookmarks in %1").arg(title), QString()};
    int number = 0;
    for (const ExportedBookmark& mark : marks) {
        // The number goes in first and the name last: arg() does not look again at what it has
        // just put in, so a "%1" typed in a name stays as typed.
        lines << QStringLiteral("%1. %2").arg(++number).arg(mark.name);
        lines << QStringLiteral("   ") + mark.where;
        if (!mark.colour.isEmpty())
            lines << QStringLiteral("   ") + tr("Colour: %1").arg(mark.colour);
        if (!mark.note.isEmpty()) {
            lines << QStringLiteral("   ") + tr("Note:");
            for (const QString& line : mark.note.split(QLatin1Char('\n')))
                lines << QStringLiteral("     ") + line;
        }
        lines << QString();
    }
    if (marks.isEmpty()) lines << tr("This book has no bookmarks.") << QString();
    return lines.join(QLatin1Char('\n'));
}

QString BookmarkExport::html(const QString& title, const QString& language,
                             const QList<ExportedBookmark>& marks) {
    // Everything the book or the reader wrote is escaped: a title or a note is text, never markup.
    const QString heading = tr("Bookmarks in %1").arg(title).toHtmlEscaped();
    QString page = QStringLiteral("<!DOCTYPE html>\n<html");
    if (!language.isEmpty()) page += QStringLiteral(" lang=\"%1\"").arg(language.toHtmlEscaped());
    // One arg() fills both places marked %1 with the heading. It runs on this piece before it
    // joins the page, so nothing already in the page is taken for a marker.
    page += QStringLiteral(
                ">\n<head>\n<meta charset=\"utf-8\">\n<title>%1</title>\n</head>\n<body>\n"
                "<h1>%1</h1>\n")
                .arg(heading);
    if (marks.isEmpty())
        page +=
            QStringLiteral("<p>%1</p>\n").arg(tr("This book has no bookmarks.").toHtmlEscaped());
    else
        page += QStringLiteral("<ol>\n");
    for (const ExportedBookmark& mark : marks) {
        page += QStringLiteral("<li>\n<h2>%1</h2>\n<p>%2</p>\n")
                    .arg(mark.name.toHtmlEscaped(), mark.where.toHtmlEscaped());
        if (!mark.colour.isEmpty())
            page += QStringLiteral("<p>%1</p>\n")
                        .arg(tr("Colour: %1").arg(mark.colour).toHtmlEscaped());
        if (!mark.note.isEmpty()) {
            // Each line is escaped before the breaks go in; escaping the joined note would turn
            // the breaks themselves into visible text.
            QStringList lines;
            for (const QString& line : mark.note.split(QLatin1Char('\n')))
                lines << line.toHtmlEscaped();
            page += QStringLiteral("<p>%1<br>\n%2</p>\n")
                        .arg(tr("Note:").toHtmlEscaped(), lines.join(QStringLiteral("<br>\n")));
        }
        page += QStringLiteral("</li>\n");
    }
    if (!marks.isEmpty()) page += QStringLiteral("</ol>\n");
    page += QStringLiteral("</body>\n</html>\n");
    return page;
}

bool BookmarkExport::write(const QString& path, const QString& contents, QString* error) {
    QString reason;
    // `reason` is used for the last two outcomes, which share the message below. `error` must not
    // be null, and is left untouched on success.
    switch (writeWhole(path, contents.toUtf8(), false, &reason)) {
        case WriteOutcome::Written:
            return true;
        case WriteOutcome::NotWhole:
            *error = tr("The bookmarks cannot be exported to %1: the file could not be written "
                        "whole (is the disc full?).")
                         .arg(path);
            return false;
        case WriteOutcome::NotOpened:
        case WriteOutcome::NotReplaced:
            break;
    }
    *error = tr("The bookmarks cannot be exported to %1: %2.").arg(path, reason);
    return false;
}

}  // namespace orvalle
