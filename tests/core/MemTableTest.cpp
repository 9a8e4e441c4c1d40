/*
 * Checks TMemTable, a table held in memory with typed fields, a cursor and edit states, from plain
 * navigation to filters, a unique index, transactions and CSV. Fields are added before Open; a
 * record then passes through Append, Insert or Edit, takes its values by SetValue and is stored by
 * Post or dropped by Cancel. EBugCheckError stands for a call the table's state or fields do not
 * allow, EConvertError for a value that does not fit its field, EDisplayError for a record that is
 * refused. The import tests describe their fields through DefineImport and load text through
 * LoadText. Some tests depend on process-wide state, the default locale and the installed
 * translator, which they set themselves.
 */
#include "core/MemTable.h"
#include "core/DateTime.h"
#include "core/Exceptions.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QLocale>
#include <QTranslator>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Id Integer, Name String, opened and holding the given rows in order.
void Fill(TMemTable& t, const QList<std::pair<int, QString>>& rows) {
    // The fields must come before Open, which fixes them. With no rows this gives an open, empty
    // table; otherwise the cursor ends on the last row posted.
    t.AddField("Id", TFieldType::Integer);
    t.AddField("Name", TFieldType::String);
    t.Open();
    for (const auto& [id, name] : rows) {
        t.Append();
        t.SetValue("Id", id);
        t.SetValue("Name", name);
        t.Post();
    }
}

// The Id column as the cursor walks it forwards.
QList<int> Ids(TMemTable& t) {
    // Walking moves the cursor to the end, so a test that goes on with a particular record has to
    // place the cursor again first. Rows hidden by a filter are not in the list.
    QList<int> ids;
    for (t.First(); !t.Eof(); t.Next())
        ids.append(t.Value("Id").ToInt());
    return ids;
}

// Returns the message of a conversion failure and an empty string on success. Other exceptions
// pass through, so a key clash has to be tested by calling LoadFromCsv directly.
QString Load(TMemTable& t, const QByteArray& csv, bool header) {
    QBuffer buffer;
    buffer.setData(csv);
    buffer.open(QIODevice::ReadOnly);
    try {
        t.LoadFromCsv(buffer, header);
    } catch (const EConvertError& e) {
        return e.Message();
    }
    return {};
}

// Returns the exact bytes written, so that line ends and quotes can be compared too.
QByteArray Save(const TMemTable& t) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    t.SaveToCsv(buffer);
    return buffer.data();
}

// The table's texts in English, from the catalogue the library carries, while it lives.
class TEnglishTexts {
public:
    TEnglishTexts() {
        // Installing a translator needs an application object; one is made here only if the
        // process has none yet.
        if (!QCoreApplication::instance()) m_app = std::make_unique<QCoreApplication>(m_argc, m_argv);
        EXPECT_TRUE(m_translator.load(QStringLiteral(":/i18n/veskora_core_en.qm")));
        QCoreApplication::installTranslator(&m_translator);
    }
    ~TEnglishTexts() { QCoreApplication::removeTranslator(&m_translator); }

private:
    // The order of these members matters. QCoreApplication keeps referring to argc and argv, so
    // they are declared before it and outlive it; the translator comes after it and is destroyed
    // first.
    int m_argc = 1;
    char m_name[5] = "test";
    char* m_argv[2] = {m_name, nullptr};
    std::unique_ptr<QCoreApplication> m_app;
    QTranslator m_translator;
};

} // namespace

TEST(MemTable, FieldsAreFoundByNameAndFixedOnceOpen) {
    TMemTable t;
    t.AddField("Id", TFieldType::Integer);
    t.AddField("Name", TFieldType::String);
    EXPECT_EQ(t.FieldCount(), 2);
    // Names are matched without regard to case, which is also why adding "ID" beside "Id" is
    // refused below.
    EXPECT_EQ(t.FieldIndex("name"), 1);
    EXPECT_EQ(t.FieldIndex("Missing"), -1);
    EXPECT_EQ(t.FieldName(0), "Id");
    EXPECT_THROW(t.AddField("ID", TFieldType::Int64), EBugCheckError);
    EXPECT_THROW(t.FieldName(2), EBugCheckError);
    t.Open();
    EXPECT_THROW(t.AddField("Other", TFieldType::Float), EBugCheckError);
    // FieldIndex answers -1 for an unknown name, but reading a value by such a name throws.
    EXPECT_THROW(t.Value("Missing"), EBugCheckError);
}

TEST(MemTable, CursorWalksBothWaysAndReportsTheEnds) {
    TMemTable t;
    Fill(t, {{1, "a"}, {2, "b"}, {3, "c"}});
    EXPECT_EQ(t.RecordCount(), 3);
    EXPECT_EQ(Ids(t), QList<int>({1, 2, 3}));

    t.First();
    EXPECT_TRUE(t.Bof());
    EXPECT_FALSE(t.Eof());
    // Prior on the first record leaves the cursor where it is.
    t.Prior();
    EXPECT_TRUE(t.Bof());
    EXPECT_EQ(t.RecNo(), 1);

    t.Last();
    // Last sets Eof at once although the cursor stands on a readable record.
    EXPECT_TRUE(t.Eof());
    EXPECT_EQ(t.Value("Name").ToString(), "c");
    QList<int> back;
    // Reached by Prior, the first record does not yet set Bof; the next Prior, which cannot move,
    // does. So the loop still collects 1 before it ends.
    for (; !t.Bof(); t.Prior())
        back.append(t.Value(0).ToInt());
    EXPECT_EQ(back, QList<int>({3, 2, 1}));

    t.SetRecNo(2);
    EXPECT_EQ(t.FieldByName("Id").ToInt(), 2);
    EXPECT_EQ(t.RecNo(), 2);
    EXPECT_FALSE(t.Eof() || t.Bof());
    // Record numbers run from 1 to RecordCount, here 1 to 3.
    EXPECT_THROW(t.SetRecNo(4), EBugCheckError);
    EXPECT_THROW(t.SetRecNo(0), EBugCheckError);
}

TEST(MemTable, EmptyAndClosedTables) {
    TMemTable t;
    t.AddField("Id", TFieldType::Integer);
    // On a closed table moving the cursor throws, while the count is simply 0.
    EXPECT_THROW(t.First(), EBugCheckError);
    EXPECT_EQ(t.RecordCount(), 0);
    t.Open();
    EXPECT_TRUE(t.Eof() && t.Bof());
    EXPECT_EQ(t.RecNo(), 0);
    // Reading with no current record gives Null; editing or deleting there throws.
    EXPECT_TRUE(t.Value(0).IsNull());
    EXPECT_THROW(t.Edit(), EBugCheckError);
    EXPECT_THROW(t.Delete(), EBugCheckError);

    t.Append();
    t.SetValue(0, 7);
    t.Post();
    t.Close();
    EXPECT_FALSE(t.Active());
    // The fields survive Close, so the table opens again without defining them; the rows do not.
    t.Open();
    EXPECT_EQ(t.RecordCount(), 0) << "closing discards the rows";
}

TEST(MemTable, SetValueNeedsAnEditStateAndConvertsToTheFieldType) {
    TMemTable t;
    t.AddField("I", TFieldType::Integer);
    t.AddField("L", TFieldType::Int64);
    t.AddField("F", TFieldType::Float);
    t.AddField("B", TFieldType::Boolean);
    t.AddField("S", TFieldType::String);
    t.AddField("D", TFieldType::DateTime);
    t.Open();
    // An open table is in Browse, where nothing may be written.
    EXPECT_THROW(t.SetValue("I", 1), EBugCheckError);

    t.Append();
    // The cases all write into one appended record that is never posted, since the conversion
    // happens in SetValue and reads see the pending value.
    struct Case {
        const char* field;
        Variant in;
        Variant::Type type;
        Variant out;
    } cases[] = {
        {"I", Variant(" 42 "), Variant::Type::Int, Variant(42)},
        {"L", Variant("9000000000"), Variant::Type::Int64, Variant(qint64(9000000000))},
        {"F", Variant(3), Variant::Type::Double, Variant(3.0)},
        {"B", Variant("true"), Variant::Type::Boolean, Variant(true)},
        {"S", Variant(12), Variant::Type::String, Variant("12")},
        {"D", Variant("2024-02-29T12:30:00.250"), Variant::Type::DateTime,
         Variant::FromDateTime(DateTimeUtil::EncodeDate(2024, 2, 29) +
                               DateTimeUtil::EncodeTime(12, 30, 0, 250))},
        {"S", Variant(), Variant::Type::Null, Variant::Null()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        t.SetValue(c.field, c.in);
        // The kind is checked apart from the value, so that a 3 kept as an integer in the Float
        // field would be noticed even if it compares equal to 3.0.
        EXPECT_EQ(t.Value(c.field).VarType(), c.type);
        EXPECT_TRUE(t.Value(c.field) == c.out) << t.Value(c.field).DebugText().toStdString();
    }
    // The String field is left out because "x1" is a good value for it.
    for (const char* field : {"I", "L", "F", "B", "D"})
        EXPECT_THROW(t.SetValue(field, "x1"), EConvertError) << field;
    // 1 << 40 is a whole number but beyond 2147483647, so it is refused rather than cut to 32
    // bits.
    EXPECT_THROW(t.SetValue("I", qint64(1) << 40), EConvertError);
}

TEST(MemTable, InsertAppendEditCancelAndDelete) {
    TMemTable t;
    Fill(t, {{1, "a"}, {3, "c"}});

    // From the last record, 3, Insert puts the new one before it, between 1 and 3. Append, used
    // further down, puts it at the end wherever the cursor is.
    t.Last();
    t.Insert(); // before the current record
    t.SetValue("Id", 2);
    t.SetValue("Name", "b");
    EXPECT_EQ(t.State(), TMemTable::TState::Insert);
    EXPECT_EQ(t.RecordCount(), 2) << "not stored before Post";
    t.Post();
    EXPECT_EQ(t.State(), TMemTable::TState::Browse);
    EXPECT_EQ(t.Value("Id").ToInt(), 2) << "the cursor is on the posted record";
    EXPECT_EQ(Ids(t), QList<int>({1, 2, 3}));

    t.First();
    t.Append();
    t.SetValue("Id", 9);
    t.Cancel();
    EXPECT_EQ(Ids(t), QList<int>({1, 2, 3}));

    // Ids has run the cursor to the end, so the record to edit is chosen anew.
    t.SetRecNo(2);
    t.Edit();
    t.SetValue("Name", "changed");
    EXPECT_EQ(t.Value("Name").ToString(), "changed") << "reads see the pending change";
    t.Cancel();
    EXPECT_EQ(t.Value("Name").ToString(), "b");

    t.Edit();
    t.SetValue("Id", 20);
    t.Next(); // moving off posts, as a grid does
    EXPECT_EQ(Ids(t), QList<int>({1, 20, 3}));

    t.SetRecNo(2);
    // From 1, 20, 3 the first Delete removes 20 and lands on 3. Deleting 3 leaves nothing after
    // it, so 1 becomes current, and deleting that empties the table.
    t.Delete();
    EXPECT_EQ(t.Value("Id").ToInt(), 3) << "the next record becomes current";
    t.Delete();
    EXPECT_EQ(t.Value("Id").ToInt(), 1) << "with none after, the one before";
    t.Delete();
    EXPECT_TRUE(t.Eof() && t.Bof());
    EXPECT_EQ(t.RecordCount(), 0);
}

TEST(MemTable, BeforePostCanRefuseAndAfterInsertFillsDefaults) {
    TMemTable t;
    Fill(t, {});
    // Runs within Append, when the record can already take values, so a default set here is
    // visible before the caller writes anything.
    t.AfterInsert = [](TMemTable& table) { table.SetValue("Name", "new"); };
    // A hook refuses a record by throwing. Post lets the exception through and keeps the edit
    // state and the pending values, so the caller can correct the record and post again.
    t.BeforePost = [](TMemTable& table) {
        if (table.Value("Id").IsNull()) throw EDisplayError("Id is required");
    };

    t.Append();
    EXPECT_EQ(t.Value("Name").ToString(), "new");
    EXPECT_THROW(t.Post(), EDisplayError);
    EXPECT_EQ(t.State(), TMemTable::TState::Insert);
    EXPECT_EQ(t.RecordCount(), 0);
    t.SetValue("Id", 5);
    t.Post();
    EXPECT_EQ(t.RecordCount(), 1);

    t.Edit();
    t.SetValue("Id", Variant::Null());
    EXPECT_THROW(t.Post(), EDisplayError);
    EXPECT_EQ(t.State(), TMemTable::TState::Edit);
    // Next would post the pending edit first, so the same hook stops it and the cursor may not
    // leave the record.
    EXPECT_THROW(t.Next(), EDisplayError) << "an implicit post is refused too";
    t.Cancel();
    EXPECT_EQ(t.Value("Id").ToInt(), 5);

    // Here the hook fails before the caller has the record, so there is nothing to correct and the
    // table goes back to Browse.
    t.AfterInsert = [](TMemTable&) { throw EAbort("no"); };
    EXPECT_THROW(t.Append(), EAbort);
    EXPECT_EQ(t.State(), TMemTable::TState::Browse) << "a failed insert is abandoned";
}

TEST(MemTable, FilterHidesRowsFromCursorAndCount) {
    TMemTable t;
    Fill(t, {{1, "a"}, {2, "b"}, {3, "c"}, {4, "d"}, {5, "e"}});
    // The index is looked up once and captured, which spares a search by name for each row tested.
    const int id = t.FieldIndex("Id");
    // The filter gets the position of a stored row, counted from 0, and reads it with RowValue;
    // Value would read the current record instead.
    t.SetFilter([id](const TMemTable& table, int row) { return table.RowValue(row, id).ToInt() % 2 == 1; });
    EXPECT_EQ(t.RecordCount(), 3);
    EXPECT_EQ(Ids(t), QList<int>({1, 3, 5}));
    t.Last();
    t.Prior();
    EXPECT_EQ(t.Value("Id").ToInt(), 3);
    // RecNo counts the rows that pass: 3 is the second of 1, 3, 5, though it is the third one
    // stored.
    EXPECT_EQ(t.RecNo(), 2);
    t.SetRecNo(3);
    EXPECT_EQ(t.Value("Id").ToInt(), 5);

    // An edit that makes the record fail the filter hides it; the cursor moves on.
    t.SetRecNo(2);
    t.Edit();
    t.SetValue("Id", 30);
    t.Post();
    EXPECT_EQ(t.Value("Id").ToInt(), 5);
    EXPECT_EQ(Ids(t), QList<int>({1, 5}));

    // An empty function lifts the filter. The row changed to 30 shows up where 3 was, so hiding it
    // neither moved nor removed it.
    t.SetFilter({});
    EXPECT_EQ(Ids(t), QList<int>({1, 2, 30, 4, 5}));
}

TEST(MemTable, UniqueIndexRefusesDuplicateKeys) {
    TMemTable t;
    Fill(t, {{1, "a"}, {2, "a"}});
    // Rows that clash are a matter of data and give EDisplayError; a field name that does not
    // exist is a mistake in the calling code and gives EBugCheckError.
    EXPECT_THROW(t.SetUniqueIndex({"Name"}), EDisplayError) << "present rows already clash";
    EXPECT_THROW(t.SetUniqueIndex({"Nope"}), EBugCheckError);
    t.SetUniqueIndex({"Id"});

    t.Append();
    t.SetValue("Id", 2);
    // Caught by hand rather than with EXPECT_THROW, so that the message can be compared as well.
    try {
        t.Post();
        ADD_FAILURE() << "duplicate posted";
    } catch (const EDisplayError& e) {
        EXPECT_EQ(e.Message(), "Key violation");
    }
    EXPECT_EQ(t.State(), TMemTable::TState::Insert);
    // The refused record is still pending, so a new key is enough to post it.
    t.SetValue("Id", 3);
    t.Post();

    t.First();
    t.Edit();
    t.SetValue("Name", "same key"); // its own key is no clash
    t.Post();
    t.Edit();
    // Key 3 belongs to the record just added, so the first record cannot take it. Moving on to 10
    // then has to release 1 and claim 10 in the index.
    t.SetValue("Id", 3);
    EXPECT_THROW(t.Post(), EDisplayError);
    EXPECT_EQ(t.State(), TMemTable::TState::Edit);
    t.SetValue("Id", 10);
    t.Post();
    // The old key is free again, the new one taken.
    t.Append();
    t.SetValue("Id", 1);
    t.Post();
    t.Append();
    t.SetValue("Id", 10);
    EXPECT_THROW(t.Post(), EDisplayError);
    t.Cancel();

    // A deleted row's key may be used again.
    t.Last();
    // The rows are now 10, 2, 3, 1, so Last stands on key 1. It is deleted and added again, which
    // brings the count back to 4.
    t.Delete();
    t.Append();
    t.SetValue("Id", 1);
    EXPECT_NO_THROW(t.Post());
    EXPECT_EQ(t.RecordCount(), 4);
}

TEST(MemTable, CompoundKeysCompareFieldByField) {
    TMemTable t;
    t.AddField("A", TFieldType::String);
    t.AddField("B", TFieldType::String);
    t.AddField("N", TFieldType::Float);
    t.Open();
    // The number belongs to the key as well, so its comparison is tested along with that of the
    // texts.
    t.SetUniqueIndex({"A", "B", "N"});
    struct Case {
        // The cases build on one another: whether one is accepted depends on the rows posted
        // before it. 1.0000000000000002 is the next double after 1.0, so numbers are compared
        // exactly, yet 0.0 and -0.0 count as the same key, and so do two Nulls.
        Variant a, b, n;
        bool accepted;
    } cases[] = {
        {"x,y", "z", 1.0, true},
        {"x", "y,z", 1.0, true}, // joined texts alike, fields not
        {"x", "y,z", 1, false},  // the same number, whatever its kind
        {"x", "y,z", 1.0000000000000002, true},
        {Variant::Null(), "z", 0.0, true},
        {Variant::Null(), "z", -0.0, false},
        {"", "z", 0.0, true}, // an empty text is not Null
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.a.DebugText() + " " + c.b.DebugText() + " " + c.n.DebugText()).toStdString());
        t.Append();
        t.SetValue("A", c.a);
        t.SetValue("B", c.b);
        t.SetValue("N", c.n);
        if (c.accepted) {
            EXPECT_NO_THROW(t.Post());
        } else {
            EXPECT_THROW(t.Post(), EDisplayError);
            // A refused Post leaves the record pending, so it has to be dropped before the next
            // case appends its own.
            t.Cancel();
        }
    }
}

TEST(MemTable, RollbackRestoresRowsAndIndexCommitKeepsThem) {
    TMemTable t;
    Fill(t, {{1, "a"}, {2, "b"}, {3, "c"}});
    t.SetUniqueIndex({"Id"});

    t.StartTransaction();
    // Transactions do not nest.
    EXPECT_THROW(t.StartTransaction(), EBugCheckError);
    // Within the transaction a row is deleted, one changed, one added and one left unposted, so
    // that the rollback has each kind of change to undo.
    t.SetRecNo(2);
    t.Delete();
    t.First();
    t.Edit();
    t.SetValue("Name", "A");
    t.Post();
    t.Append();
    t.SetValue("Id", 4);
    t.Post();
    t.Append();
    t.SetValue("Id", 5); // pending when rolled back
    t.Rollback();
    EXPECT_EQ(t.State(), TMemTable::TState::Browse);
    EXPECT_EQ(Ids(t), QList<int>({1, 2, 3}));
    t.First();
    EXPECT_EQ(t.Value("Name").ToString(), "a");
    // Rollback has already ended the transaction, so there is none to commit.
    EXPECT_THROW(t.Commit(), EBugCheckError);

    // The index follows the restored rows: 2 is taken again, 4 is free.
    t.Append();
    t.SetValue("Id", 2);
    EXPECT_THROW(t.Post(), EDisplayError);
    // The refused record stays in Insert, so replacing its key is enough.
    t.SetValue("Id", 4);
    t.Post();

    t.StartTransaction();
    // The last record is the 4 just posted; deleting it and committing leaves 1, 2, 3 for good.
    t.Last();
    t.Delete();
    t.Commit();
    EXPECT_EQ(Ids(t), QList<int>({1, 2, 3}));
    EXPECT_FALSE(t.InTransaction());
}

TEST(MemTable, CsvRoundTripKeepsEveryValue) {
    TMemTable t;
    t.AddField("Id", TFieldType::Int64);
    t.AddField("Text", TFieldType::String);
    t.AddField("Ratio", TFieldType::Float);
    t.AddField("On", TFieldType::Boolean);
    t.AddField("At", TFieldType::DateTime);
    t.Open();
    const TDateTime at = DateTimeUtil::EncodeDate(2025, 7, 1) + DateTimeUtil::EncodeTime(8, 15, 30, 125);
    // Picked for what a text form can easily lose: a number beyond 32 bits, fractions such as 0.1
    // and 1/3 with no exact binary form, quotes and line breaks inside a value, an empty text
    // beside a Null, a moment before day 0, and letters outside ASCII.
    const QList<QList<Variant>> rows = {
        {qint64(1) << 40, "plain", 0.1, true, Variant::FromDateTime(at)},
        {-3, "comma, \"quote\"\r\nand line", -2.5e-300, false, Variant::Null()},
        {Variant::Null(), "", Variant::Null(), Variant::Null(), Variant::FromDateTime(1.0)},
        {4, Variant::Null(), 1.0 / 3.0, true, Variant::FromDateTime(-700.5)},
        {5, QStringLiteral("Zürich — 東京\n"), 1e20, false, Variant::Null()},
    };
    for (const auto& row : rows) {
        t.Append();
        for (int f = 0; f < row.size(); ++f)
            t.SetValue(f, row[f]);
        t.Post();
    }

    const QByteArray csv = Save(t);
    TMemTable copy;
    // The copy gets the same names and types but is not opened; loading opens it.
    for (int f = 0; f < t.FieldCount(); ++f)
        copy.AddField(t.FieldName(f), t.FieldType(f));
    ASSERT_EQ(Load(copy, csv, true), "");
    // Stops the test on a wrong count, since the loops below read both tables row by row.
    ASSERT_EQ(copy.RecordCount(), rows.size());
    copy.First();
    for (int r = 0; r < rows.size(); ++r, copy.Next())
        for (int f = 0; f < copy.FieldCount(); ++f) {
            SCOPED_TRACE(QStringLiteral("row %1 field %2").arg(r).arg(f).toStdString());
            // An empty text and a Null must not turn into each other, so the kind is compared
            // before the value.
            EXPECT_EQ(copy.Value(f).VarType(), t.RowValue(r, f).VarType());
            EXPECT_TRUE(copy.Value(f) == t.RowValue(r, f)) << copy.Value(f).DebugText().toStdString();
        }
}

TEST(MemTable, CsvIsQuotedOnlyWhereNeeded) {
    TMemTable t;
    Fill(t, {{1, "a,b"}, {2, "say \"hi\""}, {3, ""}});
    t.Append();
    t.SetValue("Id", 4);
    t.Post();
    // The comma and the quotes force quoting, with inner quotes doubled. An empty text is written
    // as "" and a Null as nothing at all, which is how the two stay apart on loading.
    EXPECT_EQ(Save(t), "Id,Name\r\n1,\"a,b\"\r\n2,\"say \"\"hi\"\"\"\r\n3,\"\"\r\n4,\r\n");
}

TEST(MemTable, CsvLoadMatchesHeaderColumnsAndAcceptsBareLineFeeds) {
    TMemTable t;
    Fill(t, {});
    // The three leading bytes are a UTF-8 byte order mark, which must not become part of the first
    // name. The header matches regardless of case and order, and the last row needs no line end.
    ASSERT_EQ(Load(t, "\xEF\xBB\xBFname,ID\n\"x\ny\",7\nz,8", true), "");
    EXPECT_EQ(Ids(t), QList<int>({7, 8}));
    t.First();
    EXPECT_EQ(t.Value("Name").ToString(), "x\ny");

    // Without a header the values go to the fields by position. Loading replaces the rows, so 7
    // and 8 are gone, and the unquoted empty value reads as Null.
    ASSERT_EQ(Load(t, "9,\n", false), "");
    EXPECT_EQ(Ids(t), QList<int>({9}));
    EXPECT_TRUE(t.Value("Name").IsNull());

    ASSERT_EQ(Load(t, "Id\r\n10\r\n", true), "");
    EXPECT_TRUE(t.Value("Name").IsNull()) << "a column not in the file stays Null";
}

TEST(MemTable, CsvLoadErrorsNameTheirPlaceAndLeaveTheRows) {
    // The messages expected below are the English ones, so the catalogue has to stay installed
    // until the test ends.
    const TEnglishTexts english;
    struct Case {
        QByteArray csv;
        const char* message; // part of the error text
    } cases[] = {
        {"Id,Name\n1,a\nx,b\n", "Row 2, Field 'Id': 'x' is not a valid Integer value"},
        {"Id,Name\n1,a\n2\n", "Row 2: 1 values where 2 are expected"},
        {"Id,Name\n1,\"open\n", "Line 2: unterminated"},
        {"Id,Name\n1,\"a\"b\n", "Line 2: text after a closing quote"},
        {"Id,Name\n1,a\"b\n", "Line 2: a quote inside"},
        {"Id,Nick\n1,a\n", "Header: unknown or repeated field 'Nick'"},
        {"Id,Id\n1,2\n", "repeated field 'Id'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.csv.toStdString());
        TMemTable t;
        Fill(t, {{1, "keep"}});
        // The second Load runs only when the check fails, to print the message. It can be repeated
        // because a failed load leaves the table as it was.
        EXPECT_TRUE(Load(t, c.csv, true).contains(QLatin1String(c.message)))
            << Load(t, c.csv, true).toStdString();
        EXPECT_EQ(Ids(t), QList<int>({1}));
    }

    TMemTable t;
    Fill(t, {{1, "keep"}});
    t.SetUniqueIndex({"Id"});
    QBuffer buffer;
    // The load replaces the rows, so the key 1 already in the table is no obstacle; the two lines
    // of the text clash with each other. Even so the old row must still be there afterwards.
    buffer.setData("1,a\n1,b\n");
    buffer.open(QIODevice::ReadOnly);
    EXPECT_THROW(t.LoadFromCsv(buffer, false), EDisplayError);
    EXPECT_EQ(t.RecordCount(), 1);
}

namespace {

// The fields of a card import, with what the import knows of them.
void DefineImport(TMemTable& t) {
    // Leaves the table closed: loading opens it, and a test that appends by hand calls Open
    // itself.
    t.AddField("VALID", TFieldType::Boolean);
    t.AddField("FIRST_NAME", TFieldType::String);
    t.AddField("CARD_NUMBER", TFieldType::String);
    t.AddField("CARD_CODE", TFieldType::Integer);
    t.AddField("ACCESS_MODE", TFieldType::Integer);
    t.AddField("INCEPTION", TFieldType::DateTime);
    t.AddField("NOTE", TFieldType::String);
    // The facts are, in order, the longest text allowed, whether a value is required, the default,
    // and the lowest and highest value. INCEPTION and NOTE get none and may stay empty.
    t.SetFieldFacts("VALID", {0, true, Variant("True"), {}, {}});
    t.SetFieldFacts("FIRST_NAME", {30, true, Variant::Null(), {}, {}});
    t.SetFieldFacts("CARD_NUMBER", {13, true, Variant::Null(), {}, {}});
    // Defaults are given as text and converted when a record takes them, so a new record holds the
    // integer 5860.
    t.SetFieldFacts("CARD_CODE", {0, true, Variant("5860"), 0, 9999});
    t.SetFieldFacts("ACCESS_MODE", {0, true, Variant("4"), 0, 4});
    t.SetUniqueIndex({"CARD_NUMBER"});
}

TCsvOptions Import(QChar delimiter = u';', bool append = false) {
    // Unless told otherwise the import replaces the rows; with append it keeps them and adds to
    // them.
    TCsvOptions o;
    o.Delimiter = delimiter;
    o.Append = append;
    o.LocalForms = true;
    return o;
}

// The failure's message, empty when the text loaded.
QString LoadText(TMemTable& t, const QString& text, const TCsvOptions& options) {
    // Catches the common base class, so a clashing key or a missing required value comes back as
    // text too, not just a failed conversion.
    try {
        t.LoadFromCsv(text, options);
    } catch (const Exception& e) {
        return e.Message();
    }
    return {};
}

// Seven columns, so a row of the cases needs six delimiters outside quotes even where its last
// values are empty.
const QString ImportHeader =
    QStringLiteral("VALID;FIRST_NAME;CARD_NUMBER;CARD_CODE;ACCESS_MODE;INCEPTION;NOTE\r\n");

} // namespace

TEST(MemTableCsvImport, EachCellReadsAsTheImportRuleSays) {
    // A QLocale made without arguments copies the present default, so it has to be taken before
    // the default is changed.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::Estonian, QLocale::Estonia));
    // With a default set, an empty cell takes it even when it is quoted, unlike the plain round
    // trip where "" stays an empty text. For a truth value, "1" and "true" in either case count as
    // true, and other text such as "yes" reads as false instead of being refused.
    struct Case {
        const char* Name;
        QString Row;
        const char* Field;
        Variant Expected;
    } cases[] = {
        {"empty code takes the default", "1;Ann;100;;2;;", "CARD_CODE", 5860},
        {"empty mode takes the default", "1;Ann;100;1234;;;", "ACCESS_MODE", 4},
        {"quoted empty code takes the default too", "1;Ann;100;\"\";2;;", "CARD_CODE", 5860},
        {"1 is true", "1;Ann;100;;;;", "VALID", true},
        {"true is true", "true;Ann;100;;;;", "VALID", true},
        {"TRUE is true", "TRUE;Ann;100;;;;", "VALID", true},
        {"yes is false", "yes;Ann;100;;;;", "VALID", false},
        {"False is false", "False;Ann;100;;;;", "VALID", false},
        {"empty validity takes the default", ";Ann;100;;;;", "VALID", true},
        {"doubled quotes", "1;\"O\"\"Brien\";100;;;;", "FIRST_NAME", QStringLiteral("O\"Brien")},
        {"the delimiter inside quotes", "1;\"A;B\";100;;;;", "FIRST_NAME", QStringLiteral("A;B")},
        {"a comma is no delimiter here", "1;A,B;100;;;;", "FIRST_NAME", QStringLiteral("A,B")},
        {"a line break inside quotes", "1;Ann;100;;;;\"two\r\nlines\"", "NOTE",
         QStringLiteral("two\r\nlines")},
        {"a date in the language's form", "1;Ann;100;;;02.01.2025;", "INCEPTION",
         Variant::FromDateTime(DateTimeUtil::EncodeDate(2025, 1, 2))},
        {"a date in ISO form", "1;Ann;100;;;2025-01-02;", "INCEPTION",
         Variant::FromDateTime(DateTimeUtil::EncodeDate(2025, 1, 2))},
        {"an empty note without default is Null", "1;Ann;100;;;;", "NOTE", Variant::Null()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TMemTable t;
        // A new table for each case, so a value cannot come from an earlier load.
        DefineImport(t);
        ASSERT_EQ(LoadText(t, ImportHeader + c.Row + "\r\n", Import()), "");
        ASSERT_EQ(t.RecordCount(), 1);
        EXPECT_EQ(t.Value(c.Field).VarType(), c.Expected.VarType());
        EXPECT_TRUE(t.Value(c.Field) == c.Expected) << t.Value(c.Field).DebugText().toStdString();
    }
    QLocale::setDefault(previous);
}

TEST(MemTableCsvImport, DatesFollowTheInterfaceLanguage) {
    const QLocale previous;
    const TDateTime jan2 = DateTimeUtil::EncodeDate(2025, 1, 2);
    // The valid texts all mean 2 January 2025, written day first in Estonian and month first in
    // American English, with two or four digits for the year. "13/2/2025" fails because there is
    // no month 13; others fail for using the other language's separator.
    struct Case {
        QLocale Locale;
        const char* Text;
        bool Valid;
    } cases[] = {
        {QLocale(QLocale::Estonian, QLocale::Estonia), "02.01.2025", true},
        {QLocale(QLocale::Estonian, QLocale::Estonia), "2.1.25", true},
        {QLocale(QLocale::Estonian, QLocale::Estonia), "01/02/2025", false},
        {QLocale(QLocale::English, QLocale::UnitedStates), "1/2/25", true},
        {QLocale(QLocale::English, QLocale::UnitedStates), "1/2/2025", true},
        {QLocale(QLocale::English, QLocale::UnitedStates), "02.01.2025", false},
        {QLocale(QLocale::English, QLocale::UnitedStates), "13/2/2025", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        QLocale::setDefault(c.Locale);
        TMemTable t;
        DefineImport(t);
        const QString error = LoadText(t, ImportHeader + "1;Ann;100;;;" + c.Text + ";\r\n", Import());
        if (c.Valid) {
            // Stops on an error, because the date is then read from the loaded row. No First() is
            // needed: the load leaves the cursor on that row.
            ASSERT_EQ(error, "");
            EXPECT_EQ(t.Value("INCEPTION").ToDateTime(), jan2);
        } else {
            // Only the field's name is looked for, as no catalogue is installed here and the
            // wording depends on it.
            EXPECT_TRUE(error.contains("INCEPTION")) << error.toStdString();
        }
    }
    QLocale::setDefault(previous);
}

TEST(MemTableCsvImport, ARefusedFileNamesItsPlaceAndLoadsNothing) {
    struct Case {
        const char* Name;
        QString Rows;
        const char* English;  // part of the message
        const char* Estonian; // the same without a catalogue
    } cases[] = {
        {"a malformed quote after a value of two lines",
         "1;\"Ann\r\nB\";100;;;;\r\n1;Bob;101;;;;\r\n1;C\"d;102;;;;",
         "Line 5: a quote inside an unquoted value", "Rida 5: jutumärk"},
        {"an unterminated quote", "1;Ann;100;;;;\r\n1;\"Bob;101;;;;", "Line 3: unterminated", "Rida 3:"},
        {"a required name left empty", "1;Ann;100;;;;\r\n1;;101;;;;",
         "Row 2: field 'FIRST_NAME' must have a value", "Kirje 2: väli 'FIRST_NAME' peab olema täidetud"},
        {"a name too long", "1;" + QString(31, u'x') + ";100;;;;", "Row 1, Field 'FIRST_NAME'",
         "pikem kui 30"},
        {"a code out of range", "1;Ann;100;10000;;;", "Row 1, Field 'CARD_CODE': 10000 is greater than 9999",
         "Kirje 1, Väli 'CARD_CODE': 10000 on suurem kui 9999"},
        {"a card number twice", "1;Ann;100;;;;\r\n1;Bob;100;;;;", "Row 2: the value of CARD_NUMBER",
         "Kirje 2: CARD_NUMBER"},
        {"a date that is none", "1;Ann;100;;;31.02.2025;", "Row 1, Field 'INCEPTION'",
         "Kirje 1, Väli 'INCEPTION'"},
        // As a day number: a moment no file could hold again.
        {"a date beyond the year 9999", "1;Ann;100;;;0000000001375531302;", "Row 1, Field 'INCEPTION'",
         "Kirje 1, Väli 'INCEPTION'"},
        // Before the first day, where the day and the hours count from it in opposite directions.
        {"a day number before the first day", "1;Ann;100;;;-.5;", "Row 1, Field 'INCEPTION'",
         "Kirje 1, Väli 'INCEPTION'"},
    };
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::Estonian, QLocale::Estonia));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        for (const bool english : {false, true}) {
            // Holds the catalogue for the English round alone. It is destroyed at the end of that
            // round, which takes the translator out again; without one the messages are Estonian.
            std::optional<TEnglishTexts> texts;
            if (english) texts.emplace();
            TMemTable t;
            DefineImport(t);
            // The kept row has card number 1, which none of the cases use, so it cannot cause a
            // clash of its own when appending.
            ASSERT_EQ(LoadText(t, ImportHeader + "1;Kept;1;;;;\r\n", Import()), "");
            // Both ways of loading run against the same table. Replacing is the harder test, as
            // the old rows must not be dropped before the whole text is accepted.
            for (const bool append : {false, true}) {
                const QString error = LoadText(t, ImportHeader + c.Rows + "\r\n", Import(u';', append));
                EXPECT_TRUE(error.contains(QString::fromUtf8(english ? c.English : c.Estonian)))
                    << error.toStdString();
                ASSERT_EQ(t.RecordCount(), 1);
                t.First();
                // The count alone would not tell the kept row from one that took its place.
                EXPECT_EQ(t.Value("FIRST_NAME").ToString(), "Kept");
            }
        }
    }
    QLocale::setDefault(previous);
}

TEST(MemTableCsvImport, AppendingAddsTheRowsAndKeepsTheOnesThere) {
    TMemTable t;
    DefineImport(t);
    ASSERT_EQ(LoadText(t, ImportHeader + "1;Ann;100;;;;\r\n1;Bob;101;;;;\r\n", Import()), "");
    // Loading works inside a transaction, so a paste can be committed or undone as a whole.
    t.StartTransaction();
    // From the clipboard: tabs, no line end after the last row, the columns in another order.
    ASSERT_EQ(LoadText(t, "CARD_NUMBER\tFIRST_NAME\r\n102\tCid, Jr\r\n103\tDan", Import(u'\t', true)), "");
    t.Commit();
    QStringList names;
    // The pasted text has no CARD_CODE column, yet its rows show 5860: a column that is missing
    // takes the default just as an empty cell does. The comma in "Cid, Jr" is kept because tabs
    // separate the values here.
    for (t.First(); !t.Eof(); t.Next())
        names << t.Value("FIRST_NAME").ToString() + "/" + t.Value("CARD_CODE").ToString();
    EXPECT_EQ(names, QStringList({"Ann/5860", "Bob/5860", "Cid, Jr/5860", "Dan/5860"}));

    // A number that is there already refuses the whole paste; a rollback undoes an accepted one.
    EXPECT_NE(LoadText(t, "CARD_NUMBER\tFIRST_NAME\r\n104\tEve\r\n100\tAnn", Import(u'\t', true)), "");
    // The row with 104 was good in itself but is not stored either, since the row after it reuses
    // Ann's number 100.
    EXPECT_EQ(t.RecordCount(), 4);
    t.StartTransaction();
    ASSERT_EQ(LoadText(t, "CARD_NUMBER\tFIRST_NAME\r\n104\tEve", Import(u'\t', true)), "");
    // The 104 refused a moment ago goes in now, so the failed paste left nothing of it in the
    // index.
    EXPECT_EQ(t.RecordCount(), 5);
    t.Rollback();
    EXPECT_EQ(t.RecordCount(), 4);

    // Replacing drops them.
    ASSERT_EQ(LoadText(t, ImportHeader + "1;Fay;100;;;;\r\n", Import()), "");
    // Fay may use 100 although Ann had it, because the rows being replaced do not count against
    // the new ones.
    EXPECT_EQ(t.RecordCount(), 1);
}

TEST(MemTable, FieldFactsGiveNewRecordsTheirDefaultsAndRefuseMissingValues) {
    const TEnglishTexts english;
    TMemTable t;
    DefineImport(t);
    // A default has to fit its field at the time it is set, not when a record first needs it.
    EXPECT_THROW(t.SetFieldFacts("CARD_CODE", {0, false, Variant("x"), {}, {}}), EConvertError);
    // The facts give the default back as the text it was set with; the record appended below holds
    // it as a number.
    EXPECT_EQ(t.FieldFacts(t.FieldIndex("CARD_CODE")).Default, Variant("5860"))
        << "a refused default changes nothing";
    t.Open();
    t.Append();
    EXPECT_EQ(t.Value("CARD_CODE"), Variant(5860));
    EXPECT_EQ(t.Value("VALID"), Variant(true));
    // CARD_NUMBER is required too, so it is filled first and the missing name is the one thing
    // left for Post to refuse.
    t.SetValue("CARD_NUMBER", "7");
    try {
        t.Post();
        ADD_FAILURE() << "posted without a name";
    } catch (const EDisplayError& e) {
        EXPECT_EQ(e.Message(), "Field 'FIRST_NAME' must have a value");
    }
    EXPECT_EQ(t.State(), TMemTable::TState::Insert);
    // A range is checked as soon as the value is set, 5 being above the highest mode 4, whereas a
    // missing value can only be judged at Post.
    EXPECT_THROW(t.SetValue("ACCESS_MODE", 5), EConvertError);
    // The failed Post kept the card number and the defaults, so adding the name completes the
    // record.
    t.SetValue("FIRST_NAME", "Ann");
    t.Post();
    EXPECT_EQ(t.RecordCount(), 1);
}
