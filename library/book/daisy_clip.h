// One audio clip of a section's timeline, as the boundary hands it out.
#pragma once

#include "book_timeline.h"
#include "collection.h"
#include "dispatch.h"

#include <quillo/quillo_cd_manager.h>

namespace quillo {

class CDaisyClip final
    : public DispatchObject<CDaisyClip, kCDaisyClipInfo, _CDaisyClip, _CDaisyClipStructure> {
  public:
    explicit CDaisyClip(TimelineClip clip) : clip_(std::move(clip)) {}

    // The names and members IDispatch reaches; DispatchObject answers from them.
    static const DispatchTable& dispatchTable();
    // _CDaisyClip
    HRESULT get_audio(BSTR* path) override;
    HRESULT get_clipBegin(std::int32_t* milliseconds) override;
    HRESULT get_clipEnd(std::int32_t* milliseconds) override;
    HRESULT get_text(BSTR* location) override;
    // _CDaisyClipStructure
    HRESULT get_skippable(BSTR* kind) override;
    HRESULT get_escapable(BSTR* structures) override;
    HRESULT get_note(_Collection** clips) override;

  private:
    friend class RefCounted<CDaisyClip>;
    ~CDaisyClip() = default;

    TimelineClip clip_;
};

// A new collection of the clips, each a CDaisyClip.
ComPtr<CCollection> clipCollection(const std::vector<TimelineClip>& clips);

// Seconds as the boundary's whole milliseconds, rounded.
std::int32_t toMilliseconds(double seconds);

}  // namespace quillo
