// Character sets of book files: the byte-order mark, the XML declaration or the HTML meta
// charset decides; a file that declares none and is not valid UTF-8 is read as windows-1252.
#pragma once

#include <string>
#include <string_view>

namespace quillo {

enum class Markup { Xml, Html };

// The charset that `bytes` declare, lower case; empty when they declare none.
std::string declaredCharset(std::string_view bytes, Markup markup);

bool isValidUtf8(std::string_view bytes);

// windows-1252 to UTF-8; the five bytes it leaves undefined become U+FFFD.
std::string windows1252ToUtf8(std::string_view bytes);

// The text of a file's bytes as UTF-8, by the rules above. Never fails: undecodable input is
// read as windows-1252. Bytes that are UTF-8 already are handed back as they are, not copied.
std::string decodeToUtf8(std::string bytes, Markup markup);

}  // namespace quillo
