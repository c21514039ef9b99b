/*
 * Turns a MathML subtree into words to be spoken. mathWords is the entry for the text walks: it
 * tries the alttext, then the thread's installed speaker, which is handed the markup rebuilt by
 * mathMarkup, and last plainMathReading, where readMath collects words in reading order. The
 * speaker is shared through a thread-local pointer that SpeakingMath sets and puts back. Control
 * can come round again: readMath takes a token's text from elementText, which calls mathWords for
 * a math element inside it, so mathWords counts its own nesting.
 */
#include "math_reading.h"

#include "xml_loading.h"

#include <cstring>
#include <vector>

namespace quillo {

namespace {

// Borrowed, not owned: the speaker must outlive the SpeakingMath that installed it. A speaker set
// on one thread is unknown to the others, whose expressions without alttext get the plain reading.
thread_local const MathSpeaker* tSpeaker = nullptr;

// Compares with case, unlike isMath: an element written MFRAC lands in the last branch of
// readMath, which reads its children without "fraction" or "over".
bool named(const xmlNode* node, const char* name) {
    return node != nullptr && node->type == XML_ELEMENT_NODE && node->name != nullptr &&
           xmlStrEqual(node->name, BAD_CAST name);
}

// Leaves out white space, text and comments between the tags, so that an index counts arguments:
// child 1 of an mfrac is its denominator however the file is indented.
std::vector<xmlNode*> childElements(xmlNode* parent) {
    std::vector<xmlNode*> children;
    for (xmlNode* child = parent->children; child != nullptr; child = child->next)
        if (child->type == XML_ELEMENT_NODE) children.push_back(child);
    return children;
}

// The name of an operator or a symbol a reader would not hear as it is written; null for the
// rest, read as written. The invisible operators (function application, invisible times) say
// nothing.
const char* symbolName(const std::string& token) {
    // Matched against the whole token: "=" is named, while "==" is read as written. An empty name
    // is not the same as no entry, since sayToken then adds no word at all.
    static const std::pair<const char*, const char*> kNames[] = {
        {"=", "equals"},
        {"+", "plus"},
        {"-", "minus"},
        {"\u2212", "minus"},
        {"\u00d7", "times"},
        {"*", "times"},
        {"\u22c5", "times"},
        {"\u00b7", "times"},
        {"\u2062", ""},
        {"\u2061", ""},
        {"\u2063", ""},
        {"\u2064", ""},
        {"\u00f7", "divided by"},
        {"/", "divided by"},
        {"\u00b1", "plus or minus"},
        {"\u2213", "minus or plus"},
        {"<", "less than"},
        {">", "greater than"},
        {"\u2264", "less than or equal to"},
        {"\u2265", "greater than or equal to"},
        {"\u2260", "not equal to"},
        {"\u2248", "approximately equal to"},
        {"\u2261", "identical to"},
        {"(", "open parenthesis"},
        {")", "close parenthesis"},
        {"[", "open bracket"},
        {"]", "close bracket"},
        {"{", "open brace"},
        {"}", "close brace"},
        {"|", "vertical bar"},
        {"\u2016", "double vertical bar"},
        {",", "comma"},
        {";", "semicolon"},
        {"!", "factorial"},
        {"\u2032", "prime"},
        {"\u2211", "sum"},
        {"\u220f", "product"},
        {"\u222b", "integral"},
        {"\u222e", "contour integral"},
        {"\u2202", "partial"},
        {"\u2207", "nabla"},
        {"\u221a", "square root"},
        {"\u221e", "infinity"},
        {"\u2192", "right arrow"},
        {"\u2190", "left arrow"},
        {"\u21d2", "implies"},
        {"\u21d4", "if and only if"},
        {"\u2208", "element of"},
        {"\u2209", "not an element of"},
        {"\u2282", "subset of"},
        {"\u2286", "subset of or equal to"},
        {"\u222a", "union"},
        {"\u2229", "intersection"},
        {"\u2200", "for all"},
        {"\u2203", "there exists"},
        {"\u00ac", "not"},
        {"\u2227", "and"},
        {"\u2228", "or"},
        {"\u2218", "composed with"},
        {"\u2026", "dots"},
        {"\u22ef", "dots"},
    };
    for (const auto& [symbol, name] : kNames)
        if (token == symbol) return name;
    return nullptr;
}

void sayToken(const std::string& token, std::vector<std::string>& words) {
    if (token.empty()) return;
    // Tokens 2, U+2062 and x give the words "2" and "x": the first and last have no entry and
    // stand for themselves, the middle one has an empty name.
    const char* name = symbolName(token);
    if (name == nullptr)
        words.push_back(token);
    else if (*name != '\0')
        words.emplace_back(name);
}

// Deeper than this, an expression's rest is read as its text: the reading is recursive, and a
// hostile file may nest deep.
constexpr int kDeepest = 32;

// Appends the words of one element and what it holds to `words`. The order of the pushes is the
// order heard, so a structure's name must be pushed before the part it introduces.
void readMath(xmlNode* node, std::vector<std::string>& words, int depth) {
    if (node->type != XML_ELEMENT_NODE || node->name == nullptr || isHiddenElement(node)) return;
    const std::vector<xmlNode*> child = childElements(node);
    // Reads one argument by position. A missing one is passed over, so an mfrac with the single
    // child a gives "fraction, a, over" and reads nothing out of bounds.
    const auto part = [&](std::size_t i) {
        if (i < child.size()) readMath(child[i], words, depth + 1);
    };
    // Tested before the element names, so it holds for every kind of element. Children of math
    // start at depth 1: depths 1 to 32 are read by structure, and an element at 33 becomes one
    // token of text, which stops the recursion here.
    if (depth > kDeepest) {
        sayToken(elementText(node), words);
    } else if (named(node, "mi") || named(node, "mn") || named(node, "mo") ||
               named(node, "mtext") || named(node, "ms")) {
        // elementText has white space collapsed, so an operator written " = " still matches its
        // entry in symbolName.
        sayToken(elementText(node), words);
    } else if (named(node, "mfrac")) {
        words.emplace_back("fraction");
        part(0);
        words.emplace_back("over");
        part(1);
    } else if (named(node, "msqrt")) {
        words.emplace_back("square root of");
        for (std::size_t i = 0; i < child.size(); ++i) part(i);
    } else if (named(node, "mroot")) {
        words.emplace_back("root of index");
        // The base is the first child and the index the second, hence the reversed order: x with
        // index 3 is read "root of index, 3, of, x".
        part(1);
        words.emplace_back("of");
        part(0);
    } else if (named(node, "msup") || named(node, "msub") || named(node, "msubsup")) {
        part(0);
        // The base comes first, then the scripts. The superscript is child 2 in msubsup but child
        // 1 in msup, which has no subscript before it: msubsup of x, 1, 2 gives "x, subscript, 1,
        // superscript, 2".
        const bool sub = !named(node, "msup");
        if (sub) {
            words.emplace_back("subscript");
            part(1);
        }
        if (!named(node, "msub")) {
            words.emplace_back("superscript");
            part(sub ? 2 : 1);
        }
    } else if (named(node, "munder") || named(node, "mover") || named(node, "munderover")) {
        part(0);
        // Same layout as the scripts above: munderover of a sum sign, i and n gives "sum, under,
        // i, above, n", while in mover the part above is child 1.
        const bool under = !named(node, "mover");
        if (under) {
            words.emplace_back("under");
            part(1);
        }
        if (!named(node, "munder")) {
            words.emplace_back("above");
            part(under ? 2 : 1);
        }
    } else if (named(node, "mfenced")) {
        const std::string open = attributeText(node, "open");
        const std::string close = attributeText(node, "close");
        // attributeText gives an empty string both for a missing attribute and for an empty one,
        // so xmlHasProp tells them apart: a missing one means a parenthesis, open="" means that no
        // fence is spoken.
        sayToken(xmlHasProp(node, BAD_CAST "open") ? open : "(", words);
        for (std::size_t i = 0; i < child.size(); ++i) {
            if (i > 0) words.emplace_back("comma");
            part(i);
        }
        sayToken(xmlHasProp(node, BAD_CAST "close") ? close : ")", words);
    } else if (named(node, "mtable")) {
        words.emplace_back("table");
        for (std::size_t i = 0; i < child.size(); ++i) part(i);
    } else if (named(node, "mtr") || named(node, "mlabeledtr")) {
        words.emplace_back("row");
        for (std::size_t i = 0; i < child.size(); ++i) part(i);
    } else if (named(node, "semantics") || named(node, "maction")) {
        part(0);  // the presentation; its annotations are for machines
    } else if (named(node, "annotation") || named(node, "annotation-xml") ||
               named(node, "mphantom") || named(node, "mspace") || named(node, "none") ||
               named(node, "mprescripts") || named(node, "malignmark")) {
        // Nothing to hear.
    } else {
        // mrow, mstyle, mpadded, menclose, merror, mmultiscripts, mtd and what is unknown.
        for (std::size_t i = 0; i < child.size(); ++i) part(i);
    }
}

// Serves both text and attribute values, which is why the double quote is escaped too. Bytes of
// multi-byte UTF-8 characters are copied unchanged, as none of them can equal one of the four
// ASCII characters.
void appendEscaped(const xmlChar* text, std::string& out) {
    if (text == nullptr) return;
    for (const char* c = reinterpret_cast<const char*>(text); *c != '\0'; ++c) {
        switch (*c) {
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '&':
                out += "&amp;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += *c;
        }
    }
}

void appendOpening(xmlNode* element, std::string& out, bool root) {
    out += '<';
    out += reinterpret_cast<const char*>(element->name);
    // Written on the root alone: the elements inside are output without prefixes and inherit this
    // default namespace.
    if (root) out += " xmlns=\"http://www.w3.org/1998/Math/MathML\"";
    for (xmlAttr* attribute = element->properties; attribute != nullptr;
         attribute = attribute->next) {
        // Attributes in a namespace (xml:lang, xlink), namespace declarations and what says
        // nothing of the expression (its id, its class, its style) stay out.
        if (attribute->ns != nullptr || attribute->name == nullptr ||
            std::strchr(reinterpret_cast<const char*>(attribute->name), ':') != nullptr)
            continue;
        const char* name = reinterpret_cast<const char*>(attribute->name);
        if (std::strcmp(name, "id") == 0 || std::strcmp(name, "class") == 0 ||
            std::strcmp(name, "style") == 0)
            continue;
        // The cast works because libxml2's xmlAttr begins with the same fields as xmlNode. The
        // content comes back with its entities decoded, so it has to be escaped again.
        XmlCharPtr value(xmlNodeGetContent(reinterpret_cast<xmlNode*>(attribute)));
        out += ' ';
        out += reinterpret_cast<const char*>(attribute->name);
        out += "=\"";
        appendEscaped(value.get(), out);
        out += '"';
    }
    out += '>';
}

void appendClosing(const xmlNode* element, std::string& out) {
    out += "</";
    out += reinterpret_cast<const char*>(element->name);
    out += '>';
}

}  // namespace

bool isMath(const xmlNode* node) {
    return node != nullptr && node->type == XML_ELEMENT_NODE && node->name != nullptr &&
           xmlStrcasecmp(node->name, BAD_CAST "math") == 0;
}

std::string mathMarkup(xmlNode* math) {
    std::string out;
    appendOpening(math, out, true);
    // Walks by child, sibling and parent links instead of recursing, so deep nesting costs no
    // stack. Opening tags are written on the way down, closing tags on the way up.
    for (xmlNode* node = math->children; node != nullptr;) {
        bool down = false;
        if (node->type == XML_ELEMENT_NODE && node->name != nullptr) {
            appendOpening(node, out, false);
            down = node->children != nullptr;
            // The climb below closes parents whose children are done; an element without children
            // is never climbed out of, so its closing tag must be written here.
            if (!down) appendClosing(node, out);
        } else if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
            appendEscaped(node->content, out);
        } else if (node->type == XML_ENTITY_REF_NODE) {
            // An entity the parser left unread (no DTD is fetched): its text, as the book's
            // text reads it.
            XmlCharPtr text(xmlNodeGetContent(node));
            appendEscaped(text.get(), out);
        }
        if (down) {
            node = node->children;
            continue;
        }
        // After the last child, climbs until an ancestor has a next sibling, closing each element
        // left. After the x in math > mrow > mi it closes mi, then mrow, and stops at math, whose
        // closing tag is written after the loop.
        while (node != math && node->next == nullptr) {
            node = node->parent;
            if (node != math) appendClosing(node, out);
        }
        // Back at math the walk is over; following its next pointer would pull in the text after
        // the expression.
        node = node == math ? nullptr : node->next;
    }
    appendClosing(math, out);
    return out;
}

std::string plainMathReading(xmlNode* math) {
    std::vector<std::string> words;
    for (xmlNode* child = math->children; child != nullptr; child = child->next)
        readMath(child, words, 1);
    std::string out;
    for (const std::string& word : words) {
        // Words from mfenced's attributes arrive uncollapsed: open=" " is not empty for sayToken,
        // and would leave a blank between two commas if it were not dropped here.
        const std::string said = collapseWhiteSpace(word);
        if (said.empty()) continue;
        if (!out.empty()) out += ", ";
        out += said;
    }
    return out;
}

std::string mathWords(xmlNode* math) {
    // An alttext of white space alone collapses to nothing and counts as missing.
    std::string said = collapseWhiteSpace(attributeText(math, "alttext"));
    if (!said.empty()) return said;
    // Math inside a token of math (which no book writes) is read a few deep, then not at all.
    thread_local int tNested = 0;
    // Tested before the count is raised: four calls can be active at once, with counts 0 to 3, and
    // a fifth returns nothing unless its alttext has already answered.
    if (tNested > 3) return {};
    // The destructor lowers the count on every way out, including an exception thrown by the
    // speaker; a count left raised would silence later math on this thread.
    struct Nested {
        Nested() { ++tNested; }
        ~Nested() { --tNested; }
    } nested;
    // The second test is for a std::function that holds no target, since calling one throws.
    if (tSpeaker != nullptr && *tSpeaker) {
        if (const auto spoken = (*tSpeaker)(mathMarkup(math), elementLanguage(math))) {
            // cleanText turns control characters in the speaker's answer into spaces. An answer
            // with nothing else in it is treated like nullopt and falls through to the plain
            // reading.
            said = collapseWhiteSpace(cleanText(*spoken));
            if (!said.empty()) return said;
        }
    }
    return plainMathReading(math);
}

// The old pointer is saved in the initializer, before the body overwrites it. Passing null turns
// the speaker off for the scope.
SpeakingMath::SpeakingMath(const MathSpeaker* speaker) : before_(tSpeaker) {
    tSpeaker = speaker;
}

// Must run on the thread that ran the constructor, and nested scopes must end in reverse order, as
// local variables do; otherwise a pointer to an ended scope's speaker could be put back.
SpeakingMath::~SpeakingMath() {
    tSpeaker = before_;
}

}  // namespace quillo
