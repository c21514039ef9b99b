#include "book_from_disc.h"

#include "sentences.h"

#include <malloc.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace orvalle {

using namespace quillo;

namespace {

// The silence a listener needs after a block of text read aloud: a longer one after a heading,
// a shorter one after a paragraph, a list item or a table cell; none inside running text.
int pauseAfter(const std::string& element) {
    if (element.size() == 2 && element[0] == 'h' && element[1] >= '1' && element[1] <= '6')
        return 500;
    static const char* const kBlocks[] = {"p",       "li",         "td",         "th",  "dt", "dd",
                                          "caption", "figcaption", "blockquote", "pre", "div"};
    for (const char* block : kBlocks)
        if (element == block) return 250;
    return 0;
}

// Each item of a collection in order (1-based, as the component counts them), as a variant;
// an item that cannot be had is an empty one.
template <typename Visit>
void forEachItem(_Collection* collection, Visit visit) {
    // A collection that is null or cannot be counted gets no visits. A failed item is still
    // visited, so a visitor that appends keeps its positions: if item 2 of 3 fails, item 3 still
    // lands at index 2.
    std::int32_t count = 0;
    if (collection == nullptr || FAILED(collection->Count(&count))) return;
    for (std::int32_t i = 1; i <= count; ++i) {
        Variant position;
        Variant::setInt(&position, i);
        Variant value;
        if (SUCCEEDED(collection->Item(&position, &value))) {
            visit(static_cast<const Variant&>(value));
        } else {
            const Variant none;
            visit(none);
        }
    }
}

template <typename Interface>
ComPtr<Interface> objectOf(const Variant& value, const IID& iid) {
    // Null when the variant holds no object or the object does not have the interface, so callers
    // must test the result.
    if (value.vt != VT_DISPATCH || value.pdispVal == nullptr) return nullptr;
    return ComPtr<IDispatch>(value.pdispVal).as<Interface>(iid);
}

std::vector<std::string> tracksOf(_CQuilloCDHandler* manager) {
    std::vector<std::string> tracks;
    ComPtr<_Collection> list;
    if (FAILED(manager->get_audioList(list.put()))) return tracks;
    forEachItem(list.get(), [&](const Variant& value) {
        // An item that is not a string becomes an empty name rather than being left out, which
        // would shift the number of each later track.
        tracks.push_back(value.vt == VT_BSTR ? bstrToUtf8(value.bstrVal) : std::string());
    });
    return tracks;
}

// The lines of a text, each split at its first space.
std::vector<std::pair<std::string, std::string>> splitLines(const std::string& lines) {
    // "note 12" and "list 3" on two lines give {note, 12} and {list, 3}. A line without a space is
    // dropped, and later spaces stay in the second part.
    std::vector<std::pair<std::string, std::string>> split;
    for (std::size_t at = 0; at < lines.size();) {
        // The minimum turns "not found" into the end of the text, so a last line without a newline
        // is taken too.
        const std::size_t end = std::min(lines.find('\n', at), lines.size());
        const std::string line = lines.substr(at, end - at);
        const std::size_t space = line.find(' ');
        if (space != std::string::npos)
            split.emplace_back(line.substr(0, space), line.substr(space + 1));
        at = end + 1;
    }
    return split;
}

// One a line, as the library gives several texts in one.
std::vector<std::string> linesOf(const std::string& text) {
    // Blank lines are kept because audioCDOf matches lines to tracks by position: "A", a blank
    // line and "B" give three entries. A newline at the end gives one more empty line, while an
    // empty text gives no lines.
    std::vector<std::string> lines;
    for (std::size_t at = 0; at <= text.size() && !text.empty();) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

// Clips as the book reads them, their text found with `locate`.
template <typename Locate>
std::vector<Book::Clip> clipsIn(_Collection* collection, Locate& locate) {
    std::vector<Book::Clip> list;
    forEachItem(collection, [&](const Variant& value) {
        const auto clip = objectOf<_CDaisyClip>(value, IID__CDaisyClip);
        if (!clip) return;
        BStr audio, text;
        // The end starts at -1, so a clip whose end is not given keeps an empty `end` and counts
        // as untimed. Times arrive in thousandths of a second: 1500 becomes 1.5.
        std::int32_t begin = 0, end = -1;
        clip->get_audio(audio.put());
        clip->get_text(text.put());
        clip->get_clipBegin(&begin);
        clip->get_clipEnd(&end);
        Book::Clip added;
        added.audio = audio.utf8();
        added.begin = begin / 1000.0;
        if (end >= 0) added.end = end / 1000.0;
        // Looked up before the note's clips below, so a note in the same content file can use the
        // file just found.
        added.text = locate(text.utf8());
        if (const auto structure = clip.as<_CDaisyClipStructure>(IID__CDaisyClipStructure)) {
            BStr skippable, escapable;
            ComPtr<_Collection> note;
            structure->get_skippable(skippable.put());
            structure->get_escapable(escapable.put());
            added.skippable = skippable.utf8();
            added.structures = splitLines(escapable.utf8());
            // A note's clips go through this same function, so a note inside a note is read as
            // well.
            if (SUCCEEDED(structure->get_note(note.put())) && note)
                added.note = clipsIn(note.get(), locate);
        }
        list.push_back(std::move(added));
    });
    return list;
}

Book::Clips clipsOf(_CDaisyItem* item) {
    Book::Clips read;
    if (item == nullptr) return read;
    BStr location;
    item->get_textURL(location.put());
    // Set before the clips are asked for, so an entry without a timeline still knows its place in
    // the text.
    read.text = textLocation(location.utf8());
    const auto timeline =
        ComPtr<_CDaisyItem>(item).as<_CDaisyItemTimeline>(IID__CDaisyItemTimeline);
    ComPtr<_Collection> collection;
    if (!timeline || FAILED(timeline->get_clips(collection.put()))) return read;
    std::int32_t unreadable = 0;
    timeline->get_unreadableClips(&unreadable);
    read.unreadable = unreadable;
    // The phrases of an entry mostly name one content file: the file found for the one before
    // is taken again rather than looked for on the disc once more.
    TextLocation last;
    // After "a.html#p1" was found in the file "a.html", the name "a.html#p2" is answered from
    // memory with the part "p2". The shortcut needs the earlier name to be more than the bare file
    // and the new one to be that same file, one '#' and a rest without another '#'. Other names go
    // through textLocation. Both ways update `last`, so a run of names in one file needs one
    // lookup.
    auto locate = [&last](const std::string& name) {
        const std::size_t at = last.file.size();
        if (last.file != last.name && !last.file.empty() && name.size() > at &&
            name.compare(0, at, last.file) == 0 && name[at] == '#' &&
            name.find('#', at + 1) == std::string::npos)
            return last = TextLocation{name, last.file, name.substr(at + 1)};
        return last = textLocation(name);
    };
    read.list = clipsIn(collection.get(), locate);
    return read;
}

Book daisyBookOf(_CQuilloCDHandler* manager) {
    ComPtr<_Collection> list;
    std::vector<ComPtr<_CDaisyItem>> items;
    if (SUCCEEDED(manager->get_daisyList(list.put())))
        forEachItem(list.get(), [&](const Variant& value) {
            items.push_back(objectOf<_CDaisyItem>(value, IID__CDaisyItem));
        });

    std::vector<Book::Entry> entries(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (!items[i]) continue;
        BStr title;
        items[i]->get_Title(title.put());
        entries[i].title = title.utf8();
        BStr href;
        items[i]->get_href(href.put());
        entries[i].href = href.utf8();
        if (auto navigation = items[i].as<_CDaisyItemNavigation>(IID__CDaisyItemNavigation)) {
            std::int32_t level = 0, pageKind = pageNone;
            navigation->get_level(&level);
            navigation->get_pageKind(&pageKind);
            entries[i].level = level;
            entries[i].pageKind = pageKind;
        }
        if (auto reading = items[i].as<_CDaisyItemReading>(IID__CDaisyItemReading)) {
            std::int32_t linear = 1;
            BStr problem;
            reading->get_linear(&linear);
            reading->get_readProblem(problem.put());
            entries[i].linear = linear != 0;
            entries[i].problem = problem.utf8();
        }
    }
    // The items stay with the book, to read each one's clips when first wanted.
    auto shared = std::make_shared<std::vector<ComPtr<_CDaisyItem>>>(std::move(items));
    Book book(Book::Kind::Daisy, std::move(entries), [shared](std::size_t entry) {
        return entry < shared->size() ? clipsOf((*shared)[entry].get()) : Book::Clips();
    });

    ComPtr<_CDaisyDocument> document;
    BStr title;
    if (SUCCEEDED(manager->get_daisyDocument(document.put())) && document)
        document->get_Title(title.put());
    book.title = title.utf8();
    if (const auto info = document ? document.as<_CDaisyBookInfo>(IID__CDaisyBookInfo) : nullptr) {
        BStr identifier, language;
        std::int32_t total = -1;
        info->get_identifier(identifier.put());
        info->get_totalTime(&total);
        info->get_language(language.put());
        book.language = language.utf8();
        book.key = identifier.utf8();
        if (total >= 0) book.playing = total / 1000.0;
    }
    if (const auto format =
            document ? document.as<_CDaisyBookFormat>(IID__CDaisyBookFormat) : nullptr) {
        BStr name, problem, creators;
        std::int32_t fixed = 0, bodyMatter = 0;
        format->get_bodyMatter(&bodyMatter);
        if (bodyMatter > 0 && static_cast<std::size_t>(bodyMatter) <= book.size())
            book.bodyMatter = static_cast<std::size_t>(bodyMatter - 1);
        format->get_format(name.put());
        format->get_readProblem(problem.put());
        format->get_fixedLayout(&fixed);
        format->get_creators(creators.put());
        for (std::string& author : linesOf(creators.utf8()))
            if (!author.empty()) book.authors.push_back(std::move(author));
        book.format = name.utf8();
        book.problem = problem.utf8();
        book.fixedLayout = fixed != 0;
    }
    if (const auto skippable =
            document ? document.as<_CDaisyBookSkippable>(IID__CDaisyBookSkippable) : nullptr) {
        BStr kinds;
        skippable->get_skippable(kinds.put());
        for (auto& [kind, state] : splitLines(kinds.utf8()))
            book.skippable.emplace_back(std::move(kind), state == "on");
    }
    // The book's identity for its bookmarks: its identifier, else its title and the folder of
    // its navigation file.
    const auto blank = book.key.find_first_not_of(" \t\r\n");
    book.key = blank == std::string::npos
                   ? std::string()
                   : book.key.substr(blank, book.key.find_last_not_of(" \t\r\n") - blank + 1);
    if (book.key.empty() && !shared->empty() && (*shared)[0]) {
        BStr href;
        (*shared)[0]->get_href(href.put());
        const std::string path = href.utf8();
        const auto slash = path.rfind('/');
        book.key = book.title + " | " +
                   (slash == std::string::npos ? std::string() : path.substr(0, slash));
    }
    return book;
}

// An audio CD, its tracks named as the disc names them (CD-Text, or its image's .cue sheet).
Book audioCDOf(_CQuilloCDHandler* manager) {
    Book cd = Book::audioCD(tracksOf(manager));
    const auto text = ComPtr<_CQuilloCDHandler>(manager).as<_CQuilloCDText>(IID__CQuilloCDText);
    if (!text) return cd;
    BStr title, performer, titles, performers;
    text->get_discTitle(title.put());
    text->get_discPerformer(performer.put());
    text->get_trackTitles(titles.put());
    text->get_trackPerformers(performers.put());
    cd.title = title.utf8();
    if (!performer.utf8().empty()) cd.authors.push_back(performer.utf8());
    const std::vector<std::string> trackTitles = linesOf(titles.utf8());
    const std::vector<std::string> trackPerformers = linesOf(performers.utf8());
    // The disc may give fewer titles than it has tracks, and the tracks left over keep an empty
    // title. With the title "Song", a track performer "Band B" and a disc performer "Band A", the
    // entry reads "Song - Band B". A track without a title gets no performer either.
    for (std::size_t i = 0; i < cd.size() && i < trackTitles.size(); ++i) {
        std::string& name = cd.entries[i].title;
        name = trackTitles[i];
        // A track of another performer than the disc's (a compilation's) says whose it is.
        if (!name.empty() && i < trackPerformers.size() && !trackPerformers[i].empty() &&
            trackPerformers[i] != performer.utf8())
            name += " - " + trackPerformers[i];
    }
    return cd;
}

// A null manager gives a null result, which both location functions below depend on.
ComPtr<_CQuilloCDLocation> locationsOf(_CQuilloCDHandler* manager) {
    return manager
               ? ComPtr<_CQuilloCDHandler>(manager).as<_CQuilloCDLocation>(IID__CQuilloCDLocation)
               : nullptr;
}

}  // namespace

Book readBook(_CQuilloCDHandler* manager) {
    CCDType type = cdNone;
    if (manager == nullptr || FAILED(manager->get_cdType(&type))) return Book();
    if (type == cdMusic) return audioCDOf(manager);
    if (type == cdDaisy) {
        Book book = daisyBookOf(manager);
        // What the library let go as it opened the book (its navigation file, the largest
        // thing a book opens with) goes back to the system before anything plays: the player's
        // threads allocate from arenas of their own, which would not reuse it.
        malloc_trim(0);
        if (book.problem.empty()) return book;
        // A book that cannot be read here (a protected EPUB) is nothing to play: it says why.
        Book nothing;
        nothing.title = book.title;
        nothing.format = book.format;
        nothing.problem = book.problem;
        return nothing;
    }
    return Book();
}

bool shownLocation(_CQuilloCDHandler* manager, DiscLocation* shown) {
    const ComPtr<_CQuilloCDLocation> opener = locationsOf(manager);
    // False means the manager has no such interface, and `shown` is then left untouched. Otherwise
    // the result is true even if a text could not be had.
    if (!opener) return false;
    BStr location, problem;
    opener->get_location(location.put());
    opener->get_locationProblem(problem.put());
    *shown = {location.utf8(), problem.utf8()};
    return true;
}

bool showLocation(_CQuilloCDHandler* manager, const std::string& location, std::string* problem) {
    const ComPtr<_CQuilloCDLocation> opener = locationsOf(manager);
    if (!opener) return false;
    // The reason is asked for only after a refusal. Without the interface the function returns
    // false and leaves `problem` as it was, so a caller should start with it empty.
    if (SUCCEEDED(opener->put_location(BStr(location).get()))) return true;
    BStr why;
    opener->get_locationProblem(why.put());
    if (problem != nullptr) *problem = why.utf8();
    return false;
}

void readAloudBySentence(Book& book, ContentTexts& texts) {
    if (book.format.rfind("EPUB", 0) != 0) return;
    book.splitSpokenPhrases([&book, &texts](const TextLocation& location) {
        ContentTexts::Element element;
        const std::optional<std::string> text = texts.text(location, &element);
        const std::string& language = element.language.empty() ? book.language : element.language;
        Book::SpokenText spoken{{}, {}, element.language, pauseAfter(element.name)};
        // An image's description is read unless the reader chose not to hear them.
        if (element.name == "img") spoken.skippable = "image";
        // A details' summary stays one phrase: whether it is said "collapsed" is known as it
        // is read.
        if (!element.details.empty() && element.details.back().summary) {
            spoken.sentences = {text.value_or(std::string())};
            return spoken;
        }
        if (element.runs.empty()) {
            spoken.sentences = sentencesOf(text.value_or(std::string()), language);
            return spoken;
        }
        // A text that changes language inside it is spoken as runs, each in its own language,
        // a sentence at a time within each.
        for (const ContentTexts::Element::Run& run : element.runs)
            for (std::string& sentence :
                 sentencesOf(run.text, run.language.empty() ? book.language : run.language)) {
                spoken.sentences.push_back(std::move(sentence));
                spoken.languages.push_back(run.language);
            }
        return spoken;
    });
}

}  // namespace orvalle
