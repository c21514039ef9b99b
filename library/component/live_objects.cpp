/*
 * Holds the two process-wide counters as function-local statics, shared by all callers.
 */
#include "com_object.h"

namespace quillo {

std::atomic<long>& liveObjectCount() {
    static std::atomic<long> count{0};
    return count;
}

std::atomic<long>& serverLockCount() {
    static std::atomic<long> count{0};
    return count;
}

}  // namespace quillo
