// Every message of the link as one writer and one reader: what Write puts down, Read takes back
// whole, and a body cut short or with a lying count is refused as malformed.
#include "core/Exceptions.h"
#include "core/LinkProtocol.h"
#include "core/WireNames.h"
#include "model/ServiceInfo.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

// Case stores a sample's bytes from Link::Fields beside a closure that reads them and writes the
// result again. The first two tests run that table, with whole bodies and with every shorter cut,
// and compare bytes, so the messages need no equality operator. The later tests build their own
// bodies for counts that don't fit, for an object list's Check against its Read, for frames and
// for the in-place status batch. A field order that Write and Read get wrong in the same way still
// passes here.
Link::TObjectRecord SampleRecord() {
    Link::TObjectRecord r;
    r.ObjectType = QStringLiteral("Node");
    r.TypeName = QStringLiteral("Sõlm");
    r.ComponentId = 1;
    r.Id = 4711;
    r.Name = QStringLiteral("Fuajee uks");
    r.Enabled = false;
    // The length is given because the bytes hold a zero: taken as a C string they would end after
    // the first three.
    r.Params = QByteArray("\x01\x02\x03\x00\x05", 5);
    r.Description = Variant(QStringLiteral("Peamaja, esimene korrus"));
    return r;
}

TAccessInfo SampleAccess() {
    TAccessInfo access;
    access.SetClass(TAccessInfo::Kind::Command, 1, WireNames::Command::SetDoorState, 2);
    access.SetClass(TAccessInfo::Kind::TableWrite, 0, WireNames::Table::Users, 3);
    return access;
}

TQueryResult SampleRows() {
    TQueryResult rows;
    rows.Rows = 2;
    rows.Columns = 2;
    rows.Values = {Variant(1), Variant(QStringLiteral("Mari")), Variant(2), Variant::Null()};
    return rows;
}

TServiceInfo SampleServiceInfo() {
    TServiceInfo info;
    info.ServerVersion = 45000.25;
    info.DatabaseVersion = 45001.5;
    info.PacketTimeoutMs = 750;
    info.CheckSettings = false;
    info.MasterCode = 654321;
    info.PollingIntervalMs = 333;
    info.ClockIntervalMs = 3600000;
    info.AutomaticCardLoading = false;
    info.CardLoadingThreshold = -7;
    info.CardFormat = 1;
    info.SchedulesEnabled = false;
    return info;
}

// A message as bytes, and its reader that writes what it read again.
struct TMessageCase {
    const char* Name;
    QByteArray Bytes;
    std::function<QByteArray(TBufferProtocol&)> ReadAndWriteAgain;
};

// The message type lives on only inside the closure, so one vector can hold cases of different
// messages. The closure captures nothing of the sample and has just the bytes to work from.
template <class TMessage> TMessageCase Case(const char* name, const TMessage& sample) {
    return {name, Link::Fields(sample), [](TBufferProtocol& b) { return Link::Fields(TMessage::Read(b)); }};
}

// Each sample sets every field away from its default, so a field that Read skips or mixes up
// comes back different.
std::vector<TMessageCase> Cases() {
    Link::TLoginReply login;
    login.AccountClass = 3;
    // Above 32 bits, like the record id 9000000000 below: a reader taking just four bytes would
    // lose the upper part.
    login.UserId = 1234567890123;
    login.Access = SampleAccess();
    Link::TLogEvent event;
    event.RecordId = 9000000000;
    event.Time = 45000.75;
    event.ComponentId = 1;
    event.EventCode = 100;
    event.ObjectId = -1;
    event.Text = QStringLiteral("SetDoorState avamine: Fuajee uks (operaator)");
    event.CardNumber = Variant(qint64(1234567));
    return {
        Case("object record", SampleRecord()),
        Case("login reply", login),
        Case("object list", Link::TObjectList{{SampleRecord(), Link::TObjectRecord()}}),
        Case("object list end", Link::TObjectListEnd{72023}),
        Case("table reply", Link::TTableReply{{QStringLiteral("ID"), QStringLiteral("NAME")}, SampleRows()}),
        Case("login", Link::TLoginRequest{QStringLiteral("operaator"), QStringLiteral("sala õun")}),
        Case("command",
             Link::TCommandRequest{WireNames::Command::UploadSettings, QByteArray("\xff\x00\x01", 3)}),
        Case("query",
             Link::TQueryRequest{QStringLiteral("Kaardid"), {Variant(3), Variant(true), Variant::Null()}}),
        Case("store object", Link::TStoreObjectRequest{4, SampleRecord()}),
        Case("load table", Link::TLoadTableRequest{WireNames::Table::IOLinks, {Variant(7), Variant("x")}}),
        Case("apply table", Link::TApplyTableRequest{WireNames::Table::Users, QByteArray("\x02\x00", 2)}),
        Case("reply with a result", Link::TReply::Success(QByteArray("\x05\x06", 2))),
        Case("refusal", Link::TReply::Refusal(QStringLiteral("EVeskoraReplyError"),
                                              QStringLiteral("Puudub õigus: süsteemi objektid"))),
        Case("object changed", Link::TObjectChanged{6, SampleRecord()}),
        Case("status batch",
             Link::TStatusBatch{{{12, 23, QByteArray("\x01\x02", 2)}, {13, 22, QByteArray()}}}),
        Case("service status",
             Link::TServiceStatus{true,
                                  {WireNames::Command::SetDoorState, WireNames::Command::GeneratePin},
                                  {WireNames::Table::IOLinks},
                                  {WireNames::Query::ListGroupDoorTemplates}}),
        Case("apply table reply", Link::TApplyTableReply{{7, 1LL << 40}}),
        Case("service info message", Link::TServiceInfoMessage{SampleServiceInfo().Encode()}),
        Case("service info record", SampleServiceInfo()),
        Case("log event", event),
    };
}

TEST(LinkMessages, EachMessageReadsBackWhatWasWrittenAndNothingMore) {
    for (const TMessageCase& c : Cases()) {
        SCOPED_TRACE(c.Name);
        TBufferProtocol in(c.Bytes);
        EXPECT_EQ(c.ReadAndWriteAgain(in), c.Bytes);
        // Equal bytes don't prove that the whole body was read: a field left unread keeps its
        // default, and where the sample has that default too it is written again the same. The
        // stream's position shows it.
        EXPECT_TRUE(in.AtEnd()) << in.Remaining() << " bytes left unread";
    }
}

TEST(LinkMessages, EveryCutOfABodyIsRefusedAsMalformed) {
    for (const TMessageCase& c : Cases()) {
        SCOPED_TRACE(c.Name);
        // Starts at an empty body and stops one byte short of the whole one. A trailing field that
        // its reader took only when present would fail here, since the body cut just before it
        // would read without error.
        for (qsizetype length = 0; length < c.Bytes.size(); ++length) {
            TBufferProtocol in(c.Bytes.left(length));
            EXPECT_THROW(c.ReadAndWriteAgain(in), EReadError)
                << "cut at " << length << " of " << c.Bytes.size();
        }
    }
}

TEST(LinkMessages, CountsBeyondTheBodyAreRefusedBeforeAnythingIsKept) {
    const auto withCount = [](qint32 count, const QByteArray& rest = {}) {
        TBufferProtocol b;
        b.WriteInt(count);
        b.WriteBytes(rest);
        return b.Data();
    };
    // A count has to be held against the bytes that are left, not only against zero. Three Int64
    // ids need 24 bytes where 16 follow, and a status record takes at least 16 bytes, two Ints and
    // an Int64 length, so 24 bytes can't hold 0x7fffffff of them.
    const struct {
        const char* Name;
        QByteArray Bytes;
        std::function<void(TBufferProtocol&)> Read;
    } cases[] = {
        {"object list, negative", withCount(-1), [](TBufferProtocol& b) { Link::TObjectList::Read(b); }},
        {"object list, huge", withCount(1 << 30, QByteArray(64, '\0')),
         [](TBufferProtocol& b) { Link::TObjectList::Read(b); }},
        {"object list end, negative", withCount(-1),
         [](TBufferProtocol& b) { Link::TObjectListEnd::Read(b); }},
        {"status batch, negative", withCount(-5), [](TBufferProtocol& b) { Link::TStatusBatch::Read(b); }},
        {"status batch, huge", withCount(0x7fffffff, QByteArray(24, '\0')),
         [](TBufferProtocol& b) { Link::TStatusBatch::Read(b); }},
        {"service status, commands", QByteArray(1, '\x01') + withCount(1 << 28),
         [](TBufferProtocol& b) { Link::TServiceStatus::Read(b); }},
        {"apply table reply, negative", withCount(-1),
         [](TBufferProtocol& b) { Link::TApplyTableReply::Read(b); }},
        {"apply table reply, more ids than bytes", withCount(3, QByteArray(16, '\0')),
         [](TBufferProtocol& b) { Link::TApplyTableReply::Read(b); }},
        {"query parameters",
         [] {
             // A query has its name before the parameter count, so withCount alone can't make this
             // body.
             TBufferProtocol b;
             b.WriteString(QStringLiteral("q"));
             b.WriteInt(-2);
             return b.Data();
         }(),
         [](TBufferProtocol& b) { Link::TQueryRequest::Read(b); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TBufferProtocol in(c.Bytes);
        // Only EReadError passes: a reader that first reserved room for the promised records and
        // ended in std::bad_alloc would fail the test.
        EXPECT_THROW(c.Read(in), EReadError);
    }

    // Rows that do not match the column names are no table.
    Link::TTableReply table{{QStringLiteral("ID")}, SampleRows()};
    // One column name stands against rows of two columns. Link::Fields runs outside the
    // EXPECT_THROW, so writing must go through and the refusal must come from Read.
    TBufferProtocol in(Link::Fields(table));
    EXPECT_THROW(Link::TTableReply::Read(in), EReadError);
}

// The host checks an object list's chunk as it comes and reads its records only later: the check
// must refuse exactly what the read refuses, and pass over exactly what it reads. A list with a
// description of every kind and texts that are not ASCII, cut at every length and with every byte
// spoiled in turn.
TEST(LinkMessages, AnObjectListsCheckRefusesWhatItsReadRefuses) {
    Link::TObjectList list;
    // These follow the order of the variant's type tags, 0 for unassigned up to 7 for a string, so
    // the loops below cut and spoil a value of each encoding.
    const Variant descriptions[] = {Variant(),
                                    Variant::Null(),
                                    Variant(true),
                                    Variant(-7),
                                    Variant(qint64(1) << 40),
                                    Variant(2.5),
                                    Variant::FromDateTime(45000.25),
                                    Variant(QStringLiteral("Õueuks"))};
    for (const Variant& description : descriptions) {
        Link::TObjectRecord r = SampleRecord();
        r.Id = int(list.Records.size()) + 1;
        r.Description = description;
        list.Records.append(r);
    }
    // The character 0xF5 takes two bytes in UTF-8, so this name is 140 bytes long and cuts also
    // fall in the middle of a character.
    list.Records.back().Name = QString(70, QChar(0x00f5)); // past the common texts' length too
    const QByteArray bytes = Link::Fields(list);
    // Where the read ended, or -1 when it refused.
    const auto outcome = [](const QByteArray& body, auto&& read) -> qint64 {
        TBufferProtocol in(body);
        try {
            read(in);
        } catch (const EReadError&) {
            // No position is negative, so one number can tell a refusal from an accepted body and
            // also say where the read stopped. Other exceptions aren't caught and fail the test.
            return -1;
        }
        return in.Position();
    };
    const auto read = [](TBufferProtocol& b) { Link::TObjectList::Read(b); };
    const auto check = [](TBufferProtocol& b) { Link::TObjectList::Check(b); };
    {
        TBufferProtocol in(bytes);
        EXPECT_EQ(Link::TObjectList::Check(in), list.Records.size());
        EXPECT_TRUE(in.AtEnd());
    }
    int refused = 0;
    for (qsizetype length = 0; length <= bytes.size(); ++length) {
        const QByteArray cut = bytes.left(length);
        ASSERT_EQ(outcome(cut, check), outcome(cut, read)) << "cut at " << length;
    }
    for (qsizetype at = 0; at < bytes.size(); ++at) {
        // In the top byte of a little-endian count 0xff and 0x80 make it negative and 0x09 makes
        // it huge. In UTF-8 text 0xff is invalid anywhere and 0x80 is a continuation byte, while
        // 0x09 is an ordinary character. None of the three is a variant tag.
        for (const char spoilt : {'\xff', '\x80', '\x09'}) {
            QByteArray changed = bytes;
            changed[at] = spoilt;
            const qint64 expected = outcome(changed, read);
            // Adds one for each refusal. The total is tested at the end because equal outcomes
            // would say little if nearly all changed bodies were still accepted.
            refused += expected < 0;
            ASSERT_EQ(outcome(changed, check), expected) << "byte " << at << " made " << int(spoilt);
        }
    }
    // Spoilt texts, tags and counts among them.
    EXPECT_GT(refused, 50);
}

TEST(LinkMessages, AFrameCarriesItsMessagesKindAndTheRequestId) {
    const Link::TCommandRequest request{WireNames::Command::GeneratePin, QByteArray("\x01", 1)};
    Link::TFrameReader reader;
    reader.Append(Link::EncodeFrame(request, 77));
    // Both frames are in the reader before the first Next, so it has to part them by their
    // lengths. No request id is passed here, and the frame then carries 0.
    reader.Append(Link::EncodeFrame(Link::TStatusBatch{{{5, 23, QByteArray("\x09", 1)}}}));
    std::optional<Link::TFrame> first = reader.Next();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->FrameKind, Link::Kind::Command);
    EXPECT_EQ(first->RequestId, 77);
    const Link::TCommandRequest read = Link::TCommandRequest::Read(first->Body);
    EXPECT_EQ(read.Name, request.Name);
    EXPECT_EQ(read.Payload, request.Payload);
    std::optional<Link::TFrame> second = reader.Next();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->FrameKind, Link::Kind::Status);
    EXPECT_EQ(second->RequestId, 0);
    const Link::TStatusBatch batch = Link::TStatusBatch::Read(second->Body);
    ASSERT_EQ(batch.Records.size(), 1);
    EXPECT_EQ(batch.Records[0].ObjectId, 5);
    EXPECT_EQ(batch.Records[0].Status, QByteArray("\x09", 1));
}

// The sender's writer and the host's in-place reader against the record list: the same bytes, and
// a status reader kept within its record.
TEST(LinkMessages, AStatusBatchWrittenInPlaceReadsInPlaceRecordByRecord) {
    const Link::TStatusBatch listed{
        {{12, 23, QByteArray("\x01\x02", 2)}, {13, 22, QByteArray()}, {14, 23, QByteArray(4, '\x07')}}};
    TBufferProtocol written;
    Link::TStatusBatch::TWriter writer(written);
    for (const Link::TStatusRecord& r : listed.Records) {
        // BeginRecord gives the stream the status is written to. A record's length and the batch's
        // count stand ahead of data the writer hasn't seen yet, so the bytes are complete only
        // after EndRecord for each record and one Finish at the end.
        writer.BeginRecord(r.ObjectId, r.Version).WriteBuffer(r.Status.constData(), r.Status.size());
        writer.EndRecord();
    }
    writer.Finish();
    ASSERT_EQ(written.Data(), Link::Fields(listed));

    TBufferProtocol in(written.Data());
    Link::TStatusBatch::TReader reader(in);
    qint32 id = 0, version = 0;
    ASSERT_TRUE(reader.Next(id, version));
    EXPECT_EQ(id, 12);
    // Four bytes would run into the next record: refused, and the next record still reads.
    EXPECT_THROW(reader.Status().ReadInt(), EReadError);
    // Next goes to the following record wherever the reading of the last status stopped, so a
    // caller may leave a status unread.
    ASSERT_TRUE(reader.Next(id, version));
    EXPECT_EQ(std::pair(id, version), std::pair(13, 22));
    EXPECT_EQ(reader.Status().Remaining(), 0);
    ASSERT_TRUE(reader.Next(id, version));
    EXPECT_EQ(reader.Status().ReadInt(), 0x07070707);
    EXPECT_FALSE(reader.Next(id, version));
    EXPECT_TRUE(in.AtEnd());

    // A record that claims more than the batch holds.
    TBufferProtocol cut(written.Data().left(written.Size() - 1));
    // One byte is missing from the last status, so record 14 claims four bytes where three are
    // left. The records before it still read, and the refusal comes from Next itself, before the
    // caller touches that status.
    Link::TStatusBatch::TReader cutReader(cut);
    EXPECT_TRUE(cutReader.Next(id, version));
    EXPECT_TRUE(cutReader.Next(id, version));
    EXPECT_THROW(cutReader.Next(id, version), EReadError);
}

} // namespace
