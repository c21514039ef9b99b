// MathML read aloud: an expression's spoken words, wherever the text of a book is read.
#pragma once

#include "xml_ptr.h"

#include <functional>
#include <optional>
#include <string>

namespace quillo {

// Whether a node is a MathML expression (`math`, with or without a prefix).
bool isMath(const xmlNode* node);

// The expression as MathML markup a speech engine reads: names without prefixes, in MathML's
// namespace, its text escaped, comments and processing instructions left out.
std::string mathMarkup(xmlNode* math);

// The expression's tokens read in order, each operator and structure named ("x, equals,
// fraction, a, over, b"): what is said when no engine speaks it.
std::string plainMathReading(xmlNode* math);

// What speaks an expression: its markup and the language it is in (empty when none says) ->
// its words; nullopt when it cannot.
using MathSpeaker = std::function<std::optional<std::string>(const std::string& markup,
                                                             const std::string& language)>;

// The words for an expression: its alttext when it has one, else the speaker's of this thread
// (see SpeakingMath), else its plain reading; never empty while it holds a token.
std::string mathWords(xmlNode* math);

// While one lives, the text walks of this thread (elementText, eachText, looseText) have math
// spoken by `speaker`; the one before it is back after it.
class SpeakingMath {
  public:
    explicit SpeakingMath(const MathSpeaker* speaker);
    ~SpeakingMath();
    SpeakingMath(const SpeakingMath&) = delete;
    SpeakingMath& operator=(const SpeakingMath&) = delete;

  private:
    const MathSpeaker* before_;
};

}  // namespace quillo
