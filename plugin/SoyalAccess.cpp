#include "plugin/SoyalAccess.h"

namespace {
TSoyalAccess* g_access = nullptr;
} // namespace

TSoyalAccess* SoyalAccess() {
    return g_access;
}

void SetSoyalAccess(TSoyalAccess* access) {
    g_access = access;
}
