// Small helpers for file names on discs mastered elsewhere.
#pragma once

#include <string>
#include <string_view>

namespace quillo {

// ASCII case-insensitive comparison (discs carry NCC.HTML as often as ncc.html).
bool equalsIgnoringCase(std::string_view a, std::string_view b);
// `text` with A-Z made a-z, the folding equalsIgnoringCase compares by.
std::string lowerAscii(std::string text);

// .cue or .bin, in any case.
bool isAudioImageName(std::string_view name);

// .opf, in any case: a DAISY 3 book's package file.
bool isPackageFileName(std::string_view name);

// ncc.html or a package file, in any case: a file whose folder is a book's.
bool isBookFileName(std::string_view name);

// .zip or .epub, in any case: a zipped book.
bool isBookArchiveName(std::string_view name);

}  // namespace quillo
