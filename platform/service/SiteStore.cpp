#include "SiteStore.h"

#include "ServiceLog.h"

#include "core/BufferProtocol.h"
#include "core/Exceptions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>
#include <QUuid>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <sqlite3.h>
#include <system_error>

namespace {

// The schema of version 1, as its files were made. Never edited: a change of the schema is an
// upgrade below, so that a new file is built by the same statements that upgrade an old one.
const char* const FirstSchema[] = {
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

struct TUpgrade {
    int Version; // the version the statements bring a file of the version before to
    std::initializer_list<const char*> Statements;
};
const TUpgrade Upgrades[] = {
    // Deleting a user, a user group or a door looks up the rows that refer to it.
    {2,
     {"CREATE INDEX IX_CARDS_USER ON cards (user_id)", "CREATE INDEX IX_USERS_GROUP ON users (user_group_id)",
      "CREATE INDEX IX_IO_LINKS_DOOR ON io_links (door_id)"}},
    // A store carries the revision it was read at, so that a stale copy cannot win over a newer one.
    {3, {"ALTER TABLE sys_objects ADD COLUMN revision INTEGER NOT NULL DEFAULT 1"}},
    // The door timezones the group door editor keeps by name.
    {4,
     {"CREATE TABLE group_door_templates (name TEXT NOT NULL CONSTRAINT PK_ACCESS_GROUP_DOOR_TEMPLATES "
      "PRIMARY KEY,"
      " floors INTEGER NOT NULL, valid_on_holidays INTEGER NOT NULL,"
      " monday_from REAL NOT NULL, monday_to REAL NOT NULL, tuesday_from REAL NOT NULL, tuesday_to REAL NOT "
      "NULL,"
      " wednesday_from REAL NOT NULL, wednesday_to REAL NOT NULL, thursday_from REAL NOT NULL,"
      " thursday_to REAL NOT NULL, friday_from REAL NOT NULL, friday_to REAL NOT NULL,"
      " saturday_from REAL NOT NULL, saturday_to REAL NOT NULL, sunday_from REAL NOT NULL,"
      " sunday_to REAL NOT NULL)"}},
    // Users and cards as the cards page edits them: a user in several user groups, the validity of
    // users and cards, the fields of a card, and the privileges of cards and user groups. Card
    // numbers were stored as the value; a site served them under card format 0, so they become
    // the site-and-number text the cards page holds (a value below 65536 stays as it is).
    {5,
     {"CREATE TABLE user_group_members (user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,"
      " user_group_id INTEGER NOT NULL REFERENCES user_groups(id) ON DELETE CASCADE,"
      " PRIMARY KEY (user_id, user_group_id))",
      "CREATE INDEX IX_USER_GROUP_MEMBERS_GROUP ON user_group_members (user_group_id)",
      "INSERT INTO user_group_members (user_id, user_group_id)"
      " SELECT id, user_group_id FROM users WHERE user_group_id IS NOT NULL",
      "ALTER TABLE users ADD COLUMN valid_from REAL", "ALTER TABLE users ADD COLUMN valid_to REAL",
      "ALTER TABLE cards ADD COLUMN access_mode INTEGER NOT NULL DEFAULT 4",
      "ALTER TABLE cards ADD COLUMN inception REAL", "ALTER TABLE cards ADD COLUMN expiration REAL",
      "ALTER TABLE cards ADD COLUMN guard INTEGER NOT NULL DEFAULT 0",
      "ALTER TABLE cards ADD COLUMN notes TEXT",
      "UPDATE cards SET card_number = printf('%d%05d', CAST(card_number AS INTEGER) >> 16,"
      " CAST(card_number AS INTEGER) & 65535)"
      " WHERE card_number GLOB '[0-9]*' AND NOT card_number GLOB '*[^0-9]*'"
      " AND CAST(card_number AS INTEGER) >= 65536",
      // checked and by_group: the card's own grant or refusal of a group, or its following the
      // user groups (by_group 1); a group the user groups give needs no row to follow them.
      "CREATE TABLE card_groups (card_id INTEGER NOT NULL REFERENCES cards(id) ON DELETE CASCADE,"
      " group_id INTEGER NOT NULL, checked INTEGER NOT NULL, by_group INTEGER NOT NULL,"
      " PRIMARY KEY (card_id, group_id))",
      "CREATE TABLE card_overrides (card_id INTEGER NOT NULL REFERENCES cards(id) ON DELETE CASCADE,"
      " door_id INTEGER NOT NULL, mode INTEGER NOT NULL, PRIMARY KEY (card_id, door_id))",
      "CREATE TABLE user_group_groups (user_group_id INTEGER NOT NULL REFERENCES user_groups(id)"
      " ON DELETE CASCADE, group_id INTEGER NOT NULL, PRIMARY KEY (user_group_id, group_id))",
      "CREATE TABLE user_group_overrides (user_group_id INTEGER NOT NULL REFERENCES user_groups(id)"
      " ON DELETE CASCADE, door_id INTEGER NOT NULL, mode INTEGER NOT NULL,"
      " PRIMARY KEY (user_group_id, door_id))"}},
    // The host's maps, each a map file as the host stored it, known by its name.
    {6,
     {"CREATE TABLE maps (id INTEGER PRIMARY KEY, name TEXT NOT NULL, data BLOB NOT NULL,"
      " changed REAL NOT NULL, CONSTRAINT UNQ_MAPS_NAME UNIQUE (name))"}},
    // The dated opening (zone type 3) and closing (4) periods of doors, and the account that made
    // each one; times are the buffers' days since 1899-12-30.
    {7,
     {"CREATE TABLE schedule (id INTEGER PRIMARY KEY, user_id INTEGER NOT NULL, door_id INTEGER NOT NULL,"
      " zone_type INTEGER NOT NULL, start_time REAL NOT NULL, end_time REAL NOT NULL, description TEXT,"
      " CONSTRAINT CHK_SCHEDULE_ZONE_TYPE CHECK (zone_type IN (3, 4)),"
      " CONSTRAINT CHK_SCHEDULE_PERIOD CHECK (end_time > start_time))",
      "CREATE INDEX IX_SCHEDULE_DOOR ON schedule (door_id)"}},
    // A store of a user's row or of a map carries the revision it was read at, as the objects'
    // do, so that a stale copy cannot undo another's change.
    {8,
     {"ALTER TABLE users ADD COLUMN revision INTEGER NOT NULL DEFAULT 1",
      "ALTER TABLE maps ADD COLUMN revision INTEGER NOT NULL DEFAULT 1"}},
    // Values that were stored before they were checked and that no one can use are mended where
    // their meaning is plain, and set aside, with the reason, where it is not: ids beyond their
    // width (they would stand for another object), times that are no date (an infinite one reads
    // back as a real beyond any date), card numbers with a sign or a leading zero (a second text of
    // a card, or of none). A period records who changed it last beside who made it.
    {9,
     {"ALTER TABLE schedule ADD COLUMN changed_by INTEGER", "UPDATE schedule SET changed_by = user_id",
      "CREATE TABLE IF NOT EXISTS set_aside (id INTEGER PRIMARY KEY, source TEXT NOT NULL,"
      " source_id INTEGER, reason TEXT NOT NULL, data TEXT NOT NULL)",
      "INSERT INTO set_aside (source, source_id, reason, data) SELECT 'schedule', id, 'an id beyond"
      " 32 bits or a time that is no date', quote(id) || ',' || quote(user_id) || ',' ||"
      " quote(door_id) || ',' || quote(zone_type) || ',' || quote(start_time) || ',' ||"
      " quote(end_time) || ',' || quote(description) FROM schedule WHERE NOT ((typeof(id) ="
      " 'integer' AND id BETWEEN -2147483648 AND 2147483647) AND (typeof(door_id) = 'integer' AND"
      " door_id BETWEEN -2147483648 AND 2147483647) AND start_time IS NOT NULL AND end_time IS NOT"
      " NULL AND (start_time IS NULL OR (typeof(start_time) IN ('integer', 'real') AND start_time"
      " >= -693593.0 AND start_time < 2958466.0)) AND (end_time IS NULL OR (typeof(end_time) IN"
      " ('integer', 'real') AND end_time >= -693593.0 AND end_time < 2958466.0)))",
      "DELETE FROM schedule WHERE NOT ((typeof(id) = 'integer' AND id BETWEEN -2147483648 AND"
      " 2147483647) AND (typeof(door_id) = 'integer' AND door_id BETWEEN -2147483648 AND"
      " 2147483647) AND start_time IS NOT NULL AND end_time IS NOT NULL AND (start_time IS NULL OR"
      " (typeof(start_time) IN ('integer', 'real') AND start_time >= -693593.0 AND start_time <"
      " 2958466.0)) AND (end_time IS NULL OR (typeof(end_time) IN ('integer', 'real') AND end_time"
      " >= -693593.0 AND end_time < 2958466.0)))",
      "UPDATE schedule SET description = substr(description, 1, 200) WHERE length(description) >"
      " 200",
      "INSERT INTO set_aside (source, source_id, reason, data) SELECT 'io_links', id, 'an id beyond"
      " 32 bits', quote(id) || ',' || quote(controller_id) || ',' || quote(io_number) || ',' ||"
      " quote(door_id) FROM io_links WHERE NOT ((typeof(controller_id) = 'integer' AND"
      " controller_id BETWEEN -2147483648 AND 2147483647) AND (door_id IS NULL OR (typeof(door_id)"
      " = 'integer' AND door_id BETWEEN -2147483648 AND 2147483647)))",
      "DELETE FROM io_links WHERE NOT ((typeof(controller_id) = 'integer' AND controller_id BETWEEN"
      " -2147483648 AND 2147483647) AND (door_id IS NULL OR (typeof(door_id) = 'integer' AND"
      " door_id BETWEEN -2147483648 AND 2147483647)))",
      // A card whose digits another card holds, or that has none but zeros, is set aside; the others
      // lose their sign and their leading zeros.
      "INSERT INTO set_aside (source, source_id, reason, data) SELECT 'cards', c.id, 'a card number"
      " that is no card or is another card''s', quote(c.id) || ',' || quote(c.user_id) || ',' ||"
      " quote(c.card_number) || ',' || quote(c.pos) FROM cards c WHERE c.card_number <> (CASE WHEN"
      " c.card_number GLOB '[0-9]*' AND NOT c.card_number GLOB '*[^0-9]*' THEN ltrim(c.card_number,"
      " '0') WHEN c.card_number GLOB '+[0-9]*' AND NOT substr(c.card_number, 2) GLOB '*[^0-9]*'"
      " THEN ltrim(substr(c.card_number, 2), '0') ELSE '' END) AND ((CASE WHEN c.card_number GLOB"
      " '[0-9]*' AND NOT c.card_number GLOB '*[^0-9]*' THEN ltrim(c.card_number, '0') WHEN"
      " c.card_number GLOB '+[0-9]*' AND NOT substr(c.card_number, 2) GLOB '*[^0-9]*' THEN"
      " ltrim(substr(c.card_number, 2), '0') ELSE '' END) = '' OR EXISTS (SELECT 1 FROM cards o"
      " WHERE o.id <> c.id AND (o.card_number = (CASE WHEN c.card_number GLOB '[0-9]*' AND NOT"
      " c.card_number GLOB '*[^0-9]*' THEN ltrim(c.card_number, '0') WHEN c.card_number GLOB"
      " '+[0-9]*' AND NOT substr(c.card_number, 2) GLOB '*[^0-9]*' THEN ltrim(substr(c.card_number,"
      " 2), '0') ELSE '' END) OR (o.id < c.id AND (CASE WHEN o.card_number GLOB '[0-9]*' AND NOT"
      " o.card_number GLOB '*[^0-9]*' THEN ltrim(o.card_number, '0') WHEN o.card_number GLOB"
      " '+[0-9]*' AND NOT substr(o.card_number, 2) GLOB '*[^0-9]*' THEN ltrim(substr(o.card_number,"
      " 2), '0') ELSE '' END) = (CASE WHEN c.card_number GLOB '[0-9]*' AND NOT c.card_number GLOB"
      " '*[^0-9]*' THEN ltrim(c.card_number, '0') WHEN c.card_number GLOB '+[0-9]*' AND NOT"
      " substr(c.card_number, 2) GLOB '*[^0-9]*' THEN ltrim(substr(c.card_number, 2), '0') ELSE ''"
      " END)))))",
      "DELETE FROM card_groups WHERE card_id IN (SELECT source_id FROM set_aside WHERE source ="
      " 'cards')",
      "DELETE FROM card_overrides WHERE card_id IN (SELECT source_id FROM set_aside WHERE source ="
      " 'cards')",
      "DELETE FROM cards WHERE id IN (SELECT source_id FROM set_aside WHERE source = 'cards')",
      "UPDATE cards SET card_number = (CASE WHEN cards.card_number GLOB '[0-9]*' AND NOT"
      " cards.card_number GLOB '*[^0-9]*' THEN ltrim(cards.card_number, '0') WHEN cards.card_number"
      " GLOB '+[0-9]*' AND NOT substr(cards.card_number, 2) GLOB '*[^0-9]*' THEN"
      " ltrim(substr(cards.card_number, 2), '0') ELSE '' END) WHERE card_number <> (CASE WHEN"
      " cards.card_number GLOB '[0-9]*' AND NOT cards.card_number GLOB '*[^0-9]*' THEN"
      " ltrim(cards.card_number, '0') WHEN cards.card_number GLOB '+[0-9]*' AND NOT"
      " substr(cards.card_number, 2) GLOB '*[^0-9]*' THEN ltrim(substr(cards.card_number, 2), '0')"
      " ELSE '' END)",
      // A card date that is text ("never") or no date stood for none, as it read back.
      "UPDATE cards SET inception = NULL WHERE NOT (inception IS NULL OR (typeof(inception) IN"
      " ('integer', 'real') AND inception >= -693593.0 AND inception < 2958466.0))",
      "UPDATE cards SET expiration = NULL WHERE NOT (expiration IS NULL OR (typeof(expiration) IN"
      " ('integer', 'real') AND expiration >= -693593.0 AND expiration < 2958466.0))",
      "UPDATE cards SET notes = substr(notes, 1, 1000) WHERE length(notes) > 1000"}},
    // Access events as the hosts show them: the card holder, the direction, the text's template and
    // argument, a network error's code and extra data; and for a card presented at a door what
    // decided it then (user_valid is NULL for an event without them), so that the analysis tells
    // the site as it was. Events before have none of these.
    {10,
     {"ALTER TABLE events ADD COLUMN user_id INTEGER NOT NULL DEFAULT 0",
      "ALTER TABLE events ADD COLUMN direction TEXT NOT NULL DEFAULT ''",
      "ALTER TABLE events ADD COLUMN text_template TEXT NOT NULL DEFAULT ''",
      "ALTER TABLE events ADD COLUMN text_argument TEXT NOT NULL DEFAULT ''",
      "ALTER TABLE events ADD COLUMN error_code INTEGER",
      "ALTER TABLE events ADD COLUMN extra_data TEXT NOT NULL DEFAULT ''",
      "ALTER TABLE events ADD COLUMN user_valid INTEGER",
      "ALTER TABLE events ADD COLUMN card_permission INTEGER",
      "ALTER TABLE events ADD COLUMN validity INTEGER", "ALTER TABLE events ADD COLUMN door_override INTEGER",
      "ALTER TABLE events ADD COLUMN in_override_timezone INTEGER",
      "ALTER TABLE events ADD COLUMN group_permission INTEGER",
      "ALTER TABLE events ADD COLUMN group_timezone INTEGER",
      "ALTER TABLE events ADD COLUMN holiday INTEGER"}},
    // A user has a first and a last name and the fields of the card import (sizes are the
    // service's to check), and belongs to a department of the department list rather than
    // carrying its text. The departments are the texts users had, one each, in the order of their
    // names; a name splits at its last space, and a name of one word is all first name.
    {11,
     {"CREATE TABLE departments (id INTEGER PRIMARY KEY, name TEXT NOT NULL,"
      " CONSTRAINT UNQ_DEPARTMENTS_NAME UNIQUE (name))",
      "INSERT INTO departments (name) SELECT DISTINCT department FROM users"
      " WHERE trim(department) <> '' ORDER BY department",
      "ALTER TABLE users ADD COLUMN first_name TEXT NOT NULL DEFAULT ''",
      "ALTER TABLE users ADD COLUMN last_name TEXT NOT NULL DEFAULT ''",
      "ALTER TABLE users ADD COLUMN email TEXT", "ALTER TABLE users ADD COLUMN phone_number TEXT",
      "ALTER TABLE users ADD COLUMN occupation TEXT", "ALTER TABLE users ADD COLUMN employee_number TEXT",
      "ALTER TABLE users ADD COLUMN department_id INTEGER REFERENCES departments(id)",
      "UPDATE users SET department_id = (SELECT d.id FROM departments d WHERE d.name = users.department)",
      // rtrim(n, replace(n, ' ', '')) is n up to and with its last space: it strips what is no space.
      "UPDATE users SET first_name = trim(CASE WHEN instr(trim(name), ' ') = 0 THEN trim(name) ELSE"
      " rtrim(trim(name), replace(trim(name), ' ', '')) END), last_name = CASE WHEN instr(trim(name),"
      " ' ') = 0 THEN '' ELSE trim(substr(trim(name), length(rtrim(trim(name), replace(trim(name), ' ',"
      " ''))) + 1)) END",
      "CREATE INDEX IX_USERS_DEPARTMENT ON users (department_id)", "ALTER TABLE users DROP COLUMN department",
      "ALTER TABLE users DROP COLUMN name"}},
    // Many users with cards at once. A run of consecutive cards under review is marked with the
    // batch of the session that made it, which keeps it by clearing the mark; the run's cards go
    // with their users. An imported card keeps the employee number it came with, so that the same
    // row imported again is known as such.
    {12,
     {"ALTER TABLE users ADD COLUMN batch INTEGER",
      "CREATE INDEX IX_USERS_BATCH ON users (batch) WHERE batch IS NOT NULL",
      "ALTER TABLE cards ADD COLUMN sync_id TEXT"}},
};
static_assert(std::size(Upgrades) == TSiteStore::SchemaVersion - 1);

constexpr QFile::Permissions OwnerOnlyFile = QFile::ReadOwner | QFile::WriteOwner;
constexpr QFile::Permissions OwnerOnlyFolder = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

// Creates the folders of the path that are missing, each the owner's only; folders that exist
// are left as they are.
bool MakeFolders(const QString& folder) {
    QStringList missing;
    QString at = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    while (!QFileInfo::exists(at)) {
        missing.prepend(at);
        const QString parent = QFileInfo(at).absolutePath();
        if (parent == at) break;
        at = parent;
    }
    for (const QString& path : missing)
        if (!QDir().mkdir(path, OwnerOnlyFolder) && !QFileInfo(path).isDir()) return false;
    return true;
}

// The file and the logs SQLite keeps beside it. SQLite gives a new log the mode of the file; logs
// an earlier service left are closed to others as well.
void RestrictToOwner(const QString& path) {
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        const QString file = path + QLatin1String(suffix);
        if (QFileInfo::exists(file) && QFile::permissions(file) != OwnerOnlyFile)
            QFile::setPermissions(file, OwnerOnlyFile);
    }
}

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
    {"group_door_templates.name", "PK_ACCESS_GROUP_DOOR_TEMPLATES"},
    {"maps.name", "UNQ_MAPS_NAME"},
    {"departments.name", "UNQ_DEPARTMENTS_NAME"},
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

bool TSiteStore::MakeFolderOf(const QString& path) {
    return MakeFolders(QFileInfo(path).absolutePath());
}

TSiteStore::TSiteStore(const QString& path, TPageCheck pageCheck)
    : m_path(path), m_connection(NewConnectionName()) {
    const QFileInfo info(path);
    if (!MakeFolders(info.absolutePath()))
        throw TRefused(QStringLiteral("cannot make the folder %1 of the site file").arg(info.absolutePath()));
    const bool existed = info.exists() && info.size() > 0;
    if (existed)
        CheckHeader(path);
    else
        CreateOwnerOnly(path);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    db.setDatabaseName(path);
    // Opened for writing even to be checked: only a writer can roll back what a commit that was
    // cut short left, and a reader of such a file is refused by SQLite.
    if (!db.open()) {
        const QString reason = db.lastError().text();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connection);
        throw TRefused(QStringLiteral("cannot open the site file %1: %2").arg(path, reason));
    }
    try {
        // Reading every page takes a good part of a start: alongside the start, unless the file
        // is to be upgraded first.
        const int version = existed ? CheckExisting(pageCheck) : 0;
        RestrictToOwner(path);
        Exec(QStringLiteral("PRAGMA foreign_keys = ON"));
        // A new file gets its schema before anything else is written to it: a start that fails
        // there leaves an empty file, which the next start takes as new.
        if (!existed) CreateSchema();
        {
            QSqlQuery mode = Exec(QStringLiteral("PRAGMA journal_mode = WAL"));
            if (!mode.next() || mode.value(0).toString() != QLatin1String("wal"))
                qCWarning(lcSite).noquote() << path << "keeps a rollback journal: no write-ahead log there";
        }
        Exec(QStringLiteral("PRAGMA synchronous = FULL"));
        if (existed && version < SchemaVersion) {
            Upgrade(version);
        } else if (existed && pageCheck == TPageCheck::Alongside) {
            const auto check = [path = m_path] { return DamageOf(path, NewConnectionName()); };
            try {
                m_pageCheck = std::async(std::launch::async, check);
            } catch (const std::system_error&) {
                // No thread to spare: the pages are checked when the check is awaited.
                m_pageCheck = std::async(std::launch::deferred, check);
            }
        }
    } catch (const TRefused&) {
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connection);
        throw;
    } catch (const Exception& e) {
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connection);
        throw TRefused(QStringLiteral("cannot open the site file %1: %2").arg(path, e.Message()));
    }
}

TSiteStore::~TSiteStore() {
    // A check on its thread is waited for; one left for the await is not made at all.
    if (m_pageCheck.valid() && m_pageCheck.wait_for(std::chrono::seconds(0)) != std::future_status::deferred)
        m_pageCheck.wait();
    m_addEvent.reset();
    m_trimEvents.reset();
    m_addEventNative.reset();
    m_trimEventsNative.reset();
    {
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        if (db.isOpen()) db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
}

void TSiteStore::CheckHeader(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw TRefused(QStringLiteral("cannot read the site file %1: %2").arg(path, file.errorString()));
    if (file.read(16) != QByteArray("SQLite format 3\0", 16))
        throw TRefused(QStringLiteral("%1 is not a site file (not an SQLite database)").arg(path));
}

qint64 TSiteStore::CopyTo(const QString& file) {
    if (QFileInfo::exists(file)) throw Exception(QStringLiteral("%1 is there already").arg(file));
    // Made empty and owner-only first: SQLite fills an empty file, made under the process's mask.
    CreateOwnerOnly(file);
    try {
        Exec(QStringLiteral("VACUUM INTO ?"), {file});
    } catch (...) {
        QFile::remove(file);
        throw;
    }
    return QFileInfo(file).size();
}

void TSiteStore::CreateOwnerOnly(const QString& path) {
    QFile file(path);
    if (file.exists()) {
        file.setPermissions(OwnerOnlyFile);
        return;
    }
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, OwnerOnlyFile))
        throw TRefused(QStringLiteral("cannot create the site file %1: %2").arg(path, file.errorString()));
}

void TSiteStore::AwaitCheck() {
    if (!m_pageCheck.valid()) return;
    if (const QString damage = m_pageCheck.get(); !damage.isEmpty()) throw TRefused(damage);
}

QString TSiteStore::DamageOf(const QString& path, const QString& connection) {
    const bool own = !QSqlDatabase::contains(connection);
    QString damage;
    {
        QSqlDatabase db = own ? QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection)
                              : QSqlDatabase::database(connection);
        if (own) db.setDatabaseName(path);
        if (!db.isOpen() && !db.open())
            damage = QStringLiteral("the site file %1 is damaged: %2").arg(path, db.lastError().text());
        if (damage.isEmpty()) {
            QSqlQuery q(db);
            if (!q.exec(QStringLiteral("PRAGMA quick_check")) || !q.next() ||
                q.value(0).toString() != QLatin1String("ok"))
                damage = QStringLiteral("the site file %1 is damaged: %2")
                             .arg(path, q.isActive() ? q.value(0).toString() : q.lastError().text());
        }
        if (own) db.close();
    }
    if (own) QSqlDatabase::removeDatabase(connection);
    return damage;
}

int TSiteStore::CheckExisting(TPageCheck pageCheck) {
    // Only reads until the file is known to be a site of ours: another program's file is left as it was.
    QSqlQuery q(QSqlDatabase::database(m_connection));
    const auto refuse = [&](const QString& text) {
        q.finish();
        throw TRefused(text);
    };
    if (!q.exec(QStringLiteral("PRAGMA application_id")) || !q.next())
        refuse(QStringLiteral("%1 is not a readable site file: %2").arg(m_path, q.lastError().text()));
    if (q.value(0).toInt() != ApplicationId)
        refuse(QStringLiteral("%1 is an SQLite database of another program, not a site file").arg(m_path));
    if (!q.exec(QStringLiteral("PRAGMA user_version")) || !q.next())
        refuse(QStringLiteral("%1 is not a readable site file: %2").arg(m_path, q.lastError().text()));
    const int version = q.value(0).toInt();
    if (version < 1 || version > SchemaVersion)
        refuse(QStringLiteral("%1 is a site file of schema version %2; this service reads versions 1 to %3")
                   .arg(m_path)
                   .arg(version)
                   .arg(SchemaVersion));
    q.finish();
    // A file to be upgraded is written to at once.
    if (pageCheck == TPageCheck::Before || version < SchemaVersion)
        if (const QString damage = DamageOf(m_path, m_connection); !damage.isEmpty()) throw TRefused(damage);
    return version;
}

void TSiteStore::CreateSchema() {
    TTransaction t(*this);
    for (const char* statement : FirstSchema)
        Exec(QString::fromLatin1(statement));
    Exec(QStringLiteral("INSERT INTO meta (key, value) VALUES ('created', ?)"),
         {QString::number(DateTimeUtil::Now(), 'g', 17)});
    Exec(QStringLiteral("PRAGMA application_id = %1").arg(ApplicationId));
    ApplyUpgrades(1);
    t.Commit();
}

void TSiteStore::Upgrade(int from) {
    try {
        TTransaction t(*this);
        ApplyUpgrades(from);
        t.Commit();
    } catch (const Exception& e) {
        throw TRefused(
            QStringLiteral("the site file %1 of schema version %2 cannot be upgraded to version %3; "
                           "it is left as it was: %4")
                .arg(m_path)
                .arg(from)
                .arg(SchemaVersion)
                .arg(e.Message()));
    }
    qCInfo(lcSite).noquote() << m_path << "upgraded from schema version" << from << "to" << SchemaVersion;
    // What the upgrade set aside is named, so that an engineer can find it again.
    if (from < 9) {
        QSqlQuery q =
            Exec(QStringLiteral("SELECT source, source_id, reason, data FROM set_aside ORDER BY id"));
        while (q.next())
            qCWarning(lcSite).noquote() << QStringLiteral("%1 row %2 set aside in set_aside: %3 (%4)")
                                               .arg(q.value(0).toString())
                                               .arg(q.value(1).toLongLong())
                                               .arg(q.value(2).toString(), q.value(3).toString());
    }
}

void TSiteStore::ApplyUpgrades(int from) {
    for (const TUpgrade& upgrade : Upgrades)
        if (upgrade.Version > from)
            for (const char* statement : upgrade.Statements)
                Exec(QString::fromLatin1(statement));
    Exec(QStringLiteral("PRAGMA user_version = %1").arg(SchemaVersion));
}

QSqlQuery TSiteStore::Exec(const QString& sql, const QVariantList& values) {
    QSqlQuery q(QSqlDatabase::database(m_connection));
    // Rows are read once, in order: a scrollable result would keep every row of a large site.
    q.setForwardOnly(true);
    if (!q.prepare(sql)) throw Exception(QStringLiteral("Site database: %1").arg(q.lastError().text()));
    for (const QVariant& v : values)
        q.addBindValue(v);
    Run(q);
    return q;
}

namespace {

// The site's SQL error text (databaseText) into the error of the constraint it names, or into a
// database error with the whole message.
[[noreturn]] void RaiseSqlError(const QString& databaseText, const QString& whole) {
    for (const TConstraintColumns& c : UniqueConstraints)
        if (databaseText.contains(QLatin1String(c.Columns)))
            throw EVeskoraReplyError(
                QStringLiteral("violation of PRIMARY or UNIQUE KEY constraint \"%1\": %2")
                    .arg(QLatin1String(c.Name), databaseText));
    if (databaseText.contains(QLatin1String("constraint failed")))
        throw EVeskoraReplyError(QStringLiteral("constraint violated: %1").arg(databaseText));
    throw Exception(QStringLiteral("Site database: %1").arg(whole));
}

} // namespace

void TSiteStore::Run(QSqlQuery& q) {
    if (q.exec()) return;
    RaiseSqlError(q.lastError().databaseText(), q.lastError().text());
}

QSqlQuery TSiteStore::Prepare(const QString& sql) {
    QSqlQuery q(QSqlDatabase::database(m_connection));
    q.setForwardOnly(true);
    if (!q.prepare(sql)) throw Exception(QStringLiteral("Site database: %1").arg(q.lastError().text()));
    return q;
}

QSqlQuery& TSiteStore::Prepared(std::optional<QSqlQuery>& statement, const QString& sql) {
    if (!statement) {
        QSqlQuery q(QSqlDatabase::database(m_connection));
        q.setForwardOnly(true);
        if (!q.prepare(sql)) throw Exception(QStringLiteral("Site database: %1").arg(q.lastError().text()));
        statement = std::move(q);
    }
    return *statement;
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

bool TSiteStore::IsDemo() {
    QSqlQuery q = Exec(QStringLiteral("SELECT value FROM meta WHERE key = 'demo'"));
    return q.next() && q.value(0).toString() == QLatin1String("1");
}

void TSiteStore::MarkDemo() {
    Exec(QStringLiteral("INSERT OR REPLACE INTO meta (key, value) VALUES ('demo', '1')"));
}

namespace {

QString DesfireKey(qint32 channelId) {
    return QStringLiteral("desfire.%1").arg(channelId);
}

} // namespace

std::optional<std::pair<QString, QString>> TSiteStore::Desfire(qint32 channelId) {
    QSqlQuery q = Exec(QStringLiteral("SELECT value FROM meta WHERE key = ?"), {DesfireKey(channelId)});
    if (!q.next()) return std::nullopt;
    const QStringList parts = q.value(0).toString().split(u' ');
    if (parts.size() != 2) return std::nullopt;
    return std::pair(parts.at(0), parts.at(1));
}

void TSiteStore::SetDesfire(qint32 channelId, const QString& appId, const QString& key) {
    Exec(QStringLiteral("INSERT OR REPLACE INTO meta (key, value) VALUES (?, ?)"),
         {DesfireKey(channelId), appId + u' ' + key});
}

void TSiteStore::ClearDesfire(qint32 channelId) {
    Exec(QStringLiteral("DELETE FROM meta WHERE key = ?"), {DesfireKey(channelId)});
}

std::optional<quint32> TSiteStore::DefaultMasterCode() {
    QSqlQuery q = Exec(QStringLiteral("SELECT value FROM meta WHERE key = 'master_code'"));
    if (!q.next()) return std::nullopt;
    bool ok = false;
    const quint32 code = q.value(0).toString().toUInt(&ok);
    return ok && code <= 999999 ? std::optional(code) : std::nullopt;
}

void TSiteStore::SetDefaultMasterCode(quint32 code) {
    Exec(QStringLiteral("INSERT OR REPLACE INTO meta (key, value) VALUES ('master_code', ?)"),
         {QString::number(code)});
}

QList<Link::TObjectRecord> TSiteStore::LoadObjects() {
    QList<Link::TObjectRecord> records;
    ReadObjects([&](Link::TObjectRecord&& r) { records.append(std::move(r)); });
    return records;
}

namespace {
// The texts come as their UTF-8 bytes: SQLite's own conversion to UTF-16 takes a lock of its
// allocator for every value, which makes the threads that read parts of a site wait on each other.
const char* const ObjectColumns =
    "SELECT id, CAST(object_type AS BLOB), CAST(type_name AS BLOB), component, CAST(name AS BLOB), enabled,"
    " description, params, revision FROM sys_objects";
} // namespace

void TSiteStore::ReadObjects(const std::function<void(Link::TObjectRecord&&)>& each) {
    QSqlQuery q = Exec(QLatin1String(ObjectColumns) + QLatin1String(" ORDER BY id"));
    ReadRows(q, each, [](const QString& text) { qCWarning(lcSite).noquote() << text; });
}

std::optional<std::pair<qint32, qint32>> TSiteStore::ObjectIds() {
    QSqlQuery q = Exec(QStringLiteral("SELECT MIN(id), MAX(id) FROM sys_objects"));
    if (!q.next() || q.value(0).isNull()) return std::nullopt;
    return std::pair{q.value(0).toInt(), q.value(1).toInt()};
}

void TSiteStore::ReadObjectRange(qint64 from, qint64 to,
                                 const std::function<void(Link::TObjectRecord&&)>& each,
                                 const std::function<void(const QString&)>& skipped) const {
    // A connection is used on the thread that made it only, and is gone before the call returns.
    struct TConnection {
        QString Name = NewConnectionName();
        ~TConnection() {
            {
                QSqlDatabase db = QSqlDatabase::database(Name, false);
                if (db.isOpen()) db.close();
            }
            QSqlDatabase::removeDatabase(Name);
        }
    } connection;
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection.Name);
    db.setDatabaseName(m_path);
    if (!db.open()) throw Exception(QStringLiteral("Site database: %1").arg(db.lastError().text()));
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // Each page is read once, where it lies in the file: a cache of its own for each reader would
    // be filled page by page through SQLite's allocator, which its threads share under one lock.
    q.exec(QStringLiteral("PRAGMA mmap_size = 1099511627776"));
    const QString select =
        QLatin1String(ObjectColumns) + QLatin1String(" WHERE id BETWEEN ? AND ? ORDER BY id");
    // The rows of a start are read straight from the driver's connection: through the query, each
    // value of each row would be copied into a variant, and again out of it.
    const QVariant handle = db.driver()->handle();
    if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0)
        if (sqlite3* native = *static_cast<sqlite3* const*>(handle.constData())) {
            ReadRowsNatively(native, select, from, to, each, skipped);
            return;
        }
    if (!q.prepare(select)) throw Exception(QStringLiteral("Site database: %1").arg(q.lastError().text()));
    q.addBindValue(from);
    q.addBindValue(to);
    if (!q.exec()) throw Exception(QStringLiteral("Site database: %1").arg(q.lastError().text()));
    ReadRows(q, each, skipped);
}

void TSiteStore::ReadRowsNatively(sqlite3* db, const QString& select, qint64 from, qint64 to,
                                  const std::function<void(Link::TObjectRecord&&)>& each,
                                  const std::function<void(const QString&)>& skipped) {
    const auto fail = [db] {
        throw Exception(QStringLiteral("Site database: %1").arg(QString::fromUtf8(sqlite3_errmsg(db))));
    };
    sqlite3_stmt* statement = nullptr;
    const QByteArray sql = select.toUtf8();
    if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &statement, nullptr) != SQLITE_OK) fail();
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> owned(statement, sqlite3_finalize);
    if (sqlite3_bind_int64(statement, 1, from) != SQLITE_OK ||
        sqlite3_bind_int64(statement, 2, to) != SQLITE_OK)
        fail();
    // The bytes of a column as long as the row is current, without a copy.
    const auto bytes = [statement](int column) {
        const char* data = static_cast<const char*>(sqlite3_column_blob(statement, column));
        return QByteArray::fromRawData(data ? data : "", sqlite3_column_bytes(statement, column));
    };
    // A site has a handful of kinds and models over tens of thousands of rows: one text each.
    QHash<QByteArray, QString> kinds;
    const auto shared = [&](const QByteArray& utf8) {
        auto it = kinds.constFind(utf8);
        if (it == kinds.cend())
            it = kinds.insert(QByteArray(utf8.constData(), utf8.size()), QString::fromUtf8(utf8));
        return *it;
    };
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
        Link::TObjectRecord r;
        r.Id = sqlite3_column_int(statement, 0);
        r.ObjectType = shared(bytes(1));
        r.TypeName = shared(bytes(2));
        r.ComponentId = quint8(sqlite3_column_int64(statement, 3));
        r.Name = QString::fromUtf8(bytes(4));
        r.Enabled = sqlite3_column_int64(statement, 5) != 0;
        try {
            r.Description = DecodeVariant(bytes(6));
        } catch (const Exception& e) {
            skipped(QStringLiteral("object %1 %2 left out: its description does not decode: %3")
                        .arg(r.Id)
                        .arg(r.Name, e.Message()));
            continue;
        }
        const QByteArray params = bytes(7);
        r.Params = QByteArray(params.constData(), params.size());
        r.Revision = sqlite3_column_int(statement, 8);
        each(std::move(r));
    }
    if (step != SQLITE_DONE) fail();
}

void TSiteStore::ReadRows(QSqlQuery& q, const std::function<void(Link::TObjectRecord&&)>& each,
                          const std::function<void(const QString&)>& skipped) {
    // A site has a handful of kinds and models over tens of thousands of rows: one text each.
    QHash<QByteArray, QString> kinds;
    const auto shared = [&](const QByteArray& utf8) {
        auto it = kinds.constFind(utf8);
        if (it == kinds.cend()) it = kinds.insert(utf8, QString::fromUtf8(utf8));
        return *it;
    };
    while (q.next()) {
        Link::TObjectRecord r;
        r.Id = q.value(0).toInt();
        r.ObjectType = shared(q.value(1).toByteArray());
        r.TypeName = shared(q.value(2).toByteArray());
        r.ComponentId = quint8(q.value(3).toUInt());
        r.Name = QString::fromUtf8(q.value(4).toByteArray());
        r.Enabled = q.value(5).toInt() != 0;
        try {
            r.Description = DecodeVariant(q.value(6).toByteArray());
        } catch (const Exception& e) {
            skipped(QStringLiteral("object %1 %2 left out: its description does not decode: %3")
                        .arg(r.Id)
                        .arg(r.Name, e.Message()));
            continue;
        }
        r.Params = q.value(7).toByteArray();
        r.Revision = q.value(8).toInt();
        each(std::move(r));
    }
    if (q.lastError().isValid())
        throw Exception(QStringLiteral("Site database: %1").arg(q.lastError().text()));
}

qint32 TSiteStore::InsertObject(const Link::TObjectRecord& r) {
    QSqlQuery q =
        Exec(QStringLiteral("INSERT INTO sys_objects (object_type, type_name, component, name, enabled,"
                            " description, params, revision) VALUES (?, ?, ?, ?, ?, ?, ?, 1)"),
             {r.ObjectType, r.TypeName, int(r.ComponentId), r.Name, r.Enabled ? 1 : 0,
              EncodeVariant(r.Description), r.Params});
    return q.lastInsertId().toInt();
}

qint32 TSiteStore::UpdateObject(const Link::TObjectRecord& r) {
    QSqlQuery q =
        Exec(QStringLiteral("UPDATE sys_objects SET type_name = ?, component = ?, name = ?, enabled = ?,"
                            " description = ?, params = ?, revision = revision + 1"
                            " WHERE id = ? AND revision = ?"),
             {r.TypeName, int(r.ComponentId), r.Name, r.Enabled ? 1 : 0, EncodeVariant(r.Description),
              r.Params, r.Id, r.Revision});
    if (q.numRowsAffected() == 1) return r.Revision + 1;
    // Nothing written: say whether the row went or moved on, never acknowledge it.
    QSqlQuery now = Exec(QStringLiteral("SELECT revision FROM sys_objects WHERE id = ?"), {r.Id});
    if (!now.next()) throw EVeskoraReplyError(GoneText(r));
    throw EVeskoraReplyError(StaleText(r));
}

QString TSiteStore::StaleText(const Link::TObjectRecord& r) {
    return StaleText(r.Name);
}

QString TSiteStore::StaleText(const QString& name) {
    return QStringLiteral("Objekti on vahepeal muudetud: „%1“ salvestati pärast selle avamist uuesti. "
                          "Sulge aken ja ava objekt uuesti, et näha teise salvestatud muudatusi.")
        .arg(name);
}

QString TSiteStore::GoneText(const Link::TObjectRecord& r) {
    return QStringLiteral("Objekti „%1“ pole enam olemas: see on vahepeal kustutatud.").arg(r.Name);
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

namespace {

const QByteArray& AddEventSql() {
    static const QByteArray sql =
        QByteArrayLiteral("INSERT INTO events (time, component, code, object_id, text, card, user_id,"
                          " direction, text_template, text_argument, error_code, extra_data, ") +
        TSiteStore::EventFacts + ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
    return sql;
}
constexpr const char* TrimEventsSql = "DELETE FROM events WHERE id <= ?";

} // namespace

void TSiteStore::TFinalize::operator()(sqlite3_stmt* statement) const {
    sqlite3_finalize(statement);
}

sqlite3_stmt* TSiteStore::PreparedNatively(TNativeStatement& statement, const char* sql) {
    if (statement) return statement.get();
    if (m_nativeRefused) return nullptr;
    const QVariant handle = QSqlDatabase::database(m_connection).driver()->handle();
    sqlite3* db = handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0
                      ? *static_cast<sqlite3* const*>(handle.constData())
                      : nullptr;
    if (!db) {
        m_nativeRefused = true;
        return nullptr;
    }
    sqlite3_stmt* prepared = nullptr;
    if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &prepared, nullptr) != SQLITE_OK) {
        sqlite3_finalize(prepared);
        throw Exception(QStringLiteral("Site database: %1").arg(QString::fromUtf8(sqlite3_errmsg(db))));
    }
    statement.reset(prepared);
    return prepared;
}

void TSiteStore::RunNatively(sqlite3_stmt* statement, const QVariantList& values) {
    // The driver's own binding, type for type, so that a row stored here is the row it would store:
    // a null or unknown value is NULL, a text is bound as UTF-16, any other type as its text.
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> reset(statement, sqlite3_reset);
    sqlite3_clear_bindings(statement);
    int bound = SQLITE_OK;
    for (int i = 0; i < values.size() && bound == SQLITE_OK; ++i) {
        const QVariant& v = values[i];
        const int at = i + 1;
        if (v.isNull()) {
            bound = sqlite3_bind_null(statement, at);
            continue;
        }
        switch (v.typeId()) {
        case QMetaType::QByteArray: {
            const QByteArray& bytes = *static_cast<const QByteArray*>(v.constData());
            bound = sqlite3_bind_blob(statement, at, bytes.constData(), int(bytes.size()), SQLITE_STATIC);
            break;
        }
        case QMetaType::Int:
        case QMetaType::Bool:
            bound = sqlite3_bind_int(statement, at, v.toInt());
            break;
        case QMetaType::Double:
            bound = sqlite3_bind_double(statement, at, v.toDouble());
            break;
        case QMetaType::UInt:
        case QMetaType::LongLong:
            bound = sqlite3_bind_int64(statement, at, v.toLongLong());
            break;
        case QMetaType::QString: {
            const QString& text = *static_cast<const QString*>(v.constData());
            bound = sqlite3_bind_text16(statement, at, text.utf16(), int(text.size() * sizeof(QChar)),
                                        SQLITE_STATIC);
            break;
        }
        default: {
            const QString text = v.toString();
            bound = sqlite3_bind_text16(statement, at, text.utf16(), int(text.size() * sizeof(QChar)),
                                        SQLITE_TRANSIENT);
            break;
        }
        }
    }
    sqlite3* db = sqlite3_db_handle(statement);
    if (bound != SQLITE_OK)
        throw Exception(QStringLiteral("Site database: %1").arg(QString::fromUtf8(sqlite3_errmsg(db))));
    if (sqlite3_step(statement) != SQLITE_DONE) {
        const QString text = QString::fromUtf8(sqlite3_errmsg(db));
        RaiseSqlError(text, text);
    }
}

QVariantList TSiteStore::EventValues(const Link::TLogEvent& e, const QList<Variant>& facts) {
    // A text left empty is stored as one: a null one would be NULL.
    const auto text = [](const QString& s) { return s.isNull() ? QString::fromLatin1("") : s; };
    QVariantList values{e.Time,
                        int(e.ComponentId),
                        int(e.EventCode),
                        e.ObjectId,
                        text(e.Text),
                        ToSql(e.CardNumber),
                        e.UserId,
                        text(e.Direction),
                        text(e.TextTemplate),
                        text(e.TextArgument),
                        ToSql(e.ErrorCode),
                        text(e.ExtraData)};
    for (int i = 0; i < EventFactColumns; ++i)
        values.append(i < facts.size() ? ToSql(facts[i]) : QVariant());
    return values;
}

qint64 TSiteStore::AddEvent(const Link::TLogEvent& e, const QList<Variant>& facts) {
    const QVariantList values = EventValues(e, facts);
    if (sqlite3_stmt* insert = PreparedNatively(m_addEventNative, AddEventSql().constData())) {
        RunNatively(insert, values);
        const qint64 id = sqlite3_last_insert_rowid(sqlite3_db_handle(insert));
        // Ids only grow, so the oldest beyond the bound are the lowest: a range of the key.
        if (m_eventLimit > 0 && id > m_eventLimit)
            RunNatively(PreparedNatively(m_trimEventsNative, TrimEventsSql), {id - m_eventLimit});
        return id;
    }
    QSqlQuery& insert = Prepared(m_addEvent, QString::fromLatin1(AddEventSql()));
    for (int i = 0; i < values.size(); ++i)
        insert.bindValue(i, values[i]);
    Run(insert);
    const qint64 id = insert.lastInsertId().toLongLong();
    insert.finish();
    if (m_eventLimit > 0 && id > m_eventLimit) {
        QSqlQuery& trim = Prepared(m_trimEvents, QString::fromLatin1(TrimEventsSql));
        trim.bindValue(0, id - m_eventLimit);
        Run(trim);
        trim.finish();
    }
    return id;
}

void TSiteStore::SetEventLimit(qint64 count) {
    m_eventLimit = std::max<qint64>(0, count);
    if (m_eventLimit == 0) return;
    QSqlQuery q = Exec(QStringLiteral("SELECT MAX(id) FROM events"));
    const qint64 last = q.next() ? q.value(0).toLongLong() : 0;
    q.finish();
    if (last > m_eventLimit) Exec(QStringLiteral("DELETE FROM events WHERE id <= ?"), {last - m_eventLimit});
}

QList<Link::TLogEvent> TSiteStore::LatestEvents(int count) {
    QList<Link::TLogEvent> events;
    if (count <= 0) return events;
    QSqlQuery q = Exec(QStringLiteral("SELECT id, time, component, code, object_id, text, card, user_id,"
                                      " direction, text_template, text_argument, error_code, extra_data"
                                      " FROM events ORDER BY id DESC LIMIT ?"),
                       {count});
    while (q.next()) {
        Link::TLogEvent e;
        e.RecordId = q.value(0).toLongLong();
        e.Time = q.value(1).toDouble();
        e.ComponentId = quint8(q.value(2).toUInt());
        e.EventCode = quint16(q.value(3).toUInt());
        e.ObjectId = q.value(4).toInt();
        e.Text = q.value(5).toString();
        e.CardNumber = q.value(6).isNull() ? Variant::Null() : Variant(q.value(6).toString());
        e.UserId = q.value(7).toLongLong();
        e.Direction = q.value(8).toString();
        e.TextTemplate = q.value(9).toString();
        e.TextArgument = q.value(10).toString();
        e.ErrorCode = q.value(11).isNull() ? Variant::Null() : Variant(q.value(11).toInt());
        e.ExtraData = q.value(12).toString();
        events.append(e);
    }
    std::reverse(events.begin(), events.end());
    return events;
}
