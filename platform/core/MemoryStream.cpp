#include "MemoryStream.h"

#include "Exceptions.h"

TMemoryStream::~TMemoryStream() = default;

void TMemoryStream::SetPosition(qint64 pos) {
    if (pos < 0 || pos > m_data.size())
        throw EReadError(QStringLiteral("Stream position %1 out of range 0..%2").arg(pos).arg(m_data.size()));
    m_pos = pos;
}

void TMemoryStream::WriteBuffer(const void* src, qint64 count) {
    if (count <= 0) return;
    if (m_pos == m_data.size()) {
        m_data.append(static_cast<const char*>(src), count);
    } else {
        if (m_pos + count > m_data.size()) m_data.resize(m_pos + count);
        std::memcpy(m_data.data() + m_pos, src, size_t(count));
    }
    m_pos += count;
}

void TMemoryStream::ThrowReadError(qint64 count) const {
    if (count < 0) throw EReadError(QStringLiteral("Invalid byte count %1 in stream").arg(count));
    throw EReadError(QStringLiteral("Read of %1 bytes past the end of the stream (position %2, size %3)")
                         .arg(count)
                         .arg(m_pos)
                         .arg(m_data.size()));
}
