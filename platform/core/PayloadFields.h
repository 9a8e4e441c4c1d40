#pragma once

#include "BufferProtocol.h"
#include "CoreExport.h"
#include "Variant.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <tuple>
#include <type_traits>

// A payload that is a plain list of fields names them once, in wire order, as a static
// Fields(payload) that ties them; WriteFields and ReadFields walk that one list, so that the two
// directions of a payload cannot disagree on its order. Each field's wire form follows from its C++
// type, and a type without one does not compile. A payload whose fields depend on each other (a
// text only when refused, a value checked as it is read) or that shares recurring texts writes
// itself by hand.

namespace Link {
// Int count, then count x String.
VESKORA_CORE_EXPORT QStringList ReadStringList(TBufferProtocol& b);
VESKORA_CORE_EXPORT void WriteStringList(TBufferProtocol& b, const QStringList& list);
// Int count, then count x Variant.
VESKORA_CORE_EXPORT QList<Variant> ReadVariantList(TBufferProtocol& b);
VESKORA_CORE_EXPORT void WriteVariantList(TBufferProtocol& b, const QList<Variant>& list);
} // namespace Link

namespace PayloadField {

template <typename T> constexpr bool HasNoWireForm = false;

template <typename T> void Put(TBufferProtocol& out, const T& v) {
    if constexpr (std::is_same_v<T, bool>)
        out.WriteBoolean(v);
    else if constexpr (std::is_same_v<T, quint8>)
        out.WriteByte(v);
    else if constexpr (std::is_same_v<T, qint16>)
        out.WriteSmallInt(v);
    else if constexpr (std::is_same_v<T, quint16>)
        out.WriteWord(v);
    else if constexpr (std::is_same_v<T, qint32>)
        out.WriteInt(v);
    else if constexpr (std::is_same_v<T, quint32>)
        out.WriteCardinal(v);
    else if constexpr (std::is_same_v<T, qint64>)
        out.WriteInt64(v);
    // A date-time, and any other double: eight bytes, little-endian.
    else if constexpr (std::is_same_v<T, double>)
        out.WriteDateTime(v);
    else if constexpr (std::is_same_v<T, QString>)
        out.WriteString(v);
    else if constexpr (std::is_same_v<T, Variant>)
        out.WriteVariant(v);
    // Bytes inside a payload are a nested stream: Int64 count, then the bytes.
    else if constexpr (std::is_same_v<T, QByteArray>)
        out.WriteNested(v);
    else if constexpr (std::is_same_v<T, QStringList>)
        Link::WriteStringList(out, v);
    else if constexpr (std::is_same_v<T, QList<Variant>>)
        Link::WriteVariantList(out, v);
    else if constexpr (requires { v.Write(out); })
        v.Write(out);
    else
        static_assert(HasNoWireForm<T>, "a field of this type has no wire form");
}

template <typename T> void Get(TBufferProtocol& in, T& v) {
    if constexpr (std::is_same_v<T, bool>)
        v = in.ReadBoolean();
    else if constexpr (std::is_same_v<T, quint8>)
        v = in.ReadByte();
    else if constexpr (std::is_same_v<T, qint16>)
        v = in.ReadSmallInt();
    else if constexpr (std::is_same_v<T, quint16>)
        v = in.ReadWord();
    else if constexpr (std::is_same_v<T, qint32>)
        v = in.ReadInt();
    else if constexpr (std::is_same_v<T, quint32>)
        v = in.ReadCardinal();
    else if constexpr (std::is_same_v<T, qint64>)
        v = in.ReadInt64();
    else if constexpr (std::is_same_v<T, double>)
        v = in.ReadDateTime();
    else if constexpr (std::is_same_v<T, QString>)
        v = in.ReadString();
    else if constexpr (std::is_same_v<T, Variant>)
        v = in.ReadVariant();
    else if constexpr (std::is_same_v<T, QByteArray>)
        v = in.ReadNested();
    else if constexpr (std::is_same_v<T, QStringList>)
        v = Link::ReadStringList(in);
    else if constexpr (std::is_same_v<T, QList<Variant>>)
        v = Link::ReadVariantList(in);
    else if constexpr (requires { T::Read(in); })
        v = T::Read(in);
    else
        static_assert(HasNoWireForm<T>, "a field of this type has no wire form");
}

} // namespace PayloadField

template <typename T> void WriteFields(TBufferProtocol& out, const T& payload) {
    std::apply([&](const auto&... field) { (PayloadField::Put(out, field), ...); }, T::Fields(payload));
}

// The fields in the order they stand, whatever the compiler's order of evaluating arguments.
template <typename T> T ReadFields(TBufferProtocol& in) {
    T payload;
    std::apply([&](auto&... field) { (PayloadField::Get(in, field), ...); }, T::Fields(payload));
    return payload;
}
