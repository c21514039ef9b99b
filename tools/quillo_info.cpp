// quillo-info: what the disc manager finds in the first CD drive, as one JSON object.
//
//   quillo-info [--clips] [--timeout SECONDS] [--] [DISC...]
//
// Each DISC (a book folder, an ncc.html, a DAISY 3 .opf, an .epub, a .zip, a .cue/.bin image)
// becomes a virtual drive.
#include <quillo/client.h>

#include "disc_arguments.h"

#include <glib.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

using namespace quillo;

namespace {

// The stream is the caller's choice. Only --help calls this, with stdout; the usage errors in main
// print a single line to stderr instead.
void usage(std::FILE* out) {
    std::fputs(
        "Usage: quillo-info [--clips] [--timeout SECONDS] [--] [DISC...]\n"
        "Prints what the disc manager finds in the first CD drive as JSON.\n"
        "Each DISC (a book folder, an ncc.html, a DAISY 3 package file (.opf), an .epub, a .zip of "
        "a\n"
        "book, or a .cue/.bin audio CD image) is put in a virtual drive, before the drives named "
        "in "
        "QUILLO_CD_DRIVES.\n"
        "--clips adds each section's timeline: its audio clips in reading order.\n"
        "Exit status: 0 when GotCD arrived, 1 on timeout, 2 on a usage error or a DISC that cannot "
        "be found.\n",
        out);
}

// Quotes and escapes one string for the JSON output. Bytes from 0x80 up pass through unchanged, so
// UTF-8 text stays as it is.
std::string json(const std::string& text) {
    std::string out = "\"";
    // The loop variable is unsigned so that a UTF-8 byte such as 0xC3 can't compare as negative,
    // which would send it into the control character branch below.
    for (unsigned char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                    out += escaped;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

// Lets a getter call and the string it fills stand in one expression. The value is taken by
// reference, so it is read here in the body, after the call among the arguments has filled it. A
// failed call gives an empty string.
std::string text(HRESULT hr, BStr& value) {
    return SUCCEEDED(hr) ? value.utf8() : std::string();
}

const char* typeName(CCDType type) {
    switch (type) {
        case cdMusic:
            return "cdMusic";
        case cdDaisy:
            return "cdDaisy";
        case cdUnknown:
            return "cdUnknown";
        case cdNone:
            return "cdNone";
    }
    // Reached only when the value is none of the enumerators above. With no default in the switch,
    // a compiler can still warn about an enumerator that has no case.
    return "cdNone";
}

// Item i (1-based) of a collection, as the interface asked for.
template <class T>
ComPtr<T> itemAs(_Collection* collection, std::int32_t index, const IID& iid) {
    Variant position, value;
    Variant::setInt(&position, index);
    // The type tag is checked before pdispVal is read, as that member holds an object only for
    // VT_DISPATCH. A failed call or another type gives an empty pointer, which callers must test.
    if (FAILED(collection->Item(&position, &value)) || value.vt != VT_DISPATCH) return {};
    return ComPtr<IDispatch>(value.pdispVal).as<T>(iid);
}

// A second's fraction as JSON: milliseconds in, seconds out.
std::string seconds(std::int32_t milliseconds) {
    // Three decimals keep every millisecond: 1500 gives 1.500 and 62005 gives 62.005. Callers turn
    // a negative "not known" value into null before they get here.
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", milliseconds / 1000.0);
    return text;
}

// Lines of text as a JSON array of strings.
std::string linesJson(const std::string& lines) {
    std::string out = "[";
    for (std::size_t at = 0; at < lines.size();) {
        // The last line may lack its newline: find then returns npos and the minimum brings it
        // back to the end of the text. "a\nb" gives "a" from 0 to 1, then "b" from 2 to 3, and at
        // becomes 4, which ends the loop. A trailing newline adds no empty entry, but an empty
        // line in the middle does.
        const std::size_t end = std::min(lines.find('\n', at), lines.size());
        out += (out.size() > 1 ? ", " : "") + json(lines.substr(at, end - at));
        at = end + 1;
    }
    return out + "]";
}

// Clips as a JSON array: each one's audio, times and text, and the structures its phrase is
// part of where it is part of any.
std::string clipsJson(_Collection* clips) {
    if (clips == nullptr) return "[]";
    std::int32_t count = 0;
    clips->Count(&count);
    std::string out = "[";
    for (std::int32_t i = 1; i <= count; ++i) {
        ComPtr<_CDaisyClip> clip = itemAs<_CDaisyClip>(clips, i, IID__CDaisyClip);
        if (!clip) continue;
        BStr audio, location;
        // The end starts at -1 and a negative end is printed as null, so a getter that leaves it
        // alone doesn't make the clip look as if it ended at 0.
        std::int32_t begin = 0, end = -1;
        clip->get_clipBegin(&begin);
        clip->get_clipEnd(&end);
        out += std::string(i > 1 ? ", " : "") +
               "{\"audio\": " + json(text(clip->get_audio(audio.put()), audio)) +
               ", \"begin\": " + seconds(begin) +
               ", \"end\": " + (end < 0 ? "null" : seconds(end)) +
               ", \"text\": " + json(text(clip->get_text(location.put()), location));
        // The structures come from a second interface on the same clip. A clip that lacks it keeps
        // just the four members above, and each structure member is added only when it has
        // something to say.
        if (const auto structure = clip.as<_CDaisyClipStructure>(IID__CDaisyClipStructure)) {
            BStr skippable, escapable;
            ComPtr<_Collection> note;
            structure->get_skippable(skippable.put());
            structure->get_escapable(escapable.put());
            structure->get_note(note.put());
            std::int32_t notes = 0;
            if (note) note->Count(&notes);
            if (!skippable.utf8().empty()) out += ", \"skippable\": " + json(skippable.utf8());
            if (!escapable.utf8().empty()) out += ", \"escapable\": " + linesJson(escapable.utf8());
            // A note is itself a collection of clips, so it goes through this same function and
            // comes out as a nested array in the same form.
            if (notes > 0) out += ", \"note\": " + clipsJson(note.get());
        }
        out += "}";
    }
    return out + "]";
}

// The clips of a section's timeline, as a JSON array.
std::string clipsJson(_CDaisyItem* item) {
    ComPtr<_CDaisyItemTimeline> timeline =
        ComPtr<_CDaisyItem>(item).as<_CDaisyItemTimeline>(IID__CDaisyItemTimeline);
    ComPtr<_Collection> clips;
    // An item without the timeline interface, a failed call and a null collection all come out as
    // an empty array, so with --clips the "clips" member is there for every item that could be
    // read.
    if (!timeline || FAILED(timeline->get_clips(clips.put())) || !clips) return "[]";
    return clipsJson(clips.get());
}

// An entry's heading level and page kind, as members to add to its JSON object.
std::string structureJson(_CDaisyItem* item) {
    static const char* const kPageKinds[] = {"none", "normal", "front", "special"};
    ComPtr<_CDaisyItemNavigation> navigation =
        ComPtr<_CDaisyItem>(item).as<_CDaisyItemNavigation>(IID__CDaisyItemNavigation);
    // These values are what gets printed when the item has no navigation interface.
    std::int32_t level = 0, kind = pageNone;
    if (navigation) {
        navigation->get_level(&level);
        navigation->get_pageKind(&kind);
    }
    // The kind is used as an index, so a value outside 0 to 3 falls back to the first name instead
    // of reading past the table.
    return ", \"level\": " + std::to_string(level) + ", \"page\": \"" +
           kPageKinds[kind >= 0 && kind <= 3 ? kind : 0] + "\"";
}

// What the navigation file says of the whole book, as members to add to the top object.
std::string bookInfoJson(_CDaisyDocument* document) {
    // A null document is allowed: the pointer stays empty, and the identifier and language are
    // printed as empty strings and the total time as null.
    ComPtr<_CDaisyBookInfo> info =
        document != nullptr
            ? ComPtr<_CDaisyDocument>(document).as<_CDaisyBookInfo>(IID__CDaisyBookInfo)
            : nullptr;
    BStr identifier, language;
    std::int32_t total = -1;
    if (info) {
        info->get_identifier(identifier.put());
        info->get_language(language.put());
        info->get_totalTime(&total);
    }
    // The result starts with a comma because main appends it straight after the "title" member.
    std::string out = ", \"identifier\": " + json(identifier.utf8()) +
                      ", \"language\": " + json(language.utf8()) +
                      ", \"totalTime\": " + (total < 0 ? std::string("null") : seconds(total));
    ComPtr<_CDaisyBookFormat> format =
        document != nullptr
            ? ComPtr<_CDaisyDocument>(document).as<_CDaisyBookFormat>(IID__CDaisyBookFormat)
            : nullptr;
    // Without the format interface the members below are left out altogether, not printed as null.
    // Past this line the document can't be null, since the format was obtained from it.
    if (!format) return out;
    BStr name, creators, narrator, problem;
    std::int32_t fixed = 0, bodyMatter = 0;
    format->get_bodyMatter(&bodyMatter);
    format->get_format(name.put());
    format->get_creators(creators.put());
    format->get_narrator(narrator.put());
    format->get_readProblem(problem.put());
    format->get_fixedLayout(&fixed);
    out += ", \"format\": " + json(name.utf8()) + ", \"creators\": " + linesJson(creators.utf8()) +
           ", \"narrator\": " + json(narrator.utf8()) +
           ", \"readProblem\": " + json(problem.utf8()) +
           ", \"fixedLayout\": " + (fixed != 0 ? "true" : "false") +
           ", \"bodyMatter\": " + (bodyMatter > 0 ? std::to_string(bodyMatter) : "null");
    // The skippable structures, each with whether the book has it read.
    const auto skippable =
        ComPtr<_CDaisyDocument>(document).as<_CDaisyBookSkippable>(IID__CDaisyBookSkippable);
    // Stays empty when the interface is missing, and the loop below then leaves an empty object.
    BStr kinds;
    if (skippable) skippable->get_skippable(kinds.put());
    std::string listed = "{";
    const std::string all = kinds.utf8();
    for (std::size_t at = 0; at < all.size();) {
        const std::size_t end = std::min(all.find('\n', at), all.size());
        const std::string line = all.substr(at, end - at);
        // Each line is a name, a space and a state: "x on" gives "x": true. With no space, find
        // returns npos, the whole line becomes the name, and npos + 1 wraps to 0, so the whole
        // line is also what is compared with "on".
        const std::size_t space = line.find(' ');
        listed += (listed.size() > 1 ? ", " : "") + json(line.substr(0, space)) + ": " +
                  (line.substr(space + 1) == "on" ? "true" : "false");
        at = end + 1;
    }
    return out + ", \"skippable\": " + listed + "}";
}

// A null list is printed as null and a list with no entries as [], so a reader can tell the two
// apart.
std::string daisyListJson(_Collection* list, bool withClips) {
    if (list == nullptr) return "null";
    std::int32_t count = 0;
    list->Count(&count);
    std::string out = "[";
    for (std::int32_t i = 1; i <= count; ++i) {
        ComPtr<_CDaisyItem> item = itemAs<_CDaisyItem>(list, i, IID__CDaisyItem);
        BStr title, href, audio, location;
        // An item that can't be fetched stays as an empty object, so entry i of the collection is
        // still element i - 1 of the array.
        std::string entry = "{}";
        if (item) {
            entry =
                "{\"Title\": " + json(text(item->get_Title(title.put()), title)) +
                ", \"href\": " + json(text(item->get_href(href.put()), href)) +
                ", \"audioFilename\": " + json(text(item->get_audioFilename(audio.put()), audio)) +
                ", \"textURL\": " + json(text(item->get_textURL(location.put()), location)) +
                structureJson(item.get()) +
                (withClips ? ", \"clips\": " + clipsJson(item.get()) : std::string()) + "}";
        }
        out += (i > 1 ? ",\n  " : "\n  ") + entry;
    }
    return out + (count > 0 ? "\n ]" : "]");
}

std::string audioListJson(_Collection* list) {
    if (list == nullptr) return "null";
    std::int32_t count = 0;
    list->Count(&count);
    std::string out = "[";
    for (std::int32_t i = 1; i <= count; ++i) {
        Variant position, value;
        Variant::setInt(&position, i);
        // Stays empty when the item can't be read or isn't a string, so the later tracks keep
        // their places in the array.
        std::string location;
        if (SUCCEEDED(list->Item(&position, &value)) && value.vt == VT_BSTR)
            location = bstrToUtf8(value.bstrVal);
        out += (i > 1 ? ", " : "") + json(location);
    }
    return out + "]";
}

}  // namespace

// Reads the arguments, sets up the virtual drives, creates the manager, then runs the main loop
// until GotCD or the timeout. The JSON is printed in both cases; only "gotCD" and the exit status
// tell them apart.
int main(int argc, char** argv) {
    double timeout = 10.0;
    std::vector<std::string> discs;
    bool optionsEnded = false;
    bool withClips = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // After "--" even an argument that starts with a dash is taken as a disc.
        if (optionsEnded) {
            discs.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        if (argument == "--help" || argument == "-h") {
            usage(stdout);
            return 0;
        }
        if (argument == "--clips") {
            withClips = true;
            continue;
        }
        if (argument == "--timeout") {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "quillo-info: --timeout needs a number of seconds\n");
                return 2;
            }
            char* end = nullptr;
            // strtod sets errno on a range error but doesn't clear it on success, so an old value
            // would be taken for a failure.
            errno = 0;
            timeout = std::strtod(argv[++i], &end);
            // Refuses text with no number in it, trailing characters as in "5s", and values out of
            // range. Writing the test as !(timeout > 0) also refuses NaN, and the upper limit
            // refuses infinity and keeps the milliseconds at 86,400,000 or less, which fits the
            // guint given to the timer.
            if (errno != 0 || end == argv[i] || *end != '\0' || !(timeout > 0) || timeout > 86400) {
                std::fprintf(stderr, "quillo-info: --timeout takes seconds, more than 0: %s\n",
                             argv[i]);
                return 2;
            }
            continue;
        }
        // A lone "-" isn't an option: it goes on to the list of discs.
        if (argument.size() > 1 && argument[0] == '-') {
            std::fprintf(stderr, "quillo-info: unknown option %s (try --help)\n", argument.c_str());
            return 2;
        }
        discs.push_back(argument);
    }
    // A disc named that is not there is an error, not an empty drive.
    for (const std::string& disc : discs) {
        // With an error code, exists doesn't throw. A path that can't be examined returns false
        // and is reported like one that isn't there.
        std::error_code error;
        if (!std::filesystem::exists(disc, error)) {
            std::fprintf(stderr, "quillo-info: %s: it cannot be found\n", disc.c_str());
            return 2;
        }
    }
    // Done before the manager is created, so the drives are in place by the time it can look for
    // them.
    platform::prependVirtualDrives(discs);

    ComPtr<_CQuilloCDHandler> manager;
    const HRESULT created = createInstance(CLSID_CQuilloCDHandler, IID__CQuilloCDHandler,
                                           reinterpret_cast<void**>(manager.put()));
    if (FAILED(created)) {
        std::fprintf(stderr, "quillo-info: the disc manager library could not be loaded\n");
        return 2;
    }

    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    bool gotCD = false;
    // The handler holds references to gotCD and loop, both locals of main, so the loop has to
    // exist before the subscription and must outlive it.
    GotCDSubscription subscription(manager.get(), [&] {
        gotCD = true;
        g_main_loop_quit(loop);
    });
    // The timer takes milliseconds: 2.5 seconds become 2500.
    const guint timer = g_timeout_add(
        static_cast<guint>(timeout * 1000),
        [](gpointer data) -> gboolean {
            g_main_loop_quit(static_cast<GMainLoop*>(data));
            return G_SOURCE_REMOVE;
        },
        loop);
    g_main_loop_run(loop);
    // After a timeout the source has already removed itself, and GLib complains when asked to
    // remove a source it no longer has.
    if (gotCD) g_source_remove(timer);
    // From here on no GotCD event changes gotCD or touches the loop while the results are read and
    // printed.
    subscription.unsubscribe();

    // The getters' results aren't checked: the type starts as cdNone and the pointers as empty,
    // and the functions that print them accept null.
    CCDType type = cdNone;
    manager->get_cdType(&type);
    ComPtr<_CDaisyDocument> document;
    manager->get_daisyDocument(document.put());
    BStr title;
    if (document) document->get_Title(title.put());
    ComPtr<_Collection> daisyList, audioList;
    manager->get_daisyList(daisyList.put());
    manager->get_audioList(audioList.put());

    std::cout << "{\"gotCD\": " << (gotCD ? "true" : "false") << ", \"cdType\": \""
              << typeName(type) << "\", \"title\": " << json(title.utf8())
              << bookInfoJson(document.get())
              << ",\n \"daisyList\": " << daisyListJson(daisyList.get(), withClips)
              << ",\n \"audioList\": " << audioListJson(audioList.get()) << "}\n";

    // The references are dropped by hand, the manager's last, so that they go before the main loop
    // is released and not at the end of main.
    daisyList.reset();
    audioList.reset();
    document.reset();
    manager.reset();
    g_main_loop_unref(loop);
    return gotCD ? 0 : 1;
}
