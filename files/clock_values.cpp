/*
 * Turns the text of a time into seconds, or nullopt when it does not fit a known form.
 * parseClockValue strips the text, then a colon sends it to clock and its absence to timecount.
 * Both read digits through helpers that advance a position, so that the caller can judge what
 * follows them. A sign is not a digit, so negative times are refused.
 */
#include "clock_values.h"

#include <cmath>

namespace quillo {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Digits with an optional fraction ("12", "12.5", ".5"); advances `at`. nullopt when there is
// no digit at all.
std::optional<double> number(std::string_view text, std::size_t& at) {
    // The position stops at the first character that does not belong, for the caller to check.
    // "12." passes as 12, while "." alone has no digit and fails.
    double value = 0;
    bool digits = false;
    while (at < text.size() && isDigit(text[at])) {
        value = value * 10 + (text[at++] - '0');
        digits = true;
        if (value > 1e12) return std::nullopt;
    }
    if (at < text.size() && text[at] == '.') {
        ++at;
        double scale = 0.1;
        while (at < text.size() && isDigit(text[at])) {
            value += (text[at++] - '0') * scale;
            scale /= 10;
            digits = true;
        }
    }
    if (!digits) return std::nullopt;
    return value;
}

// Whole digits only, for the hours and minutes of a clock ("01", "1").
std::optional<double> wholeNumber(std::string_view text, std::size_t& at) {
    const std::size_t start = at;
    double value = 0;
    while (at < text.size() && isDigit(text[at])) {
        value = value * 10 + (text[at++] - '0');
        if (value > 1e12) return std::nullopt;
    }
    if (at == start) return std::nullopt;
    return value;
}

std::string_view trimmed(std::string_view text) {
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!text.empty() && space(text.front())) text.remove_prefix(1);
    while (!text.empty() && space(text.back())) text.remove_suffix(1);
    return text;
}

// "hh:mm:ss.f" or "mm:ss.f"; nullopt when it is not one.
std::optional<double> clock(std::string_view text) {
    double parts[3];
    int count = 0;
    std::size_t at = 0;
    for (;;) {
        const bool last = text.find(':', at) == std::string_view::npos;
        std::optional<double> part = last ? number(text, at) : wholeNumber(text, at);
        // Checked before the store, so a fourth field is refused instead of being written past the
        // end of `parts`.
        if (!part || count == 3) return std::nullopt;
        parts[count++] = *part;
        if (last) break;
        if (at >= text.size() || text[at] != ':') return std::nullopt;
        ++at;
    }
    if (at != text.size() || count < 2) return std::nullopt;
    // Minutes and seconds of a clock stay below 60.
    const double seconds = parts[count - 1];
    const double minutes = parts[count - 2];
    if (seconds >= 60 || minutes >= 60) return std::nullopt;
    // "1:02:03.5" gives 3600 + 120 + 3.5 = 3723.5. Hours have no limit of their own here, but
    // "75:00" was already refused for its minutes.
    return (count == 3 ? parts[0] * 3600 : 0) + minutes * 60 + seconds;
}

// "12.3", "12.3s", "500ms", "1.5min", "2h".
std::optional<double> timecount(std::string_view text) {
    std::size_t at = 0;
    const std::optional<double> value = number(text, at);
    if (!value) return std::nullopt;
    // Everything after the number has to match a unit exactly, so "5 s" and "5S" are refused;
    // "1.5min" gives 90.
    const std::string_view metric = text.substr(at);
    if (metric.empty() || metric == "s") return *value;
    if (metric == "ms") return *value / 1000;
    if (metric == "min") return *value * 60;
    if (metric == "h") return *value * 3600;
    return std::nullopt;
}

}  // namespace

std::optional<double> parseClockValue(std::string_view text) {
    text = trimmed(text);
    // Trimming comes first so that leading blanks do not hide the prefix; blanks after it stay,
    // and "npt= 5" is refused.
    if (text.substr(0, 4) == "npt=") text.remove_prefix(4);
    if (text.empty()) return std::nullopt;
    const std::optional<double> seconds =
        text.find(':') != std::string_view::npos ? clock(text) : timecount(text);
    // The ceiling is 100 days, 8,640,000 seconds, which is itself still accepted.
    if (!seconds || !std::isfinite(*seconds) || *seconds > 100.0 * 24 * 3600) return std::nullopt;
    return seconds;
}

}  // namespace quillo
