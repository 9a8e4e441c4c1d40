/*
 * Keeps one replaceable time source for the process; Today() goes through Now(), so both follow
 * it.
 */
#include "Clock.h"

namespace PluginClock {

namespace {

std::function<TDateTime()>& Source() {
    static std::function<TDateTime()> source;
    return source;
}

} // namespace

TDateTime Now() {
    const std::function<TDateTime()>& source = Source();
    return source ? source() : DateTimeUtil::Now();
}

TDateTime Today() {
    return DateTimeUtil::DateOf(Now());
}

// The moved-from slot is unspecified until the body refills it. Nested scopes must end in reverse
// order.
TScopedSource::TScopedSource(std::function<TDateTime()> source) : m_previous(std::move(Source())) {
    Source() = std::move(source);
}

TScopedSource::~TScopedSource() {
    Source() = std::move(m_previous);
}

} // namespace PluginClock
