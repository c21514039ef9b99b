// A book's timeline: the order its SMIL files are read in (the package's spine for a DAISY 3
// book, master.smil's for a DAISY 2.02 one, else the order the navigation file first links them),
// each file's `par` elements in document order with their audio clips and text, and each section's
// stretch of it. Built as sections ask for it: a SMIL file is parsed the first time a section needs
// it, and once only.
#pragma once

#include "disc_paths.h"
#include "structures.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace quillo {

struct TimelineClip {
    std::string audio;          // on-disc path of the audio file; empty: a phrase of text alone
    double begin = 0;           // seconds into it
    std::optional<double> end;  // seconds; none: to the end of the file
    std::string text;           // the par's text location (path#id); empty when it has none
    std::string skippable;      // the skippable structure its phrase is part of; empty: none
    // The escapable structures its phrase is in, outermost first, one a line: the kind, a space,
    // and the structure's identity in the book.
    std::string escapable;
    // A note reference's note: the clips that read it; empty for any other phrase.
    std::vector<TimelineClip> note;
};

struct SectionTimeline {
    std::vector<TimelineClip> clips;
    // Clips left out: a clock value that cannot be read, or an end before the begin.
    int unreadable = 0;
};

class BookTimeline {
  public:
    // `root`: the disc's root; `links`: each section's link (a file: URL with its fragment), in
    // the navigation file's order; `readingOrder`: the on-disc paths of the SMIL files in the order
    // the book gives them, when it does (empty: master.smil, else the links, say it).
    BookTimeline(std::string root, std::vector<std::string> links,
                 std::vector<std::string> readingOrder = {});

    // The clips of section `index`: from the par its link names (the par that is or holds the
    // linked element) up to the par where the next section starts, across SMIL files. When the
    // next section starts at or before this one, the first later section that starts after it
    // ends it; the last section in reading order reads on to the end of the book's last file.
    // Sections that start in a part read only when the reader goes there (setNonLinear) end
    // nothing in the reading order: such a section ends at the end of its file, or where the next
    // section in that file starts. A section whose link leads nowhere, or that starts where the
    // next one does, has none.
    SectionTimeline section(std::size_t index);

    // An EPUB's content documents and their media overlays (paths as the package writes them,
    // inside the disc's root; each is confined to the disc when it is read). A section whose link
    // leads into a content document starts in its overlay, at the par whose text is the linked
    // element, else at the first par whose text follows it in the document (a link to a
    // document alone: its first par).
    void setOverlays(std::vector<std::pair<std::string, std::string>> overlays);
    // An EPUB's content documents without an overlay (named as the overlays are), read aloud: each
    // block of text (a paragraph, a heading, a list item, a table cell...) that holds no other is a
    // phrase without audio. Its text location is `path#id` when it has an id, else
    // `path#epubcfi(/4/2/6)`: the element's place among the element children from the root
    // down, as EPUB CFI writes it. The reading order may name these documents beside overlays.
    void setSpokenDocuments(const std::vector<std::string>& documents);
    bool readsOverlays() const { return !overlayOf_.empty() || !spoken_.empty(); }
    // The files (as the reading order names them: overlays, or content documents read aloud) of
    // the parts read only when the reader goes there: reading on never enters them.
    void setNonLinear(const std::vector<std::string>& files);
    // A DAISY 3 book's custom tests, as its NCX names them: each test's id and its kind.
    void setCustomTests(CustomTests tests) { customTests_ = std::move(tests); }

    // How many SMIL files have been parsed so far.
    std::size_t filesParsed() const { return filesParsed_; }

  private:
    struct Clip {
        std::size_t audio;  // index into File::audioPaths
        double begin;
        std::optional<double> end;
    };
    struct Par {
        std::size_t firstClip = 0;  // its clips: File::clips[firstClip, firstClip + clipCount)
        std::size_t clipCount = 0;
        std::string text;
        int unreadable = 0;          // its clips that were left out
        bool namesAudio = false;     // it has an audio element, heard or not
        const char* skip = nullptr;  // the skippable kind it is part of
        int chain = -1;              // its escapable structures: File::chains[chain]
        bool ownStructure = false;   // the innermost of them is this par itself
        // A note reference: where its note is, a SMIL location, or a content document's when
        // `noteInText`; or the par of this file where it starts.
        std::string noteLink;
        bool noteInText = false;
        std::optional<std::size_t> notePar;
    };
    // Names (ids, text locations) and the par each names, added in document order and then
    // indexed by their hashes: the first of duplicate names wins.
    class ParNames {
      public:
        void add(std::string name, std::size_t par) { entries_.emplace_back(std::move(name), par); }
        // Forgets the names of pars from `count` on (a structure after the last par).
        void keepParsBelow(std::size_t count);
        // Makes the names found; after the last add.
        void index();
        std::optional<std::size_t> find(std::string_view name) const;

      private:
        std::vector<std::pair<std::string, std::size_t>> entries_;
        std::vector<std::pair<std::size_t, std::uint32_t>> order_;  // hash, entry; sorted
    };
    struct File {
        std::string path;
        bool spoken = false;  // a content document read aloud, not a SMIL file
        // Read on into from the file before: a file of the reading order, not one read only when
        // the reader goes there (nor one added after the book's own order, for a section in it).
        bool inOrder = true;
        bool parsed = false;
        std::vector<Par> pars;
        std::vector<Clip> clips;
        // Ids and the par each falls in; the first of duplicate ids wins.
        ParNames parOfId;
        // Text locations and the first par that names each.
        ParNames parOfText;
        std::vector<std::string> audioPaths;
        std::vector<std::string> chains;  // TimelineClip::escapable of its pars, each once
    };
    struct Position {
        std::size_t file;  // in reading order
        std::size_t par;
        bool operator<(const Position& other) const {
            return file != other.file ? file < other.file : par < other.par;
        }
        bool operator==(const Position& other) const {
            return file == other.file && par == other.par;
        }
    };

    void orderFiles();
    bool orderLinksThrough(std::size_t last);
    bool orderNextFile();
    std::optional<std::size_t> fileIndex(const std::string& path, bool addWhenMissing);
    // A new file at the end of `files_`.
    std::size_t addFile(std::string path, bool inOrder);
    File& parsed(std::size_t file);
    void parse(File& file, const std::string& path);
    void parseSpoken(File& file, const std::string& path);
    std::optional<Position> locate(std::size_t section);
    // The clips of a par, added to `clips` (its note's too when `withNote`).
    void appendClips(std::size_t fileAt, std::size_t parAt, std::vector<TimelineClip>& clips,
                     bool withNote);
    // Where the note of a note reference starts; and its clips from there.
    std::optional<Position> noteStart(std::size_t fileAt, std::size_t parAt);
    std::vector<TimelineClip> noteClips(const Position& start);
    std::optional<Position> locateInOverlay(const std::string& overlay, const std::string& document,
                                            const std::string& id);
    const std::optional<std::string>& smilPath(const std::string& url);

    std::string root_;
    std::vector<std::string> links_;
    std::vector<std::string> readingOrder_;
    bool ordered_ = false;
    bool byLinks_ = false;          // no master.smil: the links place the files
    std::size_t linksOrdered_ = 0;  // links looked at so far
    std::string previousUrl_;
    std::vector<File> files_;  // in reading order
    std::unordered_map<std::string, std::size_t> fileOfPath_;
    std::deque<std::size_t> recent_;  // parsed files, the oldest first
    std::unordered_map<std::string, std::optional<std::string>>
        pathOfUrl_;  // SMIL URLs resolved once
    // Sources resolved once for the book: "folder\nsource" -> where on the disc, if anywhere.
    std::unordered_map<std::string, std::optional<DiscLocation>> resolved_;
    std::size_t filesParsed_ = 0;
    std::unordered_map<std::string, std::string> overlayOf_;  // content document -> overlay
    std::unordered_map<std::string, int> overlayUsers_;       // overlay -> documents it times
    std::unordered_set<std::string> spoken_;                  // content documents read aloud
    std::unordered_set<std::string> nonLinear_;               // files read only when gone to
    CustomTests customTests_;
    // The notes' clips a section still carries: a section of references beyond count (a hostile
    // book) carries no more than this many.
    static constexpr std::size_t kSectionNoteClips = 20000;
    std::size_t noteBudget_ = 0;
};

}  // namespace quillo
