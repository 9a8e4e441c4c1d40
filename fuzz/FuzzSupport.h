#pragma once

#include "core/BufferProtocol.h"
#include "core/Exceptions.h"

#include <QByteArray>
#include <cstdint>
#include <cstdlib>

// A refused input must raise one of the system's exceptions; anything else escaping is a finding.
template <typename F> void Refusable(F&& body) {
    try {
        body();
    } catch (const Exception&) {
    }
}

inline QByteArray Bytes(const uint8_t* data, size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

// Decoding what was just encoded must give the same bytes; a difference is a real fault.
inline void RequireSame(const QByteArray& a, const QByteArray& b) {
    if (a != b) std::abort();
}

// A params blob: refused cleanly, or decoded so that writing it again reads back the same.
template <typename T> void FuzzParams(const uint8_t* data, size_t size) {
    T object;
    TBufferProtocol blob(Bytes(data, size));
    Refusable([&] {
        object.ReadParams(blob);
        TBufferProtocol first;
        object.WriteParams(first);
        first.Rewind();
        T again;
        again.ReadParams(first);
        TBufferProtocol second;
        again.WriteParams(second);
        RequireSame(first.Data(), second.Data());
    });
}

// A payload of one type: refused cleanly, or read so that what is written again reads back to the
// same bytes and to nothing more. Compared as bytes, since a time or a period that is not a number
// is never equal to itself.
template <typename T> void FuzzPayload(const QByteArray& input) {
    TBufferProtocol in(input);
    Refusable([&] {
        const T value = T::Read(in);
        TBufferProtocol first;
        value.Write(first);
        first.Rewind();
        const T again = T::Read(first);
        if (!first.AtEnd()) std::abort();
        TBufferProtocol second;
        again.Write(second);
        RequireSame(first.Data(), second.Data());
    });
}
