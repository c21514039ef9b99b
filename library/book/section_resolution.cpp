// Resolving a book item through its SMIL file.
#include "daisy_item.h"
#include "disc_paths.h"
#include "xml_loading.h"

namespace quillo {

namespace {

// The source of the first element that `expression` selects (document order) inside `par`, on
// the disc. Elements are selected by local name: SMIL 2.0 files put theirs in a namespace.
std::optional<DiscLocation> firstSource(xmlDoc* doc, xmlNode* par, const char* expression,
                                        const std::string& root, const std::string& smilPath) {
    xmlNode* element = selectFirst(doc, par, expression);
    if (element == nullptr) return std::nullopt;
    return resolveOnDisc(root, smilPath, attributeText(element, "src"));
}

}  // namespace

void CDaisyItem::ResolveFromSmil() {
    // An EPUB's link leads into a content document: its media overlay's first clip says it.
    if (book_ && book_->readsOverlays()) {
        for (const TimelineClip& clip : timeline().clips) {
            if (mAudioFilename.empty()) mAudioFilename = clip.audio;
            if (mTextURL.empty()) mTextURL = clip.text;
            if (!mAudioFilename.empty() && !mTextURL.empty()) break;
        }
        return;
    }
    // The link is a URL: the SMIL file is everything before '#', the fragment everything after.
    auto [location, fragment] = splitFragment(mHref);
    fragment = percentDecode(fragment);
    const std::optional<std::string> linked = pathFromFileUrl(location);
    if (!linked || !discRoot_ || discRoot_->empty()) return;
    const std::string& discRoot = *discRoot_;
    const std::optional<std::string> smilPath = confineToDisc(discRoot, *linked);
    if (!smilPath) return;

    ++smilLoads_;
    XmlDocPtr doc = loadXmlFile(*smilPath);
    if (!doc) return;

    xmlNode* node = elementById(doc.get(), fragment);
    // Climb from the linked element to its `par`; the document has no name and ends the climb.
    while (node != nullptr && !(node->type == XML_ELEMENT_NODE && node->name != nullptr &&
                                xmlStrEqual(node->name, BAD_CAST "par")))
        node = node->parent;
    if (node == nullptr) return;

    if (auto audio =
            firstSource(doc.get(), node, ".//*[local-name()='audio']", discRoot, *smilPath))
        mAudioFilename = audio->path;
    if (auto text = firstSource(doc.get(), node, ".//*[local-name()='text']", discRoot, *smilPath))
        mTextURL = text->hasFragment ? text->path + "#" + text->fragment : text->path;
}

}  // namespace quillo
