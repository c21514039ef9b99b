// A text's sentences, as ICU's sentence break iterator finds them in the text's language, with
// that language's standard exceptions ("U.S.", "St.", "No." end no sentence), for reading a text
// aloud one sentence at a time.
#pragma once

#include <string>
#include <vector>

namespace orvalle {

// The sentences of `text` (UTF-8) in `language` (a BCP 47 tag such as "en-US"; empty: English),
// each with the white space around it trimmed; none for a text of white space alone.
std::vector<std::string> sentencesOf(const std::string& text, const std::string& language = {});

}  // namespace orvalle
