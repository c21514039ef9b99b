// The general collection: 1-based Item, Count, Add appends, in-order enumeration. Holds variants:
// item references for a book's sections, strings for an audio CD's track locations.
#pragma once

#include "dispatch.h"

#include <vector>

namespace quillo {

class CCollection final : public DispatchObject<CCollection, kCollectionInfo, _Collection> {
  public:
    CCollection() = default;

    // For the library's own code.
    void append(const VARIANT& value);
    void appendString(const std::string& utf8);
    void appendObject(IDispatch* object);
    std::size_t size() const { return items_.size(); }
    const VARIANT& at(std::size_t zeroBased) const { return items_[zeroBased]; }

    // The names and members IDispatch reaches; DispatchObject answers from them.
    static const DispatchTable& dispatchTable();
    // _Collection
    HRESULT Item(VARIANT* index, VARIANT* result) override;
    HRESULT Add(VARIANT* item, VARIANT* key, VARIANT* before, VARIANT* after) override;
    HRESULT Count(std::int32_t* count) override;
    HRESULT Remove(VARIANT* index) override;
    HRESULT _NewEnum(IUnknown** enumerator) override;

  private:
    friend class RefCounted<CCollection>;
    ~CCollection();
    // Zero-based position of a 1-based index variant; -1 when out of range or not a number.
    long position(const VARIANT* index) const;

    std::vector<VARIANT> items_;
};

}  // namespace quillo
