/*
 * Drives TClientMemTable through load, local edits and apply, with an in-memory transport standing
 * where the service would be. A load passes from the table through TClientProtocolLink to the
 * transport, and changes go back the same way as one binary batch. The table judges changes
 * against a baseline, the rows as last loaded or applied, and the change counts, the batch and
 * Rollback follow from it. The fixture defines the fields, attaches the link and loads two rows,
 * so its tests start on the first row with no changes.
 */
#include "core/ClientMemTable.h"
#include "core/BufferProtocol.h"
#include "core/DateTime.h"
#include "core/Exceptions.h"
#include "core/LinkProtocol.h"

#include <gtest/gtest.h>

namespace {

// Serves one table and records what it is asked.
class TFakeTableTransport : public ITableTransport {
public:
    // Columns and Result are what the next load hands out; a test may alter them between loads to
    // imitate a changed or damaged reply.
    QStringList Columns;
    TQueryResult Result;
    // Checked before anything is recorded, so Loads and Applied count successful calls only.
    bool Refuse = false;

    QString LoadedTable;
    QList<Variant> LoadedParams;
    int Loads = 0;
    QString AppliedTable;
    // Keeps each batch, so a test can tell that a second apply sent nothing, which the last batch
    // alone would not show.
    QList<QByteArray> Applied;

    TQueryResult LoadTable(const QString& table, const QList<Variant>& params,
                           QStringList& columns) override {
        if (Refuse) throw EVeskoraReplyError("load refused");
        ++Loads;
        LoadedTable = table;
        LoadedParams = params;
        columns = Columns;
        return Result;
    }
    void ApplyTable(const QString& table, const QByteArray& changes) override {
        if (Refuse) throw EVeskoraReplyError("FK_IOLINKS_DOOR");
        AppliedTable = table;
        Applied.append(changes);
    }

    // The counts come from the arguments, so the reply is consistent only if each row is as long
    // as the column list.
    void SetRows(const QStringList& columns, const QList<QList<Variant>>& rows) {
        Columns = columns;
        Result = {};
        Result.Rows = int(rows.size());
        Result.Columns = int(columns.size());
        for (const auto& row : rows)
            Result.Values.append(row);
    }
};

// The I/O links table, without its editors.
void DefineIOLinks(TClientMemTable& t) {
    // The order of the AddField calls is also the order of the values in a batch entry; the
    // expected entries below depend on it.
    t.SetTableName("IOLinks");
    t.AddField("ID", TFieldType::Integer);
    t.AddField("CONTROLLER_ID", TFieldType::Integer);
    t.AddField("IO_NUMBER", TFieldType::Integer);
    t.AddField("DOOR_ID", TFieldType::Integer);
    t.AddField("ENABLED", TFieldType::Boolean);
    t.AddField("IO_STATUS", TFieldType::Integer);
    t.AddField("DOOR_CMD", TFieldType::Integer);
    t.SetKeyFields({"ID", "CONTROLLER_ID", "IO_NUMBER"});
    // Parameters travel without names, in the order they were first set: ID, then FILTER.
    t.SetParam("ID", -1);
    t.SetParam("FILTER", 0);
}

// The link holds the transport's address and the table the link's, so they are declared in that
// order and destroyed in reverse.
struct Fixture : ::testing::Test {
    TFakeTableTransport transport;
    TClientProtocolLink link{&transport};
    TClientMemTable t;

    void SetUp() override {
        DefineIOLinks(t);
        t.SetProtocolLink(&link);
        // Server column order differs from the fields; EXTRA is not a field; DOOR_CMD is missing.
        transport.SetRows({"IO_NUMBER", "ID", "CONTROLLER_ID", "EXTRA", "DOOR_ID", "ENABLED", "IO_STATUS"},
                          {{1, 10, 100, "x", 7, true, 0}, {2, 11, 100, "y", Variant::Null(), false, 1}});
        t.Load();
    }
};

// What ApplyUpdates writes for one entry.
void Entry(TBufferProtocol& b, quint8 code, const QList<Variant>& values) {
    // The codes are 1 for a removed row, 2 for an added one and 3 for a changed one. One tagged
    // variant per field follows, without field names.
    b.WriteByte(code);
    for (const Variant& v : values)
        b.WriteVariant(v);
}

} // namespace

TEST_F(Fixture, LoadMatchesColumnsByNameAndSendsTheParameters) {
    EXPECT_EQ(transport.LoadedTable, "IOLinks");
    ASSERT_EQ(transport.LoadedParams.size(), 2);
    EXPECT_EQ(transport.LoadedParams[0], Variant(-1));
    EXPECT_EQ(transport.LoadedParams[1], Variant(0));
    ASSERT_TRUE(t.Active());
    ASSERT_EQ(t.RecordCount(), 2);
    EXPECT_EQ(t.RecNo(), 1);
    // Matched by position, ID would get 1 from the server's first column; by name it gets 10.
    EXPECT_EQ(t.Value("ID"), Variant(10));
    EXPECT_EQ(t.Value("CONTROLLER_ID"), Variant(100));
    EXPECT_EQ(t.Value("IO_NUMBER"), Variant(1));
    EXPECT_EQ(t.Value("DOOR_ID"), Variant(7));
    EXPECT_EQ(t.Value("ENABLED"), Variant(true));
    EXPECT_TRUE(t.Value("DOOR_CMD").IsNull());
    t.Next();
    EXPECT_TRUE(t.Value("DOOR_ID").IsNull());
    EXPECT_EQ(t.ChangeCount(), 0);
    EXPECT_EQ(t.CurrentChange(), TClientMemTable::Unchanged);
}

TEST(ClientMemTable, ParamsAreIntegersInFirstSetOrder) {
    TClientMemTable t;
    t.SetParam("FILTER", "3");
    t.SetParam("ID", 5);
    // Names ignore case, so this sets FILTER again: the value becomes Null, while the place in the
    // order and the first spelling stay.
    t.SetParam("filter", Variant::Null());
    EXPECT_EQ(t.ParamNames(), QStringList({"FILTER", "ID"}));
    EXPECT_TRUE(t.Param("Filter").IsNull());
    EXPECT_EQ(t.Param("id"), Variant(5));
    EXPECT_THROW(t.SetParam("ID", "abc"), EConvertError);
    EXPECT_THROW(t.Load(), EBugCheckError); // no link
}

// A parameter given a type reaches the service as a variant of that type, which the service reads
// by position; the bytes are worked out by hand (see LinkMessageBytesTest for the encodings).
TEST(ClientMemTable, TypedParamsReachTheWireWithTheirTypes) {
    TFakeTableTransport transport;
    TClientProtocolLink link{&transport};
    TClientMemTable t;
    t.SetTableName("MC");
    t.AddField("ID", TFieldType::Integer);
    t.SetProtocolLink(&link);
    t.SetParam("FIRST_CARD", QString("305419896"), TFieldType::Int64); // 0x12345678
    t.SetParam("NAME_PREFIX", QString("Kaart:"), TFieldType::String);
    t.SetParam("INCEPTION", Variant::FromDateTime(DateTimeUtil::EncodeDate(2025, 1, 2)),
               TFieldType::DateTime);
    t.SetParam("VALID", QString("true"), TFieldType::Boolean);
    // A Null keeps its slot, so the parameter after it does not shift. Its declared type is not
    // sent, just the Null tag.
    t.SetParam("DEPARTMENT_ID", Variant::Null(), TFieldType::Integer);
    t.SetParam("CARD_COUNT", qint64(3)); // untyped: an Int, as before
    // The refused value must leave VALID as it was: the bytes below still hold true.
    EXPECT_THROW(t.SetParam("VALID", "maybe", TFieldType::Boolean), EConvertError);
    t.Load();

    TBufferProtocol wire;
    // The transport receives variants, not bytes, so the request is written out here from what it
    // recorded.
    Link::TLoadTableRequest{transport.LoadedTable, transport.LoadedParams}.Write(wire);
    const QByteArray expected = QByteArray::fromHex("02000000 4d43"            /* String table "MC" */
                                                    "06000000"                 /* Int count 6 */
                                                    "04 7856341200000000"      /* Int64 0x12345678 */
                                                    "07 06000000 4b616172743a" /* String "Kaart:" */
                                                    "06 00000000604be640"      /* DateTime 45659.0 */
                                                    "02 01"                    /* Boolean true */
                                                    "01"                       /* Null */
                                                    "03 03000000" /* Int 3 */);
    EXPECT_EQ(wire.Data().toHex(' '), expected.toHex(' '));
}

TEST_F(Fixture, ARefusedOrMalformedLoadKeepsTheRows) {
    t.Edit();
    t.SetValue("DOOR_ID", 9);
    t.Post();
    transport.Refuse = true;
    EXPECT_THROW(t.Load(), EVeskoraReplyError);
    EXPECT_EQ(t.Value("DOOR_ID"), Variant(9));
    transport.Refuse = false;
    // Values now holds less than Rows and Columns promise, which is a read error and not a short
    // table.
    transport.Result.Values.removeLast();
    EXPECT_THROW(t.Load(), EReadError);
    // The shape is right this time, but "abc" cannot become the integer ID.
    transport.SetRows({"ID", "IO_NUMBER"}, {{"abc", 1}});
    EXPECT_THROW(t.Load(), EConvertError);
    // None of the three failures may touch the table: both rows and the posted edit are still
    // there, so a user's work survives a failed reload.
    EXPECT_EQ(t.RecordCount(), 2);
    EXPECT_EQ(t.ChangeCount(), 1);
}

TEST_F(Fixture, ALinkWithoutTransportRefuses) {
    // A link without a transport fails like a refusal by the service, whereas a table without a
    // link is a bug check.
    link.SetTransport(nullptr);
    EXPECT_THROW(t.Load(), EVeskoraReplyError);
}

TEST_F(Fixture, EditInsertAndDeleteAreTracked) {
    t.Edit();
    t.SetValue("DOOR_ID", 8);
    t.Post();
    EXPECT_EQ(t.CurrentChange(), TClientMemTable::Changed);
    EXPECT_EQ(t.ChangeCount(), 1);

    t.Append();
    t.SetValue("ID", 12);
    t.SetValue("CONTROLLER_ID", 101);
    t.SetValue("IO_NUMBER", 3);
    EXPECT_EQ(t.ChangeCount(), 1); // not posted yet
    t.Post();
    EXPECT_EQ(t.CurrentChange(), TClientMemTable::Added);
    EXPECT_EQ(t.ChangeCount(), 2);
    t.Edit(); // an added row edited stays added
    t.SetValue("DOOR_CMD", 2);
    t.Post();
    EXPECT_EQ(t.CurrentChange(), TClientMemTable::Added);

    t.SetRecNo(2);
    t.Delete();
    // Three rows now differ from the baseline: 10 changed, 12 added and 11 removed.
    EXPECT_EQ(t.ChangeCount(), 3);
    t.Last();
    t.Delete(); // an added row deleted is no change
    EXPECT_EQ(t.ChangeCount(), 2);
}

TEST_F(Fixture, AValueEditedBackIsNoChange) {
    t.Edit();
    t.SetValue("DOOR_ID", 8);
    t.Post();
    t.Edit();
    // 7 is the loaded value. Rows are compared with the baseline, so having been edited does not
    // by itself make a row changed.
    t.SetValue("DOOR_ID", 7);
    t.Post();
    EXPECT_EQ(t.ChangeCount(), 0);
    EXPECT_EQ(t.CurrentChange(), TClientMemTable::Unchanged);
}

TEST_F(Fixture, ApplySendsTheBatchBytesAndMarksEverythingUnchanged) {
    t.First();
    t.Edit();
    t.SetValue("DOOR_ID", 8); // changed, keys kept
    t.Post();
    t.Next();
    t.Delete(); // removed: sent as loaded
    t.Append();
    t.SetValue("ID", 12);
    t.SetValue("CONTROLLER_ID", 101);
    t.SetValue("IO_NUMBER", 16);
    t.SetValue("ENABLED", true);
    t.SetValue("DOOR_CMD", 3); // left pending: ApplyUpdates posts it

    t.ApplyUpdates();

    // The batch is a 32-bit entry count followed by the removal, the change and the addition,
    // although the change was made first. The changed row carries its unchanged fields too, and
    // fields not set in the added row go out as Null.
    TBufferProtocol expected;
    expected.WriteInt(3);
    Entry(expected, 1, {11, 100, 2, Variant::Null(), false, 1, Variant::Null()});
    Entry(expected, 3, {10, 100, 1, 8, true, 0, Variant::Null()});
    Entry(expected, 2, {12, 101, 16, Variant::Null(), true, Variant::Null(), 3});
    ASSERT_EQ(transport.Applied.size(), 1);
    EXPECT_EQ(transport.AppliedTable, "IOLinks");
    EXPECT_EQ(transport.Applied[0].toHex(), expected.Data().toHex());

    EXPECT_EQ(t.State(), TMemTable::TState::Browse);
    EXPECT_EQ(t.ChangeCount(), 0);
    // With no changes the batch is still a valid one, a count of zero.
    EXPECT_EQ(t.ChangeBatch(), QByteArray::fromHex("00000000"));
    t.ApplyUpdates(); // nothing to send
    EXPECT_EQ(transport.Applied.size(), 1);
    // The apply moved the baseline, so rows 10 and 12 remain and row 11 does not come back.
    t.Rollback(); // back to what was applied
    EXPECT_EQ(t.RecordCount(), 2);
    EXPECT_EQ(t.ChangeCount(), 0);
}

TEST_F(Fixture, AChangedKeyIsSentAsRemovalAndAddition) {
    t.Edit();
    t.SetValue("IO_NUMBER", 5);
    t.Post();
    EXPECT_EQ(t.ChangeCount(), 1);
    // One changed row counts as one change but fills two entries: the removal names the old key
    // with IO_NUMBER 1, the addition repeats the row with 5.
    TBufferProtocol expected;
    expected.WriteInt(2);
    Entry(expected, 1, {10, 100, 1, 7, true, 0, Variant::Null()});
    Entry(expected, 2, {10, 100, 5, 7, true, 0, Variant::Null()});
    EXPECT_EQ(t.ChangeBatch().toHex(), expected.Data().toHex());
}

TEST_F(Fixture, RollbackReturnsToTheLoadedRows) {
    t.Edit();
    t.SetValue("DOOR_ID", 8);
    t.Post();
    t.Delete();
    t.Append();
    t.SetValue("ID", 12);
    t.Post();
    t.StartTransaction();
    t.Append(); // pending, inside a transaction
    // This goes back past the transaction's start to the baseline: it drops the pending row, ends
    // the transaction and undoes the changes posted before it.
    t.Rollback();
    EXPECT_FALSE(t.InTransaction());
    EXPECT_EQ(t.State(), TMemTable::TState::Browse);
    EXPECT_EQ(t.ChangeCount(), 0);
    ASSERT_EQ(t.RecordCount(), 2);
    EXPECT_EQ(t.RecNo(), 1);
    EXPECT_EQ(t.Value("ID"), Variant(10));
    EXPECT_EQ(t.Value("DOOR_ID"), Variant(7));
    t.Next();
    EXPECT_EQ(t.Value("ID"), Variant(11));
}

TEST_F(Fixture, ATransactionRolledBackUndoesItsChangesOnly) {
    t.Edit();
    t.SetValue("DOOR_ID", 8);
    t.Post();
    t.StartTransaction();
    t.Next();
    t.Delete();
    EXPECT_EQ(t.ChangeCount(), 2);
    // The qualified call runs the base class's rollback, which stops at StartTransaction. The
    // deletion is undone, while the edit posted earlier still counts as a change.
    t.TMemTable::Rollback();
    EXPECT_EQ(t.ChangeCount(), 1);
    EXPECT_EQ(t.CurrentChange(), TClientMemTable::Changed);
    t.Next();
    EXPECT_EQ(t.CurrentChange(), TClientMemTable::Unchanged);
}

TEST_F(Fixture, ARefusedApplyKeepsTheChanges) {
    t.Edit();
    t.SetValue("DOOR_ID", 8);
    t.Post();
    t.Delete();
    const QByteArray batch = t.ChangeBatch();
    transport.Refuse = true;
    EXPECT_THROW(t.ApplyUpdates(), EVeskoraReplyError);
    // Editing and then deleting the same row leaves one change, its removal.
    EXPECT_EQ(t.ChangeCount(), 1);
    EXPECT_EQ(t.ChangeBatch(), batch);
    transport.Refuse = false;
    t.ApplyUpdates();
    ASSERT_EQ(transport.Applied.size(), 1);
    EXPECT_EQ(transport.Applied[0], batch);
    EXPECT_EQ(t.ChangeCount(), 0);
}

TEST_F(Fixture, CloseDropsTheBaseline) {
    t.Close();
    EXPECT_EQ(t.ChangeCount(), 0);
    // Opening without a load gives no baseline to compare with, so there is nothing to count or
    // send.
    t.Open();
    EXPECT_EQ(t.ChangeCount(), 0);
    EXPECT_EQ(t.ChangeBatch(), QByteArray::fromHex("00000000"));
}

TEST_F(Fixture, ReloadReplacesTheRowsAndTheBaseline) {
    t.Edit();
    t.SetValue("DOOR_ID", 8);
    t.Post();
    // The reply has one column, so the other fields of the new row are Null, and the edit posted
    // above is discarded with the old rows.
    transport.SetRows({"ID"}, {{20}});
    t.Load();
    EXPECT_EQ(transport.Loads, 2);
    EXPECT_EQ(t.RecordCount(), 1);
    EXPECT_EQ(t.ChangeCount(), 0);
    EXPECT_TRUE(t.Value("CONTROLLER_ID").IsNull());
}

TEST(ClientMemTable, UnknownKeyFieldIsABug) {
    TClientMemTable t;
    t.AddField("ID", TFieldType::Integer);
    EXPECT_THROW(t.SetKeyFields({"NOPE"}), EBugCheckError);
    // Key names are matched without regard to case and reported in the field's own spelling.
    t.SetKeyFields({"id"});
    EXPECT_EQ(t.KeyFields(), QStringList({"ID"}));
}
