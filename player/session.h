// The reading session's commands beyond the five buttons, without a window: the speed, phrase and
// ten-second moves, headings and pages, go to time, the links of the text, Back and Forward, and
// Where Am I. It answers in words through `said` (every sentence made by Spoken or here), and
// asks the window, which holds the list, to show or read a section.
#pragma once

#include "book.h"
#include "jump_history.h"
#include "reading.h"

#include <QObject>
#include <QString>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace orvalle {

class Session : public QObject {
    Q_OBJECT
  public:
    // `book` and `reading` outlive it; `selected` is the entry the reader chose in the list, if
    // any, which is where a command starts when nothing is being read.
    Session(const Book& book, Reading& reading,
            std::function<std::optional<std::size_t>()> selected, QObject* parent = nullptr);

    // The entry being read, else the one selected; none without a book.
    std::optional<std::size_t> currentSection() const;

    // Speed: one step of 0.1 faster (> 0) or slower (< 0), from 0.5 to 3.0, or normal (0).
    void changeSpeed(int direction);
    // The speed nearest `speed` among the steps, said as changeSpeed says it.
    void setSpeed(double speed);
    double speed() const { return speed_; }

    void nextPhrase();
    void previousPhrase();
    void skipSeconds(double seconds);

    // Headings of the chosen level or above (1 to 6; 6 takes every heading).
    void nextHeading();
    void previousHeading();
    void setHeadingLevel(int level);
    void nextPage();
    void previousPage();
    // The page the book numbers so ("12", "xii", "A-3").
    void goToPage(const QString& page);

    // Reads from a time given in words (goToTime) or in seconds, into the section or the book.
    void goToTime(const QString& time, bool inBook);
    void goToSeconds(double seconds, bool inBook);

    // Reads from `to`, the reading's place before it kept for Back; false when the book has no
    // such place.
    bool jumpTo(const Reading::Position& to);
    // Remembers the reading's place for Back, before a jump made elsewhere.
    void jumpFrom();
    // `from` kept for Back, as a jump made from there.
    void jumpedFrom(const Reading::Position& from) { jumps_.jumped(from); }
    // Back to where the reading was before the last jump, and Forward again; each says where.
    void goBack();
    void goForward();
    // A new book: no jump to go back to.
    void forgetJumps() { jumps_.clear(); }

    // Where a link written in a phrase's text leads among the book's phrases; none: out of it.
    std::optional<Reading::Position> linkTarget(const TextLocation& from,
                                                const std::string& link) const;

    void whereAmI();

  signals:
    // An answer for the reader, said at once.
    void said(const QString& text);
    // The window reads `section` from its start (a heading, a page), as Play on it does.
    void sectionAsked(std::size_t section);
    // The reading is about to go to `section`: the window shows it as the one read (`back`: a
    // place of Back or Forward, which is no new start).
    void jumping(std::size_t section, bool back);
    void speedChanged();

  private:
    void say(const QString& text);
    void saySpeed(int direction, double before);
    void goThroughJumps(bool back);

    const Book& book_;
    Reading& reading_;
    std::function<std::optional<std::size_t>()> selected_;
    double speed_ = 1.0;
    int headingLevel_ = 6;
    JumpHistory jumps_;
};

}  // namespace orvalle
