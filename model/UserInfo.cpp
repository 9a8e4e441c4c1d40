#include "UserInfo.h"

#include "core/Exceptions.h"

namespace {

[[noreturn]] void Refuse(const QString& text) {
    throw EReadError(text);
}

} // namespace

void TPrivilegeSection::Write(TBufferProtocol& out) const {
    for (const TPrivilegeGroup& g : Groups) {
        out.WriteInt(g.GroupId);
        out.WriteBoolean(g.ByGroup);
        out.WriteBoolean(g.InGroup);
        out.WriteBoolean(g.Checked);
    }
    // Zero ends the list, so no group or door may have the id 0: Read would stop there and take
    // the following bytes for something else.
    out.WriteInt(0);
    for (const TPrivilegeOverride& o : Overrides) {
        out.WriteInt(o.DoorId);
        out.WriteByte(o.Mode);
        out.WriteBoolean(o.ByGroup);
        out.WriteBoolean(o.InGroup);
        out.WriteBoolean(o.OnUser);
    }
    out.WriteInt(0);
}

TPrivilegeSection TPrivilegeSection::Read(TBufferProtocol& in) {
    TPrivilegeSection s;
    for (qint32 id = in.ReadInt(); id != 0; id = in.ReadInt()) {
        TPrivilegeGroup g;
        g.GroupId = id;
        g.ByGroup = in.ReadBoolean();
        g.InGroup = in.ReadBoolean();
        g.Checked = in.ReadBoolean();
        s.Groups.append(g);
    }
    for (qint32 id = in.ReadInt(); id != 0; id = in.ReadInt()) {
        // No fields follow a negative id, so the next Int32 is already the next id.
        if (id < 0) continue;
        TPrivilegeOverride o;
        o.DoorId = id;
        o.Mode = in.ReadByte();
        if (o.Mode > TPrivilegeOverride::Allow)
            Refuse(QStringLiteral("Invalid override mode %1").arg(o.Mode));
        o.ByGroup = in.ReadBoolean();
        o.InGroup = in.ReadBoolean();
        o.OnUser = in.ReadBoolean();
        s.Overrides.append(o);
    }
    return s;
}

void TPrivilegeChanges::Write(TBufferProtocol& out) const {
    for (const TPrivilegeGroupChange& g : Groups) {
        out.WriteInt(g.GroupId);
        out.WriteByte(g.State);
    }
    out.WriteInt(0);
    for (const TPrivilegeOverrideChange& o : Overrides) {
        out.WriteInt(o.DoorId);
        out.WriteByte(o.Change);
        // The mode byte is there only for some changes. Read decides by the same HasMode, which is
        // why the change code has to come before it.
        if (o.HasMode()) out.WriteByte(o.Mode);
    }
    out.WriteInt(0);
}

TPrivilegeChanges TPrivilegeChanges::Read(TBufferProtocol& in) {
    TPrivilegeChanges c;
    for (qint32 id = in.ReadInt(); id != 0; id = in.ReadInt()) {
        TPrivilegeGroupChange g;
        g.GroupId = id;
        g.State = in.ReadByte();
        if (g.State > PrivilegeState::Last) Refuse(QStringLiteral("Invalid group state %1").arg(g.State));
        c.Groups.append(g);
    }
    for (qint32 id = in.ReadInt(); id != 0; id = in.ReadInt()) {
        TPrivilegeOverrideChange o;
        o.DoorId = id;
        o.Change = in.ReadByte();
        // Unchanged is refused as well: an override that did not change is left out of the list.
        if (o.Change < RowChange::Removed || o.Change > RowChange::Restored)
            Refuse(QStringLiteral("Invalid override change %1").arg(o.Change));
        if (o.HasMode()) {
            o.Mode = in.ReadByte();
            if (o.Mode > TPrivilegeOverride::Allow)
                Refuse(QStringLiteral("Invalid override mode %1").arg(o.Mode));
        }
        c.Overrides.append(o);
    }
    return c;
}

void TGetUserInfoRequest::Write(TBufferProtocol& out) const {
    out.WriteInt64(RecordId);
    out.WriteBoolean(UserGroupForm);
    // Ids are written only in the user group form; in the cards form UserGroupIds is ignored,
    // because Read refuses bytes after the flag.
    if (UserGroupForm)
        for (qint32 id : UserGroupIds)
            out.WriteInt(id);
}

TGetUserInfoRequest TGetUserInfoRequest::Read(TBufferProtocol& in) {
    TGetUserInfoRequest r;
    r.RecordId = in.ReadInt64();
    r.UserGroupForm = in.ReadBoolean();
    if (!r.UserGroupForm) {
        if (!in.AtEnd()) Refuse(QStringLiteral("%1 bytes after the cards form").arg(in.Remaining()));
        return r;
    }
    // An id takes four bytes, so 10 remaining bytes are refused before any id is read. No bytes at
    // all is valid and gives an empty list.
    if (in.Remaining() % 4 != 0) Refuse(QStringLiteral("User group ids of %1 bytes").arg(in.Remaining()));
    r.UserGroupIds.reserve(qsizetype(in.Remaining() / 4));
    while (!in.AtEnd())
        r.UserGroupIds.append(in.ReadInt());
    return r;
}

void TUserCard::Write(TBufferProtocol& out) const {
    out.WriteInt(Id);
    out.WriteString(Code);
    out.WriteVariant(Number);
    out.WriteByte(Mode);
    out.WriteVariant(Inception);
    out.WriteVariant(Expiration);
    out.WriteBoolean(Guard);
    out.WriteVariant(Notes);
    // The section marks its own end, which lets the next card follow directly.
    Privileges.Write(out);
}

TUserCard TUserCard::Read(TBufferProtocol& in) {
    TUserCard c;
    c.Id = in.ReadInt();
    c.Code = in.ReadString();
    c.Number = in.ReadVariant();
    c.Mode = in.ReadByte();
    if (c.Mode > AccessMode::Last) Refuse(QStringLiteral("Invalid access mode %1").arg(c.Mode));
    c.Inception = in.ReadVariant();
    c.Expiration = in.ReadVariant();
    c.Guard = in.ReadBoolean();
    c.Notes = in.ReadVariant();
    c.Privileges = TPrivilegeSection::Read(in);
    return c;
}

void TUserCardsReply::Write(TBufferProtocol& out) const {
    for (const TUserCard& c : Cards)
        c.Write(out);
}

TUserCardsReply TUserCardsReply::Read(TBufferProtocol& in) {
    TUserCardsReply r;
    // A card cut short still enters the loop and fails inside TUserCard::Read, so the reply is
    // never returned with part of a card.
    while (!in.AtEnd())
        r.Cards.append(TUserCard::Read(in));
    return r;
}

void TCardChange::Write(TBufferProtocol& out) const {
    out.WriteVariant(CardId);
    out.WriteByte(Change);
    if (HasFields()) {
        out.WriteString(Code);
        out.WriteVariant(Number);
        out.WriteByte(Mode);
        out.WriteVariant(Inception);
        out.WriteVariant(Expiration);
        out.WriteBoolean(Guard);
        out.WriteVariant(Notes);
    }
    // An unchanged card still sends this section, since its privileges can change while its fields
    // do not. A removed card is just its id and change code.
    if (Change != RowChange::Removed) Privileges.Write(out);
}

TCardChange TCardChange::Read(TBufferProtocol& in) {
    TCardChange c;
    c.CardId = in.ReadVariant();
    c.Change = in.ReadByte();
    // Restored is above Changed and is refused here, as it applies to door overrides only.
    if (c.Change > RowChange::Changed) Refuse(QStringLiteral("Invalid card change %1").arg(c.Change));
    // HasFields looks at Change, so the code must be read and checked first. For an unchanged or
    // removed card the fields keep their defaults, which are not the stored values.
    if (c.HasFields()) {
        c.Code = in.ReadString();
        c.Number = in.ReadVariant();
        c.Mode = in.ReadByte();
        if (c.Mode > AccessMode::Last) Refuse(QStringLiteral("Invalid access mode %1").arg(c.Mode));
        c.Inception = in.ReadVariant();
        c.Expiration = in.ReadVariant();
        c.Guard = in.ReadBoolean();
        c.Notes = in.ReadVariant();
    }
    if (c.Change != RowChange::Removed) c.Privileges = TPrivilegeChanges::Read(in);
    return c;
}

void TSetUserInfoRequest::Write(TBufferProtocol& out) const {
    out.WriteInt64(RecordId);
    for (const TCardChange& c : Cards)
        c.Write(out);
}

TSetUserInfoRequest TSetUserInfoRequest::Read(TBufferProtocol& in) {
    TSetUserInfoRequest r;
    r.RecordId = in.ReadInt64();
    // The changes keep their order from the message, and a request with only the user's id gives
    // an empty list.
    while (!in.AtEnd())
        r.Cards.append(TCardChange::Read(in));
    return r;
}
