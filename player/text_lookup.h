// The text of a book section: the element of a content file that a text location's fragment
// names, as plain text.
#pragma once

#include <optional>
#include <string>

namespace orvalle {

// The text of the element whose id is the fragment of `textURL` (path#id), white space collapsed.
// The file is opened without its fragment. nullopt when the file cannot be read or holds no
// element with that id: the caller then keeps the text it shows.
std::optional<std::string> lookUpText(const std::string& textURL);

}  // namespace orvalle
