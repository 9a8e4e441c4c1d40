// What the server tables and the objects take, and what an older site brings that no one can use.
#include "DemoSiteTest.h"
#include "core/ClientMemTable.h"
#include "core/Exceptions.h"
#include "core/WireNames.h"
#include "model/AccessCommon.h"
#include "model/SoyalConst.h"
#include "service/LinkServer.h"
#include "service/ServerTables.h"
#include "service/SiteObjects.h"
#include "service/SiteStore.h"

#include <QSqlQuery>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

// Added to an id, it leaves the low 32 bits as they were: 4294967296 + 5 cut to 32 bits is 5
// again. An id that was merely cut would thus name a real object instead of being refused.
constexpr qint64 Wide = qint64(1) << 32;
const double Inf = std::numeric_limits<double>::infinity();

// Works on a TLinkServer placed straight over a store file, with no connection or login; the
// account is passed with each batch.
class IntegrityTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_path = m_dir.filePath(QStringLiteral("site.db"));
        {
            // The scope closes the store that writes the demo site before Open opens the file
            // anew.
            TSiteStore store(m_path);
            CommitDemoSite(store);
        }
        Open();
        // Keeps the first door and the first I/O module found. An id stays 0 if the site has none,
        // which the first test checks.
        for (const Link::TObjectRecord& r : m_server->Objects().Records()) {
            const TTypedNode* node = m_server->Objects().Node(r.Id);
            if (!node) continue;
            if (node->IsDoorNode() && !m_door) m_door = r.Id;
            if (IsIOModuleModel(node->NodeType()) && !m_module) m_module = r.Id;
        }
    }
    // Also used to reopen the file later in a test. The server refers to the store, so it is
    // dropped before the store is replaced.
    void Open() {
        m_server.reset();
        m_store = std::make_unique<TSiteStore>(m_path);
        m_server = std::make_unique<TLinkServer>(*m_store, 1);
    }
    void TearDown() override {
        m_server.reset();
        m_store.reset();
    }

    // One change as a client sends it: the kind of change, then the values in the order of the
    // table's fields.
    struct TRow {
        quint8 Code;
        QList<Variant> Values;
    };
    // The ids of the added rows, or the refusal.
    std::pair<QList<qint64>, QString> Apply(const QString& table, const QList<TRow>& rows,
                                            qint64 account = 7) {
        // Writes the batch as the server reads it: the number of rows, then a code byte and the
        // values of each row. No count of values is written, so a row must bring exactly the
        // fields of its table.
        TBufferProtocol batch;
        batch.WriteInt(qint32(rows.size()));
        for (const TRow& row : rows) {
            batch.WriteByte(row.Code);
            for (const Variant& v : row.Values)
                batch.WriteVariant(v);
        }
        // Writing leaves the position at the end, and the server has to read from the start.
        batch.Rewind();
        try {
            // An empty second part means the batch was taken; a refusal gives no ids and the
            // message.
            return {m_server->Tables().Apply(table, batch, account), QString()};
        } catch (const Exception& e) {
            return {{}, e.Message()};
        }
    }
    // USER_ID, ID, DOOR_ID, ZONE_TYPE, START_TIME, END_TIME, DESCRIPTION
    static TRow Period(const Variant& id, const Variant& door, double start, double end,
                       const QString& description = QStringLiteral("test"),
                       quint8 code = TClientMemTable::Added, qint64 user = 7) {
        // The door and the id come as variants so that a test can send a number too wide for the
        // column, or none. Dates are day counts: 45000 to 45001 is one day.
        return {code,
                {Variant(user), id, door, Variant(ZoneTypeClosing), Variant::FromDateTime(start),
                 Variant::FromDateTime(end), Variant(description)}};
    }
    // Gives the first column of the first row, or -1 without a row. A NULL reads as 0, as MAX over
    // an empty table would.
    qint64 Count(const QString& sql) {
        QSqlQuery q = m_store->Exec(sql);
        return q.next() ? q.value(0).toLongLong() : -1;
    }

    QTemporaryDir m_dir;
    QString m_path;
    std::unique_ptr<TSiteStore> m_store;
    std::unique_ptr<TLinkServer> m_server;
    // 0 means that none was found.
    qint32 m_door = 0;
    qint32 m_module = 0;
};

// Tries ids that are wrong only above the low 32 bits, in both tables and both columns that name
// an object, then the same ids in their proper width.
TEST_F(IntegrityTest, AnIdIsTakenOnlyInTheWidthItIsStoredIn) {
    ASSERT_TRUE(m_door && m_module);
    const QString schedule = QString(WireNames::Table::Schedule);
    const QString links = QString(WireNames::Table::IOLinks);
    const qint64 periods = Count(QStringLiteral("SELECT COUNT(*) FROM schedule"));
    const qint64 linkRows = Count(QStringLiteral("SELECT COUNT(*) FROM io_links"));
    // ID, CONTROLLER_ID, IO_NUMBER, DOOR_ID, ENABLED, IO_STATUS, DOOR_CMD
    const auto link = [](qint64 controller, const Variant& door) {
        // Only the module and the door vary; the remaining values are the same in all links.
        return TRow{TClientMemTable::Added,
                    {Variant::Null(), Variant(controller), Variant(9), door, Variant(true), Variant::Null(),
                     Variant::Null()}};
    };
    // Subtracting works like adding: m_door - Wide is negative, yet its low 32 bits are still
    // those of the door.
    const struct {
        const char* Case;
        QString Table;
        TRow Row;
    } wide[] = {
        {"a door beyond 32 bits", schedule, Period(Variant::Null(), Variant(Wide + m_door), 45000, 45001)},
        {"a door below them", schedule, Period(Variant::Null(), Variant(m_door - Wide), 45000, 45001)},
        {"a module beyond them", links, link(Wide + m_module, Variant::Null())},
        {"a linked door beyond them", links, link(m_module, Variant(Wide + m_door))},
    };
    for (const auto& c : wide) {
        SCOPED_TRACE(c.Case);
        const QString refusal = Apply(c.Table, {c.Row}).second;
        EXPECT_TRUE(refusal.contains(QLatin1String("32-bitisesse"))) << qPrintable(refusal);
    }
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM schedule")), periods);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM io_links")), linkRows);
    // The same ids in their width are taken.
    EXPECT_EQ(Apply(schedule, {Period(Variant::Null(), Variant(m_door), 45000, 45001)}).second, QString());
    // The rows differ from the refused ones in nothing but the width of the ids, so the width was
    // the cause.
    EXPECT_EQ(Apply(links, {link(m_module, Variant(m_door))}).second, QString());
}

TEST_F(IntegrityTest, TheScheduleIdIsTheStoresAndAnEditRecordsWhoMadeItLast) {
    const QString schedule = QString(WireNames::Table::Schedule);
    // The first row claims the largest 32-bit id, the second none. Taking the claim would leave no
    // higher 32-bit id for the next row.
    const auto [ids, refusal] =
        Apply(schedule, {Period(Variant(std::numeric_limits<qint32>::max()), Variant(m_door), 45000, 45001),
                         Period(Variant::Null(), Variant(m_door), 45002, 45003)});
    ASSERT_EQ(refusal, QString());
    ASSERT_EQ(ids.size(), 2);
    for (qint64 id : ids) {
        EXPECT_GT(id, 0);
        // Strictly below the claimed number, so the claim was not used.
        EXPECT_LT(id, std::numeric_limits<qint32>::max());
    }
    // The second row has the highest id, so the ids come back in the order of the batch.
    EXPECT_EQ(Count(QStringLiteral("SELECT MAX(id) FROM schedule")), ids.at(1));
    // Another account ends the period: it stays its maker's, and says who changed it.
    const auto changed = Apply(schedule,
                               {Period(Variant(ids.at(0)), Variant(m_door), 45000, 45000.5,
                                       QStringLiteral("lühem"), TClientMemTable::Changed, 7)},
                               8);
    ASSERT_EQ(changed.second, QString());
    QSqlQuery q =
        m_store->Exec(QStringLiteral("SELECT user_id, changed_by FROM schedule WHERE id = ?"), {ids.at(0)});
    ASSERT_TRUE(q.next());
    // The row names user 7 and the batch came from account 8: the maker stays, and changed_by
    // takes the account.
    EXPECT_EQ(q.value(0).toLongLong(), 7);
    EXPECT_EQ(q.value(1).toLongLong(), 8);
}

TEST_F(IntegrityTest, APeriodOfNoDatesOrALongDescriptionIsRefused) {
    const QString schedule = QString(WireNames::Table::Schedule);
    const qint64 periods = Count(QStringLiteral("SELECT COUNT(*) FROM schedule"));
    // Description is a length, and the text is that many letters. The first two cases sit on
    // either side of the limit. The rest keep one end of the period valid and make the other
    // infinite, not a number, or finite but far too large.
    const struct {
        const char* Case;
        double Start;
        double End;
        int Description;
        const char* Refusal; // none: taken
    } cases[] = {
        {"a period", 45000, 45001, TServerTables::ScheduleDescriptionLength, nullptr},
        {"a description over the limit", 45000, 45001, TServerTables::ScheduleDescriptionLength + 1,
         "Kirjeldus on liiga pikk"},
        {"an endless end", 45000, Inf, 4, "aastatest 1 kuni 9999"},
        {"a start at minus infinity", -Inf, 45001, 4, "aastatest 1 kuni 9999"},
        {"not a number", std::nan(""), 45001, 4, "aastatest 1 kuni 9999"},
        {"beyond the year 9999", 45000, 1e300, 4, "aastatest 1 kuni 9999"},
    };
    // Counts the accepted rows as they occur, so the total at the end follows the table of cases.
    int taken = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        const QString refusal = Apply(schedule, {Period(Variant::Null(), Variant(m_door), c.Start, c.End,
                                                        QString(c.Description, QLatin1Char('k')))})
                                    .second;
        if (!c.Refusal) {
            EXPECT_EQ(refusal, QString());
            ++taken;
            continue;
        }
        EXPECT_TRUE(refusal.contains(QString::fromUtf8(c.Refusal))) << qPrintable(refusal);
    }
    // Grows by the accepted rows alone; a refused one that was stored after all would show here.
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM schedule")), periods + taken);
}

TEST_F(IntegrityTest, ABatchHoldsAtMostItsLimitOfRows) {
    const QString schedule = QString(WireNames::Table::Schedule);
    // One row more than the limit, all of them sound, so the number is the only thing to object
    // to.
    QList<TRow> rows(TServerTables::MaxBatchRows + 1, Period(Variant::Null(), Variant(m_door), 45000, 45001));
    const qint64 periods = Count(QStringLiteral("SELECT COUNT(*) FROM schedule"));
    EXPECT_TRUE(Apply(schedule, rows).second.contains(QLatin1String("Liiga palju muudatusi")));
    // The batch is refused whole, not cut down to the limit.
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM schedule")), periods);
    // One row fewer makes it exactly the limit, which is still allowed.
    rows.removeLast();
    EXPECT_EQ(Apply(schedule, rows).second, QString());
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM schedule")), periods + TServerTables::MaxBatchRows);
}

// Puts an impossible time into a copy of a door's parameters and tries to store it as an ordinary
// change.
TEST_F(IntegrityTest, ANodesStoredTimezoneIsHeldToTheTimesOfADay) {
    const Link::TObjectRecord stored = m_server->Objects().Find(m_door)->Record;
    for (const double bad : {std::nan(""), Inf, -Inf, 1e300, -0.25}) {
        SCOPED_TRACE(bad);
        // Decoded anew for each value, so the bad time of the round before is not still in it.
        std::unique_ptr<TCustomSysObject> object = TSiteObjects::Decode(stored);
        auto* door = dynamic_cast<TDoorProperties*>(dynamic_cast<TTypedNode&>(*object).Properties());
        ASSERT_TRUE(door);
        TStdTimezone timezone = door->PinFreeTimezone();
        // One day of the timezone gets 06:00 as its start and the bad value as its end. -0.25 is
        // finite but lies before midnight, so a test for infinity alone would let it through.
        timezone.SetDay(3, 0.25, bad);
        door->SetPinFreeTimezone(timezone);
        // Everything but the parameters stays as stored, so the timezone is the only change the
        // server sees.
        Link::TObjectRecord record = stored;
        TBufferProtocol params;
        object->WriteParams(params);
        record.Params = params.Data();
        QString refusal;
        try {
            m_server->StoreObject(SysObjectAction::Changed, record);
        } catch (const Exception& e) {
            refusal = e.Message();
        }
        EXPECT_TRUE(refusal.contains(QLatin1String("kellaaeg"))) << qPrintable(refusal);
        // The object in memory must be untouched too, not just the reply a refusal.
        EXPECT_EQ(m_server->Objects().Find(m_door)->Record.Params, stored.Params);
    }
}

// A site of the version before, holding what was stored before the checks: the upgrade mends what
// has a plain meaning, sets the rest aside with its reason and names it, and the site loads.
TEST_F(IntegrityTest, AnUpgradeMendsOrSetsAsideWhatNoOneCanUseAndNamesIt) {
    // The server and its store let go of the file before it is altered through a store of the
    // test's own.
    m_server.reset();
    m_store.reset();
    {
        TSiteStore store(m_path);
        const auto exec = [&](const QString& sql, const QVariantList& values = {}) {
            store.Exec(sql, values);
        };
        // These are undone first so that the upgrade has to add them again.
        exec(QStringLiteral("ALTER TABLE schedule DROP COLUMN changed_by"));
        exec(QStringLiteral("DROP TABLE set_aside"));
        // Row 900 names a door too wide for its column and 902 never ends. Rows 901 and 903 are
        // sound, and 903 has user 8 as its maker, which tells it apart when changed_by is filled.
        // The fourth bound value is the end of 902, the others are doors.
        exec(QStringLiteral("INSERT INTO schedule (id, user_id, door_id, zone_type, start_time, end_time)"
                            " VALUES (900, 7, ?, 4, 45000, 45001), (901, 7, ?, 4, 45000, 45001),"
                            " (902, 7, ?, 4, 45000, ?), (903, 8, ?, 4, 45000, 45001)"),
             {Wide + m_door, m_door, m_door, Inf, m_door});
        exec(QStringLiteral("INSERT INTO io_links (controller_id, io_number, door_id) VALUES (?, 12, ?)"),
             {m_module, Wide + m_door});
        // User 1 holds 101001; "+101001" is a second text of it, "+101077" of a card no one holds.
        exec(QStringLiteral("INSERT INTO cards (id, user_id, card_number, pos, expiration, notes) VALUES"
                            " (900, 2, '+101001', 900, NULL, NULL), (901, 3, '+0101077', 901, 'never', ?),"
                            " (902, 3, '-0', 902, NULL, NULL)"),
             {QString(5000, QLatin1Char('n'))});
        for (const QString& statement :
             UndoEventColumnsOfVersion10() + UndoCardColumnsOfVersion12() + UndoUserColumnsOfVersion11())
            exec(statement);
        // Written last: the number makes the next opening treat the file as version 8 and run the
        // upgrades after it.
        exec(QStringLiteral("PRAGMA user_version = 8"));
    }
    // The upgrade runs while Open builds the store, and it names the rows on the error stream, so
    // the capture has to surround that call.
    testing::internal::CaptureStderr();
    Open();
    const QString said = QString::fromStdString(testing::internal::GetCapturedStderr());
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM schedule WHERE id IN (900, 902)")), 0);
    // An old period has no record of who changed it, so its maker, user 8, is entered.
    EXPECT_EQ(Count(QStringLiteral("SELECT changed_by FROM schedule WHERE id = 903")), 8);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM io_links WHERE io_number = 12")), 0);
    // 900 repeats the number of a card already held and '-0' is no usable number, so both rows
    // leave the table.
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM cards WHERE id IN (900, 902)")), 0);
    QSqlQuery mended = m_store->Exec(QStringLiteral("SELECT card_number FROM cards WHERE id = 901"));
    ASSERT_TRUE(mended.next());
    // '+0101077' loses its sign and its leading zero. No other card has that number, so the row
    // can stay.
    EXPECT_EQ(mended.value(0).toString(), QStringLiteral("101077"));
    mended.finish();
    // The text 'never' is no date; the card is kept and its expiration emptied.
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM cards WHERE id = 901 AND expiration IS NULL")), 1);
    // Two periods, one link and two cards. The mended card is not among them.
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM set_aside")), 5);
    for (const char* named :
         {"schedule row 900", "schedule row 902", "io_links row", "cards row 900", "cards row 902"})
        EXPECT_TRUE(said.contains(QLatin1String(named))) << named << " not in: " << qPrintable(said);
    // What stays is what every reader can take.
    for (const TSchedulePeriod& p : m_server->Tables().SchedulePeriods())
        EXPECT_TRUE(std::isfinite(p.End)) << p.Id;
    // SQLite can hold text in a column meant for numbers, so the type of each stored value is
    // checked, not the column's declaration.
    EXPECT_EQ(
        Count(QStringLiteral(
            "SELECT COUNT(*) FROM cards WHERE expiration IS NOT NULL AND typeof(expiration) <> 'real'")),
        0);
    // The note of 5000 letters was cut to the limit. Equality shows both that none is longer and
    // that the text was shortened rather than dropped.
    EXPECT_EQ(Count(QStringLiteral("SELECT MAX(length(notes)) FROM cards")), StoreLimits::NotesLength);
}

} // namespace
