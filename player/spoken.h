// What the window says and shows in words, made from the book and its reading: the names of
// entries, what a disc holds, times as they are heard, and where the reader is.
#pragma once

#include <QCoreApplication>
#include <QString>

#include <cstddef>
#include <optional>

namespace orvalle {

class Book;
class Reading;

class Spoken {
    Q_DECLARE_TR_FUNCTIONS(orvalle::Spoken)

  public:
    // An entry as the list shows it: a track's number, a section's title; an untitled section
    // still gets a name a screen reader can speak.
    static QString entryName(const Book& book, std::size_t entry);
    // What is in the drive now, in a few words.
    static QString contents(const Book& book);
    // In words, as it is heard: "1 minute 5 seconds", not "1:05" read out with its colon.
    static QString time(double seconds);
    // Where the reading is in `section` and in the book or disc.
    static QString whereAmI(const Book& book, Reading& reading, std::size_t section);
    // A place: its entry and the time into it ("Chapter 1, at 5 seconds").
    static QString place(const Book& book, std::size_t section, double seconds);
    // A time as a reader writes it: minutes ("90"), minutes and seconds ("1:30"), or hours,
    // minutes and seconds ("1:02:03"), in seconds; none when it is no time.
    static std::optional<double> timeFrom(const QString& text);
};

}  // namespace orvalle
