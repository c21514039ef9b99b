/*
 * Turns the program's arguments into a CommandLine in one pass, without printing or exiting, so
 * acting on `help`, `version` or `error` is left to the caller. Single-dash options meant for the
 * window toolkit are stepped over together with their values, which would otherwise be taken for
 * discs.
 */
#include "command_line.h"

#include <utility>

namespace orvalle {

namespace {

// The window toolkit's options that take a value (the next argument).
bool takesValue(const std::string& option) {
    static const char* const kOptions[] = {"-platform",
                                           "-platformpluginpath",
                                           "-platformtheme",
                                           "-plugin",
                                           "-qwindowgeometry",
                                           "-qwindowtitle",
                                           "-qwindowicon",
                                           "-style",
                                           "-stylesheet",
                                           "-display",
                                           "-geometry",
                                           "-title",
                                           "-name",
                                           "-session"};
    // The match is exact, so "-style=x", which carries its value within itself, does not cause the
    // next argument to be skipped.
    for (const char* known : kOptions)
        if (option == known) return true;
    return false;
}

}  // namespace

CommandLine parseCommandLine(const std::vector<std::string>& arguments) {
    CommandLine line;
    bool optionsEnded = false;
    bool toolkitValue = false;  // the argument is the value of the toolkit's option before it
    for (const std::string& argument : arguments) {
        // exchange reads the flag and clears it, so exactly one argument is skipped. In "-style
        // --play" the second word is the style's value and does not start playing.
        if (std::exchange(toolkitValue, false) && !optionsEnded) continue;
        // The empty test comes before argument[0] is looked at. An empty argument counts as a
        // disc, as does everything after "--", so a folder named "-x" can be given.
        if (optionsEnded || argument.empty() || argument[0] != '-') {
            line.discs.push_back(argument);
        } else if (argument == "--") {
            optionsEnded = true;
        } else if (argument == "--play") {
            line.play = true;
        } else if (argument == "--print-status") {
            line.printStatus = true;
        } else if (argument == "--quit-at-end") {
            line.quitAtEnd = true;
        } else if (argument == "--help" || argument == "-h") {
            line.help = true;
        } else if (argument == "--version") {
            line.version = true;
        } else if (argument.rfind("--", 0) == 0) {
            // Only the first unknown option is reported, but parsing goes on, so the other fields
            // are still filled.
            if (line.error.empty()) line.error = "unknown option " + argument + " (try --help)";
        } else {
            // "-h" was matched above and never gets here. Any other single-dash argument is passed
            // over without an error, even when the toolkit would not know it.
            toolkitValue = takesValue(argument);
        }
    }
    return line;
}

// The options are written out by hand here and matched separately in parseCommandLine, so a new
// one has to be added in both.
std::string usageText() {
    return "Usage: OrvalleDaisy [--play] [DISC...]\n"
           "Plays DAISY talking books and audio CDs.\n"
           "\n"
           "Each DISC (a book folder, a book's ncc.html, a DAISY 3 book's .opf package file, an "
           ".epub,\n"
           "a .zip of a book, or a .cue/.bin audio CD image) is put in a virtual CD drive, before "
           "the "
           "drives named in QUILLO_CD_DRIVES and the machine's own.\n"
           "The player shows what is in the first drive.\n"
           "\n"
           "  --play          start playing the first entry as soon as the disc is known\n"
           "  --print-status  print every status bar text on standard output\n"
           "  --quit-at-end   quit once the last entry has played, one could not be, or the\n"
           "                  disc has nothing to play\n"
           "  --help          show this text\n"
           "  --version       show the version\n";
}

}  // namespace orvalle
