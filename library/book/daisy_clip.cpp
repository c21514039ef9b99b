/*
 * Presents one timeline clip to callers outside the library through getters that return an
 * HRESULT. Paths and structure names go out as strings, and times held in seconds go out as whole
 * milliseconds. A note's clips are wrapped by the same function that builds a list of clips, so a
 * note reads just like a section's clips.
 */
#include "daisy_clip.h"

#include <cmath>

namespace quillo {

// Each object gets its own copy of a clip, so the list does not depend on the vector afterwards.
ComPtr<CCollection> clipCollection(const std::vector<TimelineClip>& clips) {
    ComPtr<CCollection> list = make<CCollection>();
    for (const TimelineClip& clip : clips)
        list->appendObject(static_cast<_CDaisyClip*>(make<CDaisyClip>(clip).get()));
    return list;
}

// Times beyond the 32-bit range stop at INT32_MAX, about 24.8 days, because converting them
// directly would be undefined. For example, 0.0006 s gives 0.6, which rounds to 1.
std::int32_t toMilliseconds(double seconds) {
    const double milliseconds = std::round(seconds * 1000);
    return milliseconds >= INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(milliseconds);
}

namespace {

constexpr const TypeDescription* kClipInterfaces[] = {&kCDaisyClipInfo, &kCDaisyClipStructureInfo};

constexpr DispatchMember kClipMembers[] = {
    reads<&CDaisyClip::get_audio>(DISPID_CDaisyClip_audio),
    reads<&CDaisyClip::get_clipBegin>(DISPID_CDaisyClip_clipBegin),
    reads<&CDaisyClip::get_clipEnd>(DISPID_CDaisyClip_clipEnd),
    reads<&CDaisyClip::get_text>(DISPID_CDaisyClip_text),
    reads<&CDaisyClip::get_skippable>(DISPID_CDaisyClipStructure_skippable),
    reads<&CDaisyClip::get_escapable>(DISPID_CDaisyClipStructure_escapable),
    reads<&CDaisyClip::get_note>(DISPID_CDaisyClipStructure_note),
};

}  // namespace

const DispatchTable& CDaisyClip::dispatchTable() {
    static constexpr DispatchTable table{kClipInterfaces, kClipMembers};
    return table;
}

HRESULT CDaisyClip::get_audio(BSTR* path) {
    return handOutString(clip_.audio, path);
}

HRESULT CDaisyClip::get_clipBegin(std::int32_t* milliseconds) {
    return handOutNumber(toMilliseconds(clip_.begin), milliseconds);
}

HRESULT CDaisyClip::get_clipEnd(std::int32_t* milliseconds) {
    // -1 means the clip runs to the end of its audio file.
    return handOutNumber(clip_.end ? toMilliseconds(*clip_.end) : -1, milliseconds);
}

HRESULT CDaisyClip::get_text(BSTR* location) {
    return handOutString(clip_.text, location);
}

HRESULT CDaisyClip::get_skippable(BSTR* kind) {
    return handOutString(clip_.skippable, kind);
}

HRESULT CDaisyClip::get_escapable(BSTR* structures) {
    return handOutString(clip_.escapable, structures);
}

HRESULT CDaisyClip::get_note(_Collection** clips) {
    // The pointer is checked before anything is built. Each call makes a new collection whose
    // reference passes to the caller; a phrase without a note gives an empty collection, not null.
    if (clips == nullptr) return E_POINTER;
    *clips = clipCollection(clip_.note).detach();
    return S_OK;
}

}  // namespace quillo
