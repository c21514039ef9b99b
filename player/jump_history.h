// Where the reading was before each jump (a chosen section, a heading, a page, a bookmark, a
// time), for Back; and where Back came from, for Forward. Kept while the player runs, for the
// book open now.
#pragma once

#include "reading.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace orvalle {

class JumpHistory {
  public:
    using Position = Reading::Position;

    // A jump is made from `from`: what Back undid can no longer be done again.
    void jumped(const Position& from) {
        if (back_.size() == kMost) back_.erase(back_.begin());
        back_.push_back(from);
        forward_.clear();
    }
    // Where Back goes from `here` (kept for Forward); none when no jump was made.
    std::optional<Position> back(const Position& here) { return step(back_, forward_, here); }
    std::optional<Position> forward(const Position& here) { return step(forward_, back_, here); }
    void clear() {
        back_.clear();
        forward_.clear();
    }

  private:
    static constexpr std::size_t kMost = 100;

    static std::optional<Position> step(std::vector<Position>& from, std::vector<Position>& to,
                                        const Position& here) {
        if (from.empty()) return std::nullopt;
        const Position there = from.back();
        from.pop_back();
        to.push_back(here);
        return there;
    }

    std::vector<Position> back_;
    std::vector<Position> forward_;
};

}  // namespace orvalle
