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
