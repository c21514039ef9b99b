// Clock values and a book's timeline. Input: a clock value on the first line, the links of the
// sections (fragments into s.smil, separated by spaces) on the second, then the SMIL file.
// Oracles: a clock value is finite and not negative; every clip, and every clip of a note a
// reference carries, lies on the disc, begins at a time that is not negative and ends after it,
// or is a phrase of text alone (no audio, no times, a text on the disc); a section's clips are no
// more than the file's, nor are a note's.
#include "book_timeline.h"
#include "clock_values.h"
#include "fuzz_support.h"

#include <cmath>
#include <sstream>

using namespace quillo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto [clockText, rest] = fuzz::firstLine(data, size);
    if (const auto seconds = parseClockValue(clockText);
        seconds && (!std::isfinite(*seconds) || *seconds < 0))
        __builtin_trap();

    const auto [linkLine, smil] =
        fuzz::firstLine(reinterpret_cast<const uint8_t*>(rest.data()), rest.size());
    fuzz::writeFile("s.smil", smil);
    std::vector<std::string> links;
    std::istringstream fragments(linkLine);
    for (std::string fragment; fragments >> fragment && links.size() < 16;)
        links.push_back(fileUrlFromPath(fuzz::discRoot()) + "/s.smil#" + escapeForUri(fragment));
    BookTimeline book(fuzz::discRoot(), links);
    const auto check = [](const TimelineClip& clip) {
        fuzz::requireLocationOnDisc(clip.text);
        if (clip.audio.empty()) {
            // A phrase of text alone: no times, and a text to speak.
            if (clip.begin != 0 || clip.end != 0.0 || clip.text.empty()) __builtin_trap();
            return;
        }
        fuzz::requireOnDisc(clip.audio);
        if (!(clip.begin >= 0) || (clip.end && !(*clip.end > clip.begin))) __builtin_trap();
    };
    for (std::size_t i = 0; i < links.size(); ++i) {
        const SectionTimeline section = book.section(i);
        if (section.unreadable < 0 || section.clips.size() > smil.size()) __builtin_trap();
        for (const TimelineClip& clip : section.clips) {
            check(clip);
            if (clip.note.size() > smil.size()) __builtin_trap();
            for (const TimelineClip& note : clip.note) {
                check(note);
                if (!note.note.empty()) __builtin_trap();  // a note carries no note of its own
            }
        }
    }
    return 0;
}
