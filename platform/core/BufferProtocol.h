#pragma once

#include "MemoryStream.h"
#include "Variant.h"

#include <QString>

// The host's buffer of typed primitives: payloads, settings blobs and status records are all
// written and read with it. Encodings are fixed (little-endian, strings and nested streams with a
// byte count) and every count is checked against what is left before anything is allocated.
class VESKORA_CORE_EXPORT TBufferProtocol : public TMemoryStream {
public:
    TBufferProtocol() = default;
    // The size argument only reserves room; the buffer starts empty.
    explicit TBufferProtocol(qint64 capacity) { Reserve(capacity); }
    explicit TBufferProtocol(const QByteArray& bytes) : TMemoryStream(bytes) {}
    ~TBufferProtocol() override;
    TBufferProtocol(const TBufferProtocol&) = default;
    TBufferProtocol& operator=(const TBufferProtocol&) = default;

    qint32 ReadInt() { return ReadLE<qint32>(); }
    quint32 ReadCardinal() { return ReadLE<quint32>(); }
    qint64 ReadInt64() { return ReadLE<qint64>(); }
    quint16 ReadWord() { return ReadLE<quint16>(); }
    qint16 ReadSmallInt() { return ReadLE<qint16>(); }
    QString ReadString();
    // For texts that recur over many records (object kinds, models): equal texts read on one thread
    // share one copy, so a site's tens of thousands of objects do not each hold their own.
    QString ReadCommonString();
    Variant ReadVariant();
    // Reads a nested stream into dest, replacing its content; dest is left rewound.
    void ReadStream(TMemoryStream& dest);
    // The bytes of a nested stream, as WriteNested or WriteStream put them.
    QByteArray ReadNested();
    // Pass over what the Read of the same name reads, refusing what it refuses, without keeping
    // it: a text is decoded only when it is not ASCII, to see that it is UTF-8.
    void SkipString();
    void SkipVariant();
    void SkipNested();

    void WriteInt(qint32 v) { WriteLE(v); }
    void WriteCardinal(quint32 v) { WriteLE(v); }
    void WriteInt64(qint64 v) { WriteLE(v); }
    void WriteWord(quint16 v) { WriteLE(v); }
    void WriteSmallInt(qint16 v) { WriteLE(v); }
    void WriteString(const QString& v);
    void WriteVariant(const Variant& v);
    // Writes the whole of src, whatever its position.
    void WriteStream(const TMemoryStream& src);
    void WriteNested(const QByteArray& bytes);
};
