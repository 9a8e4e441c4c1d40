#pragma once

#include "CoreExport.h"
#include "DateTime.h"

#include <array>

#include <QString>
#include <QtGlobal>

// The host's variant. Unassigned (never set) and Null (set to "no value") are kept apart because
// both travel in buffers and the service stores them differently.
class VESKORA_CORE_EXPORT Variant {
public:
    enum class Type : quint8 {
        Unassigned = 0,
        Null = 1,
        Boolean = 2,
        Int = 3,
        Int64 = 4,
        Double = 5,
        DateTime = 6,
        String = 7
    };

    Variant() {} // user-provided, so a const Variant can be default-initialised
    Variant(bool value) : m_type(Type::Boolean) { m_int = value ? 1 : 0; }
    Variant(int value) : m_type(Type::Int) { m_int = value; }
    Variant(qint64 value) : m_type(Type::Int64) { m_int = value; }
    Variant(double value) : m_type(Type::Double) { m_double = value; }
    Variant(const QString& value) : m_type(Type::String), m_string(value) {}
    Variant(const char* value) : m_type(Type::String), m_string(QString::fromUtf8(value)) {}

    static Variant Null() {
        Variant v;
        v.m_type = Type::Null;
        return v;
    }
    static Variant FromDateTime(TDateTime value) {
        Variant v(value);
        v.m_type = Type::DateTime;
        return v;
    }

    Type VarType() const { return m_type; }
    bool IsUnassigned() const { return m_type == Type::Unassigned; }
    bool IsNull() const { return m_type == Type::Null; }
    // Unassigned or Null: the variant carries no value.
    bool IsEmpty() const { return m_type <= Type::Null; }
    bool IsNumeric() const { return m_type >= Type::Boolean && m_type <= Type::DateTime; }

    // Conversions raise EConvertError when the value cannot be taken as asked; Unassigned reads as
    // 0 or empty text, Null refuses every conversion but ToString.
    bool ToBool() const;
    int ToInt() const;
    qint64 ToInt64() const;
    double ToDouble() const;
    TDateTime ToDateTime() const { return ToDouble(); }
    QString ToString() const;

    // Same kind and same value. Numbers compare by value across their kinds (Int 5 equals Int64 5),
    // texts by content; Unassigned and Null are equal only to themselves.
    friend VESKORA_CORE_EXPORT bool operator==(const Variant& a, const Variant& b);

    // A readable form for diagnostics and tools.
    QString DebugText() const;

private:
    Type m_type = Type::Unassigned;
    union {
        qint64 m_int = 0;
        double m_double;
    };
    QString m_string;
};

// Unassigned and Null, the values most optional fields of a site's objects keep: for
// TCommonValue.
struct VESKORA_CORE_EXPORT TEmptyVariants {
    static const std::array<Variant, 2>& Values();
};
