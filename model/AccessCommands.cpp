#include "AccessCommands.h"

#include "core/Exceptions.h"
#include "core/Utils.h"

void TUploadUserReply::Write(TBufferProtocol& out) const {
    out.WriteBoolean(Loaded);
    out.WriteBoolean(HasText);
    if (HasText) out.WriteString(Text);
}

TUploadUserReply TUploadUserReply::Read(TBufferProtocol& in) {
    TUploadUserReply r;
    r.Loaded = in.ReadBoolean();
    r.HasText = in.ReadBoolean();
    if (r.HasText) r.Text = in.ReadString();
    return r;
}

void TUploadUsersReply::Write(TBufferProtocol& out) const {
    out.WriteBoolean(Loaded);
    if (!Loaded) out.WriteString(Text);
}

TUploadUsersReply TUploadUsersReply::Read(TBufferProtocol& in) {
    TUploadUsersReply r;
    r.Loaded = in.ReadBoolean();
    if (!r.Loaded) r.Text = in.ReadString();
    return r;
}

void TGeneratePinReply::Write(TBufferProtocol& out) const {
    out.WriteSmallInt(Pin);
}

TGeneratePinReply TGeneratePinReply::Read(TBufferProtocol& in) {
    const qint16 pin = in.ReadSmallInt();
    if (pin < 0 || pin > 9999) throw EReadError(QStringLiteral("PIN code %1 is not of four digits").arg(pin));
    return {pin};
}

void TDesfireSetupFields::Check() const {
    if (SwitchesOff()) return;
    if (!HexPairBytes(AppId, AppIdBytes))
        throw EConvertError(
            QStringLiteral(
                "The application id is not %1 bytes as upper-case hexadecimal pairs joined by \"-\"")
                .arg(AppIdBytes));
    if (!HexPairBytes(Key, KeyBytes))
        throw EConvertError(
            QStringLiteral("The read key is not %1 bytes as upper-case hexadecimal pairs joined by \"-\"")
                .arg(KeyBytes));
}

quint32 TChangePasswordsFields::Encode(const QString& digits) {
    if (digits.isEmpty()) return 0;
    return digits.toUInt() | ChangeBit;
}

std::optional<quint32> TChangePasswordsFields::Decode(quint32 value, int digits, const char* field) {
    if (value == 0) return std::nullopt;
    if ((value & ChangeBit) == 0)
        throw EConvertError(
            QStringLiteral("The %1 is not marked for change but carries a number").arg(QLatin1String(field)));
    const quint32 number = value & ~ChangeBit;
    quint32 limit = 1;
    for (int i = 0; i < digits; ++i)
        limit *= 10;
    if (number >= limit)
        throw EConvertError(
            QStringLiteral("The %1 has more than %2 digits").arg(QLatin1String(field)).arg(digits));
    return number;
}

void TChangePasswordsReply::Write(TBufferProtocol& out) const {
    out.WriteInt(qint32(Channels.size()));
    for (const TChannelResult& r : Channels)
        r.Write(out);
}

TChangePasswordsReply TChangePasswordsReply::Read(TBufferProtocol& in) {
    const qint32 count = in.ReadInt();
    // A row is at least its channel, flag, count and empty reason: 13 bytes.
    constexpr qint64 MinRow = 4 + 1 + 4 + 4;
    if (count < 0 || count > MaxChannels || count * MinRow > in.Remaining())
        throw EReadError(QStringLiteral("%1 channel results do not fit the reply").arg(count));
    TChangePasswordsReply reply;
    reply.Channels.reserve(count);
    for (qint32 i = 0; i < count; ++i)
        reply.Channels.append(TChannelResult::Read(in));
    return reply;
}

void TImportCardsCommand::Write(TBufferProtocol& out) const {
    out.WriteInt(qint32(Rows.size()));
    for (const TImportCardRow& row : Rows)
        row.Write(out);
}

namespace {
// The least a row can take: a Boolean, three empty Strings and nine unassigned Variants.
constexpr qint64 SmallestImportRow = 1 + 3 * 4 + 9;
} // namespace

TImportCardsCommand TImportCardsCommand::Read(TBufferProtocol& in) {
    const qint32 count = in.ReadInt();
    if (count < 0 || count > MaxRows)
        throw EReadError(QStringLiteral("%1 rows to import, 0 to %2 allowed").arg(count).arg(MaxRows));
    if (count * SmallestImportRow > in.Remaining())
        throw EReadError(QStringLiteral("%1 rows to import in %2 bytes").arg(count).arg(in.Remaining()));
    TImportCardsCommand c;
    c.Rows.reserve(count);
    for (qint32 i = 0; i < count; ++i)
        c.Rows.append(TImportCardRow::Read(in));
    return c;
}

void TImportCardsReply::Write(TBufferProtocol& out) const {
    for (const TImportCardRejection& r : Rejected)
        WriteFields(out, r);
}

TImportCardsReply TImportCardsReply::Read(TBufferProtocol& in) {
    TImportCardsReply r;
    while (!in.AtEnd()) {
        if (r.Rejected.size() == TImportCardsCommand::MaxRows)
            throw EReadError(QStringLiteral("more than %1 rejected rows").arg(TImportCardsCommand::MaxRows));
        const auto rejection = ReadFields<TImportCardRejection>(in);
        if (rejection.Row < 0 || rejection.Row >= TImportCardsCommand::MaxRows)
            throw EReadError(QStringLiteral("rejected row %1 was not sent").arg(rejection.Row));
        r.Rejected.append(rejection);
    }
    return r;
}

void TSearchNetReply::Write(TBufferProtocol& out) const {
    out.WriteBoolean(NoList);
    if (NoList) return;
    for (const TSearchNetRecord& r : Records)
        WriteFields(out, r);
}

TSearchNetReply TSearchNetReply::Read(TBufferProtocol& in) {
    TSearchNetReply r;
    r.NoList = in.ReadBoolean();
    if (r.NoList) return r;
    while (in.Position() < in.Size()) {
        if (r.Records.size() == MaxRecords)
            throw EReadError(QStringLiteral("More than %1 search records").arg(MaxRecords));
        r.Records.append(ReadFields<TSearchNetRecord>(in));
    }
    return r;
}
