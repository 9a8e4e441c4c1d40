// The bytes of the access commands' payloads and replies, worked out by hand from their layouts.
// A writer and a reader that put two fields in the same wrong order still agree with each other;
// they do not agree with these.
//
// The encodings: Int 4 bytes, Int64 8, SmallInt 2, all little-endian; Byte and Boolean one byte;
// DateTime an 8-byte double; String an Int byte count and the UTF-8 bytes; Variant a type tag byte
// (0 unassigned, 1 null, 2 boolean, 3 int, 4 int64, 5 double, 6 date-time, 7 string) and the
// value in its encoding.
#include "core/Exceptions.h"
#include "core/LinkProtocol.h"
#include "core/WireNames.h"
#include "model/AccessCommands.h"
#include "model/AccessQueries.h"
#include "model/DoorTimezone.h"
#include "model/UserInfo.h"

#include <gtest/gtest.h>

namespace {

// Spaces in the literals only group the bytes.
QByteArray Hex(const char* text) {
    return QByteArray::fromHex(QByteArray(text));
}

template <class T> QByteArray BytesOf(const T& message) {
    TBufferProtocol b;
    message.Write(b);
    return b.Data();
}

// The sample writes the bytes, and the bytes read back to the sample and nothing is left over.
template <class T> void ExpectBytes(const T& sample, const char* hex) {
    const QByteArray golden = Hex(hex);
    EXPECT_EQ(BytesOf(sample).toHex(' '), golden.toHex(' '));
    TBufferProtocol in(golden);
    EXPECT_EQ(T::Read(in), sample);
    EXPECT_TRUE(in.AtEnd()) << in.Remaining() << " bytes left unread";
}

// Every cut of the bytes short of their end is refused.
template <class T> void ExpectCutsRefused(const char* hex) {
    const QByteArray golden = Hex(hex);
    for (qsizetype length = 0; length < golden.size(); ++length) {
        TBufferProtocol in(golden.left(length));
        EXPECT_THROW(T::Read(in), EReadError) << "cut at " << length << " of " << golden.size();
    }
}

template <class T> void ExpectGolden(const T& sample, const char* hex) {
    ExpectBytes(sample, hex);
    ExpectCutsRefused<T>(hex);
}

} // namespace

TEST(AccessCommandBytes, Uploads) {
    {
        SCOPED_TRACE("UploadSettings");
        ExpectGolden(TUploadSettingsCommand{7, -1}, "07000000"   /* Int node 7 */
                                                    "ffffffff"); /* Int channel: all */
    }
    {
        SCOPED_TRACE("UploadGroups");
        ExpectGolden(TUploadGroupsCommand{2, 0x0105}, "02000000"   /* Int channel 2 */
                                                      "05010000"); /* Int group 0x0105 */
    }
    {
        SCOPED_TRACE("UploadHolidays, UploadCancel");
        ExpectGolden(TChannelCommand{3}, "03000000" /* Int channel 3 */);
    }
    {
        SCOPED_TRACE("UploadUser");
        ExpectGolden(TUploadUserCommand{0x010000002a, true}, "2a00000001000000" /* Int64 user 0x010000002a */
                                                             "01");             /* Boolean force */
    }
    {
        SCOPED_TRACE("UploadUsers");
        ExpectGolden(TUploadUsersCommand{2, true, 9}, "02000000"   /* Int channel 2 */
                                                      "01"         /* Boolean force */
                                                      "09000000"); /* Int node 9 */
    }
}

TEST(AccessCommandBytes, UploadReplies) {
    {
        SCOPED_TRACE("UploadUser, loaded");
        ExpectGolden(TUploadUserReply{true, false, {}}, "01"   /* Boolean loaded */
                                                        "00"); /* Boolean with a text: false */
    }
    {
        SCOPED_TRACE("UploadUser, refused with a text");
        const TUploadUserReply refused{false, true, QStringLiteral("no")};
        EXPECT_TRUE(refused.Refused());
        ExpectGolden(refused, "00"              /* Boolean loaded: false */
                              "01"              /* Boolean with a text */
                              "02000000 6e6f"); /* String "no" */
    }
    EXPECT_FALSE((TUploadUserReply{false, false, {}}).Refused());
    {
        SCOPED_TRACE("UploadUsers, loaded");
        ExpectGolden(TUploadUsersReply{true, {}}, "01" /* Boolean loaded; no text */);
    }
    {
        SCOPED_TRACE("UploadUsers, refused");
        ExpectGolden(TUploadUsersReply{false, QStringLiteral("ok?")}, "00" /* Boolean loaded: false */
                                                                      "03000000 6f6b3f"); /* String "ok?" */
    }
}

TEST(AccessCommandBytes, DoorStates) {
    {
        SCOPED_TRACE("SetDoorState");
        ExpectGolden(TSetDoorStateCommand{10, 2, Variant(15)},
                     "0a000000"      /* Int node 10 */
                     "02"            /* Byte door code 2 */
                     "03 0f000000"); /* Variant open period: int 15 */
    }
    {
        SCOPED_TRACE("SetDoorState, the door's own period");
        ExpectGolden(TSetDoorStateCommand{10, 0, Variant()}, "0a000000" /* Int node 10 */
                                                             "00"       /* Byte door code 0 */
                                                             "00");     /* Variant open period: unassigned */
    }
    {
        SCOPED_TRACE("SetAllDoorsState");
        ExpectGolden(TSetAllDoorsStateCommand{3, Variant(20), true},
                     "03"          /* Byte door code 3 */
                     "03 14000000" /* Variant open period: int 20 */
                     "01");        /* Boolean only the exterior doors */
    }
}

TEST(AccessCommandBytes, PresentCard) {
    {
        SCOPED_TRACE("PresentCard");
        ExpectGolden(TPresentCardCommand{10, QStringLiteral("101002"), CardDirection::Out},
                     "0a000000"              /* Int door 10 */
                     "06000000 313031303032" /* String card "101002" */
                     "01");                  /* Byte direction 1: out */
    }
    {
        SCOPED_TRACE("PresentCard reply");
        ExpectGolden(TPresentCardReply{0x0100000002, 202}, "0200000001000000" /* Int64 record id */
                                                           "ca00");           /* Word event code 202 */
    }
}

TEST(AccessCommandBytes, GeneratePinAndNodeUtilities) {
    ExpectGolden(TGeneratePinReply{1234}, "d204" /* SmallInt 1234 */);
    ExpectGolden(TGeneratePinReply{0}, "0000");
    for (const char* outside : {"ffff" /* -1 */, "1027" /* 10000 */}) {
        TBufferProtocol in(Hex(outside));
        EXPECT_THROW(TGeneratePinReply::Read(in), EReadError) << outside;
    }
    const std::pair<quint8, const char*> subCommands[] = {
        {NodeUtility::ClearEvents, "00"},     {NodeUtility::Restart, "01"},
        {NodeUtility::FactoryReset, "02"},    {NodeUtility::DesfireSetup, "03"},
        {NodeUtility::ChangePasswords, "04"},
    };
    for (const auto& [sub, byte] : subCommands) {
        SCOPED_TRACE(byte);
        const QByteArray hex = QByteArray("feffffff") /* Int object: -2 */ + byte; /* Byte sub-command */
        ExpectGolden(TNodeUtilitiesCommand{-2, sub}, hex.constData());
    }
}

TEST(AccessCommandBytes, SetDoorTimezone) {
    ExpectBytes(TDoorTimezoneCommand{21, true, false, true, QByteArray("\xaa\xbb\xcc", 3)},
                "15000000" /* Int node 21 */
                "01"       /* Boolean auto open */
                "00"       /* Boolean after the first card: false */
                "01"       /* Boolean upload at once */
                "aabbcc"); /* the timezone record, raw to the end */
}

TEST(AccessCommandBytes, GetUserInfoInBothForms) {
    {
        SCOPED_TRACE("cards of a user");
        ExpectBytes(TGetUserInfoRequest{42, false, {}}, "2a00000000000000" /* Int64 user 42 */
                                                        "00"); /* Boolean user-group form: false */
    }
    {
        SCOPED_TRACE("what user groups give");
        ExpectBytes(TGetUserInfoRequest{42, true, {3, 1}},
                    "2a00000000000000"    /* Int64 user group 42 */
                    "01"                  /* Boolean user-group form */
                    "03000000 01000000"); /* Int ids 3 and 1, to the end */
    }
}

TEST(AccessCommandBytes, GetUserInfoReply) {
    TUserCard card;
    card.Id = 5;
    card.Code = QStringLiteral("0042");
    card.Number = Variant(QStringLiteral("77"));
    card.Mode = AccessMode::CardOrPin;
    card.Inception = Variant::FromDateTime(1.5);
    card.Expiration = Variant::Null();
    card.Guard = true;
    card.Privileges = {{{7, false, true, true}}, {{21, TPrivilegeOverride::Deny, false, false, true}}};
    ExpectBytes(TUserCardsReply{{card}},
                "05000000"             /* Int card id 5 */
                "04000000 30303432"    /* String code "0042" */
                "07 02000000 3737"     /* Variant number: string "77" */
                "02"                   /* Byte access mode: card or PIN */
                "06 000000000000f83f"  /* Variant inception: date-time 1.5 */
                "01"                   /* Variant expiration: null */
                "01"                   /* Boolean guard */
                "00"                   /* Variant notes: unassigned */
                "07000000 00 01 01"    /* group 7: Boolean by group, in group, checked */
                "00000000"             /* Int 0: end of the groups */
                "15000000 00 00 00 01" /* door 21: Byte mode deny, Boolean by group, in group, on user */
                "00000000");           /* Int 0: end of the overrides; the cards run to the end */
}

TEST(AccessCommandBytes, SetUserInfo) {
    TCardChange added;
    added.CardId = Variant::Null();
    added.Change = RowChange::Added;
    added.Code = QStringLiteral("1");
    added.Number = Variant(9);
    added.Mode = AccessMode::CardOnly;
    added.Expiration = Variant::Null();
    added.Notes = Variant(QStringLiteral("n"));
    added.Privileges = {{{3, PrivilegeState::Own}}, {{8, RowChange::Added, TPrivilegeOverride::Allow}}};
    TCardChange removed;
    removed.CardId = Variant(6);
    removed.Change = RowChange::Removed;
    TCardChange privilegesOnly;
    privilegesOnly.CardId = Variant(4);
    ExpectBytes(TSetUserInfoRequest{42, {added, removed, privilegesOnly}},
                "2a00000000000000" /* Int64 user 42 */
                /* an added card */
                "01"             /* Variant card id: null */
                "02"             /* Byte change: added */
                "01000000 31"    /* String code "1" */
                "03 09000000"    /* Variant number: int 9 */
                "01"             /* Byte access mode: card only */
                "00"             /* Variant inception: unassigned */
                "01"             /* Variant expiration: null */
                "00"             /* Boolean guard: false */
                "07 01000000 6e" /* Variant notes: string "n" */
                "03000000 01"    /* group 3: Byte state own */
                "00000000"       /* Int 0: end of the groups */
                "08000000 02 01" /* door 8: Byte change added, Byte mode allow */
                "00000000"       /* Int 0: end of the overrides */
                /* a removed card: no fields, no privileges */
                "03 06000000" /* Variant card id: int 6 */
                "01"          /* Byte change: removed */
                /* an unchanged card whose privileges did not change either */
                "03 04000000"         /* Variant card id: int 4 */
                "00"                  /* Byte change: unchanged */
                "00000000 00000000"); /* Int 0, Int 0: no groups, no overrides */
}

// A query's parameters travel as a variant list: Int count, then the variants.
template <class T> void ExpectParams(const T& sample, const char* hex) {
    const QByteArray golden = Hex(hex);
    TBufferProtocol out;
    Link::WriteVariantList(out, sample.Params());
    EXPECT_EQ(out.Data().toHex(' '), golden.toHex(' '));
    TBufferProtocol in(golden);
    EXPECT_EQ(T::FromParams(Link::ReadVariantList(in)), sample);
    EXPECT_TRUE(in.AtEnd());
}

TEST(AccessQueryParams, EachFormIsTheBytesOfItsLayout) {
    EXPECT_TRUE(TListGroupDoorTemplatesQuery{}.Params().isEmpty());
    ExpectParams(TRemoveGroupDoorTemplateQuery{QStringLiteral("Öö")},
                 "01000000"                                                       /* Int count 1 */
                 "07 04000000 c396c3b6");                                         /* Variant string "Öö" */
    ExpectParams(TFindUserByCardQuery{QStringLiteral("77")}, "01000000"           /* Int count 1 */
                                                             "07 02000000 3737"); /* Variant string "77" */
    ExpectParams(TChannelCardCountsQuery{}, "00000000" /* Int count 0: every channel */);
    ExpectParams(TChannelCardCountsQuery{3}, "01000000"      /* Int count 1 */
                                             "03 03000000"); /* Variant int: channel 3 */
}

// The three queries of a log record share one form: the record id as an Int64 variant.
TEST(AccessQueryParams, ALogRecordIsItsIdAsInt64) {
    const QLatin1StringView name = WireNames::Query::GetNetworkError;
    TBufferProtocol out;
    Link::WriteVariantList(out, TLogRecordQuery{0x0100000002}.Params());
    EXPECT_EQ(out.Data().toHex(' '), Hex("01000000"             /* Int count 1 */
                                         "04 0200000001000000") /* Variant int64 */
                                         .toHex(' '));
    EXPECT_EQ(TLogRecordQuery::FromParams({Variant(7)}, name), TLogRecordQuery{7});
    try {
        TLogRecordQuery::FromParams({}, name);
        ADD_FAILURE() << "no record taken";
    } catch (const EVeskoraReplyError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Päring \"Get network error\" vajab 1 parameetrit, saadi 0"));
    }
    EXPECT_THROW(TLogRecordQuery::FromParams({Variant(QStringLiteral("x"))}, name), EConvertError);
    EXPECT_THROW(TLogRecordQuery::FromParams({Variant::Null()}, name), EConvertError);
}

// The analysis row: eight columns in their order, the Nulls kept.
TEST(AccessQueryParams, ACardEventsFactsAreTheirRowInOrder) {
    TCardEventFacts f;
    f.UserValid = true;
    f.CardPermission = Variant(4);
    f.DoorOverride = Variant(0);
    f.InOverrideTimezone = true;
    f.Holiday = true;
    const QList<Variant> row{Variant(true), Variant(4),      Variant::Null(), Variant(0),
                             Variant(true), Variant::Null(), Variant::Null(), Variant(true)};
    EXPECT_EQ(f.Row(), row);
    EXPECT_EQ(TCardEventFacts::FromRow(row), f);
    EXPECT_THROW(TCardEventFacts::FromRow(row.mid(1)), EConvertError);
}

TEST(AccessQueryParams, AListOfAnotherLengthOrKindIsRefused) {
    const QList<Variant> two{Variant(1), Variant(2)};
    EXPECT_THROW(TListGroupDoorTemplatesQuery::FromParams({Variant(1)}), EVeskoraReplyError);
    EXPECT_THROW(TRemoveGroupDoorTemplateQuery::FromParams({}), EVeskoraReplyError);
    EXPECT_THROW(TFindUserByCardQuery::FromParams(two), EVeskoraReplyError);
    try {
        TChannelCardCountsQuery::FromParams(two);
        ADD_FAILURE() << "two channels taken";
    } catch (const EVeskoraReplyError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Päring \"Channel card counts\" vajab 1 parameetrit, saadi 2"));
    }
    EXPECT_THROW(TChannelCardCountsQuery::FromParams({Variant(QStringLiteral("kolm"))}), EConvertError);
}
