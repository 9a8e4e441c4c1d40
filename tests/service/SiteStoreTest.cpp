// The site file and the objects the service keeps from it, in process: what a damaged, older or
// interrupted file does at the start, and what a store refuses.
#include "service/SiteStore.h"
#include "DemoSiteTest.h"
#include "core/ClientMemTable.h"
#include "core/Exceptions.h"
#include "core/WireNames.h"
#include "model/AccessCommands.h"
#include "model/AccessCommon.h"
#include "model/AccessQueries.h"
#include "model/GroupDoorTemplate.h"
#include "model/SoyalConst.h"
#include "service/AccessEvents.h"
#include "service/DemoSite.h"
#include "service/LinkServer.h"
#include "service/QueryHandlers.h"
#include "service/SiteObjects.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <tuple>

namespace {

// A row of the Users table in its column order: ID, FIRST_NAME, LAST_NAME, USER_GROUP_ID,
// DEPARTMENT_ID, EMAIL, PHONE_NUMBER, OCCUPATION, EMPLOYEE_NUMBER, ENABLED, REVISION, FULLNAME.
QList<Variant> UserRow(const Variant& id, const Variant& first, const Variant& last = Variant(QString()),
                       const Variant& group = Variant::Null(), const Variant& department = Variant::Null()) {
    // The values are known by their place alone, and tests reach into the row by it: place 5 is
    // the e-mail, place 8 the employee number.
    return {id,
            first,
            last,
            group,
            department,
            Variant::Null(),
            Variant::Null(),
            Variant::Null(),
            Variant::Null(),
            Variant(true),
            Variant::Null(),
            Variant::Null()};
}

// Runs statements on the file through a connection of the test's own, as another program would.
class TRawSite {
public:
    // The counter gives each object a connection name of its own, raw-1, raw-2 and so on, because
    // Qt replaces a connection when its name is added again. A failure is noted with EXPECT, as
    // ASSERT cannot be used in a constructor.
    explicit TRawSite(const QString& path) : m_name(QStringLiteral("raw-%1").arg(++s_count)) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(path);
        EXPECT_TRUE(db.open()) << qPrintable(db.lastError().text());
    }
    ~TRawSite() {
        // The false asks for the connection without opening it again. The handle is a temporary
        // that is gone before removeDatabase runs; queries that came from Exec must be gone by
        // then too, which holds when they are declared after this object.
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
    }
    // Values are bound in order to the question marks. A statement that fails marks the test as
    // failed but does not stop it, and the query is returned all the same.
    QSqlQuery Exec(const QString& sql, const QVariantList& values = {}) {
        QSqlQuery q(QSqlDatabase::database(m_name));
        EXPECT_TRUE(q.prepare(sql)) << qPrintable(sql) << ": " << qPrintable(q.lastError().text());
        for (const QVariant& v : values)
            q.addBindValue(v);
        EXPECT_TRUE(q.exec()) << qPrintable(sql) << ": " << qPrintable(q.lastError().text());
        return q;
    }
    QVariant Value(const QString& sql, const QVariantList& values = {}) {
        QSqlQuery q = Exec(sql, values);
        // No row gives an invalid QVariant, which toInt turns into 0.
        return q.next() ? q.value(0) : QVariant();
    }

private:
    static inline int s_count = 0;
    QString m_name;
};

// An empty text means that the action went through. Exceptions of types other than these two go on
// to the test framework, which fails the test.
QString RefusalOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const Exception& e) {
        return e.Message();
    } catch (const TSiteStore::TRefused& e) {
        return e.Message();
    }
    return {};
}

// The settings are what the object itself writes. The description is set to null and the revision
// is left at its default, so a caller that changes a stored object has to carry both over, as
// WithMaster does.
Link::TObjectRecord RecordOf(TCustomSysObject& object, const QString& name) {
    Link::TObjectRecord r;
    r.ObjectType = object.ClassObjectType();
    r.TypeName = object.ObjectTypeName();
    r.ComponentId = SoyalComponentId;
    r.Id = object.Id();
    r.Name = name;
    r.Description = Variant::Null();
    TBufferProtocol params;
    object.WriteParams(params);
    r.Params = params.Data();
    return r;
}

// A null master puts the node directly on its channel. The record's id is that of a fresh node, so
// callers that need a certain id set it afterwards.
Link::TObjectRecord NodeRecord(qint32 channelId, const QString& name, const QString& type, quint8 index,
                               const Variant& masterId) {
    TTypedNode node;
    node.SetChannelId(channelId);
    node.SetNodeType(type);
    node.SetIndex(index);
    node.SetMasterId(masterId);
    return RecordOf(node, name);
}

// The stored node again with another master.
Link::TObjectRecord WithMaster(const Link::TObjectRecord& record, const Variant& masterId) {
    // The master is inside the encoded settings, so the record is decoded, changed and encoded
    // again. Description and revision are copied because RecordOf does not know them, and a change
    // has to carry the stored revision. A record that is no node is returned as it came, with the
    // test marked as failed.
    std::unique_ptr<TCustomSysObject> object = TSiteObjects::Decode(record);
    auto* node = dynamic_cast<TTypedNode*>(object.get());
    EXPECT_TRUE(node) << qPrintable(record.Name);
    if (!node) return record;
    node->SetMasterId(masterId);
    Link::TObjectRecord changed = RecordOf(*node, record.Name);
    changed.Description = record.Description;
    changed.Revision = record.Revision;
    return changed;
}

class SiteStoreTest : public ::testing::Test {
protected:
    // Each test has a folder of its own, and the path names a file that does not exist yet; the
    // first TSiteStore opened on it creates it.
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_path = m_dir.filePath(QStringLiteral("site.db"));
    }

    // Fills the site in one transaction and closes the store on return, so the test can then open,
    // copy or damage the file with no other connection on it.
    void MakeDemo(const QString& path) {
        TSiteStore store(path);
        TSiteStore::TTransaction transaction(store);
        FillDemoSite(store);
        transaction.Commit();
    }

    static const Link::TObjectRecord* Named(const TSiteObjects& objects, const QString& name) {
        // The pointer is taken from the entry that Find gives, not from the loop's record, which
        // may live no longer than its step of the walk. It points into the objects, so a caller
        // that stores something and compares afterwards must copy the record first.
        for (const Link::TObjectRecord& r : objects.Records())
            if (r.Name == name) return &objects.Find(r.Id)->Record;
        return nullptr;
    }
    // A missing name marks the test as failed and gives 0, so the caller goes on with an id that
    // names nothing.
    static qint32 IdOf(const TSiteObjects& objects, const QString& name) {
        const Link::TObjectRecord* r = Named(objects, name);
        EXPECT_TRUE(r) << "no object " << qPrintable(name);
        return r ? r->Id : 0;
    }
    // Sorted, so that comparisons do not depend on the order of the ids. Repeated ids stay
    // repeated, which lets a comparison also catch a node listed twice, and an id without an
    // object shows as its number.
    static QStringList NamesOf(const TSiteObjects& objects, const QList<qint32>& ids) {
        QStringList names;
        for (qint32 id : ids)
            names.append(objects.Find(id) ? objects.Find(id)->Record.Name : QString::number(id));
        names.sort();
        return names;
    }

    QTemporaryDir m_dir;
    QString m_path;
};

// --- master chains ---------------------------------------------------------------------------

TEST_F(SiteStoreTest, AMasterChainThatReturnsToTheNodeIsRefused) {
    MakeDemo(m_path);
    TSiteStore store(m_path);
    TLinkServer server(store, 1);
    TSiteObjects& objects = server.Objects();
    // The nodes are built into a chain: B is added under A, then C under B, all on the channel
    // that A is on.
    const qint32 a = IdOf(objects, QStringLiteral("Peamaja kontroller"));
    const qint32 channel = objects.Node(a)->ChannelId();
    server.StoreObject(SysObjectAction::Added, NodeRecord(channel, QStringLiteral("Teine kontroller"),
                                                          QStringLiteral("AR716E"), 4, a));
    const qint32 b = IdOf(objects, QStringLiteral("Teine kontroller"));
    server.StoreObject(SysObjectAction::Added, NodeRecord(channel, QStringLiteral("Kolmas kontroller"),
                                                          QStringLiteral("AR716E"), 3, b));
    const qint32 c = IdOf(objects, QStringLiteral("Kolmas kontroller"));

    // A under itself is refused by its own check, with the name of the constraint. The others
    // close a ring: A under B in two steps, A under C in three, and B under C in two with A left
    // outside the ring.
    const struct {
        const char* Node;
        qint32 Master;
        const char* Refusal;
    } cases[] = {
        {"Peamaja kontroller", a, "FK_ACCESS_NODES_MASTER"},
        {"Peamaja kontroller", b, "kontrollerite ahel"},
        {"Peamaja kontroller", c, "kontrollerite ahel"},
        {"Teine kontroller", c, "kontrollerite ahel"},
    };
    for (const auto& k : cases) {
        // A copy, not a reference: the last line of the loop compares it with what the objects
        // hold after the refusal.
        const Link::TObjectRecord stored = *Named(objects, QString::fromUtf8(k.Node));
        const QString refusal =
            RefusalOf([&] { server.StoreObject(SysObjectAction::Changed, WithMaster(stored, k.Master)); });
        EXPECT_TRUE(refusal.contains(QLatin1String(k.Refusal))) << k.Node << ": " << qPrintable(refusal);
        EXPECT_EQ(Named(objects, QString::fromUtf8(k.Node))->Params, stored.Params) << k.Node;
    }
    // A chain that goes elsewhere is no cycle.
    server.StoreObject(SysObjectAction::Changed,
                       WithMaster(*Named(objects, QStringLiteral("Kolmas kontroller")), a));
    // C has moved from B to A. No ring arises, because A itself still hangs on the channel.
    EXPECT_EQ(objects.Node(c)->MasterId().ToInt(), a);

    // B and C now both hang directly on A, beside its two doors. A is not among its own
    // dependents.
    EXPECT_EQ(NamesOf(objects, objects.Dependents(a)),
              QStringList({QStringLiteral("Fuajee uks"), QStringLiteral("Kolmas kontroller"),
                           QStringLiteral("Teine kontroller"), QStringLiteral("Trepikoja uks")}));
}

// The file holds A under B and B under A, as stores before the chain check could leave it.
class CycleInFileTest : public SiteStoreTest {
protected:
    // The server refuses a ring, so one is made past it. The record of A under B is only built
    // here, never stored; once store and server are closed, its settings are written over those of
    // A by plain SQL.
    void SetUp() override {
        SiteStoreTest::SetUp();
        MakeDemo(m_path);
        {
            TSiteStore store(m_path);
            TLinkServer server(store, 1);
            const qint32 a = IdOf(server.Objects(), QStringLiteral("Peamaja kontroller"));
            server.StoreObject(SysObjectAction::Added, NodeRecord(server.Objects().Node(a)->ChannelId(),
                                                                  QStringLiteral("Teine kontroller"),
                                                                  QStringLiteral("AR716E"), 4, a));
            const qint32 b = IdOf(server.Objects(), QStringLiteral("Teine kontroller"));
            // At this point B is already stored under A, so this record is the half that closes
            // the ring.
            m_cycle = WithMaster(*Named(server.Objects(), QStringLiteral("Peamaja kontroller")), b);
            m_a = a;
            m_b = b;
        }
        TRawSite raw(m_path);
        raw.Exec(QStringLiteral("UPDATE sys_objects SET params = ? WHERE id = ?"), {m_cycle.Params, m_a});
    }

    // The record of A with B as its master, whose settings SetUp writes into the file.
    Link::TObjectRecord m_cycle;
    qint32 m_a = 0;
    qint32 m_b = 0;
};

// The walk over the masters has no natural end in a ring. From A it finds the two doors and B, and
// from B it comes back to A, where it must stop and not list A again.
TEST_F(CycleInFileTest, LoadsAndItsDependentsEndWithEveryNodeOnce) {
    TSiteStore store(m_path);
    TLinkServer server(store, 1);
    const TSiteObjects& objects = server.Objects();
    ASSERT_EQ(objects.Node(m_a)->MasterId().ToInt(), m_b);
    const QStringList underA{QStringLiteral("Fuajee uks"), QStringLiteral("Teine kontroller"),
                             QStringLiteral("Trepikoja uks")};
    EXPECT_EQ(NamesOf(objects, objects.Dependents(m_a)), underA);
    // Seen from B, the same ring gives A and the doors of A. The node asked about is left out here
    // too.
    EXPECT_EQ(NamesOf(objects, objects.Dependents(m_b)),
              QStringList({QStringLiteral("Fuajee uks"), QStringLiteral("Peamaja kontroller"),
                           QStringLiteral("Trepikoja uks")}));
    // Deleting the channel takes the cycle with it, each node once.
    const QList<qint32> ofChannel = objects.Dependents(objects.Node(m_a)->ChannelId());
    EXPECT_EQ(ofChannel.count(m_a), 1);
    EXPECT_EQ(ofChannel.count(m_b), 1);
}

TEST_F(CycleInFileTest, IsMendedByStoringANodeWithoutTheCycleOrByDeletingIt) {
    // Gone holds the names that must be missing afterwards. Each of the two nodes is below the
    // other, so deleting either one takes both, and the two doors of A with them.
    const struct {
        const char* What;
        std::function<void(TLinkServer&)> Mend;
        QStringList Gone;
    } cases[] = {
        {"A on the channel again",
         [&](TLinkServer& s) {
             s.StoreObject(SysObjectAction::Changed,
                           WithMaster(s.Objects().Find(m_a)->Record, Variant::Null()));
         },
         {}},
        {"A deleted",
         [&](TLinkServer& s) { s.StoreObject(SysObjectAction::Deleting, s.Objects().Find(m_a)->Record); },
         {QStringLiteral("Fuajee uks"), QStringLiteral("Peamaja kontroller"),
          QStringLiteral("Teine kontroller"), QStringLiteral("Trepikoja uks")}},
        {"B deleted",
         [&](TLinkServer& s) { s.StoreObject(SysObjectAction::Deleting, s.Objects().Find(m_b)->Record); },
         {QStringLiteral("Fuajee uks"), QStringLiteral("Peamaja kontroller"),
          QStringLiteral("Teine kontroller"), QStringLiteral("Trepikoja uks")}},
    };
    for (const auto& k : cases) {
        const QString copy = m_dir.filePath(QStringLiteral("mend.db"));
        // QFile::copy does not write over a file that exists, so the copy of the case before is
        // removed first. Each case thus starts from the same broken file.
        QFile::remove(copy);
        ASSERT_TRUE(QFile::copy(m_path, copy));
        {
            TSiteStore store(copy);
            TLinkServer server(store, 1);
            EXPECT_TRUE(RefusalOf([&] { k.Mend(server); }).isEmpty()) << k.What;
        }
        // A second store and server on the copy: what is checked below comes from the file and not
        // from the objects that the mending server held in memory.
        TSiteStore store(copy);
        TLinkServer server(store, 1);
        const TSiteObjects& objects = server.Objects();
        // Compares both ways: a name in Gone must be missing, and a name outside it must still be
        // there.
        for (const QString& name : {QStringLiteral("Fuajee uks"), QStringLiteral("Peamaja kontroller"),
                                    QStringLiteral("Teine kontroller"), QStringLiteral("Trepikoja uks")})
            EXPECT_EQ(Named(objects, name) == nullptr, k.Gone.contains(name))
                << k.What << ": " << qPrintable(name);
        if (k.Gone.isEmpty()) {
            // With A back on the channel the ring is open, yet B still hangs on A and stays among
            // its dependents.
            EXPECT_FALSE(objects.Node(m_a)->HasMasterId());
            EXPECT_EQ(NamesOf(objects, objects.Dependents(m_a)),
                      QStringList({QStringLiteral("Fuajee uks"), QStringLiteral("Teine kontroller"),
                                   QStringLiteral("Trepikoja uks")}));
        }
    }
}

// --- interrupted commits ------------------------------------------------------------------------

// What a kill during a commit left behind: the file with part of a transaction written and the
// rollback journal that undoes it, as the service of a rollback-journal file left them.
TEST_F(SiteStoreTest, AFileLeftWithAHotJournalIsRecoveredWhenOpened) {
    MakeDemo(m_path);
    QStringList names;
    {
        // The names as they were before the broken transaction, in the order LoadObjects gives
        // them; the recovered file is compared with them at the end.
        TSiteStore store(m_path);
        for (const Link::TObjectRecord& r : store.LoadObjects())
            names.append(r.Name);
    }
    const QString crashed = m_dir.filePath(QStringLiteral("crashed.db"));
    {
        TRawSite raw(m_path);
        // In this mode SQLite writes the old content of pages to a journal beside the file and the
        // new content into the file itself. A write-ahead log would leave the file untouched until
        // a checkpoint, and there would be nothing to undo.
        raw.Exec(QStringLiteral("PRAGMA journal_mode = DELETE"));
        // A small cache, so that the changed pages reach the file before the commit.
        raw.Exec(QStringLiteral("PRAGMA cache_size = 10"));
        raw.Exec(QStringLiteral("BEGIN"));
        raw.Exec(QStringLiteral("UPDATE sys_objects SET name = name || ' (pooleli)'"));
        // 400 texts of 2000 characters make about 800 000 bytes. That is far more than ten pages
        // can hold, so SQLite has to write changed pages out in the middle of the transaction.
        for (int i = 0; i < 400; ++i)
            raw.Exec(
                QStringLiteral(
                    "INSERT INTO events (time, component, code, object_id, text) VALUES (0, 0, 0, 0, ?)"),
                {QString(2000, QLatin1Char('x'))});
        // The copies are taken while the transaction is open. An empty journal would mean that
        // there was nothing to roll back, and the rest of the test would prove nothing.
        ASSERT_TRUE(QFileInfo(m_path + QStringLiteral("-journal")).size() > 0);
        ASSERT_TRUE(QFile::copy(m_path, crashed));
        // SQLite looks for a journal under the name of the database with -journal added, so the
        // copy's journal must be renamed along with the copy.
        ASSERT_TRUE(QFile::copy(m_path + QStringLiteral("-journal"), crashed + QStringLiteral("-journal")));
        raw.Exec(QStringLiteral("ROLLBACK"));
    }
    std::unique_ptr<TSiteStore> store;
    // Opening is what sets off the recovery. The store is kept outside the lambda so that it can
    // be read from afterwards.
    const QString refusal = RefusalOf([&] { store = std::make_unique<TSiteStore>(crashed); });
    ASSERT_TRUE(store) << qPrintable(refusal);
    QStringList recovered;
    for (const Link::TObjectRecord& r : store->LoadObjects())
        recovered.append(r.Name);
    // None of the names ends in the added text any more: the update that had partly reached the
    // file is undone.
    EXPECT_EQ(recovered, names);
    QSqlQuery events = store->Exec(QStringLiteral("SELECT COUNT(*) FROM events"));
    ASSERT_TRUE(events.next());
    EXPECT_EQ(events.value(0).toInt(), 0);
    EXPECT_FALSE(QFileInfo::exists(crashed + QStringLiteral("-journal")));
    // From now on a commit is in the write-ahead log and synced before it is acknowledged.
    QSqlQuery mode = store->Exec(QStringLiteral("PRAGMA journal_mode"));
    ASSERT_TRUE(mode.next());
    EXPECT_EQ(mode.value(0).toString(), QStringLiteral("wal"));
    QSqlQuery sync = store->Exec(QStringLiteral("PRAGMA synchronous"));
    ASSERT_TRUE(sync.next());
    // 2 is SQLite's number for FULL.
    EXPECT_EQ(sync.value(0).toInt(), 2);
}

// --- schema versions ---------------------------------------------------------------------------

// The first schema, as its files were written.
const char* const FirstSchema[] = {
    "CREATE TABLE meta (key TEXT PRIMARY KEY, value TEXT NOT NULL)",
    "CREATE TABLE sys_objects (id INTEGER PRIMARY KEY, object_type TEXT NOT NULL, type_name TEXT NOT NULL,"
    " component INTEGER NOT NULL, name TEXT NOT NULL, enabled INTEGER NOT NULL, description BLOB NOT NULL,"
    " params BLOB NOT NULL, CONSTRAINT UNQ_SYS_OBJECTS_NAME UNIQUE (object_type, name))",
    "CREATE TABLE accounts (id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE, account_class INTEGER NOT "
    "NULL,"
    " salt BLOB NOT NULL, hash BLOB NOT NULL, iterations INTEGER NOT NULL)",
    "CREATE TABLE user_groups (id INTEGER PRIMARY KEY, name TEXT NOT NULL, description TEXT)",
    "CREATE TABLE users (id INTEGER PRIMARY KEY, name TEXT NOT NULL,"
    " user_group_id INTEGER REFERENCES user_groups(id), department TEXT, enabled INTEGER NOT NULL DEFAULT 1)",
    "CREATE TABLE cards (id INTEGER PRIMARY KEY, user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE "
    "CASCADE,"
    " card_number TEXT NOT NULL, pos INTEGER NOT NULL, pin INTEGER,"
    " CONSTRAINT UNQ_ACCESS_CARDS_NUMBER UNIQUE (card_number), CONSTRAINT UNQ_ACCESS_CARDS_POS UNIQUE (pos),"
    " CONSTRAINT EX_SOYAL_5 CHECK (pos BETWEEN 1 AND 15000))",
    "CREATE TABLE holidays (id INTEGER PRIMARY KEY, day REAL NOT NULL UNIQUE, name TEXT NOT NULL)",
    "CREATE TABLE io_links (id INTEGER PRIMARY KEY, controller_id INTEGER NOT NULL, io_number INTEGER NOT "
    "NULL,"
    " door_id INTEGER, enabled INTEGER NOT NULL DEFAULT 1, io_status INTEGER, door_cmd INTEGER,"
    " CONSTRAINT CHK_IO_LINKS_IO_NUMBER CHECK (io_number BETWEEN 1 AND 16),"
    " CONSTRAINT UNQ_ACCESS_IO_LINKS UNIQUE (controller_id, io_number))",
    "CREATE TABLE events (id INTEGER PRIMARY KEY AUTOINCREMENT, time REAL NOT NULL, component INTEGER NOT "
    "NULL,"
    " code INTEGER NOT NULL, object_id INTEGER NOT NULL, text TEXT NOT NULL, card TEXT)",
};

// A file of the first schema with a little of everything in it; extra statements run after it.
void MakeFirstVersionSite(const QString& path, const QStringList& extra = {}) {
    TRawSite raw(path);
    for (const char* statement : FirstSchema)
        raw.Exec(QString::fromLatin1(statement));
    raw.Exec(QStringLiteral("INSERT INTO meta (key, value) VALUES ('created', '45000.5')"));
    TCustomChannel channel;
    channel.SetId(1);
    channel.SetAddress(QStringLiteral("192.0.2.1:1621"));
    Link::TObjectRecord c = RecordOf(channel, QStringLiteral("Vana kanal"));
    Link::TObjectRecord n =
        NodeRecord(1, QStringLiteral("Vana kontroller"), QStringLiteral("AR716E"), 1, Variant::Null());
    // The column may not be NULL and holds an encoded value, so an absent description is stored as
    // the bytes of a null Variant.
    TBufferProtocol nullDescription;
    nullDescription.WriteVariant(Variant::Null());
    // The ids in the table come from these pairs, not from the records. They fit the other rows:
    // the node names channel 1, and the link and the event below name node 2.
    for (const auto& [id, r] : {std::pair{1, c}, std::pair{2, n}})
        raw.Exec(
            QStringLiteral("INSERT INTO sys_objects VALUES (?, ?, ?, ?, ?, 1, ?, ?)"),
            {id, r.ObjectType, r.TypeName, int(r.ComponentId), r.Name, nullDescription.Data(), r.Params});
    raw.Exec(QStringLiteral("INSERT INTO accounts VALUES (1, 'vana', 3, X'01', X'02', 10)"));
    raw.Exec(QStringLiteral("INSERT INTO user_groups VALUES (1, 'Töötajad', NULL)"));
    raw.Exec(QStringLiteral("INSERT INTO users VALUES (1, 'Mari Tamm', 1, 'Haldus', 1)"));
    // 65537 is 65536 + 1, which the upgrade rewrites as site 1, number 1.
    raw.Exec(QStringLiteral("INSERT INTO cards VALUES (1, 1, '65537', 1, 1234)"));
    raw.Exec(QStringLiteral("INSERT INTO holidays VALUES (1, 45000, 'Jõulud')"));
    raw.Exec(QStringLiteral("INSERT INTO io_links VALUES (1, 2, 1, 2, 1, 1, 0)"));
    raw.Exec(QStringLiteral("INSERT INTO events VALUES (1, 45000.25, 0, 100, 2, 'vana sündmus', NULL)"));
    for (const QString& statement : extra)
        raw.Exec(statement);
    // With the store's application id and version 1 the file passes for a site of the first
    // schema, so opening it with TSiteStore starts the upgrade.
    raw.Exec(QStringLiteral("PRAGMA application_id = %1").arg(TSiteStore::ApplicationId));
    raw.Exec(QStringLiteral("PRAGMA user_version = 1"));
}

// Everything a first-version file holds, as one text to compare; the columns later versions add
// are left out.
QString ContentOf(const QString& path) {
    TRawSite raw(path);
    QString content;
    // A user's name and department text are its first and last names and its department after
    // the upgrade that split them.
    const bool split = raw.Value(QStringLiteral("SELECT COUNT(*) FROM pragma_table_info('users')"
                                                " WHERE name = 'first_name'"))
                           .toInt() == 1;
    for (const char* table : {"meta", "sys_objects", "accounts", "user_groups", "users", "cards", "holidays",
                              "io_links", "events"}) {
        // Card numbers are rewritten by an upgrade into the text the cards page holds.
        const QLatin1String columns(
            qstrcmp(table, "sys_objects") == 0
                ? "id, object_type, type_name, component, name, enabled, description, params"
            : qstrcmp(table, "users") == 0
                ? (split ? "id, trim(first_name || ' ' || last_name), user_group_id,"
                           " (SELECT d.name FROM departments d WHERE d.id = department_id), enabled"
                         : "id, name, user_group_id, department, enabled")
            : qstrcmp(table, "cards") == 0  ? "id, user_id, pos, pin"
            : qstrcmp(table, "events") == 0 ? "id, time, component, code, object_id, text, card"
                                            : "*");
        // Sorting by the first column, the id or the key in meta, makes the text independent of
        // the order in which an upgrade may have copied the rows.
        QSqlQuery q =
            raw.Exec(QStringLiteral("SELECT %1 FROM %2 ORDER BY 1").arg(columns, QLatin1String(table)));
        while (q.next()) {
            content += QLatin1String(table);
            // In hexadecimal, so blobs and texts are compared byte for byte and no value can be
            // taken for a separator. A NULL and an empty text look the same here.
            for (int i = 0; i < q.record().count(); ++i)
                content += QLatin1Char('|') + q.value(i).toByteArray().toHex();
            content += QLatin1Char('\n');
        }
    }
    return content;
}

TEST_F(SiteStoreTest, AFileOfTheFirstSchemaIsUpgradedInPlaceWithItsData) {
    MakeFirstVersionSite(m_path);
    // Taken before the first opening, since TSiteStore upgrades the file as it opens it.
    const QString before = ContentOf(m_path);
    ASSERT_FALSE(before.isEmpty());
    {
        TSiteStore store(m_path);
        QSqlQuery version = store.Exec(QStringLiteral("PRAGMA user_version"));
        ASSERT_TRUE(version.next());
        EXPECT_EQ(version.value(0).toInt(), TSiteStore::SchemaVersion);
        // Guards the test itself: with a current version of 1 nothing would be upgraded, and the
        // comparisons would hold by themselves.
        EXPECT_GT(TSiteStore::SchemaVersion, 1);
        const QList<Link::TObjectRecord> objects = store.LoadObjects();
        ASSERT_EQ(objects.size(), 2);
        EXPECT_EQ(objects.at(1).Name, QStringLiteral("Vana kontroller"));
        EXPECT_TRUE(TSiteObjects::Decode(objects.at(1)));
        // Its objects start at the first revision, and a change must carry it.
        EXPECT_EQ(objects.at(1).Revision, 1);
        // The stored revision is 1, so a change that says it was made from revision 0 must be
        // refused.
        Link::TObjectRecord stale = objects.at(1);
        stale.Revision = 0;
        EXPECT_THROW(store.UpdateObject(stale), EVeskoraReplyError);
        EXPECT_TRUE(store.FindAccount(QStringLiteral("vana")));
        EXPECT_DOUBLE_EQ(store.Created(), 45000.5);
        // It takes new data as a new file does.
        store.Exec(QStringLiteral(
            "INSERT INTO users (first_name, last_name, user_group_id) VALUES ('Jaan', 'Kask', 1)"));
        // The row is taken out again, or the comparison of the contents below would find a user
        // that was not there before.
        store.Exec(QStringLiteral("DELETE FROM users WHERE first_name = 'Jaan'"));
    }
    EXPECT_EQ(ContentOf(m_path), before);

    // An upgraded file and a new one have the same schema.
    const QString fresh = m_dir.filePath(QStringLiteral("fresh.db"));
    { TSiteStore store(fresh); }
    // Compares the CREATE statements as SQLite keeps them, text for text. An upgrade step
    // therefore has to leave the same wording as the creation of a new file, not merely the same
    // columns.
    const auto schemaOf = [](const QString& path) {
        TRawSite raw(path);
        QStringList sql;
        QSqlQuery q =
            raw.Exec(QStringLiteral("SELECT type, name, sql FROM sqlite_master ORDER BY type, name"));
        while (q.next())
            sql.append(q.value(0).toString() + QLatin1Char(' ') + q.value(1).toString() + QLatin1Char(' ') +
                       q.value(2).toString());
        return sql;
    };
    EXPECT_EQ(schemaOf(m_path), schemaOf(fresh));
}

TEST_F(SiteStoreTest, AnUpgradedFileHoldsItsCardsAsTheCardsPageTypesThemAndItsUsersInTheirGroups) {
    // The second user has no group and a plain card, so each of the two rules below also has a row
    // to which it does not apply.
    MakeFirstVersionSite(m_path, {QStringLiteral("INSERT INTO users VALUES (2, 'Jaan Kask', NULL, NULL, 1)"),
                                  QStringLiteral("INSERT INTO cards VALUES (2, 2, '1234', 2, NULL)")});
    TSiteStore store(m_path);
    // Site 1 number 1 under card format 0; a value below 65536 stays plain.
    QSqlQuery cards =
        store.Exec(QStringLiteral("SELECT card_number, access_mode, guard FROM cards ORDER BY id"));
    ASSERT_TRUE(cards.next());
    EXPECT_EQ(cards.value(0).toString(), QStringLiteral("100001"));
    // Checking the number again gives the same text, so the upgrade has left it in the form that
    // the check itself produces.
    EXPECT_EQ(CheckCardNumber(cards.value(0).toString(), 0), cards.value(0).toString());
    // The old table had neither column; 4 and 0 are what the upgrade gives to a card from it.
    EXPECT_EQ(cards.value(1).toInt(), 4);
    EXPECT_EQ(cards.value(2).toInt(), 0);
    ASSERT_TRUE(cards.next());
    EXPECT_EQ(cards.value(0).toString(), QStringLiteral("1234"));
    cards.finish();
    QSqlQuery members = store.Exec(QStringLiteral("SELECT user_id, user_group_id FROM user_group_members"));
    ASSERT_TRUE(members.next());
    // User 1 had group 1 in its own row and becomes a member of it. User 2 had none, so no second
    // row may follow.
    EXPECT_EQ(members.value(0).toInt(), 1);
    EXPECT_EQ(members.value(1).toInt(), 1);
    EXPECT_FALSE(members.next());
}

TEST_F(SiteStoreTest, AnUpgradeThatFailsLeavesTheFileAsItWas) {
    // Something of the file is in the way of the upgrade: its first step fails, then so does the whole.
    const QString later = m_dir.filePath(QStringLiteral("later.db"));
    MakeFirstVersionSite(m_path);
    { TSiteStore store(later); }
    QStringList indexes;
    {
        TRawSite raw(later);
        // Takes the names of the indexes that a current file has. SQLite keeps no SQL text for the
        // indexes it makes itself for UNIQUE and PRIMARY KEY, so the condition leaves those out.
        QSqlQuery q = raw.Exec(QStringLiteral(
            "SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL ORDER BY name"));
        while (q.next())
            indexes.append(q.value(0).toString());
    }
    ASSERT_FALSE(indexes.isEmpty());
    QFile::remove(m_path);
    // Tables and indexes share one set of names in SQLite, so a table with the name of an index
    // makes the upgrade fail when it comes to create that index.
    MakeFirstVersionSite(m_path, {QStringLiteral("CREATE TABLE %1 (x)").arg(indexes.last())});
    const QString before = ContentOf(m_path);
    // The store exists only within the lambda, so the file is closed again before the raw
    // connection looks at it.
    const QString refusal = RefusalOf([&] { TSiteStore store(m_path); });
    EXPECT_FALSE(refusal.isEmpty());
    TRawSite raw(m_path);
    EXPECT_EQ(raw.Value(QStringLiteral("PRAGMA user_version")).toInt(), 1);
    // Indexes that the upgrade may have made before it failed must be gone as well; one left
    // behind would stand in the way of the next attempt.
    for (const QString& index : indexes)
        EXPECT_EQ(
            raw.Value(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name = ?"),
                      {index})
                .toInt(),
            0);
    EXPECT_EQ(ContentOf(m_path), before);
}

TEST_F(SiteStoreTest, AFileOfALaterSchemaIsRefusedUntouched) {
    { TSiteStore store(m_path); }
    {
        TRawSite raw(m_path);
        // One above the highest version this store knows, as a newer service would leave it.
        raw.Exec(QStringLiteral("PRAGMA user_version = %1").arg(TSiteStore::SchemaVersion + 1));
    }
    const QString refusal = RefusalOf([&] { TSiteStore store(m_path); });
    // The refusal has to name the version it found, and the file must still carry that number
    // afterwards.
    EXPECT_TRUE(refusal.contains(QString::number(TSiteStore::SchemaVersion + 1))) << qPrintable(refusal);
    TRawSite raw(m_path);
    EXPECT_EQ(raw.Value(QStringLiteral("PRAGMA user_version")).toInt(), TSiteStore::SchemaVersion + 1);
}

// --- undecodable values -----------------------------------------------------------------------

TEST_F(SiteStoreTest, AnObjectWhoseValueDoesNotDecodeIsNamedAndTheStartGoesOnWithoutIt) {
    MakeDemo(m_path);
    TBufferProtocol cut; // a text of 40 bytes of which 3 are there
    cut.WriteByte(quint8(Variant::Type::String));
    cut.WriteInt(40);
    cut.WriteBytes(QByteArrayLiteral("abc"));
    {
        TRawSite raw(m_path);
        // Three kinds of damage: a description with an unreadable first byte, one cut short after
        // its length, and settings that do not decode. The first two cost the object, the third
        // only its model.
        raw.Exec(QStringLiteral("UPDATE sys_objects SET description = X'EE' WHERE name = 'Peauks'"));
        raw.Exec(QStringLiteral("UPDATE sys_objects SET description = ? WHERE name = 'Ladu'"), {cut.Data()});
        raw.Exec(QStringLiteral("UPDATE sys_objects SET params = X'0102' WHERE name = 'Serveriruum'"));
    }
    TSiteStore store(m_path);
    std::unique_ptr<TLinkServer> server;
    // What was left out is told on the error output and not by an exception, so the output is
    // caught while the server reads the site.
    testing::internal::CaptureStderr();
    const QString refusal = RefusalOf([&] { server = std::make_unique<TLinkServer>(store, 1); });
    const QString said = QString::fromStdString(testing::internal::GetCapturedStderr());
    ASSERT_TRUE(server) << qPrintable(refusal);
    for (const char* name : {"Peauks", "Ladu", "Serveriruum"})
        EXPECT_TRUE(said.contains(QString::fromUtf8(name))) << name << " not in: " << qPrintable(said);
    const TSiteObjects& objects = server->Objects();
    EXPECT_FALSE(Named(objects, QStringLiteral("Peauks")));
    EXPECT_FALSE(Named(objects, QStringLiteral("Ladu")));
    // Settings that do not decode keep their record, as before.
    ASSERT_TRUE(Named(objects, QStringLiteral("Serveriruum")));
    // The entry is there with its record, but its Object is null; code that walks the entries has
    // to allow for that.
    EXPECT_FALSE(objects.Find(IdOf(objects, QStringLiteral("Serveriruum")))->Object);
    EXPECT_TRUE(objects.Node(IdOf(objects, QStringLiteral("Peamaja kontroller"))));
    // The server and a plain load leave out the same rows, so their counts agree.
    EXPECT_EQ(objects.Records().size(), store.LoadObjects().size());
}

TEST_F(SiteStoreTest, ADamagedPageIsRefusedWhetherThePagesAreCheckedBeforeOrAlongsideTheReading) {
    MakeDemo(m_path);
    DamageTheNameIndex(m_path);
    using TPageCheck = TSiteStore::TPageCheck;
    for (const TPageCheck check : {TPageCheck::Before, TPageCheck::Alongside}) {
        // A copy for each way of checking, named after its number, so what one opening does to the
        // file cannot influence the other.
        const QString copy = m_dir.filePath(QStringLiteral("copy%1.db").arg(int(check)));
        ASSERT_TRUE(QFile::copy(m_path, copy));
        // The server is built on the store and is declared after it, so it is destroyed first.
        std::unique_ptr<TSiteStore> store;
        std::unique_ptr<TLinkServer> server;
        const QString refusal = RefusalOf([&] {
            store = std::make_unique<TSiteStore>(copy, check);
            server = std::make_unique<TLinkServer>(*store, 1);
        });
        EXPECT_FALSE(server) << int(check);
        EXPECT_TRUE(refusal.contains(QLatin1String("is damaged")))
            << int(check) << ": " << qPrintable(refusal);
        // Checked alongside, the file opens and the server is refused once it has read the objects.
        EXPECT_EQ(bool(store), check == TPageCheck::Alongside);
    }
    // A sound file checked alongside is served, and awaiting the check again says nothing new.
    const QString sound = m_dir.filePath(QStringLiteral("sound.db"));
    MakeDemo(sound);
    TSiteStore store(sound, TPageCheck::Alongside);
    std::unique_ptr<TLinkServer> server;
    const QString refusal = RefusalOf([&] { server = std::make_unique<TLinkServer>(store, 1); });
    ASSERT_TRUE(server) << qPrintable(refusal);
    // The server has already waited for the result while it was built. Asking again must neither
    // hang nor bring a refusal.
    EXPECT_EQ(RefusalOf([&] { store.AwaitCheck(); }), QString());
    EXPECT_EQ(server->Objects().Records().size(), store.LoadObjects().size());
}

// --- what a store refuses -----------------------------------------------------------------------

class StoreRefusalTest : public SiteStoreTest {
protected:
    void SetUp() override {
        SiteStoreTest::SetUp();
        MakeDemo(m_path);
        m_store = std::make_unique<TSiteStore>(m_path);
        m_server = std::make_unique<TLinkServer>(*m_store, 1);
    }
    void TearDown() override {
        // The server goes first, because it was built on the store and must not outlive it.
        m_server.reset();
        m_store.reset();
    }
    TSiteObjects& Objects() { return m_server->Objects(); }
    // The refusal of the store, or empty when it was stored; a refused store leaves the site as it was.
    // A change as made from the object as it is now: only its texts are to be judged.
    QString Store(int action, Link::TObjectRecord record) {
        // Cases in a row change the same object, and each accepted one moves its revision on. With
        // the revision from the start of the test, a later case would be refused as out of date
        // before its texts were looked at. A record without a stored object keeps its own.
        if (const TSiteObjects::TEntry* now = m_server->Objects().Find(record.Id))
            record.Revision = now->Record.Revision;
        // Read from the file and not from the server's objects, so a refusal that came after the
        // row was written would show below.
        const QList<Link::TObjectRecord> before = m_store->LoadObjects();
        const QString refusal = RefusalOf([&] { m_server->StoreObject(action, record); });
        if (!refusal.isEmpty()) {
            const QList<Link::TObjectRecord> after = m_store->LoadObjects();
            EXPECT_EQ(after.size(), before.size());
            for (qsizetype i = 0; i < std::min(after.size(), before.size()); ++i) {
                EXPECT_EQ(after.at(i).Name, before.at(i).Name);
                EXPECT_EQ(after.at(i).Params, before.at(i).Params);
            }
        }
        return refusal;
    }

    std::unique_ptr<TSiteStore> m_store;
    std::unique_ptr<TLinkServer> m_server;
};

TEST_F(StoreRefusalTest, EveryTextHasItsLimit) {
    // Copies, as the objects behind these pointers change with each case that is stored.
    const Link::TObjectRecord node = *Named(Objects(), QStringLiteral("Serveriruum"));
    const Link::TObjectRecord channel = *Named(Objects(), QStringLiteral("Kontor"));
    // Takes the record by value, so each case changes its own copy and the starting record stays
    // as it is.
    const auto changed = [](Link::TObjectRecord r, const std::function<void(Link::TObjectRecord&)>& change) {
        change(r);
        return r;
    };
    // For texts inside the encoded settings: the node is decoded, changed and encoded again. Its
    // name is kept, so the text that was changed is the one to be judged.
    const auto withNode = [&](const std::function<void(TTypedNode&)>& change) {
        std::unique_ptr<TCustomSysObject> o = TSiteObjects::Decode(node);
        change(dynamic_cast<TTypedNode&>(*o));
        return RecordOf(*o, node.Name);
    };
    const auto withAddress = [&](int length) {
        std::unique_ptr<TCustomSysObject> o = TSiteObjects::Decode(channel);
        dynamic_cast<TCustomChannel&>(*o).SetAddress(QString(length, QLatin1Char('a')));
        return RecordOf(*o, channel.Name);
    };
    // This letter takes two bytes in UTF-8, so a limit counted in bytes would refuse a name that
    // is exactly at the limit in characters.
    const QString name(StoreLimits::NameLength, QChar(0x00F5)); // õ: a character, not a byte
    const struct {
        const char* What;
        Link::TObjectRecord Record;
        const char* Refusal; // none: stored
    } cases[] = {
        {"name at the limit", changed(node, [&](auto& r) { r.Name = name; }), nullptr},
        {"name over it", changed(node, [&](auto& r) { r.Name = name + QLatin1Char('x'); }), "Nimi"},
        {"description at the limit",
         changed(node,
                 [](auto& r) {
                     r.Description = Variant(QString(StoreLimits::DescriptionLength, QLatin1Char('d')));
                 }),
         nullptr},
        {"description over it",
         changed(node,
                 [](auto& r) {
                     r.Description = Variant(QString(StoreLimits::DescriptionLength + 1, QLatin1Char('d')));
                 }),
         "Kirjeldus"},
        {"type name",
         changed(node,
                 [](auto& r) { r.TypeName = QString(StoreLimits::TypeNameLength + 1, QLatin1Char('t')); }),
         "Tüübi nimi"},
        {"address at the limit", withAddress(StoreLimits::AddressLength), nullptr},
        {"address over it", withAddress(StoreLimits::AddressLength + 1), "Aadress"},
        {"identifier", withNode([](TTypedNode& n) {
             n.SetIdentifier(Variant(QString(StoreLimits::ValueLength + 1, QLatin1Char('i'))));
         }),
         "Identifikaator"},
        {"latitude as a long text", withNode([](TTypedNode& n) {
             n.SetLatitude(Variant(QString(StoreLimits::ValueLength + 1, QLatin1Char('1'))));
         }),
         "Pikkuskraad"},
        {"settings too large",
         changed(changed(node, [](auto& r) { r.ObjectType = QStringLiteral("Camera"); }),
                 [](auto& r) { r.Params = QByteArray(StoreLimits::ParamsBytes + 1, 'p'); }),
         "Seaded"},
    };
    for (const auto& k : cases) {
        // Records of the node's or the channel's type change the object they were made from. The
        // one turned into a Camera has no stored object of its type to change and is sent as a new
        // one.
        const int action = k.Record.ObjectType == node.ObjectType || k.Record.ObjectType == channel.ObjectType
                               ? SysObjectAction::Changed
                               : SysObjectAction::Added;
        const QString refusal = Store(action, k.Record);
        if (!k.Refusal) {
            EXPECT_TRUE(refusal.isEmpty()) << k.What << ": " << qPrintable(refusal);
            continue;
        }
        EXPECT_TRUE(refusal.contains(QString::fromUtf8(k.Refusal))) << k.What << ": " << qPrintable(refusal);
        // Each refusal names the field and says that it is too long or too large, so a refusal for
        // some other reason does not pass.
        EXPECT_TRUE(refusal.contains(QLatin1String("liiga"))) << k.What << ": " << qPrintable(refusal);
    }
}

TEST_F(StoreRefusalTest, TheTextsOfTheServerTablesHaveTheSameLimits) {
    const auto apply = [&](const QString& table, const QList<Variant>& row) {
        // The batch is a count of rows and, for each row, a byte for what happened to it and its
        // values in column order. It is rewound because Apply reads from the current position,
        // which is at the end after the writing.
        TBufferProtocol batch;
        batch.WriteInt(1);
        batch.WriteByte(TClientMemTable::Added);
        for (const Variant& v : row)
            batch.WriteVariant(v);
        batch.Rewind();
        return RefusalOf([&] { m_server->Tables().Apply(table, batch); });
    };
    const auto count = [&](const char* table) {
        QSqlQuery q = m_store->Exec(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table)));
        return q.next() ? q.value(0).toInt() : -1;
    };
    const int users = count("users");
    const int departments = count("departments");
    // Each field at its limit is taken, one more is refused in the field's own word.
    QList<Variant> full = UserRow(Variant::Null(), Variant(QString(30, u'e')), Variant(QString(30, u'p')));
    const struct {
        int Column, Length;
        const char* Label;
    } fields[] = {{1, 30, "Eesnimi"}, {2, 30, "Perenimi"}, {5, 60, "E-post"},
                  {6, 25, "Telefon"}, {7, 100, "Amet"},    {8, 100, "Töötaja number"}};
    for (const auto& f : fields)
        full[f.Column] = Variant(QString(f.Length, u'x'));
    EXPECT_TRUE(apply(QStringLiteral("Users"), full).isEmpty());
    for (const auto& f : fields) {
        // Starts from the full row each time, so exactly one field is over its limit and the
        // refusal must carry that field's label.
        QList<Variant> longer = full;
        longer[f.Column] = Variant(QString(f.Length + 1, u'x'));
        EXPECT_TRUE(apply(QStringLiteral("Users"), longer)
                        .contains(QStringLiteral("%1 on liiga pikk").arg(QString::fromUtf8(f.Label))))
            << f.Label;
    }
    // One row more: the full user was stored, and none of the six refused ones left a row behind.
    EXPECT_EQ(count("users"), users + 1);
    const QString atLimit(60, QLatin1Char('o'));
    // Rows of this table have two columns, the id and the name.
    EXPECT_TRUE(apply(QStringLiteral("Departments"), {Variant::Null(), Variant(atLimit)}).isEmpty());
    EXPECT_TRUE(apply(QStringLiteral("Departments"), {Variant::Null(), Variant(atLimit + u'o')})
                    .contains(QLatin1String("Osakond on liiga pikk")));
    EXPECT_EQ(count("departments"), departments + 1);
}

// Two rows come without an id and one between them brings its own. The list returned has an entry
// for each row, also for the one whose id was given.
TEST_F(StoreRefusalTest, AddedRowsGetTheIdsTheStoreGaveThemInBatchOrder) {
    TBufferProtocol batch;
    batch.WriteInt(3);
    for (const QList<Variant>& row : {UserRow(Variant::Null(), Variant(QStringLiteral("Esimene"))),
                                      UserRow(Variant(900), Variant(QStringLiteral("Oma id"))),
                                      UserRow(Variant::Null(), Variant(QStringLiteral("Teine")))}) {
        batch.WriteByte(TClientMemTable::Added);
        for (const Variant& v : row)
            batch.WriteVariant(v);
    }
    batch.Rewind();
    const QList<qint64> ids = m_server->Tables().Apply(QStringLiteral("Users"), batch);
    ASSERT_EQ(ids.size(), 3);
    EXPECT_EQ(ids.at(1), 900);
    EXPECT_NE(ids.at(0), ids.at(2));
    // Looking up the names by the returned ids shows that the ids of the first and the third row
    // have not changed places.
    for (const auto& [id, name] : {std::pair{ids.at(0), "Esimene"}, std::pair{ids.at(2), "Teine"}}) {
        QSqlQuery q = m_store->Exec(QStringLiteral("SELECT first_name FROM users WHERE id = ?"), {id});
        ASSERT_TRUE(q.next()) << id;
        EXPECT_EQ(q.value(0).toString(), QLatin1String(name));
    }
}

// A name sent as a date-time far beyond any date used to be cast out of range while it was made
// text; it is refused like any other value the column cannot take.
TEST_F(StoreRefusalTest, AFarDateTimeInATextColumnIsRefused) {
    TBufferProtocol batch;
    batch.WriteInt(1);
    batch.WriteByte(TClientMemTable::Added);
    for (const Variant& v : UserRow(Variant::Null(), Variant::FromDateTime(2.68173e154)))
        batch.WriteVariant(v);
    batch.Rewind();
    // The row is otherwise in order, so the refusal comes from the value of the first name.
    EXPECT_THROW(m_server->Tables().Apply(QStringLiteral("Users"), batch), EVeskoraReplyError);
}

TEST_F(StoreRefusalTest, ModelsOutsideTheCatalogueAndEmptySettingsAreRefusedInEstonian) {
    // The new nodes go on a channel that exists, so a missing channel cannot be the reason for a
    // refusal.
    const qint32 channel = Objects().Node(IdOf(Objects(), QStringLiteral("Serveriruum")))->ChannelId();
    Link::TObjectRecord emptyNode =
        NodeRecord(channel, QStringLiteral("Tühi"), QStringLiteral("AR725E"), 9, Variant::Null());
    // The record is complete except for its settings. The second one has another type too, for
    // which the service has to notice the empty settings without decoding a node.
    emptyNode.Params.clear();
    Link::TObjectRecord emptyOther = emptyNode;
    emptyOther.ObjectType = QStringLiteral("Camera");
    const struct {
        const char* What;
        Link::TObjectRecord Record;
        const char* Refusal;
    } cases[] = {
        {"unknown model",
         NodeRecord(channel, QStringLiteral("Võõras"), QStringLiteral("AR999X"), 10, Variant::Null()),
         "AR999X"},
        {"no model", NodeRecord(channel, QStringLiteral("Tüübita"), QString(), 11, Variant::Null()), "mudel"},
        {"empty settings of a node", emptyNode, "seaded puuduvad"},
        {"empty settings of another kind", emptyOther, "seaded puuduvad"},
    };
    for (const auto& k : cases) {
        const QString refusal = Store(SysObjectAction::Added, k.Record);
        EXPECT_TRUE(refusal.contains(QString::fromUtf8(k.Refusal))) << k.What << ": " << qPrintable(refusal);
        // This word would come from SQLite's own message. Its absence shows that the refusal was
        // put into words for the user.
        EXPECT_FALSE(refusal.contains(QLatin1String("constraint"))) << k.What << ": " << qPrintable(refusal);
    }
    // Every model of the catalogue is taken.
    quint8 index = 100;
    for (const QString& model : AllModelNames())
        EXPECT_TRUE(Store(SysObjectAction::Added, NodeRecord(channel, QStringLiteral("Mudel %1").arg(model),
                                                             model, ++index, Variant::Null()))
                        .isEmpty())
            << qPrintable(model);
}

TEST_F(StoreRefusalTest, TextThatIsNotUtf8IsRefusedNotReplaced) {
    // A channel whose address is Latin-1 bytes, as a host of another encoding would send it.
    const Link::TObjectRecord channel = *Named(Objects(), QStringLiteral("Kontor"));
    std::unique_ptr<TCustomSysObject> decoded = TSiteObjects::Decode(channel);
    const QString address = static_cast<TCustomChannel&>(*decoded).Address();
    const QByteArray utf8 = address.toUtf8();
    QByteArray latin = channel.Params;
    // A text in the settings is four bytes of length followed by its UTF-8 bytes. The address is
    // found by its bytes, and its length starts four places before them, so the place found must
    // be at least 4.
    const qsizetype at = latin.indexOf(utf8);
    ASSERT_GE(at, 4);
    QByteArray bad = QByteArrayLiteral("V\xe4rav");
    // Replaces the length together with the text. The new text has five bytes, and with the old
    // length in front of it the settings would fail for being cut wrongly and not for their
    // encoding.
    latin.replace(at - 4, 4 + utf8.size(), [&] {
        TBufferProtocol b;
        b.WriteInt(qint32(bad.size()));
        b.WriteBytes(bad);
        return b.Data();
    }());
    Link::TObjectRecord record = channel;
    record.Params = latin;
    EXPECT_FALSE(Store(SysObjectAction::Changed, record).isEmpty());
    // The channel in memory keeps its address too; the refused record has not reached the objects.
    EXPECT_EQ(static_cast<TCustomChannel*>(Objects().Channel(channel.Id))->Address(), address);

    // The base fields of a record are read the same way.
    for (const QByteArray& bytes :
         {QByteArrayLiteral("\xff\xfe"), QByteArrayLiteral("ab\xc3"), QByteArrayLiteral("\xed\xa0\x80")}) {
        // Three ways to be wrong: bytes that occur nowhere in UTF-8, a text that ends inside a
        // two-byte character, and a surrogate encoded as if it were a character.
        TBufferProtocol b;
        b.WriteInt(qint32(bytes.size()));
        b.WriteBytes(bytes);
        b.Rewind();
        EXPECT_THROW(b.ReadString(), EReadError) << bytes.toHex().constData();
    }
    TBufferProtocol sound;
    sound.WriteString(QStringLiteral("Lao sisevärav ✓"));
    sound.Rewind();
    // Characters of two and three bytes come back unchanged, so it is not text beyond ASCII as
    // such that is refused.
    EXPECT_EQ(sound.ReadString(), QStringLiteral("Lao sisevärav ✓"));
}

// --- who may read the file ----------------------------------------------------------------------

mode_t ModeOf(const QString& path) {
    struct stat st {};
    // A failed call gives a mode that no expectation here equals, so a missing file fails the
    // test. The mask on the next line drops the bits that tell the kind of file.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return 07777;
    return st.st_mode & 07777;
}

TEST_F(SiteStoreTest, TheSiteFileItsLogAndTheFoldersMadeForItAreTheOwnersOnly) {
    // Under this mask new files would commonly be 0644 and folders 0755. The stricter modes found
    // below must therefore come from the store itself.
    const mode_t mask = ::umask(022);
    const QString deep = m_dir.filePath(QStringLiteral("a/b/site.db"));
    MakeDemo(deep);
    EXPECT_EQ(ModeOf(deep), mode_t(0600));
    EXPECT_EQ(ModeOf(m_dir.filePath(QStringLiteral("a"))), mode_t(0700));
    EXPECT_EQ(ModeOf(m_dir.filePath(QStringLiteral("a/b"))), mode_t(0700));
    {
        TSiteStore store(deep);
        // A write makes SQLite create the log and its index file. They are looked at while the
        // store is open, because SQLite removes them when the last connection closes.
        store.Exec(QStringLiteral("INSERT INTO holidays (day, name) VALUES (1, 'x')"));
        for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
            ASSERT_TRUE(QFileInfo::exists(deep + suffix)) << qPrintable(suffix);
            EXPECT_EQ(ModeOf(deep + suffix), mode_t(0600)) << qPrintable(suffix);
        }
    }
    // A file that an earlier service left readable to all is closed to others when it is opened.
    MakeDemo(m_path);
    ASSERT_EQ(::chmod(QFile::encodeName(m_path).constData(), 0644), 0);
    { TSiteStore store(m_path); }
    EXPECT_EQ(ModeOf(m_path), mode_t(0600));
    ::umask(mask);
}

} // namespace

TEST_F(SiteStoreTest, AChangeWhoseRowIsGoneOrHasMovedOnIsRefusedNotAcknowledged) {
    MakeDemo(m_path);
    TSiteStore store(m_path);
    TLinkServer server(store, 1);
    const qint32 id = IdOf(server.Objects(), QStringLiteral("Serveriruum"));
    // A copy of the record with the revision the server knows, which the change below is made
    // from.
    const Link::TObjectRecord loaded = server.Objects().Find(id)->Record;

    // Another writer moved the row on: the copy this service holds is no longer what is stored.
    store.Exec(QStringLiteral("UPDATE sys_objects SET revision = revision + 1 WHERE id = ?"), {id});
    Link::TObjectRecord renamed = loaded;
    renamed.Name = QStringLiteral("Serveriruum 2");
    EXPECT_TRUE(RefusalOf([&] {
                    server.StoreObject(SysObjectAction::Changed, renamed);
                }).startsWith(QStringLiteral("Objekti on vahepeal muudetud")));
    // The objects must keep the old name as well, or the hosts would be shown a change that the
    // file does not have.
    EXPECT_EQ(server.Objects().Find(id)->Record.Name, loaded.Name);

    // And removed it.
    store.Exec(QStringLiteral("DELETE FROM sys_objects WHERE id = ?"), {id});
    const QString refusal = RefusalOf([&] { server.StoreObject(SysObjectAction::Changed, renamed); });
    EXPECT_TRUE(refusal.contains(QStringLiteral("pole enam olemas"))) << qPrintable(refusal);
    EXPECT_EQ(server.Objects().Find(id)->Record.Name, loaded.Name);
    // An update of a row that is gone must not bring the object back under its new name.
    for (const Link::TObjectRecord& r : store.LoadObjects())
        EXPECT_NE(r.Name, renamed.Name);
}

// The events of an older file stay, without a card holder or facts; new events keep theirs, and
// the bound of the log takes the oldest first.
TEST_F(SiteStoreTest, AnUpgradedFileKeepsItsEventsAndTakesAccessEventsWithTheirFacts) {
    // Adds an event with a card number, so the old file has one event of each sort.
    MakeFirstVersionSite(m_path,
                         {QStringLiteral("INSERT INTO events VALUES (2, 45000.5, 1, 214, 2, 'vana uks',"
                                         " '65537')")});
    TSiteStore store(m_path);
    TQueryHandlers queries(store);
    const QList<Link::TLogEvent> old = store.LatestEvents(10);
    ASSERT_EQ(old.size(), 2);
    // The events come with the oldest first.
    EXPECT_EQ(old.at(0).RecordId, 1);
    EXPECT_EQ(old.at(0).Text, QStringLiteral("vana sündmus"));
    EXPECT_TRUE(old.at(0).CardNumber.IsNull());
    EXPECT_EQ(old.at(1).CardNumber, Variant(QStringLiteral("65537")));
    EXPECT_EQ(old.at(1).UserId, 0);
    EXPECT_TRUE(old.at(1).ErrorCode.IsNull());
    EXPECT_TRUE(old.at(1).TextTemplate.isEmpty());
    const QList<Variant> id2{Variant(qint64(2))};
    // The old event has a card but none of the facts an analysis needs. The query gives no row
    // then, rather than a row of empty values.
    EXPECT_EQ(queries.Execute(WireNames::Query::AnalyzeCardEvent, id2).Rows, 0);
    EXPECT_EQ(queries.Execute(WireNames::Query::GetUnknownUserCard, id2).Rows, 0);

    Link::TLogEvent refused = AccessEvents::Event(AccessEvents::RefusedTime, 2, QStringLiteral("65537"));
    refused.Time = 45001.5;
    refused.CardNumber = Variant(QStringLiteral("65537"));
    refused.UserId = 1;
    TCardEventFacts facts;
    facts.UserValid = true;
    facts.CardPermission = Variant(4);
    facts.GroupPermission = Variant(1);
    facts.GroupTimezone = Variant(0);
    const qint64 id = store.AddEvent(refused, facts.Row());
    // Ids go on after those of the old file, which ended at 2.
    EXPECT_EQ(id, 3);
    const TQueryResult analysis = queries.Execute(WireNames::Query::AnalyzeCardEvent, {Variant(id)});
    ASSERT_EQ(analysis.Rows, 1);
    // The facts went into the table as a row of values and are built again from the query's row,
    // so both directions must agree on the order of the columns.
    EXPECT_EQ(TCardEventFacts::FromRow(analysis.Values), facts);
    Link::TLogEvent error =
        AccessEvents::Event(AccessEvents::NetworkError, 2, QStringLiteral("Vana kontroller"));
    error.Time = 45001.75;
    error.ErrorCode = Variant(137);
    error.ExtraData = QStringLiteral("vastus 7E");
    const qint64 errorId = store.AddEvent(error);
    const TQueryResult details = queries.Execute(WireNames::Query::GetNetworkError, {Variant(errorId)});
    ASSERT_EQ(details.Rows, 1);
    // The text is the one that Event made from the kind of the event and its argument, the
    // controller's name.
    EXPECT_EQ(details.Values, (QList<Variant>{Variant::FromDateTime(45001.75),
                                              Variant(QStringLiteral("Võrgu viga: Vana kontroller")),
                                              Variant(137), Variant(QStringLiteral("vastus 7E"))}));
    EXPECT_EQ(store.LatestEvents(1).constFirst().ErrorCode, Variant(137));

    // Takes effect at once: of the events 1 to 4 the oldest two go.
    store.SetEventLimit(2);
    QList<qint64> kept;
    for (const Link::TLogEvent& e : store.LatestEvents(10))
        kept.append(e.RecordId);
    EXPECT_EQ(kept, (QList<qint64>{3, 4}));
    // The same event again gets a new id, 5, and pushes out event 3, so the bound also holds for
    // each later addition.
    store.AddEvent(error);
    kept.clear();
    for (const Link::TLogEvent& e : store.LatestEvents(10))
        kept.append(e.RecordId);
    EXPECT_EQ(kept, (QList<qint64>{4, 5}));
}

// Every row of the events table, each value as SQLite quotes it: its type shows, a text's
// every character and a real's every digit.
static std::string QuotedEvents(const QString& path) {
    const QString name = QStringLiteral("quoted-events");
    QStringList rows;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        EXPECT_TRUE(db.open());
        // A query without rows still tells the columns, so the function follows the schema and a
        // new column is compared without a change here.
        QSqlQuery columns(QStringLiteral("SELECT * FROM events LIMIT 0"), db);
        QStringList quoted;
        for (int i = 0; i < columns.record().count(); ++i)
            quoted.append(QStringLiteral("quote(%1)").arg(columns.record().fieldName(i)));
        // SQLite's quote gives NULL, a number, a quoted text or a hexadecimal blob, so 1 and '1',
        // or NULL and an empty text, do not compare as equal.
        QSqlQuery q(QStringLiteral("SELECT %1 FROM events ORDER BY id").arg(quoted.join(u',')), db);
        while (q.next()) {
            QStringList row;
            for (int i = 0; i < quoted.size(); ++i)
                row.append(q.value(i).toString());
            rows.append(row.join(u'|'));
        }
    }
    // The connection has a fixed name, so it must be removed before the next call; the block above
    // ends the connection and query objects first.
    QSqlDatabase::removeDatabase(name);
    return rows.join(u'\n').toStdString();
}

// The events a store adds are the rows the driver's own binding stored for the same values, type
// for type, and they are part of the transaction they are added in.
TEST_F(SiteStoreTest, EventsAreStoredAsTheDriverStoresTheirValues) {
    // The event with the least in it: no card, no error code and a negative object id. The other
    // two start as copies of it.
    Link::TLogEvent bare;
    bare.Time = 45001.0;
    bare.ComponentId = 2;
    bare.EventCode = 7;
    bare.ObjectId = -1;
    bare.CardNumber = Variant::Null();
    bare.ErrorCode = Variant::Null();
    Link::TLogEvent card = bare;
    card.Time = 45001.123456789;
    // The largest value of a 32-bit number. The user id below, 5 times 2 to the power 40, is
    // beyond that range and would lose its upper part if it were stored as 32 bits.
    card.ObjectId = 2147483647;
    card.Text = QStringLiteral("Kaart „Õie“ lükati tagasi");
    card.CardNumber = Variant(QStringLiteral("00065537"));
    card.UserId = qint64(5) << 40;
    card.Direction = QStringLiteral("Sisse");
    card.TextTemplate = QStringLiteral("%1 ära");
    card.TextArgument = QStringLiteral("Žanna");
    // One value of each sort that a fact may have: a switch, numbers of 32 and 64 bits, a
    // fraction, a text, a null, an unset value and a date-time.
    const QList<Variant> facts{Variant(true),
                               Variant(4),
                               Variant(qint64(1) << 40),
                               Variant(0.5),
                               Variant(QStringLiteral("x")),
                               Variant::Null(),
                               Variant(),
                               Variant::FromDateTime(45001.25)};
    Link::TLogEvent error = bare;
    // An empty text is not a NULL, and the column must keep the difference.
    error.Text = QStringLiteral("");
    error.ErrorCode = Variant(137);
    error.ExtraData = QStringLiteral("vastus 7E \U0001F512");
    // The events come with no facts, with all eight and with one, so rows with missing facts are
    // compared as well.
    const QList<std::pair<Link::TLogEvent, QList<Variant>>> events{
        {bare, {}}, {card, facts}, {error, {Variant(false)}}};

    // The expected rows are made in a second file: the store creates its schema, then Qt's SQLite
    // driver inserts the same events.
    const QString driverPath = m_dir.filePath(QStringLiteral("driver.db"));
    { TSiteStore created(driverPath); }
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("driver"));
        db.setDatabaseName(driverPath);
        ASSERT_TRUE(db.open());
        QSqlQuery insert(db);
        ASSERT_TRUE(insert.prepare(
            QStringLiteral(
                "INSERT INTO events (time, component, code, object_id, text, card, user_id, direction,"
                " text_template, text_argument, error_code, extra_data, %1) VALUES (?, ?, ?, ?, ?, ?, ?,"
                " ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                .arg(QLatin1StringView(TSiteStore::EventFacts))));
        for (const auto& [e, eventFacts] : events) {
            // EventValues turns an event and its facts into values in column order, and the one
            // prepared statement is bound anew by position for each event. It has twenty places,
            // twelve for the event and eight for the facts.
            const QVariantList values = TSiteStore::EventValues(e, eventFacts);
            for (int i = 0; i < values.size(); ++i)
                insert.bindValue(i, values[i]);
            ASSERT_TRUE(insert.exec()) << qPrintable(insert.lastError().text());
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("driver"));

    {
        TSiteStore store(m_path);
        {
            // Ends without Commit, so the event added in it has to vanish.
            TSiteStore::TTransaction dropped(store);
            store.AddEvent(card, facts);
        }
        EXPECT_TRUE(store.LatestEvents(10).isEmpty());
        TSiteStore::TTransaction transaction(store);
        QList<qint64> ids;
        for (const auto& [e, eventFacts] : events)
            ids.append(store.AddEvent(e, eventFacts));
        transaction.Commit();
        // The numbering starts at 1 although an event had been added before: the rollback took
        // back its id too.
        EXPECT_EQ(ids, (QList<qint64>{1, 2, 3}));
    }
    const std::string stored = QuotedEvents(m_path);
    // Three rows have two line breaks between them. Without this count, two empty results would
    // compare as equal.
    EXPECT_EQ(std::count(stored.begin(), stored.end(), '\n'), 2);
    EXPECT_EQ(stored, QuotedEvents(driverPath));
}

TEST_F(SiteStoreTest, AnUpgradedFileKeepsDoorTemplatesByName) {
    MakeFirstVersionSite(m_path);
    TSiteStore store(m_path);
    TQueryHandlers queries(store);
    // Only a few fields are set; the comparison with the row read back covers the whole template.
    TGroupDoorTemplate t;
    t.Name = QStringLiteral("Öö");
    t.Floors = 3;
    t.Times[0] = 0.5;
    EXPECT_EQ(queries.Execute(WireNames::Query::ListGroupDoorTemplates, {}).Rows, 0);
    queries.Execute(WireNames::Query::AddGroupDoorTemplate, t.AddParams());
    const TQueryResult listed = queries.Execute(WireNames::Query::ListGroupDoorTemplates, {});
    ASSERT_EQ(listed.Rows, 1);
    EXPECT_EQ(TGroupDoorTemplate::FromRow(listed, 0), t);
    try {
        // The same name a second time. A plain try is used because the text of the refusal is
        // looked at: it must carry the name of the constraint.
        queries.Execute(WireNames::Query::AddGroupDoorTemplate, t.AddParams());
        ADD_FAILURE() << "a name in use was taken";
    } catch (const EVeskoraReplyError& e) {
        EXPECT_TRUE(e.Message().contains(QLatin1String("PK_ACCESS_GROUP_DOOR_TEMPLATES")))
            << qPrintable(e.Message());
    }
}

// A file of the schema before users had first and last names: its users table as that schema
// had it, the rest as now.
void MakeTenthVersionSite(const QString& path, const QStringList& users) {
    { TSiteStore store(path); }
    // The current schema is created and then turned back, the newest step first, because each undo
    // expects the schema that the step after it had started from.
    TRawSite raw(path);
    for (const QString& statement : UndoCardColumnsOfVersion12() + UndoUserColumnsOfVersion11())
        raw.Exec(statement);
    raw.Exec(QStringLiteral("INSERT INTO user_groups (id, name) VALUES (1, 'Töötajad')"));
    for (const QString& user : users)
        raw.Exec(user);
    // The card belongs to user 5, so the list of users given to this function has to have one with
    // that id.
    raw.Exec(QStringLiteral("INSERT INTO cards (id, user_id, card_number, pos) VALUES (1, 5, '100001', 1)"));
    // Set once the tables have their old form; it makes the next opening run the upgrade from
    // version 10.
    raw.Exec(QStringLiteral("PRAGMA user_version = 10"));
}

TEST_F(SiteStoreTest, AnUpgradedUserHasTheNameSplitAtItsLastSpaceAndADepartmentOfTheList) {
    // The names cover the edge cases of the split: three words, a single word, and spaces before,
    // between and after the words. The departments cover one text used twice, none at all and one
    // of spaces only.
    MakeTenthVersionSite(
        m_path,
        {QStringLiteral("INSERT INTO users VALUES (3, 'Mari Tamm', 1, 'Ladu', 1, NULL, NULL, 4)"),
         QStringLiteral("INSERT INTO users VALUES (5, 'Jaan Peeter Kask', NULL, 'Haldus', 0, 45000,"
                        " 46000, 1)"),
         QStringLiteral("INSERT INTO users VALUES (7, 'Madonna', NULL, NULL, 1, NULL, NULL, 1)"),
         QStringLiteral("INSERT INTO users VALUES (8, '  Anna  Maria  ', 1, 'Ladu', 1, NULL, NULL, 1)"),
         QStringLiteral("INSERT INTO users VALUES (9, 'Tiit Kuusk', 1, '  ', 1, NULL, NULL, 1)"),
         QStringLiteral("INSERT INTO users VALUES (12, 'Ülle Õun', 1, 'Aed', 1, NULL, NULL, 2)")});
    TSiteStore store(m_path);
    QSqlQuery version = store.Exec(QStringLiteral("PRAGMA user_version"));
    ASSERT_TRUE(version.next());
    EXPECT_EQ(version.value(0).toInt(), TSiteStore::SchemaVersion);
    version.finish();

    // One department for each text, empty ones none, in the order of their names.
    QStringList departments;
    QSqlQuery d = store.Exec(QStringLiteral("SELECT id || ':' || name FROM departments ORDER BY id"));
    while (d.next())
        departments.append(d.value(0).toString());
    d.finish();
    // Ladu was written for two users and becomes one department. The ids follow the alphabet and
    // not the users, so Aed is 1 although it came with the last user.
    EXPECT_EQ(departments,
              (QStringList{QStringLiteral("1:Aed"), QStringLiteral("2:Haldus"), QStringLiteral("3:Ladu")}));

    QStringList users;
    // quote makes a missing department or date show as NULL; without it both would read as an
    // empty text.
    QSqlQuery u = store.Exec(
        QStringLiteral("SELECT id, first_name, last_name, %1, quote(department_id), user_group_id, enabled,"
                       " quote(valid_from), revision FROM users ORDER BY id")
            .arg(QLatin1String(TSiteStore::FullNameSql)));
    while (u.next()) {
        QStringList fields;
        for (int i = 0; i < 9; ++i)
            fields.append(u.value(i).toString());
        users.append(fields.join(u'|'));
    }
    u.finish();
    // Jaan Peeter Kask is parted before Kask; his empty sixth field is the group he does not have.
    // Madonna has no space, so the whole name is the first name and the last name is empty. The
    // loose spaces around Anna and Maria are gone.
    EXPECT_EQ(users, (QStringList{
                         QStringLiteral("3|Mari|Tamm|Mari Tamm|3|1|1|NULL|4"),
                         QStringLiteral("5|Jaan Peeter|Kask|Jaan Peeter Kask|2||0|45000.0|1"),
                         QStringLiteral("7|Madonna||Madonna|NULL||1|NULL|1"),
                         QStringLiteral("8|Anna|Maria|Anna Maria|3|1|1|NULL|1"),
                         QStringLiteral("9|Tiit|Kuusk|Tiit Kuusk|NULL|1|1|NULL|1"),
                         QStringLiteral("12|Ülle|Õun|Ülle Õun|1|1|1|NULL|2"),
                     }));
    // The cards keep their users, and the old columns are gone.
    QSqlQuery card = store.Exec(QStringLiteral("SELECT user_id FROM cards WHERE id = 1"));
    ASSERT_TRUE(card.next());
    // The upgrade changes the users table while cards refer to it, so the card must have come
    // through with its user.
    EXPECT_EQ(card.value(0).toInt(), 5);
    card.finish();
    QSqlQuery old = store.Exec(QStringLiteral(
        "SELECT COUNT(*) FROM pragma_table_info('users') WHERE name IN ('name', 'department')"));
    ASSERT_TRUE(old.next());
    EXPECT_EQ(old.value(0).toInt(), 0);
}

// Ids near the count are found by index, others by hash; both follow additions and removals.
// A host starts on a flush's first chunk while the service encodes the rest: it is small, each
// next one twice the last up to the full size, and together they hold every record once, in the
// order given.
TEST_F(SiteStoreTest, AFlushComesInChunksThatGrowFromASmallFirstOneInOrder) {
    MakeDemo(m_path);
    TSiteStore store(m_path);
    TLinkServer server(store, 1);
    const QList<qint32> all = server.AllStatusIds();
    ASSERT_FALSE(all.isEmpty());
    QList<qint32> ids;
    // The ids of the demo are repeated until there are at least twice as many as a full chunk
    // holds. The demo alone might end before the chunks have grown to full size.
    while (ids.size() < 2 * Link::TStatusBatch::ChunkRecords)
        ids += all;
    QList<qsizetype> sizes;
    QList<qint32> sent;
    server.EncodeStatus(ids, [&](const QByteArray& frame) {
        // A new reader for each call, so each chunk has to be a complete frame by itself, which a
        // host can apply without the next one.
        Link::TFrameReader reader;
        reader.Append(frame);
        std::optional<Link::TFrame> f = reader.Next();
        ASSERT_TRUE(f);
        ASSERT_EQ(f->FrameKind, Link::Kind::Status);
        const Link::TStatusBatch batch = Link::TStatusBatch::Read(f->Body);
        sizes.append(batch.Records.size());
        for (const Link::TStatusRecord& r : batch.Records)
            sent.append(r.ObjectId);
    });
    // The order is compared as well, with the repeated ids in their places.
    EXPECT_EQ(sent, ids);
    ASSERT_GE(sizes.size(), 3);
    EXPECT_LT(sizes.first(), Link::TStatusBatch::ChunkRecords / 4);
    // The last chunk is left out, as it holds whatever remains. Starting with 16 and a full size
    // of 100, for example, the others would be 16, 32, 64, 100, 100.
    for (qsizetype i = 1; i + 1 < sizes.size(); ++i)
        EXPECT_EQ(sizes[i], std::min(2 * sizes[i - 1], qsizetype(Link::TStatusBatch::ChunkRecords))) << i;
    EXPECT_EQ(sizes[sizes.size() - 2], Link::TStatusBatch::ChunkRecords);
}

// The hosts get the reply to a command to every door first and apply its status while the later
// doors change: the command is logged and answered, and its doors change after the reply.
TEST_F(SiteStoreTest, ACommandToEveryDoorChangesTheDoorsOnceItIsAnswered) {
    MakeDemo(m_path);
    TSiteStore store(m_path);
    TLinkServer server(store, 1);
    std::vector<TCustomNode*> doors;
    // Doors that are offline are left out of the count.
    for (const TSiteObjects::TDoor& door : server.Objects().Doors())
        if (door.Node->Flags() & NodeFlags::Online) doors.push_back(door.Node);
    ASSERT_FALSE(doors.empty());
    const auto armed = [&] {
        return std::count_if(doors.begin(), doors.end(),
                             [](const TCustomNode* n) { return (n->Flags() & NodeFlags::Armed) != 0; });
    };
    // No door is armed at the start, so each one counted later was armed by this command.
    ASSERT_EQ(armed(), 0);
    TBufferProtocol payload;
    TSetAllDoorsStateCommand{4 /* arm */, Variant(0), false}.Write(payload);
    QStringList logged;
    server.Commands().Execute(QString(WireNames::Command::SetAllDoorsState), payload.Data(),
                              [&](qint32, const QString& text) { logged << text; });
    EXPECT_EQ(logged.size(), 1);
    // The command has been run and logged, yet no door has changed. The change waits in what
    // TakeAfterReply hands over.
    EXPECT_EQ(armed(), 0);
    // The caller has to fetch the work and run it once the reply is out. Taking it also removes
    // it: the second call below finds nothing.
    const std::function<void()> afterReply = server.Commands().TakeAfterReply();
    ASSERT_TRUE(afterReply);
    afterReply();
    EXPECT_EQ(armed(), qsizetype(doors.size()));
    EXPECT_FALSE(server.Commands().TakeAfterReply());
    // A command refused on its payload leaves nothing to be done after.
    TBufferProtocol cut;
    // One byte, where the complete payload written above goes on with further values.
    cut.WriteByte(4);
    EXPECT_THROW(server.Commands().Execute(QString(WireNames::Command::SetAllDoorsState), cut.Data(),
                                           [](qint32, const QString&) {}),
                 EVeskoraReplyError);
    EXPECT_FALSE(server.Commands().TakeAfterReply());
}

TEST(SiteObjectsTest, FindsEveryIdItHoldsAndNoOther) {
    TSiteObjects objects;
    // Small ids in a row, some far apart, one near the upper end of the type and a negative one,
    // so an id cannot simply be used as a place in a list.
    const QList<qint32> ids = {1, 2, 3, 900, 2'000'000'000, -5};
    for (qint32 id : ids) {
        Link::TObjectRecord r;
        r.ObjectType = QStringLiteral("Other");
        r.Id = id;
        r.Name = QStringLiteral("o%1").arg(id);
        objects.Add(r);
    }
    for (qint32 id : ids) {
        ASSERT_NE(objects.Find(id), nullptr) << id;
        EXPECT_EQ(objects.Find(id)->Record.Id, id);
    }
    // The neighbours of the ids held: a search that is off by one, or takes the nearest id, would
    // find something here.
    for (qint32 id : {0, 4, 899, 901, 1'999'999'999, -4})
        EXPECT_EQ(objects.Find(id), nullptr) << id;
    // Takes one id from the low run and one from far out, then adds an id next to the low ones.
    // The remaining lookups show that removing did not shift the other entries.
    objects.Remove(2);
    objects.Remove(2'000'000'000);
    Link::TObjectRecord added;
    added.ObjectType = QStringLiteral("Other");
    added.Id = 4;
    objects.Add(added);
    EXPECT_EQ(objects.Find(2), nullptr);
    EXPECT_EQ(objects.Find(2'000'000'000), nullptr);
    ASSERT_NE(objects.Find(4), nullptr);
    EXPECT_EQ(objects.Find(4)->Record.Id, 4);
    EXPECT_NE(objects.Find(900), nullptr);
}

namespace {
// The ids of the records, the channels and the nodes that the objects hold, in their order.
std::tuple<QList<qint32>, QList<qint32>, QList<qint32>> LoadedIds(const TSiteObjects& objects) {
    // Records are listed even when their settings did not decode; channels and nodes are those
    // with an object. The difference shows which records are kept without a model.
    QList<qint32> records, channels, nodes;
    for (const Link::TObjectRecord& r : objects.Records())
        records << r.Id;
    for (const TCustomChannel* c : objects.Channels())
        channels << c->Id();
    for (const TTypedNode* n : objects.Nodes())
        nodes << n->Id();
    return {records, channels, nodes};
}
} // namespace

// Parts are read on other threads and end in any order; the objects, their lists by kind and the
// lines about what did not read come out in the order of the records all the same.
TEST(SiteObjectsTest, ALoadInPartsKeepsTheOrderOfTheRecordsAndOfWhatItTells) {
    constexpr int Parts = 6;
    // Part p: channel 100p+1 and two nodes on it; the last node of part 1 has settings that do not
    // decode. Each part tells a line after its channel.
    const auto partRecords = [](int part) {
        TCustomChannel channel;
        channel.SetId(100 * part + 1);
        channel.SetAddress(QStringLiteral("192.0.2.%1:1621").arg(part + 1));
        QList<Link::TObjectRecord> records{RecordOf(channel, QStringLiteral("Kanal %1").arg(part))};
        for (int k = 0; k < 2; ++k) {
            Link::TObjectRecord node =
                NodeRecord(100 * part + 1, QStringLiteral("Sõlm %1-%2").arg(part).arg(k),
                           QStringLiteral("AR716E"), quint8(k + 1), Variant::Null());
            node.Id = 100 * part + 2 + k;
            records << node;
        }
        // Two bytes are too few for the settings of a node. This is the record with id 103, which
        // keeps its place among the records but has no node object.
        if (part == 1) records.last().Params = QByteArray("\x01\x02", 2);
        return records;
    };
    TSiteObjects objects;
    testing::internal::CaptureStderr();
    objects.Load(Parts,
                 [&](int part, const TSiteObjects::TRecordSink& each, const TSiteObjects::TNoteSink& note) {
                     // The first parts take longest, so that the later ones are done before them.
                     std::this_thread::sleep_for(std::chrono::milliseconds(15 * (Parts - part)));
                     const QList<Link::TObjectRecord> records = partRecords(part);
                     each(Link::TObjectRecord(records.at(0)));
                     note(QStringLiteral("line of part %1").arg(part));
                     for (qsizetype i = 1; i < records.size(); ++i)
                         each(Link::TObjectRecord(records.at(i)));
                 });
    const QString said = QString::fromStdString(testing::internal::GetCapturedStderr());

    QList<qint32> ids, channels, nodes;
    for (int part = 0; part < Parts; ++part) {
        // Part 2, for example, gives the ids 201, 202 and 203, the first a channel and the others
        // its nodes. Across the parts the ids rise, so the order of the parts is also the order of
        // the ids.
        ids << 100 * part + 1 << 100 * part + 2 << 100 * part + 3;
        channels << 100 * part + 1;
        nodes << 100 * part + 2;
        if (part != 1) nodes << 100 * part + 3;
    }
    const auto [recordIds, channelIds, nodeIds] = LoadedIds(objects);
    EXPECT_EQ(recordIds, ids);
    EXPECT_EQ(channelIds, channels);
    EXPECT_EQ(nodeIds, nodes);
    // Node 103 names channel 101 in its record, but without a decoded object it is not among the
    // nodes of that channel.
    ASSERT_EQ(objects.NodesOf(101).size(), 1);
    EXPECT_EQ(objects.NodesOf(101).at(0)->Id(), 102);
    ASSERT_NE(objects.Find(103), nullptr);
    EXPECT_FALSE(objects.Find(103)->Object);
    EXPECT_EQ(objects.Node(103), nullptr);
    // Lookups by kind check the kind: 102 exists but is a node, so it is not given as a channel.
    EXPECT_EQ(objects.Channel(102), nullptr);
    EXPECT_EQ(objects.Node(102)->ChannelId(), 101);

    // Each line where its part's records are added, and the one of the node without its model
    // after the line of its part and before that of the next.
    qsizetype last = -1;
    // Each line has to stand after the one found before it. In part 1 the mark moves on to the
    // line about object 103, so the line of part 2 must come after that too.
    for (int part = 0; part < Parts; ++part) {
        const qsizetype at = said.indexOf(QStringLiteral("line of part %1").arg(part));
        EXPECT_GT(at, last) << "part " << part << " in: " << qPrintable(said);
        last = at;
        if (part == 1) {
            const qsizetype kept = said.indexOf(QStringLiteral("object 103 kept without its model"));
            EXPECT_GT(kept, last) << qPrintable(said);
            last = kept;
        }
    }
}

// Records that come out of id order, or an id twice, end as one Add after another would leave them:
// in id order, the later record of an id in its place, and every lookup made again from them.
TEST(SiteObjectsTest, ALoadWhoseRecordsComeOutOfOrderEndsInIdOrder) {
    const auto channel = [](qint32 id, const QString& name) {
        TCustomChannel c;
        c.SetId(id);
        c.SetAddress(QStringLiteral("192.0.2.%1:1621").arg(id));
        return RecordOf(c, name);
    };
    const auto node = [](qint32 id, qint32 channelId) {
        Link::TObjectRecord n = NodeRecord(channelId, QStringLiteral("Sõlm %1").arg(id),
                                           QStringLiteral("AR716E"), quint8(id % 200 + 1), Variant::Null());
        n.Id = id;
        return n;
    };
    // By part: the later parts hold the lower ids, and channel 7 comes twice.
    const QList<QList<Link::TObjectRecord>> parts{
        {channel(7, QStringLiteral("Vana")), node(9, 7)},
        {node(3, 1), channel(1, QStringLiteral("Esimene"))},
        {channel(7, QStringLiteral("Uus")), node(2, 7)},
    };
    TSiteObjects objects;
    objects.Load(int(parts.size()),
                 [&](int part, const TSiteObjects::TRecordSink& each, const TSiteObjects::TNoteSink&) {
                     for (const Link::TObjectRecord& r : parts.at(part))
                         each(Link::TObjectRecord(r));
                 });
    const auto [recordIds, channelIds, nodeIds] = LoadedIds(objects);
    EXPECT_EQ(recordIds, (QList<qint32>{1, 2, 3, 7, 9}));
    EXPECT_EQ(channelIds, (QList<qint32>{1, 7}));
    EXPECT_EQ(nodeIds, (QList<qint32>{2, 3, 9}));
    ASSERT_NE(objects.Find(7), nullptr);
    // The name from the last part wins, and 7 is in the list of ids once.
    EXPECT_EQ(objects.Find(7)->Record.Name, QStringLiteral("Uus"));
    // The lookup by kind must lead to the object of the new record; a pointer to the replaced
    // channel would be left dangling.
    EXPECT_EQ(objects.Channel(7), objects.Find(7)->Object.get());
    QList<qint32> onSeven;
    for (const TTypedNode* n : objects.NodesOf(7))
        onSeven << n->Id();
    // Node 9 was read with the first channel 7 and node 2 after the second; both belong to the
    // channel that is there now.
    EXPECT_EQ(onSeven, (QList<qint32>{2, 9}));
    EXPECT_EQ(objects.NodesOf(1).size(), 1);
    EXPECT_EQ(objects.Find(4), nullptr);
}

// A site of version 11 keeps its users and cards, none of them in a run under review and none
// marked as imported.
TEST_F(SiteStoreTest, AnUpgradeToTheCardRunsKeepsEveryUserAndCardAsTheSites) {
    {
        { TSiteStore store(m_path); }
        TRawSite raw(m_path);
        // Turns a current file back to the columns of version 11; the rows are added in that form
        // before the version number is lowered.
        for (const QString& statement : UndoCardColumnsOfVersion12())
            raw.Exec(statement);
        raw.Exec(QStringLiteral("INSERT INTO users (id, first_name, last_name) VALUES (5, 'Mari', 'Tamm')"));
        raw.Exec(
            QStringLiteral("INSERT INTO cards (id, user_id, card_number, pos) VALUES (1, 5, '100001', 1)"));
        raw.Exec(QStringLiteral("PRAGMA user_version = 11"));
    }
    TSiteStore store(m_path);
    // The join gives a row for the user only if the card still points at it. The two IS NULL
    // columns read 1 when the user belongs to no run and the card has no import mark.
    QSqlQuery q = store.Exec(
        QStringLiteral("SELECT u.id, u.batch IS NULL, c.sync_id IS NULL,"
                       " (SELECT COUNT(*) FROM users) FROM users u JOIN cards c ON c.user_id = u.id"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toLongLong(), 5);
    EXPECT_EQ(q.value(1).toInt(), 1);
    EXPECT_EQ(q.value(2).toInt(), 1);
    EXPECT_EQ(q.value(3).toInt(), 1);
}

namespace {
// The bytes that would go out on the link, so a comparison covers each field that Write puts there
// and not the settings alone.
QByteArray BytesOf(const Link::TObjectRecord& record) {
    TBufferProtocol b;
    record.Write(b);
    return b.Data();
}
} // namespace

// Whether an object's settings blob is what its object writes again (most) or not (a group that
// lists a door twice, whose object keeps the door once; a kind the model does not know), every way
// out of the objects gives the blob as it was stored, however the objects were filled.
TEST(SiteObjectsTest, EveryRecordGoesOutWithTheSettingsItWasStoredWith) {
    TCustomChannel channel;
    channel.SetId(1);
    channel.SetAddress(QStringLiteral("192.0.2.1:1621"));
    Link::TObjectRecord door =
        NodeRecord(1, QStringLiteral("Uks"), QStringLiteral("AR725E"), 1, Variant::Null());
    door.Id = 2;
    door.Description = Variant(QStringLiteral("Peauks"));
    door.Revision = 7;
    TCustomGroup group;
    group.SetId(3);
    group.SetChannelId(1);
    group.SetIndex(1);
    TGroupDoor groupDoor;
    groupDoor.DoorId = 2;
    group.UpdateDoor(groupDoor);
    Link::TObjectRecord twice = RecordOf(group, QStringLiteral("Kaks korda"));
    {
        // In the settings of this group the number of doors is at offset 6 and the first entry at
        // offset 10. The number is raised from 1 to 2 and the one entry is appended a second time,
        // so door 2 is listed twice.
        TBufferProtocol p(twice.Params);
        p.SetPosition(4 + 1 + 1);
        p.WriteInt(2);
        const QByteArray entry = twice.Params.mid(4 + 1 + 1 + 4);
        twice.Params = p.Data() + entry;
    }
    Link::TObjectRecord other;
    other.ObjectType = QStringLiteral("Map");
    other.Id = 4;
    other.Name = QStringLiteral("Korrus");
    // Starts with a zero byte, at which code that treats the settings as a C string would stop.
    other.Params = QByteArray("\x00\x01\x02", 3);
    const QList<Link::TObjectRecord> stored{RecordOf(channel, QStringLiteral("Kanal")), door, twice, other};
    {
        // Checks that the example does what it is for: the decoded group has one door, and what it
        // writes again differs from the stored bytes. Otherwise nothing below would show whether
        // the stored settings are kept.
        std::unique_ptr<TCustomSysObject> decoded = TSiteObjects::Decode(twice);
        ASSERT_EQ(dynamic_cast<TCustomGroup&>(*decoded).DoorCount(), 1);
        TBufferProtocol again;
        decoded->WriteParams(again);
        ASSERT_NE(again.Data(), twice.Params);
    }

    QByteArray expected, expectedWithout;
    for (const Link::TObjectRecord& r : stored) {
        expected += BytesOf(r);
        expectedWithout += BytesOf(TSiteObjects::WithoutSecrets(r));
    }
    // At least one record must change when its secrets are left out, or the two expected results
    // could not be told apart.
    ASSERT_NE(expectedWithout, expected);
    const auto check = [&](const TSiteObjects& objects, const char* how) {
        SCOPED_TRACE(how);
        QByteArray walked;
        for (const Link::TObjectRecord& r : objects.Records())
            walked += BytesOf(r);
        EXPECT_EQ(walked, expected);
        TBufferProtocol written;
        const auto write = objects.RecordWriter();
        // Each call writes a further piece and tells whether to go on, so the loop runs until the
        // writer is done. The joined pieces must equal the records written one after another.
        while (write(written)) {
        }
        EXPECT_EQ(written.Data(), expected);
        // And as an account that may not see the codes gets them, written twice: the second time
        // from what the first kept.
        for (int pass = 0; pass < 2; ++pass) {
            TBufferProtocol without;
            const auto writeWithout = objects.RecordWriter(false);
            while (writeWithout(without)) {
            }
            EXPECT_EQ(without.Data(), expectedWithout) << "pass " << pass;
            // The walk over the records has to leave out the same codes as the writer; both are
            // compared with the same expected bytes.
            QByteArray walkedWithout;
            for (const Link::TObjectRecord& r : objects.Records(false))
                walkedWithout += BytesOf(r);
            EXPECT_EQ(walkedWithout, expectedWithout) << "pass " << pass;
        }
        for (const Link::TObjectRecord& r : stored) {
            ASSERT_NE(objects.Find(r.Id), nullptr);
            EXPECT_EQ(BytesOf(objects.Find(r.Id)->Record), BytesOf(r)) << qPrintable(r.Name);
        }
    };
    TSiteObjects inParts;
    inParts.Load(2, [&](int part, const TSiteObjects::TRecordSink& each, const TSiteObjects::TNoteSink&) {
        // Part 0 gives the records 0 and 1, part 1 the records 2 and 3.
        for (qsizetype i = part * 2; i < part * 2 + 2; ++i)
            each(Link::TObjectRecord(stored.at(i)));
    });
    check(inParts, "loaded in parts");
    TSiteObjects oneByOne;
    oneByOne.Load(stored);
    check(oneByOne, "added one by one");
    // Here the object is decoded by the caller and handed over with its record, so the objects get
    // both and have to notice a difference between them.
    TSiteObjects put;
    for (const Link::TObjectRecord& r : stored)
        put.Put(r, TSiteObjects::Decode(r));
    check(put, "put");
}

// The start reads the site in ranges of ids, the whole read takes every row: both hand over the
// same records, and leave out the same rows with the same words, whatever form a row's values
// were stored in.
TEST_F(SiteStoreTest, ARangeOfRowsReadsAsTheWholeReadReadsThem) {
    TSiteStore store(m_path);
    TBufferProtocol description;
    description.WriteVariant(Variant(QStringLiteral("Üks õue uks")));
    TCustomChannel channel;
    channel.SetAddress(QStringLiteral("192.0.2.9:1621"));
    // Real settings of a channel, for the row that is stored in the usual way.
    const QByteArray params = RecordOf(channel, QString()).Params;
    const QByteArray withZeros("\x00\x01\x00\x02", 4);
    const QList<QList<QVariant>> rows{
        {QStringLiteral("Channel"), QStringLiteral("Kanal"), 1, QStringLiteral("Õue kanal"), 1,
         description.Data(), params, 3},
        // Texts stored as bytes, a component and a switch beyond their usual values, empty params.
        {QByteArray("Node"), QByteArray("S\xc3\xb5lm"), 7, QByteArray("\xc3\x9clo"), 0, description.Data(),
         QByteArray(""), 1},
        {QStringLiteral("Map"), QStringLiteral("Kaart"), 2, QStringLiteral("Korrus"), 1, description.Data(),
         withZeros, 2},
        // A description that does not decode.
        {QStringLiteral("Map"), QStringLiteral("Kaart"), 2, QStringLiteral("Katki"), 1, QByteArray("\x7f"),
         withZeros, 1},
    };
    for (const QList<QVariant>& row : rows)
        store.Exec(QStringLiteral("INSERT INTO sys_objects (object_type, type_name, component, name, enabled,"
                                  " description, params, revision) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                   row);
    // The two ends of the range are the ids that the read below runs between. The result may be
    // empty, so it is checked before it is used.
    const auto ids = store.ObjectIds();
    ASSERT_TRUE(ids);
    QByteArray whole, ranged;
    QStringList wholeNotes, rangedNotes;
    // The whole read logs what it leaves out; its words are caught from the log.
    testing::internal::CaptureStderr();
    store.ReadObjects([&](Link::TObjectRecord&& r) { whole += BytesOf(r); });
    const QString logged = QString::fromStdString(testing::internal::GetCapturedStderr());
    store.ReadObjectRange(
        ids->first, ids->second, [&](Link::TObjectRecord&& r) { ranged += BytesOf(r); },
        [&](const QString& note) { rangedNotes << note; });
    // The joined bytes of all records are compared, so a record missing, changed or in another
    // order in one of the reads shows.
    EXPECT_EQ(ranged, whole);
    EXPECT_FALSE(whole.isEmpty());
    // The last row has to be left out by the range read; without a note the loop below would have
    // nothing to compare.
    ASSERT_FALSE(rangedNotes.isEmpty());
    for (const QString& note : rangedNotes)
        EXPECT_TRUE(logged.contains(note)) << qPrintable(note) << " not in " << qPrintable(logged);
    // The whole read must not report more rows than the range read did. The loop above alone would
    // not notice an extra line in the log.
    EXPECT_EQ(rangedNotes.size(), logged.count(QLatin1String("left out")));
}
