// SMIL clock values, as clip-begin and clip-end (clipBegin, clipEnd) carry them.
#pragma once

#include <optional>
#include <string_view>

namespace quillo {

// Seconds from a SMIL 1.0 or 2.0 clock value: "npt=12.3s", "npt=1:02:03.5", "12.3s",
// "00:01:02.5", "02:03.5", "12.3", "500ms", "1.5min", "2h". White space around it is allowed.
// nullopt for anything else (a negative, SMPTE time codes, garbage), and for values past a
// hundred days, which no recording has.
std::optional<double> parseClockValue(std::string_view text);

}  // namespace quillo
