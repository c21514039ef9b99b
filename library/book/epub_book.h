// An EPUB book (3.0 to 3.3, and EPUB 2), unpacked in a folder: its container names the package,
// whose metadata, manifest and spine say what the book is; the navigation document (or, for
// EPUB 2, the NCX) gives its entries: the toc's sections, nested ones with their depth as heading
// level, and the page list's pages among them in reading order. Each content document's media
// overlay (SMIL 3.0) times its text; the overlays of the spine's linear documents are the
// timeline's reading order.
//
// Opening reads the container, the package and the navigation document, and nothing else but
// where the reading order of pages and sections within one content document must be known: then
// that document's ids are scanned. Nothing is fetched, and no file outside the folder is read.
#pragma once

#include "book_files.h"
#include "package_book.h"

#include <string>

namespace quillo {

// The EPUB in `files.folder`. Always a book: one that cannot be read says why in `problem`.
PackageBook readEpubBook(const BookFiles& files);

}  // namespace quillo
