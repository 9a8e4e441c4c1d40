/*
 * Checks positions and windows, grows the storage and raises the read errors for a stream whose
 * content ends at m_size, which can lie short of the bytes held in m_data.
 */
#include "MemoryStream.h"

#include "Exceptions.h"

#include <algorithm>

TMemoryStream::~TMemoryStream() = default;

void TMemoryStream::SetPosition(qint64 pos) {
    if (pos < 0 || pos > m_size)
        throw EReadError(QStringLiteral("Stream position %1 out of range 0..%2").arg(pos).arg(m_size));
    m_pos = pos;
}

// Checked against the stored bytes, not m_size, so a later call can widen or move a narrowed
// window.
void TMemoryStream::SetWindow(qint64 begin, qint64 end) {
    if (begin < 0 || begin > end || end > m_data.size())
        throw EReadError(QStringLiteral("Window %1..%2 outside a stream of %3 bytes")
                             .arg(begin)
                             .arg(end)
                             .arg(m_data.size()));
    m_pos = begin;
    m_size = end;
}

void TMemoryStream::Grow(qint64 size) {
    // Geometric growth keeps writing primitive by primitive linear; the storage is sized to its
    // whole capacity so the writes that follow skip this.
    if (m_data.capacity() < size) m_data.reserve(std::max(size, 2 * m_data.capacity() + 64));
    // A first write of 4 bytes reserves 64 and resizes to at least that, so the next 60 bytes need
    // no call here.
    m_data.resize(std::max(size, qint64(m_data.capacity())));
}

void TMemoryStream::ThrowReadError(qint64 count) const {
    if (count < 0) throw EReadError(QStringLiteral("Invalid byte count %1 in stream").arg(count));
    throw EReadError(QStringLiteral("Read of %1 bytes past the end of the stream (position %2, size %3)")
                         .arg(count)
                         .arg(m_pos)
                         .arg(m_size));
}
