// A text's sentences, as Qt finds their boundaries (Unicode's rules), for reading a text aloud
// one sentence at a time.
#pragma once

#include <string>
#include <vector>

namespace orvalle {

// The sentences of `text` (UTF-8), each with the white space around it trimmed; none for a
// text of white space alone.
std::vector<std::string> sentencesOf(const std::string& text);

}  // namespace orvalle
