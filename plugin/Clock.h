#pragma once

#include "core/DateTime.h"

#include <functional>

// The plug-in's time of day. What depends on today's date (a closing until 23:59 today) reads it
// here, so that a test can fix the moment instead of racing the system clock across midnight.
namespace PluginClock {

// The present moment; the system clock unless a source is set.
TDateTime Now();
// The present date at midnight.
TDateTime Today();

// Replaces the clock's source while it lives; the previous source comes back after it.
class TScopedSource {
public:
    explicit TScopedSource(std::function<TDateTime()> source);
    ~TScopedSource();
    TScopedSource(const TScopedSource&) = delete;
    TScopedSource& operator=(const TScopedSource&) = delete;

private:
    std::function<TDateTime()> m_previous;
};

} // namespace PluginClock
