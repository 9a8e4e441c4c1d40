#include "AccessCommands.h"

#include "core/Exceptions.h"

void TUploadSettingsCommand::Write(TBufferProtocol& out) const {
    out.WriteInt(NodeId);
    out.WriteInt(ChannelId);
}

TUploadSettingsCommand TUploadSettingsCommand::Read(TBufferProtocol& in) {
    TUploadSettingsCommand c;
    c.NodeId = in.ReadInt();
    c.ChannelId = in.ReadInt();
    return c;
}

void TUploadGroupsCommand::Write(TBufferProtocol& out) const {
    out.WriteInt(ChannelId);
    out.WriteInt(GroupId);
}

TUploadGroupsCommand TUploadGroupsCommand::Read(TBufferProtocol& in) {
    TUploadGroupsCommand c;
    c.ChannelId = in.ReadInt();
    c.GroupId = in.ReadInt();
    return c;
}

void TChannelCommand::Write(TBufferProtocol& out) const {
    out.WriteInt(ChannelId);
}

TChannelCommand TChannelCommand::Read(TBufferProtocol& in) {
    return {in.ReadInt()};
}

void TUploadUserCommand::Write(TBufferProtocol& out) const {
    out.WriteInt64(UserId);
    out.WriteBoolean(Force);
}

TUploadUserCommand TUploadUserCommand::Read(TBufferProtocol& in) {
    TUploadUserCommand c;
    c.UserId = in.ReadInt64();
    c.Force = in.ReadBoolean();
    return c;
}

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

void TUploadUsersCommand::Write(TBufferProtocol& out) const {
    out.WriteInt(ChannelId);
    out.WriteBoolean(Force);
    out.WriteInt(NodeId);
}

TUploadUsersCommand TUploadUsersCommand::Read(TBufferProtocol& in) {
    TUploadUsersCommand c;
    c.ChannelId = in.ReadInt();
    c.Force = in.ReadBoolean();
    c.NodeId = in.ReadInt();
    return c;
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

void TSetDoorStateCommand::Write(TBufferProtocol& out) const {
    out.WriteInt(NodeId);
    out.WriteByte(State);
    out.WriteVariant(OpenPeriod);
}

TSetDoorStateCommand TSetDoorStateCommand::Read(TBufferProtocol& in) {
    TSetDoorStateCommand c;
    c.NodeId = in.ReadInt();
    c.State = in.ReadByte();
    c.OpenPeriod = in.ReadVariant();
    return c;
}

void TSetAllDoorsStateCommand::Write(TBufferProtocol& out) const {
    out.WriteByte(State);
    out.WriteVariant(OpenPeriod);
    out.WriteBoolean(ExteriorOnly);
}

TSetAllDoorsStateCommand TSetAllDoorsStateCommand::Read(TBufferProtocol& in) {
    TSetAllDoorsStateCommand c;
    c.State = in.ReadByte();
    c.OpenPeriod = in.ReadVariant();
    c.ExteriorOnly = in.ReadBoolean();
    return c;
}

void TNodeUtilitiesCommand::Write(TBufferProtocol& out) const {
    out.WriteInt(ObjectId);
    out.WriteByte(SubCommand);
}

TNodeUtilitiesCommand TNodeUtilitiesCommand::Read(TBufferProtocol& in) {
    TNodeUtilitiesCommand c;
    c.ObjectId = in.ReadInt();
    c.SubCommand = in.ReadByte();
    return c;
}
