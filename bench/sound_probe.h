// What the audio sink receives, and when: the player's sink is a bin that converts to 44.1 kHz
// mono samples and renders them in real time (a sink that syncs to the clock) into a pipe that a
// thread of this process reads, noting when each chunk arrives. Silence shows as arrivals falling
// behind the audio received so far.
#pragma once

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quillo::bench {

class SoundProbe {
  public:
    using Clock = std::chrono::steady_clock;
    struct Chunk {
        Clock::time_point arrived;
        std::size_t bytes;
    };

    SoundProbe() {
        if (::pipe(fds_) != 0) std::abort();
        reader_ = std::thread([this] {
            char buffer[65536];
            for (;;) {
                const ssize_t got = ::read(fds_[0], buffer, sizeof buffer);
                if (got <= 0) break;
                std::lock_guard<std::mutex> lock(mutex_);
                chunks_.push_back({Clock::now(), static_cast<std::size_t>(got)});
            }
        });
    }
    ~SoundProbe() {
        ::close(fds_[1]);
        reader_.join();
        ::close(fds_[0]);
    }
    SoundProbe(const SoundProbe&) = delete;
    SoundProbe& operator=(const SoundProbe&) = delete;

    // For QUILLO_AUDIO_SINK.
    std::string sinkDescription() const {
        return "audioconvert ! audioresample ! audio/x-raw,format=S16LE,channels=1,rate=44100 ! "
               "fdsink sync=true fd=" +
               std::to_string(fds_[1]);
    }
    std::vector<Chunk> chunks() {
        std::lock_guard<std::mutex> lock(mutex_);
        return chunks_;
    }
    void clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        chunks_.clear();
    }
    bool heardAnything() {
        std::lock_guard<std::mutex> lock(mutex_);
        return !chunks_.empty();
    }
    Clock::time_point firstArrival() {
        std::lock_guard<std::mutex> lock(mutex_);
        return chunks_.empty() ? Clock::time_point{} : chunks_.front().arrived;
    }
    // How far each chunk arrived behind the audio received before it, in seconds: a silence
    // in the stream raises it by its length.
    static std::vector<double> lags(const std::vector<Chunk>& chunks) {
        std::vector<double> out;
        if (chunks.empty()) return out;
        double audio = 0;
        const Clock::time_point start = chunks.front().arrived;
        for (const Chunk& chunk : chunks) {
            out.push_back(std::chrono::duration<double>(chunk.arrived - start).count() - audio);
            audio += chunk.bytes / 2.0 / 44100.0;
        }
        return out;
    }

  private:
    int fds_[2] = {-1, -1};
    std::thread reader_;
    std::mutex mutex_;
    std::vector<Chunk> chunks_;
};

}  // namespace quillo::bench
