/*
 * Turns the state of a book and its reading into sentences to be heard, and a typed time into
 * seconds. The functions keep no state; what they need is passed in. entryName() and time() supply
 * the names and durations that place() and whereAmI() put into their sentences. whereAmI() chooses
 * between three accounts: a short one for what is not a book, one by phrases for sections without
 * recorded audio, and one by time for the rest.
 */
#include "spoken.h"

#include "book.h"
#include "reading.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace orvalle {

QString Spoken::entryName(const Book& book, std::size_t entry) {
    // An entry past the end gets an empty title and so falls through to the numbered name instead
    // of reading out of bounds. A title of blanks counts as none, but other titles are returned
    // untrimmed.
    const QString title =
        entry < book.size() ? QString::fromStdString(book.entries[entry].title) : QString();
    if (!title.trimmed().isEmpty()) return title;
    // A book's entry that has no name at all is still named, by its place in the list.
    return book.kind == Book::Kind::AudioCD ? tr("Track %1").arg(entry + 1)
                                            : tr("Untitled %1").arg(entry + 1);
}

QString Spoken::contents(const Book& book) {
    const int count = static_cast<int>(book.size());
    switch (book.kind) {
        case Book::Kind::AudioCD:
            // tr() puts in the count before arg() puts in the title, so a "%n" inside a title is
            // not taken for the number.
            if (!book.title.empty())
                return tr("%1, an audio CD, %n track(s).", nullptr, count)
                    .arg(QString::fromStdString(book.title));
            return tr("An audio CD, %n track(s).", nullptr, count);
        case Book::Kind::Daisy: {
            const QString title = QString::fromStdString(book.title);
            const QString said = tr("%1, %n section(s).", nullptr, count)
                                     .arg(title.trimmed().isEmpty() ? tr("A book") : title);
            return book.fixedLayout
                       ? said + QLatin1Char(' ') +
                             tr("Its pages are not drawn here: it is read as text and recording.")
                       : said;
        }
        case Book::Kind::Nothing:
            // With no problem to tell, the break leads to the general sentence at the end.
            if (!book.problem.empty()) return QString::fromStdString(book.problem);
            break;
    }
    return tr("No audio or Daisy available. Try another CD.");
}

QString Spoken::time(double seconds) {
    // Rounded before it is split, so 59.6 gives "1 minute" and not "60 seconds"; negative times
    // count as 0.
    const long total = std::lround(std::max(0.0, seconds));
    const long hours = total / 3600, minutes = total / 60 % 60, rest = total % 60;
    QStringList parts;
    if (hours > 0) parts << tr("%n hour(s)", nullptr, static_cast<int>(hours));
    if (minutes > 0) parts << tr("%n minute(s)", nullptr, static_cast<int>(minutes));
    // Seconds are dropped once there are hours: 3725 is said as 1 hour 2 minutes. They are said
    // when there are no minutes either, so that 0 gives "0 seconds" and not an empty text.
    if (hours == 0 && (rest > 0 || minutes == 0))
        parts << tr("%n second(s)", nullptr, static_cast<int>(rest));
    return parts.join(QLatin1Char(' '));
}

QString Spoken::place(const Book& book, std::size_t section, double seconds) {
    return tr("%1, at %2").arg(entryName(book, section), time(seconds));
}

std::optional<double> Spoken::timeFrom(const QString& text) {
    const QStringList parts = text.trimmed().split(QLatin1Char(':'));
    // Keeps the loop within the three places of values. Empty text still splits into one empty
    // part, which fails as a number below.
    if (parts.size() > 3) return std::nullopt;
    long values[3] = {};
    for (int i = 0; i < parts.size(); ++i) {
        bool number = false;
        const QString part = parts[i].trimmed();
        values[i] = part.toLong(&number);
        // Whole numbers; after the first, minutes and seconds of two digits at most, below 60.
        if (!number || values[i] < 0 || part.startsWith(QLatin1Char('+')) ||
            (i > 0 && (part.size() > 2 || values[i] >= 60)))
            return std::nullopt;
    }
    // A single number means minutes, not seconds: "5" gives 300, as "5:00" does, and "1:02:03"
    // gives 3723. The first number has no upper limit, so "90:00" is accepted as 5400.
    switch (parts.size()) {
        case 1:
            return values[0] * 60.0;
        case 2:
            return values[0] * 60.0 + values[1];
        default:
            return values[0] * 3600.0 + values[1] * 60.0 + values[2];
    }
}

QString Spoken::whereAmI(const Book& book, Reading& reading, std::size_t section) {
    if (book.empty()) return tr("No disc to read.");
    // The empty book has to be ruled out before this, because size() - 1 would wrap around at 0. A
    // section past the end is taken as the last one.
    section = std::min(section, book.size() - 1);
    if (!book.isBook()) {
        QString text =
            tr("%1, %2 of %3.").arg(entryName(book, section)).arg(section + 1).arg(book.size());
        if (reading.state() != Reading::State::Stopped)
            text += QLatin1Char(' ') + tr("%1 played.").arg(time(reading.elapsedInSection()));
        return text;
    }
    // Sentences, each a pause when heard: the section, its page, the time in the section, the
    // time in the book. A time that is not known (clips that run to their file's end have no
    // length until they play) is left out rather than guessed.
    QStringList sentences;
    sentences << tr("%1, section %2 of %3.")
                     .arg(entryName(book, section))
                     .arg(section + 1)
                     .arg(book.size());
    if (const auto page = book.pageOf(section))
        sentences
            << tr("Page %1.").arg(QString::fromStdString(book.entries[*page].title).trimmed());
    // The section asked about need not be the one being read. When it is not, no position within
    // it is claimed: the phrases are only counted, or the time read in it is taken as 0.
    const bool here = reading.position() && reading.position()->section == section;
    const std::vector<Reading::Clip>& clips = reading.clips(section);
    // One clip with audio is enough to make the section count as recorded, and a section without
    // clips also goes by time.
    const bool spoken =
        !clips.empty() && std::none_of(clips.begin(), clips.end(),
                                       [](const auto& clip) { return !clip.audio.empty(); });
    if (spoken) {
        // Read by speech: where it is among the phrases, and the share of the sections.
        const std::vector<TextLocation> phrases = reading.phrases(section);
        // The current clip is looked up by its text location, since clip and phrase indexes need
        // not agree; if it is not found, the number of phrases is said instead.
        const auto at =
            here ? std::find(phrases.begin(), phrases.end(), clips[reading.position()->clip].text)
                 : phrases.end();
        if (at != phrases.end())
            sentences << tr("Phrase %1 of %2.").arg(at - phrases.begin() + 1).arg(phrases.size());
        else
            sentences << tr("%n phrase(s).", nullptr, static_cast<int>(phrases.size()));
        // Counts the sections before this one, not the phrases within it: the fourth of 12 gives 3
        // / 12, 25 percent.
        sentences << tr("%1 percent of the book read.")
                         .arg(std::lround(100.0 * static_cast<double>(section) /
                                          static_cast<double>(book.size())));
        return sentences.join(QLatin1Char(' '));
    }
    const double read = here ? reading.elapsedInSection() : 0;
    if (reading.timed(section))
        sentences << tr("%1 read, %2 left in the section.")
                         .arg(time(read), time(reading.duration(section) - read));
    else
        sentences << tr("%1 read in the section.").arg(time(read));
    const std::optional<double> before = reading.timeBefore(section);
    const std::optional<double> total = reading.totalTime();
    // A total of 0 would be divided by below, so it is treated like an unknown one. Without the
    // time before this section, nothing is said of the book.
    if (before && total && *total > 0) {
        sentences << tr("%1 read, %2 left in the book.")
                         .arg(time(*before + read), time(*total - *before - read));
        // With 600 seconds before, 60 read and a total of 3600, this says 18 percent. The clamp
        // keeps it within 0 to 100 if the time read runs past the total.
        sentences << tr("%1 percent of the book read.")
                         .arg(std::clamp(std::lround(100.0 * (*before + read) / *total), 0L, 100L));
    } else if (before) {
        sentences << tr("%1 read in the book.").arg(time(*before + read));
    }
    return sentences.join(QLatin1Char(' '));
}

}  // namespace orvalle
