// OrvalleDaisy's command line: OrvalleDaisy [--play] [DISC...]
#pragma once

#include <string>
#include <vector>

namespace orvalle {

struct CommandLine {
    bool play = false;         // play the first entry once the first disc is known
    bool printStatus = false;  // print every status bar text on standard output
    bool quitAtEnd = false;    // quit once the last entry has played
    bool help = false;
    bool version = false;
    std::vector<std::string> discs;  // book folders, ncc.html and .opf files, .cue/.bin images
    std::string error;               // one line; empty when the command line is good
};

// Parses the arguments after the program name. Arguments with a single '-' are the window
// toolkit's and are passed over here, with the value that follows those that take one.
CommandLine parseCommandLine(const std::vector<std::string>& arguments);

std::string usageText();

inline constexpr int kVersionMajor = 1;
inline constexpr int kVersionMinor = 0;

}  // namespace orvalle
