#include "sentences.h"

#include <unicode/brkiter.h>
#include <unicode/filteredbrk.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <memory>
#include <string_view>

namespace orvalle {

namespace {

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n\f\v");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n\f\v") - first + 1);
}

// Abbreviations the standard exceptions of English lack, read in books often enough ("St. Mary",
// "entry no. 1").
constexpr const char* kEnglishAbbreviations[] = {"St.",  "No.",  "no.", "Nos.", "Fig.", "fig.",
                                                 "Vol.", "vol.", "Ch.", "ch.",  "Co.",  "cf."};

// A sentence iterator for the language, with its standard suppressions.
std::unique_ptr<icu::BreakIterator> sentenceIterator(const std::string& language) {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale locale = icu::Locale::forLanguageTag(language.empty() ? "en" : language, status);
    if (U_FAILURE(status) || locale.isBogus() || std::string(locale.getLanguage()).empty()) {
        status = U_ZERO_ERROR;
        locale = icu::Locale::getEnglish();
    }
    std::unique_ptr<icu::BreakIterator> plain(
        icu::BreakIterator::createSentenceInstance(locale, status));
    if (U_FAILURE(status) || !plain) return nullptr;
    std::unique_ptr<icu::FilteredBreakIteratorBuilder> builder(
        icu::FilteredBreakIteratorBuilder::createInstance(locale, status));
    if (U_FAILURE(status) || !builder) return plain;
    if (std::string(locale.getLanguage()) == "en")
        for (const char* abbreviation : kEnglishAbbreviations)
            builder->suppressBreakAfter(icu::UnicodeString::fromUTF8(abbreviation), status);
    status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> filtered(builder->build(plain.release(), status));
    if (U_FAILURE(status)) return nullptr;
    return filtered;
}

// Whether a sentence ends in an abbreviation of initials ("U.S.", "z.B.", "e.g."), which the
// standard exceptions do not hold back before a capital letter.
bool endsInInitials(const std::string& sentence) {
    const std::size_t space = sentence.find_last_of(" \t\r\n");
    const std::string_view word =
        std::string_view(sentence).substr(space == std::string::npos ? 0 : space + 1);
    // Letters (one or two) each followed by a full stop, twice or more.
    int initials = 0;
    for (std::size_t at = 0; at < word.size();) {
        std::size_t letters = 0;
        while (at < word.size() &&
               ((word[at] >= 'a' && word[at] <= 'z') || (word[at] >= 'A' && word[at] <= 'Z'))) {
            ++at;
            ++letters;
        }
        if (letters == 0 || letters > 2 || at >= word.size() || word[at] != '.') return false;
        ++at;
        ++initials;
    }
    return initials >= 2;
}

}  // namespace

std::vector<std::string> sentencesOf(const std::string& text, const std::string& language) {
    std::vector<std::string> sentences;
    const icu::UnicodeString whole = icu::UnicodeString::fromUTF8(text);
    std::unique_ptr<icu::BreakIterator> iterator = sentenceIterator(language);
    if (!iterator) {
        if (std::string all = trimmed(text); !all.empty()) sentences.push_back(std::move(all));
        return sentences;
    }
    iterator->setText(whole);
    for (std::int32_t start = iterator->first(), end = iterator->next();
         end != icu::BreakIterator::DONE; start = end, end = iterator->next()) {
        std::string sentence;
        whole.tempSubStringBetween(start, end).toUTF8String(sentence);
        sentence = trimmed(sentence);
        if (sentence.empty()) continue;
        // "the U.S. Army": one sentence.
        if (!sentences.empty() && endsInInitials(sentences.back()))
            sentences.back() += ' ' + sentence;
        else
            sentences.push_back(std::move(sentence));
    }
    return sentences;
}

}  // namespace orvalle
