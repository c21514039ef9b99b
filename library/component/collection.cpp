/*
 * Keeps a list of VARIANTs for automation clients, who reach it by one-based index, by enumerator
 * or through the dispatch table. The collection owns what its items hold: values are copied or
 * referenced on the way in, copied again on the way out, and cleared on removal or destruction.
 * Enumerators hold a reference to the collection and read it live, not from a snapshot.
 */
#include "collection.h"

#include "dispatch.h"

namespace quillo {

namespace {

// Walks a collection in order; holds the collection alive while it walks.
class CEnumVariant final : public ComObject<CEnumVariant, IEnumVARIANT> {
  public:
    CEnumVariant(ComPtr<CCollection> collection, std::size_t next)
        : collection_(std::move(collection)), next_(next) {}

    // Hands out up to `count` copies, which the caller must clear. With three items and next_ at
    // 2, asking for five fetches one and returns S_FALSE. A null `items` is accepted only for a
    // count of zero.
    HRESULT Next(std::uint32_t count, VARIANT* items, std::uint32_t* fetched) override {
        if (items == nullptr && count > 0) return E_POINTER;
        std::uint32_t done = 0;
        while (done < count && next_ < collection_->size()) {
            // VariantCopy clears its destination first, so the caller's possibly uninitialised
            // slot must be made empty before it.
            VariantInit(&items[done]);
            VariantCopy(&items[done], &collection_->at(next_));
            ++done;
            ++next_;
        }
        if (fetched != nullptr) *fetched = done;
        return done == count ? S_OK : S_FALSE;
    }
    HRESULT Skip(std::uint32_t count) override {
        // The position may run past the end; Next then fetches nothing until Reset. Landing
        // exactly on the end still counts as success.
        next_ += count;
        return next_ <= collection_->size() ? S_OK : S_FALSE;
    }
    HRESULT Reset() override {
        next_ = 0;
        return S_OK;
    }
    HRESULT Clone(IEnumVARIANT** copy) override {
        // The copy shares the collection but moves on its own from the current position.
        if (copy == nullptr) return E_POINTER;
        *copy = make<CEnumVariant>(collection_, next_).detach();
        return S_OK;
    }

  private:
    // With the destructor private, objects are destroyed only through RefCounted's release.
    friend class RefCounted<CEnumVariant>;
    ~CEnumVariant() = default;

    ComPtr<CCollection> collection_;
    std::size_t next_;
};

}  // namespace

CCollection::~CCollection() {
    // The vector frees only its own storage; strings and object references inside the items must
    // be released here.
    for (VARIANT& item : items_) VariantClear(&item);
}

void CCollection::append(const VARIANT& value) {
    VARIANT copy;
    VariantInit(&copy);
    // The vector takes over the copy's contents, so the local is not cleared. A value that cannot
    // be copied is not added.
    if (SUCCEEDED(VariantCopy(&copy, &value))) items_.push_back(copy);
}

void CCollection::appendString(const std::string& utf8) {
    VARIANT value;
    value.vt = VT_BSTR;
    value.bstrVal = SysAllocString(utf8ToUtf16(utf8));
    // Ownership of the new string passes to the item; a failed allocation adds nothing.
    if (value.bstrVal != nullptr) items_.push_back(value);
}

void CCollection::appendObject(IDispatch* object) {
    VARIANT value;
    value.vt = VT_DISPATCH;
    value.pdispVal = object;
    // This reference belongs to the item and is given back by VariantClear. A null object is still
    // stored and counted.
    if (object != nullptr) object->AddRef();
    items_.push_back(value);
}

namespace {

std::uint32_t arguments(const DISPPARAMS* params) {
    return params == nullptr ? 0 : params->cArgs;
}

// Arguments come last first.
VARIANT* argument(DISPPARAMS* params, std::uint32_t position) {
    // For Add(item, key) the array holds key at 0 and item at 1, so position 0 maps to 2 - 1 - 0 =
    // 1. Positions not supplied give null.
    const std::uint32_t count = arguments(params);
    return position < count ? &params->rgvarg[count - 1 - position] : nullptr;
}

CCollection& collection(void* object) {
    return *static_cast<CCollection*>(object);
}

// A collection's members are methods, reached by identifier whatever the flags say.
constexpr DispatchMember kCollectionMembers[] = {
    {DISPID_VALUE, INVOKE_FUNC,
     [](void* object, DISPPARAMS* params, Variant& value) {
         if (arguments(params) != 1) return DISP_E_BADPARAMCOUNT;
         return collection(object).Item(argument(params, 0), &value);
     }},
    {1, INVOKE_FUNC,
     [](void* object, DISPPARAMS* params, Variant&) {
         // Only the item is required; absent key and positions arrive as null, which Add takes as
         // not given.
         if (arguments(params) < 1) return DISP_E_BADPARAMCOUNT;
         return collection(object).Add(argument(params, 0), argument(params, 1),
                                       argument(params, 2), argument(params, 3));
     }},
    {2, INVOKE_FUNC,
     [](void* object, DISPPARAMS* params, Variant& value) {
         if (arguments(params) != 0) return DISP_E_BADPARAMCOUNT;
         value.vt = VT_I4;
         return collection(object).Count(&value.lVal);
     }},
    {3, INVOKE_FUNC,
     [](void* object, DISPPARAMS* params, Variant&) {
         if (arguments(params) != 1) return DISP_E_BADPARAMCOUNT;
         return collection(object).Remove(argument(params, 0));
     }},
    {DISPID_NEWENUM, INVOKE_FUNC,
     [](void* object, DISPPARAMS*, Variant& value) {
         IUnknown* enumerator = nullptr;
         const HRESULT hr = collection(object)._NewEnum(&enumerator);
         // The reference from _NewEnum passes to the result, so none is added here.
         value.vt = VT_UNKNOWN;
         value.punkVal = enumerator;
         return hr;
     }},
};

}  // namespace

const DispatchTable& CCollection::dispatchTable() {
    // Static, because the table that is returned by reference points to it.
    static constexpr const TypeDescription* interfaces[] = {&kCollectionInfo};
    static constexpr DispatchTable table{interfaces, kCollectionMembers, true};
    return table;
}

// Turns a one-based index into a vector position, or -1 for null, a type other than VT_I4 and
// VT_I2, or a number out of range. With three items, 3 gives 2, while 0 and 4 give -1.
long CCollection::position(const VARIANT* index) const {
    if (index == nullptr) return -1;
    long oneBased = 0;
    if (index->vt == VT_I4)
        oneBased = index->lVal;
    else if (index->vt == VT_I2)
        oneBased = index->iVal;
    else
        return -1;
    if (oneBased < 1 || static_cast<std::size_t>(oneBased) > items_.size()) return -1;
    return oneBased - 1;
}

HRESULT CCollection::Item(VARIANT* index, VARIANT* result) {
    if (result == nullptr) return E_POINTER;
    const long at = position(index);
    // position answers -1 for every failure, so the type is checked again to tell a wrong type
    // from a wrong number.
    if (at < 0)
        return index == nullptr || (index->vt != VT_I4 && index->vt != VT_I2) ? DISP_E_TYPEMISMATCH
                                                                              : DISP_E_BADINDEX;
    // Initialised, not cleared: whatever `result` held before is overwritten without being
    // released.
    VariantInit(result);
    return VariantCopy(result, &items_[static_cast<std::size_t>(at)]);
}

HRESULT CCollection::Add(VARIANT* item, VARIANT* key, VARIANT* before, VARIANT* after) {
    if (item == nullptr) return E_POINTER;
    // Keys and positions are not offered: this collection only appends.
    auto given = [](const VARIANT* v) { return v != nullptr && v->vt != VT_EMPTY; };
    if (given(key) || given(before) || given(after)) return E_INVALIDARG;
    append(*item);
    return S_OK;
}

HRESULT CCollection::Count(std::int32_t* count) {
    return handOutNumber(static_cast<std::int32_t>(items_.size()), count);
}

HRESULT CCollection::Remove(VARIANT* index) {
    const long at = position(index);
    if (at < 0) return DISP_E_BADINDEX;
    // Cleared before erase, which drops only the bytes. Later items move down by one, so a client
    // removing several should go from the last to the first.
    VariantClear(&items_[static_cast<std::size_t>(at)]);
    items_.erase(items_.begin() + at);
    return S_OK;
}

HRESULT CCollection::_NewEnum(IUnknown** enumerator) {
    // The walk starts at the first item, and the caller owns the enumerator's one reference.
    if (enumerator == nullptr) return E_POINTER;
    *enumerator = make<CEnumVariant>(ComPtr<CCollection>(this), 0).detach();
    return S_OK;
}

}  // namespace quillo
