/*
 * Turns channels, groups and nodes into JSON and applies such JSON back to them. The Params and
 * Status functions build an object from getters; the Apply functions hand each known key to a
 * checked converter and then to a setter. A missing key leaves its field alone, unknown keys are
 * ignored, and a value of the wrong kind ends in EConvertError naming the key. Setters run one
 * after another, so those before a bad value have already taken effect. Status, and the decoded
 * device and parameter records, are written only and have no way back in.
 */
#include "ObjectJson.h"

#include "core/Exceptions.h"
#include "model/ParamsRecords.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>

namespace ObjectJson {

namespace {

// --- reading fields ---------------------------------------------------------------------------

[[noreturn]] void Wrong(const QString& key, const char* kind) {
    // Gives messages such as "Index" must be a whole number from 0 to 255. Since it never returns,
    // callers can go straight on to use the value after the check.
    throw EConvertError(QStringLiteral("\"%1\" must be %2").arg(key, QLatin1String(kind)));
}

// Only a missing key is skipped. A key holding null still reaches the callback, where Bool,
// Integer or Text refuse it and ToVariant turns it into a Null variant.
template <typename F> void IfPresent(const QJsonObject& json, const char* key, F&& apply) {
    const auto it = json.constFind(QLatin1String(key));
    if (it == json.constEnd()) return;
    // The copies are real const objects with names, which lets callbacks declared with auto& bind
    // to them and see a QJsonValue, not the iterator's reference type.
    const QJsonValue value = *it;
    const QString name = QString::fromLatin1(key);
    apply(value, name);
}

bool Bool(const QJsonValue& v, const QString& key) {
    if (!v.isBool()) Wrong(key, "true or false");
    return v.toBool();
}

qint64 Integer(const QJsonValue& v, const QString& key, qint64 low, qint64 high) {
    // Anything that is not a number becomes NaN, which differs from itself, so it fails the
    // whole-number test as well. With the range 0 to 255, 255 passes, while 3.5 (floor 3) and 256
    // are refused.
    const double d = v.toDouble(std::nan(""));
    if (!v.isDouble() || d != std::floor(d) || d < double(low) || d > double(high)) {
        // The temporary byte array lives until the end of this statement, and Wrong copies the
        // text into its message before that, so the pointer stays valid.
        Wrong(key, QStringLiteral("a whole number from %1 to %2").arg(low).arg(high).toUtf8().constData());
    }
    // Read from the value and not from d, because a double holds whole numbers exactly only up to
    // 2^53 and Floors uses the 64-bit range.
    return v.toInteger();
}

QString Text(const QJsonValue& v, const QString& key) {
    if (!v.isString()) Wrong(key, "a string");
    return v.toString();
}

double Number(const QJsonValue& v, const QString& key) {
    if (!v.isDouble()) Wrong(key, "a number");
    return v.toDouble();
}

// fromHex skips characters it does not know, so the pattern has to refuse them first: "0a1F" gives
// two bytes, "0a1" and "0a 1F" are errors. An empty string is valid and gives no bytes. A negative
// exactSize accepts any length.
QByteArray Hex(const QJsonValue& v, const QString& key, int exactSize = -1) {
    const QString text = Text(v, key);
    static const QRegularExpression hex(QStringLiteral("^([0-9a-fA-F]{2})*$"));
    if (!hex.match(text).hasMatch()) Wrong(key, "hex bytes");
    const QByteArray bytes = QByteArray::fromHex(text.toLatin1());
    if (exactSize >= 0 && bytes.size() != exactSize)
        Wrong(key, QStringLiteral("%1 hex bytes").arg(exactSize).toUtf8().constData());
    return bytes;
}

// Picks the narrowest number type that holds the value: 5 becomes an int, 3000000000 a qint64 and
// 2.5 a double. The types come from the JSON alone, so a date-time written by PutVariant returns
// as a plain number.
Variant ToVariant(const QJsonValue& v, const QString& key) {
    switch (v.type()) {
    case QJsonValue::Null:
        return Variant::Null();
    case QJsonValue::Bool:
        return Variant(v.toBool());
    case QJsonValue::String:
        return Variant(v.toString());
    case QJsonValue::Double: {
        const double d = v.toDouble();
        // The smallest qint64 serves as the mark for "no whole number of this size", so that one
        // value itself goes on as a double.
        const qint64 i = v.toInteger(std::numeric_limits<qint64>::min());
        if (i != std::numeric_limits<qint64>::min() && double(i) == d)
            return (i >= INT_MIN && i <= INT_MAX) ? Variant(int(i)) : Variant(i);
        return Variant(d);
    }
    default:
        Wrong(key, "null, a boolean, a number or a string");
    }
}

// Takes exactly N numbers, neither fewer nor more, since the result has a fixed size. A bad
// element is reported under the key of the whole array, without its index.
template <size_t N> std::array<TDateTime, N> Times(const QJsonValue& v, const QString& key) {
    const QJsonArray a = v.toArray();
    if (!v.isArray() || a.size() != qsizetype(N))
        Wrong(key, QStringLiteral("an array of %1 numbers").arg(N).toUtf8().constData());
    std::array<TDateTime, N> out{};
    for (size_t i = 0; i < N; ++i)
        out[i] = Number(a.at(qsizetype(i)), key);
    return out;
}

TStdTimezone Timezone(const QJsonValue& v, const QString& key) {
    TStdTimezone tz;
    // The 14 must match the length of the Times array in TStdTimezone, or the assignment does not
    // compile.
    tz.Times = Times<14>(v, key);
    return tz;
}

// --- writing fields ---------------------------------------------------------------------------

void PutVariant(QJsonObject& json, const char* key, const Variant& v) {
    // An unassigned variant writes no key and Null writes a JSON null, so the two stay apart: fed
    // back in, the first leaves the field as it is and the second sets it to Null.
    switch (v.VarType()) {
    case Variant::Type::Unassigned:
        return;
    case Variant::Type::Null:
        json.insert(QLatin1String(key), QJsonValue::Null);
        return;
    case Variant::Type::Boolean:
        json.insert(QLatin1String(key), v.ToBool());
        return;
    case Variant::Type::Int:
    case Variant::Type::Int64:
        json.insert(QLatin1String(key), v.ToInt64());
        return;
    case Variant::Type::Double:
    case Variant::Type::DateTime:
        json.insert(QLatin1String(key), v.ToDouble());
        return;
    case Variant::Type::String:
        json.insert(QLatin1String(key), v.ToString());
        return;
    }
}

template <size_t N> QJsonArray TimesJson(const std::array<TDateTime, N>& times) {
    QJsonArray a;
    for (TDateTime t : times)
        a.append(t);
    return a;
}

QString HexText(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toHex());
}
template <size_t N> QString HexText(const std::array<quint8, N>& bytes) {
    return HexText(QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(N)));
}

// Holds the fields that the 721 and 829 records have in common; the caller adds its own to the
// returned object. The cast of MasterPassword picks the 64-bit constructor of QJsonValue.
QJsonObject DoorRecordJson(const TParamsDoorRecord& r) {
    return {{QStringLiteral("EgressButton"), r.EgressButton()},
            {QStringLiteral("DoorRelayTime"), r.DoorRelayTime()},
            {QStringLiteral("AlarmRelayTime"), r.AlarmRelayTime()},
            {QStringLiteral("ArmingDelay"), r.ArmingDelay()},
            {QStringLiteral("AlarmDelay"), r.AlarmDelay()},
            {QStringLiteral("DoorCloseTime"), r.DoorCloseTime()},
            {QStringLiteral("ArmingPassword"), r.ArmingPassword()},
            {QStringLiteral("MasterPassword"), qint64(r.MasterPassword())},
            {QStringLiteral("LiftControl"), r.LiftControl()},
            {QStringLiteral("OpenAfterFirstCard"), r.OpenAfterFirstCard()},
            {QStringLiteral("PinOnMainReader"), r.PinOnMainReader()}};
}

// The parameter record of the models that keep one, read as their editors read it.
QJsonValue ParamsRecordJson(const QString& nodeType, TNodeProperties& block) {
    QJsonObject out;
    QString error;
    bool ok = true;
    switch (PropertyEditorOf(nodeType)) {
    case TPropertyEditorKind::E716: {
        TParams716 r;
        // A failed read still writes the fields of r; the false result only adds the error text at
        // the end.
        ok = Read716Params(block, r, &error);
        out = {{QStringLiteral("Version"), TParams716::Version},
               {QStringLiteral("OpenAllDoorsOnDI1"), r.OpenAllDoorsOnDI1()},
               {QStringLiteral("AlarmActivatesK3K4"), r.AlarmActivatesK3K4()},
               {QStringLiteral("LogDoorOpenClose"), r.LogDoorOpenClose()},
               {QStringLiteral("K2OnReaderFailure"), r.K2OnReaderFailure()}};
        break;
    }
    case TPropertyEditorKind::H721: {
        TParams721 r;
        ok = Read721Params(block, r, &error);
        out = DoorRecordJson(r);
        out.insert(QStringLiteral("Version"), TParams721::Version);
        out.insert(QStringLiteral("LockOnClose"), r.LockOnClose());
        out.insert(QStringLiteral("AlarmOpenWithoutCard"), r.AlarmOpenWithoutCard());
        out.insert(QStringLiteral("AutoOpenEnabled"), r.AutoOpenEnabled());
        out.insert(QStringLiteral("DoorCloseEndsAlarm"), r.DoorCloseEndsAlarm());
        out.insert(QStringLiteral("DuressCode"), r.DuressCode());
        break;
    }
    case TPropertyEditorKind::E829: {
        TParams829 r;
        ok = Read829Params(block, r, &error);
        out = DoorRecordJson(r);
        out.insert(QStringLiteral("Version"), TParams829::Version);
        out.insert(QStringLiteral("ExtraDoorRelay"), r.ExtraDoorRelay());
        out.insert(QStringLiteral("LockOnClose"), r.LockOnClose());
        out.insert(QStringLiteral("AlarmOpenWithoutCard"), r.AlarmOpenWithoutCard());
        out.insert(QStringLiteral("AutoOpenEnabled"), r.AutoOpenEnabled());
        out.insert(QStringLiteral("OpenCloseMessages"), r.OpenCloseMessages());
        break;
    }
    default:
        // Models with no such record get null, so the key is there for every node.
        return QJsonValue::Null;
    }
    // Stands after the switch, because the cases assign to out and would drop an error put in
    // earlier.
    if (!ok) out.insert(QStringLiteral("Error"), error);
    return out;
}

// Gives the raw bytes and next to them the values read from the block. ApplyProperties does not
// read this object, so changing it in the JSON has no effect.
QJsonObject DeviceBlockJson(const TAr725EProperties& p) {
    return {{QStringLiteral("Bytes"), HexText(p.DeviceBlock())},
            {QStringLiteral("MasterPassword"), qint64(p.MasterPassword())},
            {QStringLiteral("ArmingPassword"), p.ArmingPassword()},
            {QStringLiteral("DuressCode"), p.DuressCode()},
            {QStringLiteral("DoorRelayTime"), p.DoorRelayTime()},
            {QStringLiteral("ExtraDoorRelayTime"), p.ExtraDoorRelayTime()},
            {QStringLiteral("AlarmRelayTime"), p.AlarmRelayTime()},
            {QStringLiteral("DoorCloseTime"), p.DoorCloseTime()},
            {QStringLiteral("ExtraDoorCloseTime"), p.ExtraDoorCloseTime()},
            {QStringLiteral("ArmingDelay"), p.ArmingDelay()},
            {QStringLiteral("AlarmDelay"), p.AlarmDelay()},
            {QStringLiteral("OptionA"), p.OptionByte(TAr725EProperties::OptionA)},
            {QStringLiteral("OptionB"), p.OptionByte(TAr725EProperties::OptionB)},
            {QStringLiteral("OptionC"), p.OptionByte(TAr725EProperties::OptionC)},
            {QStringLiteral("OptionD"), p.OptionByte(TAr725EProperties::OptionD)}};
}

QJsonObject PropertiesJson(const TCustomNode& node) {
    // Taken as non-const although the node is const, since ParamsRecordJson passes the block on by
    // plain reference. The node must have a property block, as the pointer is dereferenced here.
    TNodeProperties& block = *node.Properties();
    QJsonObject out{{QStringLiteral("Class"), QLatin1String(PropertiesClassName(block.Kind()))},
                    {QStringLiteral("OldFormat"), block.OldFormat()},
                    {QStringLiteral("Buffer"), HexText(block.Buffer().Data())}};
    // The cast gives null for a block of another class, so the output grows with the class:
    // general fields first, then door fields, then those of TAr725EProperties.
    if (auto* door = dynamic_cast<TDoorProperties*>(&block)) {
        out.insert(QStringLiteral("DoorNumber"), door->GetDoorNumber());
        out.insert(QStringLiteral("Inside"), door->GetInside());
        out.insert(QStringLiteral("ExternalDoor"), door->ExternalDoor());
        out.insert(QStringLiteral("AutoOpenTimezone"), TimesJson(door->GetAutoOpenTimezone().Times));
        out.insert(QStringLiteral("OutsideGroupTimezone"), TimesJson(door->OutsideGroupTimezone().Times));
        out.insert(QStringLiteral("ExtraReaderNoPin"), door->GetExtraReaderNoPin());
        out.insert(QStringLiteral("PinFreeTimezone"), TimesJson(door->PinFreeTimezone().Times));
        out.insert(QStringLiteral("AutoArming"), door->AutoArming());
        out.insert(QStringLiteral("AutoArmingTimezone"), TimesJson(door->GetAutoArmingTimezone().Times));
        out.insert(QStringLiteral("ExtraReaderSameSide"), door->ExtraReaderSameSide());
    }
    if (auto* e = dynamic_cast<TAr725EProperties*>(&block)) {
        out.insert(QStringLiteral("AccessWithPinOnly"), e->AccessWithPinOnly());
        out.insert(QStringLiteral("TimezoneTable"), HexText(e->GetTimezoneTable()));
        out.insert(QStringLiteral("DeviceBlock"), DeviceBlockJson(*e));
    }
    out.insert(QStringLiteral("ParamsRecord"), ParamsRecordJson(node.NodeType(), block));
    return out;
}

void ApplyProperties(TNodeProperties& block, const QJsonObject& json) {
    // The raw buffer goes in before the single fields, so a field named in the same JSON is
    // applied after it.
    IfPresent(json, "Buffer", [&](const QJsonValue& v, const QString& k) { block.SetBuffer(Hex(v, k)); });
    auto* door = dynamic_cast<TDoorProperties*>(&block);
    // A block that is not a door takes the buffer alone; door keys in the JSON are passed over
    // without an error.
    if (!door) return;
    // The range is checked before the cast to quint8, which would turn 256 into 0.
    IfPresent(json, "DoorNumber",
              [&](auto& v, auto& k) { door->SetDoorNumber(quint8(Integer(v, k, 0, 255))); });
    IfPresent(json, "Inside", [&](auto& v, auto& k) { door->SetInside(Bool(v, k)); });
    IfPresent(json, "ExternalDoor", [&](auto& v, auto& k) { door->SetExternalDoor(Bool(v, k)); });
    IfPresent(json, "AutoOpenTimezone", [&](auto& v, auto& k) { door->SetAutoOpenTimezone(Timezone(v, k)); });
    IfPresent(json, "OutsideGroupTimezone",
              [&](auto& v, auto& k) { door->SetOutsideGroupTimezone(Timezone(v, k)); });
    IfPresent(json, "ExtraReaderNoPin", [&](auto& v, auto& k) { door->SetExtraReaderNoPin(Bool(v, k)); });
    IfPresent(json, "PinFreeTimezone", [&](auto& v, auto& k) { door->SetPinFreeTimezone(Timezone(v, k)); });
    IfPresent(json, "AutoArming", [&](auto& v, auto& k) { door->SetAutoArming(Bool(v, k)); });
    IfPresent(json, "AutoArmingTimezone",
              [&](auto& v, auto& k) { door->SetAutoArmingTimezone(Timezone(v, k)); });
    IfPresent(json, "ExtraReaderSameSide",
              [&](auto& v, auto& k) { door->SetExtraReaderSameSide(Bool(v, k)); });
    auto* e = dynamic_cast<TAr725EProperties*>(&block);
    if (!e) return;
    IfPresent(json, "AccessWithPinOnly", [&](auto& v, auto& k) { e->SetAccessWithPinOnly(Bool(v, k)); });
    IfPresent(json, "TimezoneTable", [&](auto& v, auto& k) {
        // The exact size matters for the memcpy below, which reads as many bytes as the table
        // holds and not as many as the text gave.
        const QByteArray bytes = Hex(v, k, TAr725EProperties::TimezoneTableSize);
        TAr725EProperties::TTimezoneTable table;
        std::memcpy(table.data(), bytes.constData(), table.size());
        e->SetTimezoneTable(table);
    });
}

} // namespace

// Uses the same keys as ApplyChannelParams, so the result can be applied to a channel as it
// stands.
QJsonObject ChannelParams(const TCustomChannel& c) {
    return {{QStringLiteral("ChannelType"), c.ChannelType()},
            {QStringLiteral("Address"), c.Address()},
            {QStringLiteral("PollEvents"), c.PollEvents()},
            {QStringLiteral("SkipFullUsersUpload"), c.SkipFullUsersUpload()},
            {QStringLiteral("Unsupervised"), c.Unsupervised()},
            {QStringLiteral("DeltaWhenControllersOffline"), c.DeltaWhenControllersOffline()}};
}

// EntryId is for reading only: ApplyGroupParams builds its doors without it, while the other keys
// are the ones it takes.
QJsonObject GroupParams(const TCustomGroup& g) {
    QJsonArray doors;
    for (int i = 0; i < g.DoorCount(); ++i) {
        const TGroupDoor& d = g.Door(i);
        doors.append(QJsonObject{{QStringLiteral("EntryId"), d.EntryId},
                                 {QStringLiteral("DoorId"), d.DoorId},
                                 {QStringLiteral("Floors"), d.Floors},
                                 {QStringLiteral("ValidOnHolidays"), d.ValidOnHolidays},
                                 {QStringLiteral("Intervals"), TimesJson(d.Intervals.Times())}});
    }
    return {{QStringLiteral("ChannelId"), g.ChannelId()},
            {QStringLiteral("Index"), g.Index()},
            {QStringLiteral("IsDefault"), g.IsDefault()},
            {QStringLiteral("Doors"), doors}};
}

// MasterId, Identifier, Latitude and Longitude are variants and go through PutVariant, so each key
// is missing when its value is unassigned.
QJsonObject NodeParams(const TCustomNode& n) {
    QJsonObject out{{QStringLiteral("ChannelId"), n.ChannelId()},
                    {QStringLiteral("Index"), n.Index()},
                    {QStringLiteral("NodeType"), n.NodeType()}};
    PutVariant(out, "MasterId", n.MasterId());
    PutVariant(out, "Identifier", n.Identifier());
    PutVariant(out, "Latitude", n.Latitude());
    PutVariant(out, "Longitude", n.Longitude());
    out.insert(QStringLiteral("Properties"), PropertiesJson(n));
    return out;
}

QJsonObject ChannelStatus(const TCustomChannel& c) {
    return {
        {QStringLiteral("Status"), c.Status()},           {QStringLiteral("StatusText"), c.StatusText()},
        {QStringLiteral("Progress"), c.Progress()},       {QStringLiteral("ProgressMax"), c.ProgressMax()},
        {QStringLiteral("StatusFlags"), c.StatusFlags()}, {QStringLiteral("StatusCode"), c.StatusCode()}};
}

QJsonObject NodeStatus(const TCustomNode& n) {
    const TNodeSchedule& s = n.Schedule();
    return {{QStringLiteral("Flags"), n.Flags()},
            {QStringLiteral("ExtStatus"), n.ExtStatus()},
            {QStringLiteral("FirmwareVersion"), n.FirmwareVersion()},
            {QStringLiteral("Schedule"), QJsonObject{{QStringLiteral("Active"), s.Active},
                                                     {QStringLiteral("KindBit"), s.KindBit},
                                                     {QStringLiteral("FromDate"), s.From.Date},
                                                     {QStringLiteral("FromTime"), s.From.Time},
                                                     {QStringLiteral("ToDate"), s.To.Date},
                                                     {QStringLiteral("ToTime"), s.To.Time}}}};
}

void ApplyChannelParams(TCustomChannel& c, const QJsonObject& json) {
    IfPresent(json, "ChannelType",
              [&](auto& v, auto& k) { c.SetChannelType(quint8(Integer(v, k, 0, 255))); });
    IfPresent(json, "Address", [&](auto& v, auto& k) { c.SetAddress(Text(v, k)); });
    IfPresent(json, "PollEvents", [&](auto& v, auto& k) { c.SetPollEvents(Bool(v, k)); });
    IfPresent(json, "SkipFullUsersUpload", [&](auto& v, auto& k) { c.SetSkipFullUsersUpload(Bool(v, k)); });
    IfPresent(json, "Unsupervised", [&](auto& v, auto& k) { c.SetUnsupervised(Bool(v, k)); });
    IfPresent(json, "DeltaWhenControllersOffline",
              [&](auto& v, auto& k) { c.SetDeltaWhenControllersOffline(Bool(v, k)); });
}

void ApplyGroupParams(TCustomGroup& g, const QJsonObject& json) {
    IfPresent(json, "ChannelId",
              [&](auto& v, auto& k) { g.SetChannelId(qint32(Integer(v, k, INT_MIN, INT_MAX))); });
    IfPresent(json, "Index", [&](auto& v, auto& k) { g.SetIndex(quint8(Integer(v, k, 0, 255))); });
    IfPresent(json, "IsDefault", [&](auto& v, auto& k) { g.SetIsDefault(Bool(v, k)); });
    // Replaces the whole list: a missing key leaves the doors alone and an empty array removes
    // them all.
    IfPresent(json, "Doors", [&](const QJsonValue& v, const QString& k) {
        if (!v.isArray()) Wrong(k, "an array of doors");
        // The doors are gathered first, so a bad entry throws before the group's list is touched
        // and cannot leave it cleared or BeginChanges without its EndChanges.
        std::vector<TGroupDoor> doors;
        for (const QJsonValue& item : v.toArray()) {
            if (!item.isObject()) Wrong(k, "an array of door objects");
            const QJsonObject o = item.toObject();
            // Keys missing from a door object leave the field as TGroupDoor sets it, not as the
            // group's earlier door had it.
            TGroupDoor d;
            IfPresent(o, "DoorId",
                      [&](auto& x, auto& n) { d.DoorId = qint32(Integer(x, n, INT_MIN, INT_MAX)); });
            IfPresent(o, "Floors", [&](auto& x, auto& n) { d.Floors = Integer(x, n, LLONG_MIN, LLONG_MAX); });
            IfPresent(o, "ValidOnHolidays", [&](auto& x, auto& n) { d.ValidOnHolidays = Bool(x, n); });
            IfPresent(o, "Intervals", [&](auto& x, auto& n) { d.Intervals = Times<14>(x, n); });
            doors.push_back(d);
        }
        g.BeginChanges();
        g.ClearDoors();
        for (const TGroupDoor& d : doors)
            g.UpdateDoor(d);
        g.EndChanges();
    });
}

void ApplyNodeParams(TCustomNode& n, const QJsonObject& json) {
    IfPresent(json, "ChannelId",
              [&](auto& v, auto& k) { n.SetChannelId(qint32(Integer(v, k, INT_MIN, INT_MAX))); });
    IfPresent(json, "Index", [&](auto& v, auto& k) { n.SetIndex(quint8(Integer(v, k, 0, 255))); });
    IfPresent(json, "NodeType", [&](auto& v, auto& k) { n.SetNodeType(Text(v, k)); });
    // No input turns these four back to unassigned: null gives a Null variant and a missing key
    // changes nothing.
    IfPresent(json, "MasterId", [&](auto& v, auto& k) { n.SetMasterId(ToVariant(v, k)); });
    IfPresent(json, "Identifier", [&](auto& v, auto& k) { n.SetIdentifier(ToVariant(v, k)); });
    IfPresent(json, "Latitude", [&](auto& v, auto& k) { n.SetLatitude(ToVariant(v, k)); });
    IfPresent(json, "Longitude", [&](auto& v, auto& k) { n.SetLongitude(ToVariant(v, k)); });
    // Comes last and asks the node for its block only now, so the values go to the block it has
    // after NodeType was set.
    IfPresent(json, "Properties", [&](const QJsonValue& v, const QString& k) {
        if (!v.isObject()) Wrong(k, "an object");
        ApplyProperties(*n.Properties(), v.toObject());
    });
}

} // namespace ObjectJson
