#include "SoyalConst.h"

#include "core/Exceptions.h"

#include <QCoreApplication>
#include <QLatin1String>
#include <QtEndian>
#include <limits>

namespace {

enum class TRole { Controller, Master, IOModule };

struct TModelInfo {
    const char* Name;
    TRole Role;
    bool Fixed; // keeps its type once the node exists
    bool Door;
    // Needs a master above it; this also lowers the highest node index to 16.
    bool SubNode;
    bool EFamily;
    bool Offered; // in the node editor's type list
    TPropertiesKind Properties;
    TPropertyEditorKind Editor;
};

using PK = TPropertiesKind;
using EK = TPropertyEditorKind;

// The editor lists the offered models in this order, so keep it.
constexpr TModelInfo Models[] = {
    {"AR716E", TRole::Master, true, false, false, true, true, PK::Node, EK::E716},
    {"AR829E", TRole::Controller, true, true, false, true, true, PK::Door, EK::E829},
    {"AR829E-Mifare", TRole::Controller, true, true, false, true, true, PK::Door, EK::E829},
    {"AR725E", TRole::Controller, true, true, false, true, true, PK::Ar725E, EK::E725},
    {"AR725E-Mifare", TRole::Controller, false, true, false, false, false, PK::Door, EK::None},
    {"AR721H", TRole::Controller, false, true, true, false, true, PK::Door, EK::H721},
    {"AR721H-Mifare", TRole::Controller, false, true, true, false, true, PK::Door, EK::H721},
    {"AR727H", TRole::Controller, false, true, true, false, false, PK::Door, EK::H721},
    {"AR727H-Mifare", TRole::Controller, false, true, true, false, false, PK::Door, EK::H721},
    {"AR725H", TRole::Controller, false, true, true, false, true, PK::Door, EK::H721},
    {"AR725H-Mifare", TRole::Controller, false, true, true, false, true, PK::Door, EK::H721},
    {"AR331H", TRole::Controller, false, true, true, false, true, PK::Door, EK::H721},
    {"AR331H-Mifare", TRole::Controller, false, true, true, false, true, PK::Door, EK::H721},
    {"AR401DI", TRole::IOModule, true, false, false, false, true, PK::Node, EK::None},
};

// What an unknown or empty type name stands for.
constexpr TModelInfo PlainNode = {"",    TRole::Controller, false,   false, false, false,
                                  false, PK::Node,          EK::None};

struct TTypeCode {
    quint8 Code;
    const char* Model;
};

// Several codes may share a model, as 19 and 196 both give AR829E, so a model does not lead back
// to one code. The names must match those in Models exactly, or FindModel answers with PlainNode.
constexpr TTypeCode TypeCodes[] = {
    {3, "AR716E"},         {19, "AR829E"},  {196, "AR829E"},       {20, "AR829E-Mifare"},
    {134, "AR725E"},       {146, "AR725E"}, {192, "AR725E"},       {193, "AR725E"},
    {194, "AR725E"},       {195, "AR725E"}, {198, "AR725E"},       {33, "AR721H"},
    {34, "AR721H-Mifare"}, {35, "AR727H"},  {36, "AR727H-Mifare"}, {51, "AR725H"},
    {52, "AR725H-Mifare"}, {65, "AR401DI"},
};

// The comparison is exact and case-sensitive. The result refers to a constant table entry, so it
// stays valid after the call.
const TModelInfo& FindModel(const QString& name) {
    for (const TModelInfo& m : Models)
        if (name == QLatin1String(m.Name)) return m;
    return PlainNode;
}

[[noreturn]] void NotAnInteger(const QString& text) {
    throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
}

// Decimal only, optional sign, no blanks: what the host's integer parser takes.
qint64 StrToInt64(const QString& text) {
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
    // Catches both an empty text and a lone sign.
    if (i == text.size()) NotAnInteger(text);
    // The negative range reaches one further than the positive one, so the limit is
    // 9223372036854775808 after a minus.
    const quint64 limit = quint64(std::numeric_limits<qint64>::max()) + (negative ? 1 : 0);
    quint64 magnitude = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        const unsigned digit = c - u'0';
        // The overflow test comes before the multiplication, which could wrap. With the limit
        // 9223372036854775807 and the magnitude 922337203685477580, a next digit 7 still passes
        // and 8 is refused.
        if (c < u'0' || c > u'9' || magnitude > (limit - digit) / 10) NotAnInteger(text);
        magnitude = magnitude * 10 + digit;
    }
    // Negating while unsigned also covers the lowest value, whose magnitude has no positive
    // qint64.
    return qint64(negative ? 0 - magnitude : magnitude);
}

// A negative part keeps its two's-complement low bits, so "-1" stands for 65535.
quint16 Low16(qint64 value) {
    return quint16(quint64(value) & 0xFFFF);
}

// Five digits that fit a 16-bit word; a sign in the chunk means the value was negative.
bool IsWordChunk(QStringView chunk) {
    uint value = 0;
    for (QChar c : chunk) {
        if (c < u'0' || c > u'9') return false;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value <= 0xFFFF;
}

[[noreturn]] void RefuseCard(const QString& text) {
    throw EDisplayError(
        QCoreApplication::translate("SoyalConst", "\"%1\" ei ole vastuvõetav kaardi number!").arg(text));
}

} // namespace

// The text for an unknown code is not a catalogue name, so the queries below treat it as a plain
// node.
QString TypeCodeToModel(quint8 code) {
    for (const TTypeCode& t : TypeCodes)
        if (t.Code == code) return QString::fromLatin1(t.Model);
    return QCoreApplication::translate("SoyalConst", "Tundmatu seadme tüüp (%1)").arg(code);
}

quint8 ModelTypeCode(const QString& modelName) {
    for (const TTypeCode& t : TypeCodes)
        if (modelName == QLatin1String(t.Model)) return t.Code;
    return 0;
}

bool IsDoorModel(const QString& nodeType) {
    return FindModel(nodeType).Door;
}
bool IsMasterControllerModel(const QString& nodeType) {
    return FindModel(nodeType).Role == TRole::Master;
}
bool IsIOModuleModel(const QString& nodeType) {
    return FindModel(nodeType).Role == TRole::IOModule;
}
bool IsFixedTypeModel(const QString& nodeType) {
    return FindModel(nodeType).Fixed;
}
// Not the opposite of IsDoorModel: an unknown name is a Controller without a door, so both return
// false for it. The two boards below are missing from Models and need the test by name.
bool IsNonDoorNodeModel(const QString& nodeType) {
    // The I/O family's output and input boards are known by name only: the search never reports them.
    static const QStringList ioBoards{QStringLiteral("AR401E"), QStringLiteral("AR401RO")};
    const TRole role = FindModel(nodeType).Role;
    return role == TRole::Master || role == TRole::IOModule || ioBoards.contains(nodeType);
}
bool IsEFamilyModel(const QString& nodeType) {
    return FindModel(nodeType).EFamily;
}

bool RequiresMaster(const Variant& modelName) {
    return !modelName.IsEmpty() && FindModel(modelName.ToString()).SubNode;
}

int MaxNodeIndex(const QString& modelName) {
    return FindModel(modelName).SubNode ? 16 : 254;
}

TPropertiesKind PropertiesKindOf(const QString& nodeType) {
    return FindModel(nodeType).Properties;
}

// Node and a value outside the enumeration both end at the last return. The texts are literals, so
// the caller must not free them.
const char* PropertiesClassName(TPropertiesKind kind) {
    switch (kind) {
    case TPropertiesKind::Node:
        break;
    case TPropertiesKind::Door:
        return "TDoorProperties";
    case TPropertiesKind::Ar725E:
        return "TAr725EProperties";
    }
    return "TNodeProperties";
}

TPropertyEditorKind PropertyEditorOf(const QString& nodeType) {
    return FindModel(nodeType).Editor;
}

bool KeepsPasswords(const QString& nodeType) {
    const TPropertyEditorKind editor = PropertyEditorOf(nodeType);
    return editor == TPropertyEditorKind::H721 || editor == TPropertyEditorKind::E725 ||
           editor == TPropertyEditorKind::E829;
}

bool KeepsDuressCode(const QString& nodeType) {
    const TPropertyEditorKind editor = PropertyEditorOf(nodeType);
    return editor == TPropertyEditorKind::H721 || editor == TPropertyEditorKind::E725;
}

QStringList EditorModelNames() {
    QStringList names;
    for (const TModelInfo& m : Models)
        if (m.Offered) names << QString::fromLatin1(m.Name);
    return names;
}

QStringList AllModelNames() {
    QStringList names;
    for (const TModelInfo& m : Models)
        names << QString::fromLatin1(m.Name);
    return names;
}

QString FirmwareVersionText(quint8 version) {
    //: The firmware version of a node that has not reported one
    if (version == 0) return QCoreApplication::translate("SoyalConst", "teadmata");
    // The high four bits are the major part and the low four the minor, both shown in decimal:
    // 0x25 gives "2.5" and 0x1A gives "1.10".
    return QStringLiteral("%1.%2").arg(version >> 4).arg(version & 0x0F);
}

QString CardValueToText(const QString& value) {
    // Only the low 32 bits count. 8061384 is 123 * 65536 + 456, so it splits into site 123 and
    // number 456 and reads "12300456".
    const quint32 v = quint32(quint64(StrToInt64(value)));
    const quint32 site = v >> 16;
    const quint32 number = v & 0xFFFF;
    // Without a site the number stays unpadded; CardTextToValue takes a text of up to five
    // characters as a number alone.
    if (site == 0) return QString::number(number);
    return QStringLiteral("%1%2").arg(site).arg(number, 5, 10, QLatin1Char('0'));
}

QString CardTextToValue(const QString& text) {
    quint16 site = 0;
    quint16 number = 0;
    if (text.size() <= 5) {
        number = Low16(StrToInt64(text));
    } else {
        // The split counts from the right because the site has no fixed width: "12300456" gives
        // "123" and "00456", which join to 8061384. Each part is cut to 16 bits, so a part of
        // 70000 becomes 4464.
        site = Low16(StrToInt64(text.left(text.size() - 5)));
        number = Low16(StrToInt64(text.right(5)));
    }
    return QString::number((quint32(site) << 16) | number);
}

QString ConvertCardNumber(const QString& text, bool toValue) {
    // An empty text stays empty here; the two conversions would raise EConvertError on it.
    if (text.isEmpty()) return {};
    return toValue ? CardTextToValue(text) : CardValueToText(text);
}

QString CheckCardNumber(const QString& text, quint8 cardFormat) {
    if (text.trimmed().isEmpty()) RefuseCard(text);
    QString card = QString(text).remove(u':').trimmed();
    card.replace(u' ', u'0');
    while (card.size() >= 2 && card.startsWith(u'0'))
        card.remove(0, 1);

    // A card number is the text of an unsigned value: a sign would make a second text of a card
    // ("+101001" beside "101001"), or one that no card has.
    if (card.startsWith(u'+') || card.startsWith(u'-')) RefuseCard(card);
    qint64 value = 0;
    try {
        value = StrToInt64(card);
    } catch (const EConvertError&) {
        RefuseCard(card);
    }
    if (cardFormat == 0) {
        // Wiegand: the first five digits carry the site, the next five the number.
        const QString padded = QString::asprintf("%.10lld", static_cast<long long>(value));
        if (!IsWordChunk(QStringView(padded).mid(0, 5)) || !IsWordChunk(QStringView(padded).mid(5, 5)))
            RefuseCard(card);
    }
    return card;
}

quint32 SwapBytes32(quint32 value) {
    return qbswap(value);
}
quint16 SwapBytes16(quint16 value) {
    return qbswap(value);
}

// Bit 0 is the lowest. A position outside 0 to 7 reads as 0, and PutBit ignores it.
int GetBit(quint8 value, int bit) {
    if (bit < 0 || bit > 7) return 0;
    return (value >> bit) & 1;
}

void PutBit(quint8& value, int bit, int bitValue) {
    if (bit < 0 || bit > 7) return;
    // The bit is cleared first and then set for any nonzero bitValue, so the other seven keep
    // their state.
    value = quint8((value & ~(1u << bit)) | (bitValue ? 1u << bit : 0u));
}
