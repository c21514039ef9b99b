// A DAISY 3 (Z39.86-2005) book: its package file (.opf) in the disc's root, whose manifest names
// the navigation control file (NCX) and whose spine orders the SMIL files. The NCX gives the
// book's entries: the navMap's navPoints, nested ones at their place, and the pageList's page
// targets among them in play order.
//
// Elements are known by their local names, whatever namespace they carry or lack; nothing is
// fetched (no DTD, no external entity) and no file outside the disc is read.
#pragma once

#include "book_files.h"
#include "structures.h"
#include "xml_ptr.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quillo {

struct PackageEntry {
    std::string title;  // navLabel/text, white space collapsed
    std::string link;   // content/@src resolved against the NCX: a file: URL with its fragment
    int level = 0;      // a navPoint's depth (1 for the navMap's own), 6 at most; 0 for a page
    int pageKind = 0;   // CPageKind: normal, front or special for a page target; none otherwise
    // Read on into from the entry before, and on from it: false for an entry of a part read only
    // when the reader goes there (an EPUB spine's linear="no").
    bool linear = true;
    // Why what the entry leads to cannot be read here, in words; empty when it can.
    std::string problem;
};

struct PackageBook {
    enum class Format { Daisy3, Epub3, Epub2 };
    Format format = Format::Daisy3;
    std::string root;         // the disc's root, which every file of the book stays inside
    std::string packagePath;  // on the disc
    std::string ncxPath;
    std::string title;       // the package's dc:Title, else the NCX's docTitle
    std::string identifier;  // the package's unique identifier, else the NCX's dtb:uid
    std::string language;    // dc:Language, else the NCX's xml:lang
    std::string totalTime;   // dtb:totalTime as written; empty when not given
    std::vector<std::string> readingOrder;  // on-disc paths of the spine's SMIL files
    std::vector<PackageEntry> entries;
    bool navigationRead = false;  // the NCX was well-formed XML
    // The skippable structures the book says it holds, each with whether it is read unless the
    // reader says otherwise: an NCX's smilCustomTest elements, and a page list.
    std::vector<std::pair<std::string, bool>> skippable;
    CustomTests customTests;  // an NCX's: each test's id and kind

    // EPUB only.
    std::vector<std::string> creators;  // dc:creator, in the package's order
    std::string narrator;               // media:narrator
    // Each content document's media overlay (on-disc paths): the timeline reads a link into a
    // content document through it.
    std::vector<std::pair<std::string, std::string>> overlays;
    // The content documents without an overlay, read aloud; the linear ones are in the reading
    // order beside the overlays.
    std::vector<std::string> spokenDocuments;
    // The files of the parts read only when the reader goes there, named as the reading order
    // names its own (an overlay, or a content document read aloud).
    std::vector<std::string> nonLinear;
    std::string bodyMatter;    // the landmarks' bodymatter link; empty when none
    bool fixedLayout = false;  // rendition:layout pre-paginated
    std::string problem;       // why the book cannot be read, in words; empty when it can
};

// Adds a skippable kind the book holds, unless it is listed already.
void addSkippable(PackageBook& book, const std::string& kind, bool read);
// An NCX's navMap points and pageList targets, in play order, added to `book`'s entries.
// The package's title, language and identifier (the one the package names as unique, else the
// first) from the Dublin Core in `metadata`, in any case and whatever its prefix or nesting; every
// other element of it is handed to `other`.
void readDublinCore(xmlNode* top, xmlNode* metadata, PackageBook& book,
                    const std::function<void(xmlNode*)>& other);

void readNcxNavigation(xmlDoc* ncx, const std::string& ncxUrl, PackageBook& book);

// The first package file (by name) in `root` whose manifest names an NCX on the disc, read with
// its NCX; nullopt when the root holds none. An NCX that cannot be read leaves the book without
// entries; a package without a spine leaves the reading order to the entries' links.
std::optional<PackageBook> findPackageBook(const std::string& root);
// The same, from what was found at the root.
std::optional<PackageBook> findPackageBook(const BookFiles& root);

// The same for one package file; nullopt when it is not a package naming an NCX on the disc.
std::optional<PackageBook> readPackageBook(const std::string& root, const std::string& packagePath);

}  // namespace quillo
