#include "sleep_timer.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace orvalle {

namespace {

constexpr int kTickMs = 200;

}  // namespace

SleepTimer::SleepTimer(Reading& reading, std::function<double()> speed, QObject* parent)
    : QObject(parent), reading_(reading), speed_(std::move(speed)) {
    tick_.setInterval(kTickMs);
    connect(&tick_, &QTimer::timeout, this, [this] { tick(); });
}

void SleepTimer::set(std::optional<int> minutes, std::optional<std::size_t> section) {
    const bool wasSet = minutes_.has_value();
    endFade();
    minutes_ = minutes;
    minute_ = minuteMs();
    warned_ = false;
    if (!minutes) {
        tick_.stop();
        if (wasSet) emit said(tr("Sleep timer off."));
        return;
    }
    if (*minutes == 0) {
        section_ = section;
        since_.invalidate();
        emit said(tr("The reading pauses at the end of this section."));
    } else {
        section_.reset();
        since_.start();
        emit said(tr("The reading pauses in %n minute(s).", nullptr, *minutes));
    }
    tick_.start();
}

qint64 SleepTimer::msLeft() const {
    if (!minutes_) return -1;
    if (*minutes_ > 0) return std::max<qint64>(0, qint64(*minutes_) * minute_ - since_.elapsed());
    // The end of the section: known where the section's clips are timed.
    const std::optional<std::size_t> section = reading_.section();
    if (!section || !reading_.timed(*section)) return -1;
    const double left = reading_.duration(*section) - reading_.elapsedInSection();
    return std::max<qint64>(0, static_cast<qint64>(left * 1000 / speed_()));
}

void SleepTimer::tick() {
    if (!minutes_) return tick_.stop();
    // The end of the section: the next one has begun, or the first one read since it was set.
    if (*minutes_ == 0) {
        const std::optional<std::size_t> now = reading_.section();
        if (!section_) section_ = now;
        if (now && section_ && *now != *section_) return sleepNow();
    }
    const qint64 left = msLeft();
    if (left < 0) return;
    // A minute before, unless less than the fade is left (the end of a section that is nearly
    // read); a minute made shorter than the fade, for trying the timer out, warns in its first
    // half.
    if (left <= minute_ && left > std::min<qint64>(kFadeMs, minute_ / 2) && !warned_) {
        warned_ = true;
        emit said(tr("The reading pauses in one minute."));
    }
    // Its time is up; or the section read to its end was the book's last.
    if (left == 0 && (*minutes_ > 0 || reading_.state() != Reading::State::Playing))
        return sleepNow();
    // The last ten seconds fade out; nothing fades while nothing is heard.
    if (left <= kFadeMs && reading_.state() == Reading::State::Playing)
        fadeTo(static_cast<double>(left) / kFadeMs);
}

void SleepTimer::fadeTo(double soundShare) {
    if (soundShare != soundShare_) {
        soundShare_ = soundShare;
        emit soundFaded();
    }
    const int speechVolume = static_cast<int>(std::lround(-200 * (1 - soundShare)));
    if (speechVolume != speechVolume_) {
        speechVolume_ = speechVolume;
        emit voiceFaded();
    }
}

void SleepTimer::sleepNow() {
    const bool heard = reading_.state() == Reading::State::Playing;
    if (heard) reading_.pause();
    minutes_.reset();
    tick_.stop();
    endFade();
    emit ended();
    emit said(heard ? tr("Sleep timer: the reading is paused; your place is kept.")
                    : tr("The sleep timer has ended."));
}

void SleepTimer::endFade() {
    fadeTo(1);
}

qint64 SleepTimer::minuteMs() {
    bool ok = false;
    const double seconds = qEnvironmentVariable("ORVALLE_SLEEP_MINUTE_SECONDS").toDouble(&ok);
    return ok && seconds > 0 ? static_cast<qint64>(seconds * 1000) : 60000;
}

}  // namespace orvalle
