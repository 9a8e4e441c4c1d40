#include "AccessCommands.h"

#include "core/Exceptions.h"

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
