#include "Variant.h"

#include "Exceptions.h"

#include <cmath>
#include <limits>

namespace {

const char* TypeName(Variant::Type t) {
    switch (t) {
    case Variant::Type::Unassigned:
        return "Empty";
    case Variant::Type::Null:
        return "Null";
    case Variant::Type::Boolean:
        return "Boolean";
    case Variant::Type::Int:
        return "Integer";
    case Variant::Type::Int64:
        return "Int64";
    case Variant::Type::Double:
        return "Double";
    case Variant::Type::DateTime:
        return "Date";
    case Variant::Type::String:
        return "String";
    }
    // Reached only by a value outside the enum; without a default label, a compiler can warn when
    // a new kind is left out above.
    return "Unknown";
}

[[noreturn]] void CastError(Variant::Type from, const char* to) {
    throw EConvertError(QStringLiteral("Could not convert variant of type (%1) into type (%2)")
                            .arg(QLatin1String(TypeName(from)), QLatin1String(to)));
}

} // namespace

bool Variant::ToBool() const {
    switch (m_type) {
    case Type::Unassigned:
        return false;
    case Type::Boolean:
    case Type::Int:
    case Type::Int64:
        return m_int != 0;
    case Type::Double:
    case Type::DateTime:
        return m_double != 0.0;
    case Type::String: {
        // Words are tried first, then a whole number: " TRUE " gives true, "0" false and "-2"
        // true, while "1.5" and blank text raise.
        const QString t = m_string.trimmed();
        if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) return true;
        if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) return false;
        bool ok = false;
        const qint64 v = t.toLongLong(&ok);
        if (!ok) CastError(m_type, "Boolean");
        return v != 0;
    }
    case Type::Null:
        break;
    }
    CastError(m_type, "Boolean");
}

qint64 Variant::ToInt64() const {
    switch (m_type) {
    case Type::Unassigned:
        return 0;
    case Type::Boolean:
    case Type::Int:
    case Type::Int64:
        return m_int;
    case Type::Double:
    case Type::DateTime:
        // Checked before llround, whose result is unspecified when it does not fit. 9.2e18 lies
        // just under the qint64 limit of about 9.223e18. Halves round away from zero: 2.5 gives 3,
        // -2.5 gives -3.
        if (!std::isfinite(m_double) || std::fabs(m_double) >= 9.2e18) CastError(m_type, "Int64");
        return std::llround(m_double);
    case Type::String: {
        bool ok = false;
        const qint64 v = m_string.trimmed().toLongLong(&ok);
        if (!ok) CastError(m_type, "Int64");
        return v;
    }
    case Type::Null:
        break;
    }
    CastError(m_type, "Int64");
}

int Variant::ToInt() const {
    const qint64 v = ToInt64();
    // Checked in 64 bits before narrowing, so 3000000000 raises instead of turning into another
    // number.
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        CastError(m_type, "Integer");
    return int(v);
}

double Variant::ToDouble() const {
    switch (m_type) {
    case Type::Unassigned:
        return 0.0;
    case Type::Boolean:
    case Type::Int:
    case Type::Int64:
        return double(m_int);
    case Type::Double:
    case Type::DateTime:
        return m_double;
    case Type::String: {
        bool ok = false;
        const double v = m_string.trimmed().toDouble(&ok);
        if (!ok) CastError(m_type, "Double");
        return v;
    }
    case Type::Null:
        break;
    }
    CastError(m_type, "Double");
}

QString Variant::ToString() const {
    switch (m_type) {
    case Type::Unassigned:
    case Type::Null:
        return {};
    case Type::Boolean:
        return m_int ? QStringLiteral("True") : QStringLiteral("False");
    case Type::Int:
    case Type::Int64:
        return QString::number(m_int);
    case Type::Double:
        // 17 significant digits are enough to read the same double back; 0.1 therefore shows as
        // 0.10000000000000001.
        return QString::number(m_double, 'g', 17);
    case Type::DateTime: {
        const QDateTime value = DateTimeUtil::ToQDateTime(m_double);
        if (!value.isValid())
            throw EConvertError(QStringLiteral("Date-time %1 is out of range").arg(m_double, 0, 'g', 17));
        return value.toString(Qt::ISODateWithMs);
    }
    case Type::String:
        return m_string;
    }
    return {};
}

bool operator==(const Variant& a, const Variant& b) {
    using T = Variant::Type;
    // Empty and text operands stop here, because their kinds must match: text "5" differs from Int
    // 5. When the kinds do match, only texts have content left to compare.
    if (a.IsEmpty() || b.IsEmpty() || a.m_type == T::String || b.m_type == T::String) {
        if (a.m_type != b.m_type) return false;
        return a.m_type != T::String || a.m_string == b.m_string;
    }
    const bool aFloat = a.m_type == T::Double || a.m_type == T::DateTime;
    const bool bFloat = b.m_type == T::Double || b.m_type == T::DateTime;
    // Boolean, Int and Int64 share m_int and compare exactly, so Boolean true equals Int 1. If
    // either side is floating, both compare as doubles.
    if (!aFloat && !bFloat) return a.m_int == b.m_int;
    return a.ToDouble() == b.ToDouble();
}

QString Variant::DebugText() const {
    if (m_type == Type::Unassigned) return QStringLiteral("Unassigned");
    if (m_type == Type::Null) return QStringLiteral("Null");
    return QStringLiteral("%1(%2)").arg(QLatin1String(TypeName(m_type)), ToString());
}

const std::array<Variant, 2>& TEmptyVariants::Values() {
    static const std::array<Variant, 2> Values{Variant(), Variant::Null()};
    return Values;
}
