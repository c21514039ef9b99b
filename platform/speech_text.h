// What a book hands to the speech server, made safe: the server takes commands a line at a
// time, so no text from a book may carry a line break or anything else it would read as a
// command, and it refuses text that is not UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quillo::platform {

// The most bytes of text given to the speech server in one message.
inline constexpr std::size_t kSpeechPartBytes = 2000;

// `language` when it is a well-formed language tag (a subtag of two to eight letters, then
// subtags of letters and digits joined by '-' or '_', 35 characters at most); else empty, for
// the reader's own voice.
std::string speechLanguage(std::string_view language);

// `text` ready to be spoken, in parts of at most `limit` bytes (at least 8): valid UTF-8 (each
// byte of a broken sequence becomes U+FFFD), every control character a space, each part ending
// at a sentence's end where one lies in its second half, else between words, else between
// characters. The parts hold all of the text; none is empty or starts or ends with a space.
std::vector<std::string> speechParts(std::string_view text, std::size_t limit = kSpeechPartBytes);

}  // namespace quillo::platform
