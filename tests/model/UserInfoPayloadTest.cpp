#include "core/Exceptions.h"
#include "model/UserInfo.h"

#include <gtest/gtest.h>

namespace {

// Little-endian bytes as the payload tables give them, written out by hand.
QByteArray Int32(qint32 v) {
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = char((quint32(v) >> (8 * i)) & 0xFF);
    return b;
}
QByteArray Byte(quint8 v) {
    return QByteArray(1, char(v));
}

template <typename T> QByteArray Encode(const T& value) {
    TBufferProtocol out;
    value.Write(out);
    return out.Data();
}

template <typename T> T Decode(const QByteArray& bytes) {
    TBufferProtocol in(bytes);
    T value = T::Read(in);
    EXPECT_TRUE(in.AtEnd()) << "left " << in.Remaining() << " bytes";
    return value;
}

TEST(UserInfo, PrivilegeSectionBytes) {
    const struct {
        const char* Case;
        TPrivilegeSection Section;
        QByteArray Bytes;
    } cases[] = {
        {"empty", {}, Int32(0) + Int32(0)},
        {"one group, checked as the card's own",
         {{{7, false, false, true}}, {}},
         Int32(7) + Byte(0) + Byte(0) + Byte(1) + Int32(0) + Int32(0)},
        {"group by user groups and a denied door on the card",
         {{{7, true, true, true}, {9, false, true, false}},
          {{21, TPrivilegeOverride::Deny, false, false, true}}},
         Int32(7) + Byte(1) + Byte(1) + Byte(1) + Int32(9) + Byte(0) + Byte(1) + Byte(0) + Int32(0) +
             Int32(21) + Byte(0) + Byte(0) + Byte(0) + Byte(1) + Int32(0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        EXPECT_EQ(Encode(c.Section).toHex(), c.Bytes.toHex());
        EXPECT_EQ(Decode<TPrivilegeSection>(c.Bytes), c.Section);
    }
}

TEST(UserInfo, NegativeDoorIdStandsAloneAndIsSkipped) {
    const QByteArray bytes =
        Int32(0) + Int32(-5) + Int32(21) + Byte(1) + Byte(1) + Byte(1) + Byte(0) + Int32(0);
    const TPrivilegeSection s = Decode<TPrivilegeSection>(bytes);
    ASSERT_EQ(s.Overrides.size(), 1);
    EXPECT_EQ(s.Overrides[0], (TPrivilegeOverride{21, TPrivilegeOverride::Allow, true, true, false}));
}

TEST(UserInfo, PrivilegeChangesBytes) {
    const struct {
        const char* Case;
        TPrivilegeChanges Changes;
        QByteArray Bytes;
    } cases[] = {
        {"nothing changed is two Int32 zeros", {}, Int32(0) + Int32(0)},
        {"every group state",
         {{{1, 0}, {2, 1}, {3, 2}, {4, 3}, {5, 4}}, {}},
         Int32(1) + Byte(0) + Int32(2) + Byte(1) + Int32(3) + Byte(2) + Int32(4) + Byte(3) + Int32(5) +
             Byte(4) + Int32(0) + Int32(0)},
        {"the mode only with an added or changed override",
         {{},
          {{10, RowChange::Removed, 1},
           {11, RowChange::Added, 0},
           {12, RowChange::Changed, 1},
           {13, RowChange::Restored, 1}}},
         Int32(0) + Int32(10) + Byte(1) + Int32(11) + Byte(2) + Byte(0) + Int32(12) + Byte(3) + Byte(1) +
             Int32(13) + Byte(4) + Int32(0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        EXPECT_EQ(Encode(c.Changes).toHex(), c.Bytes.toHex());
        EXPECT_EQ(Decode<TPrivilegeChanges>(c.Bytes), c.Changes);
    }
}

TEST(UserInfo, GetUserInfoRequestBothForms) {
    TBufferProtocol expected;
    expected.WriteInt64(42);
    expected.WriteBoolean(false);
    EXPECT_EQ(Encode(TGetUserInfoRequest{42, false, {}}), expected.Data());
    // The ids of the cards form are not sent.
    EXPECT_EQ(Encode(TGetUserInfoRequest{42, false, {1, 2}}), expected.Data());

    const TGetUserInfoRequest groups{42, true, {3, 1}};
    TBufferProtocol withGroups;
    withGroups.WriteInt64(42);
    withGroups.WriteBoolean(true);
    const QByteArray bytes = withGroups.Data() + Int32(3) + Int32(1);
    EXPECT_EQ(Encode(groups), bytes);
    EXPECT_EQ(Decode<TGetUserInfoRequest>(bytes), groups);
}

TEST(UserInfo, CardsReplyAndSetUserInfoRoundTrip) {
    TUserCard card;
    card.Id = 5;
    card.Code = QStringLiteral("0042");
    card.Number = QStringLiteral("101001");
    card.Mode = AccessMode::CardAndPin;
    card.Inception = Variant::FromDateTime(46000.0);
    card.Expiration = Variant::Null();
    card.Guard = true;
    card.Notes = QStringLiteral("Valvelaud");
    card.Privileges = {{{7, true, true, true}}, {{21, 0, false, false, true}}};
    TUserCard hidden = card;
    hidden.Id = 6;
    hidden.Code = HiddenCardCode;
    hidden.Privileges = {};
    const TUserCardsReply reply{{card, hidden}};
    EXPECT_EQ(Decode<TUserCardsReply>(Encode(reply)), reply);
    EXPECT_TRUE(Decode<TUserCardsReply>({}).Cards.isEmpty());

    // The fields of a card in their order, then its section.
    TBufferProtocol one;
    one.WriteInt(5);
    one.WriteString(card.Code);
    one.WriteVariant(card.Number);
    one.WriteByte(3);
    one.WriteVariant(card.Inception);
    one.WriteVariant(card.Expiration);
    one.WriteBoolean(true);
    one.WriteVariant(card.Notes);
    card.Privileges.Write(one);
    EXPECT_EQ(Encode(card), one.Data());

    TCardChange added;
    added.CardId = Variant::Null();
    added.Change = RowChange::Added;
    added.Code = QStringLiteral("5860");
    added.Number = QStringLiteral("101009");
    added.Privileges.Groups = {{7, PrivilegeState::Own}};
    TCardChange removed;
    removed.CardId = Variant(5);
    removed.Change = RowChange::Removed;
    TCardChange privilegesOnly;
    privilegesOnly.CardId = Variant(6);
    privilegesOnly.Privileges.Overrides = {{21, RowChange::Removed, 1}};
    const TSetUserInfoRequest request{42, {added, removed, privilegesOnly}};
    EXPECT_EQ(Decode<TSetUserInfoRequest>(Encode(request)), request);

    // A removed saved card is its id and the code 1, nothing else; privileges only are id, 0, section.
    TBufferProtocol removedBytes;
    removedBytes.WriteVariant(Variant(5));
    removedBytes.WriteByte(1);
    EXPECT_EQ(Encode(removed), removedBytes.Data());
    TBufferProtocol privilegesBytes;
    privilegesBytes.WriteVariant(Variant(6));
    privilegesBytes.WriteByte(0);
    EXPECT_EQ(Encode(privilegesOnly), privilegesBytes.Data() + Int32(0) + Int32(21) + Byte(1) + Int32(0));
}

TEST(UserInfo, RefusesWhatNoTableHolds) {
    TBufferProtocol header;
    header.WriteInt64(1);
    const QByteArray id = header.Data();
    TBufferProtocol nullId;
    nullId.WriteVariant(Variant::Null());
    const struct {
        const char* Case;
        QByteArray Bytes;
        int Kind; // 0 section, 1 changes, 2 get request, 3 set request
    } cases[] = {
        {"section cut in a group entry", Int32(7) + Byte(1), 0},
        {"section without its second terminator", Int32(0), 0},
        {"override mode 2", Int32(0) + Int32(3) + Byte(2) + Byte(0) + Byte(0) + Byte(0) + Int32(0), 0},
        {"group state 5", Int32(3) + Byte(5) + Int32(0) + Int32(0), 1},
        {"override change 0", Int32(0) + Int32(3) + Byte(0) + Int32(0), 1},
        {"override change 5", Int32(0) + Int32(3) + Byte(5) + Int32(0), 1},
        {"added override without its mode", Int32(0) + Int32(3) + Byte(2), 1},
        {"bytes after the cards form", id + Byte(0) + Byte(1), 2},
        {"a user group id cut short", id + Byte(1) + Byte(1) + Byte(0), 2},
        {"card change code 4", id + nullId.Data() + Byte(4), 3},
        {"changed card cut in its fields", id + nullId.Data() + Byte(3), 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        TBufferProtocol in(c.Bytes);
        switch (c.Kind) {
        case 0:
            EXPECT_THROW(TPrivilegeSection::Read(in), EReadError);
            break;
        case 1:
            EXPECT_THROW(TPrivilegeChanges::Read(in), EReadError);
            break;
        case 2:
            EXPECT_THROW(TGetUserInfoRequest::Read(in), EReadError);
            break;
        default:
            EXPECT_THROW(TSetUserInfoRequest::Read(in), EReadError);
        }
    }
}

} // namespace
