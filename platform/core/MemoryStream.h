#pragma once

#include "CoreExport.h"
#include "DateTime.h"

#include <QByteArray>
#include <QtEndian>
#include <cstring>

// A growable byte stream with a position. Reads past the end raise EReadError and never touch
// memory outside the buffer; writes at the position overwrite or extend.
class VESKORA_CORE_EXPORT TMemoryStream {
public:
    TMemoryStream() = default;
    explicit TMemoryStream(const QByteArray& bytes) : m_data(bytes), m_size(bytes.size()) {}
    virtual ~TMemoryStream();
    TMemoryStream(const TMemoryStream&) = default;
    TMemoryStream& operator=(const TMemoryStream&) = default;

    // The content. Writes grow the storage ahead of the content, so this trims it first.
    const QByteArray& Data() const {
        if (m_data.size() != m_size) m_data.resize(m_size);
        return m_data;
    }
    qint64 Size() const { return m_size; }
    qint64 Position() const { return m_pos; }
    qint64 Remaining() const { return m_size - m_pos; }
    bool AtEnd() const { return m_pos >= m_size; }
    void SetPosition(qint64 pos);
    void Seek(qint64 delta) { SetPosition(m_pos + delta); }
    void Rewind() { m_pos = 0; }
    // Keeps the allocation: buffers are refilled over and over on the hot paths.
    void Clear() {
        m_size = 0;
        m_pos = 0;
    }
    void Reserve(qint64 capacity) { m_data.reserve(capacity); }
    // Narrows the content to [begin, end) of what the stream holds, positioned at begin, for a
    // reader that must stay within one part of a shared buffer: nothing is copied. Positions stay
    // those of the whole buffer; Data() is not for a narrowed stream.
    void SetWindow(qint64 begin, qint64 end);
    // Replaces the whole content and rewinds.
    void Assign(const QByteArray& bytes) {
        m_data = bytes;
        m_size = bytes.size();
        m_pos = 0;
    }

    void ReadBuffer(void* dest, qint64 count) {
        CheckRead(count);
        std::memcpy(dest, m_data.constData() + m_pos, size_t(count));
        m_pos += count;
    }
    // The next count bytes in place, moving past them; valid until the stream is written to.
    const uchar* ReadView(qint64 count) {
        CheckRead(count);
        const uchar* p = reinterpret_cast<const uchar*>(m_data.constData()) + m_pos;
        m_pos += count;
        return p;
    }
    QByteArray ReadBytes(qint64 count) {
        CheckRead(count);
        QByteArray out(m_data.constData() + m_pos, count);
        m_pos += count;
        return out;
    }
    void WriteBuffer(const void* src, qint64 count) {
        if (count <= 0) return;
        const qint64 end = m_pos + count;
        if (end > m_data.size()) Grow(end);
        std::memcpy(m_data.data() + m_pos, src, size_t(count));
        m_pos = end;
        if (end > m_size) m_size = end;
    }
    void WriteBytes(const QByteArray& bytes) { WriteBuffer(bytes.constData(), bytes.size()); }

    // Little-endian primitives shared by the property stream and the buffer protocol.
    quint8 ReadByte() { return ReadLE<quint8>(); }
    bool ReadBoolean() { return ReadLE<quint8>() != 0; }
    qint32 ReadInteger() { return ReadLE<qint32>(); }
    TDateTime ReadDateTime() { return ReadLE<double>(); }
    void WriteByte(quint8 v) { WriteLE(v); }
    void WriteBoolean(bool v) { WriteLE<quint8>(v ? 1 : 0); }
    void WriteInteger(qint32 v) { WriteLE(v); }
    void WriteDateTime(TDateTime v) { WriteLE(v); }

protected:
    template <typename T> T ReadLE() {
        CheckRead(qint64(sizeof(T)));
        T v;
        std::memcpy(&v, m_data.constData() + m_pos, sizeof(T));
        m_pos += qint64(sizeof(T));
        if constexpr (sizeof(T) > 1 && QSysInfo::ByteOrder == QSysInfo::BigEndian) v = qFromLittleEndian(v);
        return v;
    }
    template <typename T> void WriteLE(T v) {
        if constexpr (sizeof(T) > 1 && QSysInfo::ByteOrder == QSysInfo::BigEndian) v = qToLittleEndian(v);
        WriteBuffer(&v, qint64(sizeof(T)));
    }
    void CheckRead(qint64 count) const {
        if (count < 0 || count > m_size - m_pos) [[unlikely]]
            ThrowReadError(count);
    }
    [[noreturn]] void ThrowReadError(qint64 count) const;
    // The content without trimming the storage; valid for Size() bytes.
    const char* RawData() const { return m_data.constData(); }
    void Grow(qint64 size);

private:
    mutable QByteArray m_data;
    qint64 m_size = 0;
    qint64 m_pos = 0;
};
