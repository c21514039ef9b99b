// The sleep timer without a window: a reading of plain Books with a fake player, and what the
// timer says, fades and pauses.
#include "sleep_timer.h"
#include "book.h"
#include "fake_media_player.h"
#include "qtest_outcome.h"
#include "reading.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

#include <string>
#include <vector>

namespace orvalle {
namespace {

using quillo::test::FakeMediaPlayer;

// Two sections of one timed clip each: the first 100 s, the second 5 s.
Book twoSections() {
    std::vector<Book::Entry> entries(2);
    entries[0].title = "One";
    entries[1].title = "Two";
    return Book(Book::Kind::Daisy, std::move(entries), [](std::size_t entry) {
        Book::Clip clip;
        clip.audio = entry == 0 ? "one.mp3" : "two.mp3";
        clip.begin = 0;
        clip.end = entry == 0 ? 100.0 : 5.0;
        clip.text = {"t#" + std::to_string(entry), "", ""};
        Book::Clips clips;
        clips.list = {clip};
        return clips;
    });
}

// A reading of twoSections() under way, and a sleep timer over it.
struct Playing {
    FakeMediaPlayer player;
    Reading reading{player};
    const Book book = twoSections();
    SleepTimer timer{reading, [] { return 1.0; }};
    Playing() {
        reading.setBook(&book);
        reading.play(0);
    }
};

}  // namespace

class SleepTimerTest : public QObject {
    Q_OBJECT

  private slots:
    void init() { qunsetenv("ORVALLE_SLEEP_MINUTE_SECONDS"); }

    void minutesWarnFadeThenPauseTheReadingAndSayIt() {
        // A minute of 2 s: the warning comes in its first half, the fade (the last ten
        // seconds, more than the whole minute here) from the start, and the end pauses.
        qputenv("ORVALLE_SLEEP_MINUTE_SECONDS", "2");
        Playing playing;
        Reading& reading = playing.reading;
        SleepTimer& timer = playing.timer;
        QStringList said;
        connect(&timer, &SleepTimer::said, [&](const QString& words) { said << words; });
        std::vector<double> shares;
        std::vector<int> voices;
        connect(&timer, &SleepTimer::soundFaded, [&] { shares.push_back(timer.soundShare()); });
        connect(&timer, &SleepTimer::voiceFaded, [&] { voices.push_back(timer.speechVolume()); });
        QSignalSpy ended(&timer, &SleepTimer::ended);
        timer.set(1, reading.section());
        QCOMPARE(*timer.minutes(), 1);
        QTRY_COMPARE(ended.count(), 1);
        QCOMPARE(said, (QStringList{"The reading pauses in 1 minute(s).",
                                    "The reading pauses in one minute.",
                                    "Sleep timer: the reading is paused; your place is kept."}));
        QCOMPARE(reading.state(), Reading::State::Paused);
        QVERIFY(!timer.minutes());
        // Down towards silence, then back to the reader's own volume.
        QVERIFY(shares.size() >= 3);
        QCOMPARE(shares.back(), 1.0);
        for (std::size_t i = 1; i + 1 < shares.size(); ++i) QVERIFY(shares[i] <= shares[i - 1]);
        QVERIFY(shares[shares.size() - 2] < 0.95);
        QCOMPARE(voices.back(), 0);
        QVERIFY(*std::min_element(voices.begin(), voices.end()) < 0);
    }

    void theEndOfTheSectionPausesWhenTheNextOneBegins() {
        Playing playing;
        Reading& reading = playing.reading;
        SleepTimer& timer = playing.timer;
        QSignalSpy said(&timer, &SleepTimer::said);
        timer.set(0, reading.section());
        QCOMPARE(said.takeFirst().at(0).toString(),
                 QStringLiteral("The reading pauses at the end of this section."));
        QTest::qWait(300);
        QCOMPARE(reading.state(), Reading::State::Playing);  // 100 s are left: no warning yet
        QVERIFY(said.isEmpty());
        playing.player.end();  // section One read to its end: Two begins, and the timer pauses it
        QTRY_COMPARE(reading.state(), Reading::State::Paused);
        QCOMPARE(*reading.section(), std::size_t{1});
        QCOMPARE(said.takeLast().at(0).toString(),
                 QStringLiteral("Sleep timer: the reading is paused; your place is kept."));
    }

    void offIsSaidOnlyWhenItWasOn() {
        FakeMediaPlayer player;
        Reading reading(player);
        SleepTimer timer(reading, [] { return 1.0; });
        QSignalSpy said(&timer, &SleepTimer::said);
        timer.set(std::nullopt, std::nullopt);
        QVERIFY(said.isEmpty());
        timer.set(30, std::nullopt);
        timer.set(std::nullopt, std::nullopt);
        QCOMPARE(said.count(), 2);
        QCOMPARE(said.at(1).at(0).toString(), QStringLiteral("Sleep timer off."));
        QVERIFY(!timer.minutes());
    }
};

}  // namespace orvalle

QUILLO_QTEST_CORE_MAIN(orvalle::SleepTimerTest)
#include "sleep_timer_test.moc"
