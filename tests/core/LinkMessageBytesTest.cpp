// The bytes of every link message and map command, worked out by hand from their layouts. A
// writer and a reader that put two fields in the same wrong order still agree with each other;
// they do not agree with these.
//
// The encodings: Int 4 bytes, Int64 8, Word 2, all little-endian; Byte and Boolean one byte;
// DateTime an 8-byte double; String an Int byte count and the UTF-8 bytes; nested stream an Int64
// byte count and the bytes; Variant a type tag byte (0 unassigned, 1 null, 2 boolean, 3 int,
// 4 int64, 5 double, 6 date-time, 7 string) and the value in its encoding.
#include "core/Exceptions.h"
#include "core/LinkProtocol.h"
#include "core/MapFile.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

// Spaces and line breaks in the literals only group the bytes.
QByteArray Hex(const char* text) {
    return QByteArray::fromHex(QByteArray(text));
}

struct TGolden {
    const char* Name;
    QByteArray Bytes;
    std::function<QByteArray()> Write;
    // Reads the bytes and writes what it read again: with Write held to the bytes, a field that
    // Read takes in the wrong order comes back different.
    std::function<QByteArray(TBufferProtocol&)> ReadAndWriteAgain;
};

template <class T> QByteArray BytesOf(const T& message) {
    TBufferProtocol b;
    message.Write(b);
    return b.Data();
}

template <class T> TGolden Golden(const char* name, const T& sample, const QByteArray& bytes) {
    return {name, bytes, [sample] { return BytesOf(sample); },
            [](TBufferProtocol& b) { return BytesOf(T::Read(b)); }};
}

template <class T> TGolden Golden(const char* name, const T& sample, const char* hex) {
    return Golden(name, sample, Hex(hex));
}

void CheckAll(const std::vector<TGolden>& cases) {
    for (const TGolden& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(c.Write().toHex(' '), c.Bytes.toHex(' '));
        TBufferProtocol in(c.Bytes);
        EXPECT_EQ(c.ReadAndWriteAgain(in).toHex(' '), c.Bytes.toHex(' '));
        EXPECT_TRUE(in.AtEnd()) << in.Remaining() << " bytes left unread";
    }
}

Link::TObjectRecord Record() {
    Link::TObjectRecord r;
    r.ObjectType = QStringLiteral("Node");
    r.TypeName = QStringLiteral("Uks");
    r.ComponentId = 1;
    r.Id = 4711;
    r.Name = QStringLiteral("A");
    r.Enabled = false;
    r.Params = QByteArray("\x0a\x0b", 2);
    r.Description = Variant(5);
    r.Revision = 9;
    return r;
}

// Record() as bytes.
QByteArray RecordBytes() {
    return Hex("04000000 4e6f6465"     /* String object type "Node" */
               "03000000 556b73"       /* String type name "Uks" */
               "01"                    /* Byte component 1 */
               "67120000"              /* Int id 4711 */
               "01000000 41"           /* String name "A" */
               "00"                    /* Boolean enabled: false */
               "03 05000000"           /* Variant description: int 5 */
               "0200000000000000 0a0b" /* nested stream params, 2 bytes */
               "09000000" /* Int revision 9 */);
}

TEST(LinkMessageBytes, EachMessageIsTheBytesOfItsLayout) {
    Link::TLoginReply login;
    login.AccountClass = 3;
    login.UserId = 0x0102030405;
    login.Access.SetClass(TAccessInfo::Kind::TableWrite, 1, QStringLiteral("Up"), 2);

    TQueryResult rows;
    rows.Rows = 1;
    rows.Columns = 2;
    rows.Values = {Variant(7), Variant::Null()};

    Link::TLogEvent event;
    event.RecordId = 0x0100000002;
    event.Time = 1.5;
    event.ComponentId = 1;
    event.EventCode = 0x0203;
    event.ObjectId = -2;
    event.Text = QStringLiteral("ä");
    event.CardNumber = Variant(qint64(1234567));
    event.UserId = -1;
    event.Direction = QStringLiteral("In");
    event.TextTemplate = QStringLiteral("C %s");
    event.TextArgument = QStringLiteral("7");
    event.ErrorCode = Variant(129);
    event.ExtraData = QStringLiteral("x");

    CheckAll({
        Golden("object record", Record(), RecordBytes()),
        Golden("login reply", login,
               "03"               /* Byte account class 3 */
               "0504030201000000" /* Int64 user id 0x0102030405 */
               "01000000"         /* access: Int count 1 */
               "02 01"            /*   Byte kind table write, Byte component 1 */
               "02000000 5570"    /*   String name "Up" */
               "02"),             /*   Byte class 2 */
        Golden("object list", Link::TObjectList{{Record()}},
               Hex("01000000" /* Int count 1 */) + RecordBytes()),
        Golden("object list end", Link::TObjectListEnd{7}, "07000000" /* Int count 7 */),
        Golden("table reply", Link::TTableReply{{QStringLiteral("ID"), QStringLiteral("N")}, rows},
               "02000000"      /* Int column count 2 */
               "02000000 4944" /* String "ID" */
               "01000000 4e"   /* String "N" */
               "01000000"      /* Int rows 1 */
               "02000000"      /* Int columns 2 */
               "03 07000000"   /* Variant int 7 */
               "01"),          /* Variant null */
        Golden("login", Link::TLoginRequest{QStringLiteral("op"), QStringLiteral("pw")},
               "02000000 6f70"   /* String user "op" */
               "02000000 7077"), /* String password "pw" */
        Golden("command", Link::TCommandRequest{QStringLiteral("Go"), QByteArray("\xff", 1)},
               "02000000 476f"         /* String name "Go" */
               "0100000000000000 ff"), /* nested stream payload, 1 byte */
        Golden("query", Link::TQueryRequest{QStringLiteral("Q"), {Variant(3), Variant::Null()}},
               "01000000 51" /* String name "Q" */
               "02000000"    /* Int count 2 */
               "03 03000000" /* Variant int 3 */
               "01"),        /* Variant null */
        Golden("store object", Link::TStoreObjectRequest{4, Record()},
               Hex("04000000" /* Int action 4 (added) */) + RecordBytes()),
        Golden("store objects", Link::TStoreObjectsRequest{{Record()}},
               Hex("01000000" /* Int count 1 */) + RecordBytes()),
        Golden("load table", Link::TLoadTableRequest{QStringLiteral("T"), {Variant(QStringLiteral("x"))}},
               "01000000 54"      /* String table "T" */
               "01000000"         /* Int count 1 */
               "07 01000000 78"), /* Variant string "x" */
        Golden("apply table", Link::TApplyTableRequest{QStringLiteral("T"), QByteArray("\x02\x00", 2)},
               "01000000 54"             /* String table "T" */
               "0200000000000000 0200"), /* nested stream changes, 2 bytes */
        Golden("apply table reply", Link::TApplyTableReply{{7, 1LL << 40}},
               "02000000"           /* Int count 2 */
               "0700000000000000"   /* Int64 7 */
               "0000000000010000"), /* Int64 1 << 40 */
        Golden("reply with a result", Link::TReply::Success(QByteArray("\x05\x06", 2)),
               "01"                      /* Boolean ok */
               "0200000000000000 0506"), /* nested stream result, 2 bytes */
        Golden("refusal", Link::TReply::Refusal(QStringLiteral("E"), QStringLiteral("no")),
               "00"              /* Boolean ok: false */
               "01000000 45"     /* String error class "E" */
               "02000000 6e6f"), /* String message "no" */
        Golden("object changed", Link::TObjectChanged{6, Record()},
               Hex("06000000" /* Int action 6 (deleted) */) + RecordBytes()),
        Golden("status batch",
               Link::TStatusBatch{{{12, 23, QByteArray("\x01\x02", 2)}, {13, 22, QByteArray()}}},
               "02000000"              /* Int count 2 */
               "0c000000 17000000"     /* Int object 12, Int version 23 */
               "0200000000000000 0102" /* nested stream status, 2 bytes */
               "0d000000 16000000"     /* Int object 13, Int version 22 */
               "0000000000000000"),    /* nested stream status, empty */
        Golden("service status", Link::TServiceStatus{true, {QStringLiteral("A")}, {}, {QStringLiteral("Q")}},
               "01"                     /* Boolean online */
               "01000000 01000000 41"   /* commands: Int count 1, String "A" */
               "00000000"               /* writable tables: Int count 0 */
               "01000000 01000000 51"), /* queries: Int count 1, String "Q" */
        Golden("service info message", Link::TServiceInfoMessage{QByteArray("\x01\x02\x03", 3)},
               "0300000000000000 010203"), /* nested stream record, 3 bytes */
        Golden("log event", event,
               "0200000001000000"    /* Int64 record id 0x0100000002 */
               "000000000000f83f"    /* DateTime 1.5 */
               "01"                  /* Byte component 1 */
               "0302"                /* Word event code 0x0203 */
               "feffffff"            /* Int object id -2 */
               "02000000 c3a4"       /* String "ä", its two UTF-8 bytes */
               "04 87d6120000000000" /* Variant int64 1234567 */
               "ffffffffffffffff"    /* Int64 user id -1: a card no user holds */
               "02000000 496e"       /* String direction "In" */
               "04000000 43202573"   /* String text template "C %s" */
               "01000000 37"         /* String text argument "7" */
               "03 81000000"         /* Variant error code: int 129 */
               "01000000 78"),       /* String extra data "x" */
    });
}

TEST(LinkMessageBytes, AFrameIsItsLengthKindAndRequestIdBeforeTheFields) {
    const QByteArray frame =
        Link::EncodeFrame(Link::TLoginRequest{QStringLiteral("op"), QStringLiteral("pw")}, 5);
    const QByteArray golden = Hex("11000000"        /* Cardinal body length 17 */
                                  "01"              /* Byte kind: login */
                                  "05000000"        /* Int request id 5 */
                                  "02000000 6f70"   /* String user "op" */
                                  "02000000 7077"); /* String password "pw" */
    EXPECT_EQ(frame.toHex(' '), golden.toHex(' '));

    Link::TFrameReader reader;
    reader.Append(golden);
    std::optional<Link::TFrame> read = reader.Next();
    ASSERT_TRUE(read);
    EXPECT_EQ(read->FrameKind, Link::Kind::Login);
    EXPECT_EQ(read->RequestId, 5);
    const Link::TLoginRequest login = Link::TLoginRequest::Read(read->Body);
    EXPECT_EQ(login.User, QStringLiteral("op"));
    EXPECT_EQ(login.Password, QStringLiteral("pw"));
    EXPECT_TRUE(read->Body.AtEnd());
}

TEST(LinkMessageBytes, TheKindsKeepTheirNumbers) {
    using Link::Kind;
    const std::pair<Kind, int> kinds[] = {
        {Kind::Login, 1},       {Kind::Command, 2},          {Kind::Query, 3},
        {Kind::LoadObjects, 4}, {Kind::StoreObject, 5},      {Kind::LoadTable, 6},
        {Kind::ApplyTable, 7},  {Kind::Logout, 8},           {Kind::StoreObjects, 9},
        {Kind::Reply, 64},      {Kind::ObjectChanged, 65},   {Kind::Status, 66},
        {Kind::EventsDone, 67}, {Kind::ServiceStatus, 68},   {Kind::ServiceInfo, 69},
        {Kind::LogEvent, 70},   {Kind::ObjectListChunk, 71},
    };
    for (const auto& [kind, number] : kinds)
        EXPECT_EQ(Link::EncodeFrame(kind, 0, {}).at(4), char(number));
}

TEST(HostCommandBytes, TheBackupsReplyIsTheBytesOfItsLayout) {
    CheckAll({
        Golden("BackupSite reply", Link::TBackupSiteReply{QStringLiteral("b1"), 0x0102},
               "02000000 6231"      /* String folder "b1" */
               "0201000000000000"), /* Int64 bytes 0x0102 */
    });
}

TEST(MapCommandBytes, EachPayloadIsTheBytesOfItsLayout) {
    using namespace MapWire;
    CheckAll({
        Golden("MapList reply", TMapListReply{{{4, QStringLiteral("Ab")}, {9, QString()}}},
               "02000000"                                                 /* Int count 2 */
               "04000000 02000000 4162"                                   /* Int id 4, String name "Ab" */
               "09000000 00000000"),                                      /* Int id 9, String name "" */
        Golden("MapLoad / MapDelete", TMapIdRequest{0x0102}, "02010000"), /* Int id 0x0102 */
        Golden("MapLoad reply", TMapLoadReply{QByteArray("\x07\x08", 2), 0x0605},
               "0200000000000000 0708" /* nested stream map file, 2 bytes */
               "05060000"),            /* Int revision 0x0605 */
        Golden("MapStore", TMapStoreRequest{3, 0x0201, QStringLiteral("M"), QByteArray("\x01", 1)},
               "03000000"              /* Int id 3 */
               "01020000"              /* Int revision 0x0201 */
               "01000000 4d"           /* String name "M" */
               "0100000000000000 01"), /* nested stream map file, 1 byte */
        Golden("MapStore reply", TMapStoreReply{0x0102, 0x0a09},
               "02010000"   /* Int id 0x0102 */
               "090a0000"), /* Int revision 0x0a09 */
        Golden("MapRename", TMapRenameRequest{5, QStringLiteral("Ok")},
               "05000000"        /* Int id 5 */
               "02000000 4f6b"), /* String name "Ok" */
        Golden("MapLinks", TMapLinksRequest{{0x0A0B, 6}},
               "02000000"   /* Int count 2 */
               "0b0a0000"   /* Int object id 0x0A0B */
               "06000000"), /* Int object id 6 */
        Golden("MapLinks reply", TMapLinksReply{{{6, 0x0203, QStringLiteral("Uks")}, {8, 1, QString()}}},
               "02000000"          /* Int count 2 */
               "06000000 03020000" /* Int object id 6, Int map id 0x0203 */
               "03000000 55 6b 73" /* String control name "Uks" */
               "08000000 01000000" /* Int object id 8, Int map id 1 */
               "00000000"),        /* String control name "" */
    });
}

TEST(MapCommandBytes, ALinksCountBeyondWhatFollowsIsRefusedBeforeAnythingIsMade) {
    // A count of 0x7FFFFFFF with two ids behind it must not reserve room for it.
    for (const char* hex : {"ffffff7f 01000000 02000000", "ffffffff", "01000000 0100"}) {
        TBufferProtocol in(Hex(hex));
        EXPECT_THROW(MapWire::TMapLinksRequest::Read(in), EReadError) << hex;
    }
    TBufferProtocol reply(Hex("02000000 06000000 03020000 00000000"));
    EXPECT_THROW(MapWire::TMapLinksReply::Read(reply), EReadError);
}

} // namespace
