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

// The sub-commands' fields follow the header's bytes in the one payload.
TEST(AccessCommandBytes, DesfireSetupAndPasswordFields) {
    {
        SCOPED_TRACE("DESFire setup");
        TBufferProtocol b;
        TNodeUtilitiesCommand{5, NodeUtility::DesfireSetup}.Write(b);
        TDesfireSetupFields{QStringLiteral("0A-1B-2C"), QStringLiteral("00-11")}.Write(b);
        EXPECT_EQ(b.Data().toHex(' '), Hex("05000000"                  /* Int channel 5 */
                                           "03"                        /* Byte sub-command 3 */
                                           "08000000 30412d31422d3243" /* String "0A-1B-2C" */
                                           "05000000 30302d3131")      /* String "00-11" */
                                           .toHex(' '));
        ExpectGolden(TDesfireSetupFields{QStringLiteral("0A-1B-2C"), QStringLiteral("00-11")},
                     "08000000 30412d31422d3243 05000000 30302d3131");
        // Switched off: two empty strings.
        ExpectGolden(TDesfireSetupFields{}, "00000000 00000000");
    }
    {
        SCOPED_TRACE("passwords");
        TBufferProtocol b;
        TNodeUtilitiesCommand{-1, NodeUtility::ChangePasswords}.Write(b);
        // Master 123456 = 0x0001E240 and duress 0 to change, arming unchanged.
        TChangePasswordsFields{0x8001E240u, 0, 0x80000000u}.Write(b);
        EXPECT_EQ(b.Data().toHex(' '), Hex("ffffffff"  /* Int -1: all channels */
                                           "04"        /* Byte sub-command 4 */
                                           "40e20180"  /* Cardinal master: bit 31 and 123456 */
                                           "00000000"  /* Cardinal arming: unchanged */
                                           "00000080") /* Cardinal duress: bit 31 and 0 */
                                           .toHex(' '));
        ExpectGolden(TChangePasswordsFields{0x8001E240u, 0, 0x80000000u}, "40e20180 00000000 00000080");
    }
    {
        SCOPED_TRACE("per-channel results");
        ExpectGolden(TChangePasswordsReply{{{1, true, 3, {}}, {7, false, 0, QStringLiteral("ei vasta")}}},
                     "02000000"                      /* Int 2 channels */
                     "01000000 01 03000000 00000000" /* channel 1: done, 3 controllers, no reason */
                     "07000000 00 00000000"          /* channel 7: failed, 0 controllers */
                     "08000000 6569207661737461");   /* String "ei vasta" */
    }
}

// A checked field's digits with bit 31; the number without its leading zeros.
TEST(AccessCommandBytes, PasswordValuesCarryBit31) {
    EXPECT_EQ(TChangePasswordsFields::Encode(QString()), 0u);
    EXPECT_EQ(TChangePasswordsFields::Encode(QStringLiteral("0000")), 0x80000000u);
    EXPECT_EQ(TChangePasswordsFields::Encode(QStringLiteral("0042")), 0x8000002Au);
    EXPECT_EQ(TChangePasswordsFields::Encode(QStringLiteral("999999")), 0x800F423Fu);
    EXPECT_EQ(TChangePasswordsFields::Decode(0, 4, "arming password"), std::nullopt);
    EXPECT_EQ(TChangePasswordsFields::Decode(0x80000000u, 4, "arming password"), 0u);
    EXPECT_EQ(TChangePasswordsFields::Decode(0x8000270Fu, 4, "arming password"), 9999u);
    EXPECT_EQ(TChangePasswordsFields::Decode(0x800F423Fu, 6, "master password"), 999999u);
    // Bits without the mark, and a number longer than the field, are no password.
    EXPECT_THROW(TChangePasswordsFields::Decode(0x00000042u, 4, "arming password"), EConvertError);
    EXPECT_THROW(TChangePasswordsFields::Decode(0x80002710u, 4, "arming password"), EConvertError);
    EXPECT_THROW(TChangePasswordsFields::Decode(0x800F4240u, 6, "master password"), EConvertError);
    EXPECT_THROW(TChangePasswordsFields::Decode(0xFFFFFFFFu, 6, "master password"), EConvertError);
}

TEST(AccessCommandBytes, DesfireFieldsAreCheckedWithoutTheirValues) {
    const QString key = QStringLiteral("00-11-22-33-44-55-66-77-88-99-AA-BB-CC-DD-EE-FF");
    EXPECT_NO_THROW((TDesfireSetupFields{QStringLiteral("0A-1B-2C"), key}.Check()));
    EXPECT_NO_THROW(TDesfireSetupFields{}.Check());
    const TDesfireSetupFields refused[] = {
        {QStringLiteral("0A-1B-2C"), {}},  {{}, key},
        {QStringLiteral("0A-1B"), key},    {QStringLiteral("0A-1B-2C"), key.left(44)},
        {QStringLiteral("0a-1b-2c"), key}, {QStringLiteral("0A-1B-2C"), QString(key).replace(u'-', u':')},
    };
    for (const TDesfireSetupFields& f : refused) {
        SCOPED_TRACE(f.AppId.toStdString());
        try {
            f.Check();
            ADD_FAILURE() << "accepted";
        } catch (const EConvertError& e) {
            // The text names the field; a value, even a wrong one, may be a real key.
            EXPECT_FALSE(!f.Key.isEmpty() && e.Message().contains(f.Key)) << e.Message().toStdString();
            EXPECT_FALSE(!f.AppId.isEmpty() && e.Message().contains(f.AppId)) << e.Message().toStdString();
        }
    }
}

// A count beyond what the bytes hold is refused before anything is made of it.
TEST(AccessCommandBytes, ChannelResultsCountIsCapped) {
    for (const char* hex : {"ffffffff", "01100000", "02000000 01000000 01 03000000 00000000"}) {
        SCOPED_TRACE(hex);
        TBufferProtocol in(Hex(hex));
        EXPECT_THROW(TChangePasswordsReply::Read(in), EReadError);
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

TEST(AccessCommandBytes, ImportCards) {
    TImportCardRow full;
    full.FirstName = QStringLiteral("Mari");
    full.LastName = QStringLiteral("Tamm");
    full.Email = Variant::Null();
    full.DepartmentId = Variant(3);
    full.Occupation = Variant(QStringLiteral("IT"));
    full.EmployeeNumber = Variant(QStringLiteral("E7"));
    full.CardNumber = QStringLiteral("101001");
    full.CardCode = Variant(5860);
    full.Inception = Variant::FromDateTime(1.5);
    full.Expiration = Variant::Null();
    full.AccessMode = Variant(4);
    TImportCardRow bare;
    bare.Valid = false;
    {
        SCOPED_TRACE("two rows");
        ExpectGolden(TImportCardsCommand{{full, bare}},
                     "02000000" /* Int count 2 */
                     /* the first row */
                     "01"                    /* Boolean valid */
                     "04000000 4d617269"     /* String first name "Mari" */
                     "04000000 54616d6d"     /* String last name "Tamm" */
                     "01"                    /* Variant e-mail: null */
                     "03 03000000"           /* Variant department: int 3 */
                     "00"                    /* Variant phone: unassigned */
                     "07 02000000 4954"      /* Variant occupation "IT" */
                     "07 02000000 4537"      /* Variant employee number "E7" */
                     "06000000 313031303031" /* String card number "101001" */
                     "03 e4160000"           /* Variant code: int 5860 */
                     "06 000000000000f83f"   /* Variant inception: 1.5 */
                     "01"                    /* Variant expiration: null */
                     "03 04000000"           /* Variant access mode: int 4 */
                     /* the second row: not valid, every field empty */
                     "00"                /* Boolean valid: false */
                     "00000000 00000000" /* two empty Strings */
                     "00 00 00 00 00"    /* five unassigned Variants */
                     "00000000"          /* empty String */
                     "00 00 00 00");     /* four unassigned Variants */
    }
    ExpectGolden(TImportCardsCommand{}, "00000000" /* Int count 0 */);
    // A count is refused before anything is made for it: beyond the cap, below zero, or more rows
    // than the bytes left could hold (each at least 21 bytes).
    for (const char* count : {"214e0000" /* 20001 */, "ffffffff" /* -1 */, "02000000" /* 2 in 41 bytes */}) {
        SCOPED_TRACE(count);
        TBufferProtocol in(Hex(count) + QByteArray(41, '\0'));
        EXPECT_THROW(TImportCardsCommand::Read(in), EReadError);
    }
}

TEST(AccessCommandBytes, ImportCardsReply) {
    ExpectBytes(TImportCardsReply{{{0, QStringLiteral("no")}, {2, QStringLiteral("ä")}}},
                "00000000 02000000 6e6f"   /* row 0, String "no" */
                "02000000 02000000 c3a4"); /* row 2, String "ä" */
    ExpectBytes(TImportCardsReply{}, "" /* every row taken: no bytes */);
    // A pair cut anywhere is refused; the end of a whole pair is the end of the reply.
    const QByteArray one = Hex("05000000 01000000 78"); /* row 5, String "x" */
    for (qsizetype length = 1; length < one.size(); ++length) {
        TBufferProtocol in(one.left(length));
        EXPECT_THROW(TImportCardsReply::Read(in), EReadError) << "cut at " << length;
    }
    for (const char* row : {"ffffffff" /* -1 */, "204e0000" /* 20000: no such row was sent */}) {
        TBufferProtocol in(Hex(row) + Hex("00000000"));
        EXPECT_THROW(TImportCardsReply::Read(in), EReadError) << row;
    }
}

TEST(AccessCommandBytes, EndCardBatch) {
    ExpectGolden(TEndCardBatchCommand{true}, "01" /* Boolean keep */);
    ExpectGolden(TEndCardBatchCommand{false}, "00" /* Boolean keep: false, delete them */);
    ExpectGolden(TEndCardBatchReply{1000}, "e8030000" /* Int 1000 users */);
}

TEST(AccessQueryParams, MultiCreateCardsLoadIsItsSixParametersInOrder) {
    const TMultiCreateCardsLoad load{0x10001, QStringLiteral("K:"), 3, 4, 7, false};
    ExpectParams(load, "06000000"            /* Int count 6 */
                       "04 0100010000000000" /* FIRST_CARD: int64 0x10001 */
                       "07 02000000 4b3a"    /* NAME_PREFIX: string "K:" */
                       "03 03000000"         /* CARD_COUNT: int 3 */
                       "03 04000000"         /* ACCESS_MODE: int 4 */
                       "03 07000000"         /* DEPARTMENT_ID: int 7 */
                       "02 00");             /* VALID: boolean false */
    TMultiCreateCardsLoad none = load;
    none.DepartmentId.reset();
    EXPECT_EQ(none.Params().at(4), Variant::Null());
    EXPECT_EQ(TMultiCreateCardsLoad::FromParams(none.Params()), none);
    EXPECT_EQ(std::size(TMultiCreateCardsLoad::ParamNames), load.Params().size());
    EXPECT_THROW(TMultiCreateCardsLoad::FromParams(load.Params().mid(1)), EVeskoraReplyError);
    QList<Variant> wide = load.Params();
    wide[2] = Variant(qint64(1) << 32); // a count beyond 32 bits
    EXPECT_THROW(TMultiCreateCardsLoad::FromParams(wide), EConvertError);
}

TEST(AccessQueryParams, CardsOnSiteIsOneStringEachUnderItsCap) {
    ExpectParams(TCardsOnSiteQuery{{QStringLiteral("7"), QStringLiteral("1:2")}},
                 "02000000"             /* Int count 2 */
                 "07 01000000 37"       /* String "7" */
                 "07 03000000 313a32"); /* String "1:2" */
    const QList<Variant> many(TCardsOnSiteQuery::MaxCards + 1, Variant(QStringLiteral("1")));
    EXPECT_THROW(TCardsOnSiteQuery::FromParams(many), EVeskoraReplyError);
    EXPECT_EQ(TCardsOnSiteQuery::FromParams(many.mid(1)).CardNumbers.size(), TCardsOnSiteQuery::MaxCards);
}

TEST(AccessCommandBytes, SearchNet) {
    {
        SCOPED_TRACE("SearchNet start of a range");
        ExpectGolden(TSearchNetCommand{0x0203, true, 5, 250}, "03020000" /* Int channel 0x0203 */
                                                              "01"       /* Boolean start */
                                                              "05"       /* Byte first address 5 */
                                                              "fa");     /* Byte last address 250 */
    }
    {
        SCOPED_TRACE("SearchNet fetch");
        ExpectGolden(TSearchNetCommand{7, false, 0, 0}, "07000000" /* Int channel 7 */
                                                        "00"       /* Boolean fetch */
                                                        "0000");   /* Bytes 0 and 0 */
    }
    {
        SCOPED_TRACE("SearchNet reply without a list");
        ExpectGolden(TSearchNetReply{true, {}}, "01" /* Boolean no list */);
    }
    {
        SCOPED_TRACE("SearchNet reply with records");
        const char* hex = "00"       /* Boolean: a list follows */
                          "01000000" /* Int address 1 */
                          "00000000" /* Int sub-address 0 */
                          "03"       /* Byte type code 3 */
                          "01000000" /* Int address 1 */
                          "09000000" /* Int sub-address 9: the second bus */
                          "21";      /* Byte type code 33 */
        ExpectBytes(TSearchNetReply{false, {{1, 0, 3}, {1, 9, 33}}}, hex);
        // The records run to the end: a cut inside one is refused, a cut between two is fewer.
        const QByteArray golden = Hex(hex);
        for (qsizetype length = 0; length < golden.size(); ++length) {
            TBufferProtocol in(golden.left(length));
            if ((length - 1) % 9 == 0)
                EXPECT_EQ(TSearchNetReply::Read(in).Records.size(), (length - 1) / 9) << "cut at " << length;
            else
                EXPECT_THROW(TSearchNetReply::Read(in), EReadError) << "cut at " << length;
        }
    }
}

TEST(AccessCommandBytes, SearchNetReplyHasABudget) {
    TSearchNetReply many{false, QList<TSearchNetRecord>(TSearchNetReply::MaxRecords, {1, 0, 3})};
    TBufferProtocol in(BytesOf(many));
    EXPECT_EQ(TSearchNetReply::Read(in).Records.size(), TSearchNetReply::MaxRecords);
    many.Records.append({2, 0, 3});
    TBufferProtocol over(BytesOf(many));
    EXPECT_THROW(TSearchNetReply::Read(over), EReadError);
}
