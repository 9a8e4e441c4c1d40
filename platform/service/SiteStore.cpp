#include "SiteStore.h"

#include "BufferProtocol.h"
#include "Exceptions.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlRecord>
#include <QUuid>
#include <atomic>

namespace {

const char* const Schema[] = {
    "CREATE TABLE meta (key TEXT PRIMARY KEY, value TEXT NOT NULL)",
    // Description keeps its variant encoding, so Unassigned and Null come back as they went.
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

// SQLite names the columns of a violated unique constraint, not the constraint: the host translates
// names, so the columns are turned back into the constraint's name.
struct TConstraintColumns {
    const char* Columns;
    const char* Name;
};
constexpr TConstraintColumns UniqueConstraints[] = {
    {"sys_objects.object_type, sys_objects.name", "UNQ_SYS_OBJECTS_NAME"},
    {"cards.card_number", "UNQ_ACCESS_CARDS_NUMBER"},
    {"cards.pos", "UNQ_ACCESS_CARDS_POS"},
    {"io_links.controller_id, io_links.io_number", "UNQ_ACCESS_IO_LINKS"},
    {"holidays.day", "UNQ_ACCESS_HOLIDAYS_DAY"},
};

QString NewConnectionName() {
    static std::atomic<int> counter{0};
    return QStringLiteral("site-%1").arg(++counter);
}

QByteArray EncodeVariant(const Variant& v) {
    TBufferProtocol b;
    b.WriteVariant(v);
    return b.Data();
}

Variant DecodeVariant(const QByteArray& bytes) {
    TBufferProtocol b(bytes);
    return b.ReadVariant();
}

} // namespace

QVariant ToSql(const Variant& value) {
    switch (value.VarType()) {
    case Variant::Type::Unassigned:
    case Variant::Type::Null:
        return QVariant();
    case Variant::Type::Boolean:
        return QVariant(value.ToBool() ? 1 : 0);
    case Variant::Type::Int:
        return QVariant(value.ToInt());
    case Variant::Type::Int64:
        return QVariant(value.ToInt64());
    case Variant::Type::Double:
    case Variant::Type::DateTime:
        return QVariant(value.ToDouble());
    case Variant::Type::String:
        return QVariant(value.ToString());
    }
    return QVariant();
}

Variant FromSql(const QVariant& value) {
    if (value.isNull()) return Variant::Null();
    switch (value.typeId()) {
    case QMetaType::Int:
        return Variant(value.toInt());
    case QMetaType::LongLong: {
        const qint64 v = value.toLongLong();
        if (v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max())
            return Variant(int(v));
        return Variant(v);
    }
    case QMetaType::Double:
        return Variant(value.toDouble());
    default:
        return Variant(value.toString());
    }
}

TSiteStore::TSiteStore(const QString& path) : m_path(path), m_connection(NewConnectionName()) {
    const bool existed = QFileInfo::exists(path) && QFileInfo(path).size() > 0;
    if (existed) CheckExisting(path);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    db.setDatabaseName(path);
    if (!db.open()) {
        const QString reason = db.lastError().text();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connection);
        throw TRefused(QStringLiteral("cannot open the site file %1: %2").arg(path, reason));
    }
    Exec(QStringLiteral("PRAGMA foreign_keys = ON"));
    if (!existed) CreateSchema();
}

TSiteStore::~TSiteStore() {
    {
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        if (db.isOpen()) db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
}

void TSiteStore::CheckExisting(const QString& path) {
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw TRefused(QStringLiteral("cannot read the site file %1: %2").arg(path, file.errorString()));
        if (file.read(16) != QByteArray("SQLite format 3\0", 16))
            throw TRefused(QStringLiteral("%1 is not a site file (not an SQLite database)").arg(path));
    }
    const QString name = NewConnectionName();
    QString refusal;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!db.open()) {
            refusal = QStringLiteral("cannot open the site file %1: %2").arg(path, db.lastError().text());
        } else {
            QSqlQuery q(db);
            if (!q.exec(QStringLiteral("PRAGMA application_id")) || !q.next()) {
                refusal =
                    QStringLiteral("%1 is not a readable site file: %2").arg(path, q.lastError().text());
            } else if (q.value(0).toInt() != ApplicationId) {
                refusal =
                    QStringLiteral("%1 is an SQLite database of another program, not a site file").arg(path);
            } else if (!q.exec(QStringLiteral("PRAGMA user_version")) || !q.next()) {
                refusal =
                    QStringLiteral("%1 is not a readable site file: %2").arg(path, q.lastError().text());
            } else if (const int version = q.value(0).toInt(); version != SchemaVersion) {
                refusal =
                    QStringLiteral("%1 is a site file of schema version %2; this service reads version %3")
                        .arg(path)
                        .arg(version)
                        .arg(SchemaVersion);
            } else if (!q.exec(QStringLiteral("PRAGMA quick_check")) || !q.next() ||
                       q.value(0).toString() != QLatin1String("ok")) {
                refusal = QStringLiteral("the site file %1 is damaged: %2")
                              .arg(path, q.isActive() ? q.value(0).toString() : q.lastError().text());
            }
            q.finish();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    if (!refusal.isEmpty()) throw TRefused(refusal);
}

void TSiteStore::CreateSchema() {
    TTransaction t(*this);
    for (const char* statement : Schema)
        Exec(QString::fromLatin1(statement));
    Exec(QStringLiteral("INSERT INTO meta (key, value) VALUES ('created', ?)"),
         {QString::number(DateTimeUtil::Now(), 'g', 17)});
    Exec(QStringLiteral("PRAGMA application_id = %1").arg(ApplicationId));
    Exec(QStringLiteral("PRAGMA user_version = %1").arg(SchemaVersion));
    t.Commit();
}

QSqlQuery TSiteStore::Exec(const QString& sql, const QVariantList& values) {
    QSqlQuery q(QSqlDatabase::database(m_connection));
    if (!q.prepare(sql)) throw Exception(QStringLiteral("Site database: %1").arg(q.lastError().text()));
    for (const QVariant& v : values)
        q.addBindValue(v);
    if (!q.exec()) {
        const QString text = q.lastError().databaseText();
        for (const TConstraintColumns& c : UniqueConstraints)
            if (text.contains(QLatin1String(c.Columns)))
                throw EVeskoraReplyError(
                    QStringLiteral("violation of PRIMARY or UNIQUE KEY constraint \"%1\": %2")
                        .arg(QLatin1String(c.Name), text));
        if (text.contains(QLatin1String("constraint failed")))
            throw EVeskoraReplyError(QStringLiteral("constraint violated: %1").arg(text));
        throw Exception(QStringLiteral("Site database: %1").arg(q.lastError().text()));
    }
    return q;
}

TSiteStore::TTransaction::TTransaction(TSiteStore& store) : m_store(store) {
    if (!QSqlDatabase::database(store.m_connection).transaction())
        throw Exception(QStringLiteral("Site database: no transaction"));
}

TSiteStore::TTransaction::~TTransaction() {
    if (!m_done) QSqlDatabase::database(m_store.m_connection).rollback();
}

void TSiteStore::TTransaction::Commit() {
    if (!QSqlDatabase::database(m_store.m_connection).commit())
        throw Exception(QStringLiteral("Site database: commit failed"));
    m_done = true;
}

bool TSiteStore::IsEmpty() {
    QSqlQuery q =
        Exec(QStringLiteral("SELECT (SELECT COUNT(*) FROM sys_objects) + (SELECT COUNT(*) FROM accounts)"));
    return q.next() && q.value(0).toLongLong() == 0;
}

TDateTime TSiteStore::Created() {
    QSqlQuery q = Exec(QStringLiteral("SELECT value FROM meta WHERE key = 'created'"));
    return q.next() ? q.value(0).toString().toDouble() : 0.0;
}

QList<Link::TObjectRecord> TSiteStore::LoadObjects() {
    QSqlQuery q =
        Exec(QStringLiteral("SELECT id, object_type, type_name, component, name, enabled, description,"
                            " params FROM sys_objects ORDER BY id"));
    QList<Link::TObjectRecord> records;
    while (q.next()) {
        Link::TObjectRecord r;
        r.Id = q.value(0).toInt();
        r.ObjectType = q.value(1).toString();
        r.TypeName = q.value(2).toString();
        r.ComponentId = quint8(q.value(3).toUInt());
        r.Name = q.value(4).toString();
        r.Enabled = q.value(5).toInt() != 0;
        r.Description = DecodeVariant(q.value(6).toByteArray());
        r.Params = q.value(7).toByteArray();
        records.append(r);
    }
    return records;
}

qint32 TSiteStore::InsertObject(const Link::TObjectRecord& r) {
    QSqlQuery q =
        Exec(QStringLiteral("INSERT INTO sys_objects (object_type, type_name, component, name, enabled,"
                            " description, params) VALUES (?, ?, ?, ?, ?, ?, ?)"),
             {r.ObjectType, r.TypeName, int(r.ComponentId), r.Name, r.Enabled ? 1 : 0,
              EncodeVariant(r.Description), r.Params});
    return q.lastInsertId().toInt();
}

void TSiteStore::UpdateObject(const Link::TObjectRecord& r) {
    Exec(QStringLiteral("UPDATE sys_objects SET type_name = ?, component = ?, name = ?, enabled = ?,"
                        " description = ?, params = ? WHERE id = ?"),
         {r.TypeName, int(r.ComponentId), r.Name, r.Enabled ? 1 : 0, EncodeVariant(r.Description), r.Params,
          r.Id});
}

void TSiteStore::DeleteObject(qint32 id) {
    Exec(QStringLiteral("DELETE FROM sys_objects WHERE id = ?"), {id});
}

std::optional<TSiteStore::TAccount> TSiteStore::FindAccount(const QString& name) {
    QSqlQuery q = Exec(
        QStringLiteral("SELECT id, name, account_class, salt, hash, iterations FROM accounts WHERE name = ?"),
        {name});
    if (!q.next()) return std::nullopt;
    return TAccount{q.value(0).toLongLong(),  q.value(1).toString(),    quint8(q.value(2).toUInt()),
                    q.value(3).toByteArray(), q.value(4).toByteArray(), q.value(5).toInt()};
}

void TSiteStore::AddAccount(const TAccount& a) {
    Exec(QStringLiteral(
             "INSERT INTO accounts (name, account_class, salt, hash, iterations) VALUES (?, ?, ?, ?, ?)"),
         {a.Name, int(a.AccountClass), a.Salt, a.Hash, a.Iterations});
}

qint64 TSiteStore::AddEvent(TDateTime time, quint8 component, quint16 code, qint32 objectId,
                            const QString& text, const Variant& card) {
    QSqlQuery q = Exec(QStringLiteral("INSERT INTO events (time, component, code, object_id, text, card)"
                                      " VALUES (?, ?, ?, ?, ?, ?)"),
                       {time, int(component), int(code), objectId, text, ToSql(card)});
    return q.lastInsertId().toLongLong();
}
