#include "ServerTables.h"

#include "ServiceLog.h"
#include "UserInfoService.h"

#include "core/ClientMemTable.h"
#include "core/Exceptions.h"
#include "core/UserFields.h"
#include "core/WireNames.h"
#include "model/SoyalConst.h"

#include <cmath>
#include <limits>

namespace {

// Int32 holds object ids and the small numbers beside them, Int the user and record ids (Int64):
// each is taken only in the width it is stored and read in.
enum class TColumnType { Int, Int32, Bool, Text, DateTime };

struct TColumn {
    const char* Name;
    const char* Sql;
    TColumnType Type;
    bool Key;
    // Read only, made from other columns: a value a host sends for it is not stored.
    bool Computed = false;
};

struct TTable {
    QLatin1StringView Name;
    const char* Sql;
    quint8 Component;
    QList<TColumn> Columns;
};

const QList<TTable>& Tables() {
    using T = TColumnType;
    static const QList<TTable> tables{
        {WireNames::Table::IOLinks,
         "io_links",
         1,
         {{"ID", "id", T::Int, true},
          {"CONTROLLER_ID", "controller_id", T::Int32, true},
          {"IO_NUMBER", "io_number", T::Int32, true},
          {"DOOR_ID", "door_id", T::Int32, false},
          {"ENABLED", "enabled", T::Bool, false},
          {"IO_STATUS", "io_status", T::Int32, false},
          {"DOOR_CMD", "door_cmd", T::Int32, false}}},
        {WireNames::Table::Users,
         "users",
         0,
         {{"ID", "id", T::Int, true},
          {"FIRST_NAME", "first_name", T::Text, false},
          {"LAST_NAME", "last_name", T::Text, false},
          {"USER_GROUP_ID", "user_group_id", T::Int, false},
          {"DEPARTMENT_ID", "department_id", T::Int32, false},
          {"EMAIL", "email", T::Text, false},
          {"PHONE_NUMBER", "phone_number", T::Text, false},
          {"OCCUPATION", "occupation", T::Text, false},
          {"EMPLOYEE_NUMBER", "employee_number", T::Text, false},
          {"ENABLED", "enabled", T::Bool, false},
          {"REVISION", "revision", T::Int, false},
          {"FULLNAME", TSiteStore::FullNameSql, T::Text, false, true}}},
        // Its ids are the 32-bit numbers the card import carries.
        {WireNames::Table::Departments,
         "departments",
         0,
         {{"ID", "id", T::Int32, true}, {"NAME", "name", T::Text, false}}},
        {WireNames::Table::UserGroups,
         "user_groups",
         0,
         {{"ID", "id", T::Int, true},
          {"NAME", "name", T::Text, false},
          {"DESCRIPTION", "description", T::Text, false}}},
        {WireNames::Table::UserGroupMembers,
         "user_group_members",
         0,
         {{"USER_ID", "user_id", T::Int, true}, {"USER_GROUP_ID", "user_group_id", T::Int, true}}},
        {WireNames::Table::Schedule,
         "schedule",
         1,
         {{"USER_ID", "user_id", T::Int, true},
          {"ID", "id", T::Int32, true},
          {"DOOR_ID", "door_id", T::Int32, false},
          {"ZONE_TYPE", "zone_type", T::Int32, false},
          {"START_TIME", "start_time", T::DateTime, false},
          {"END_TIME", "end_time", T::DateTime, false},
          {"DESCRIPTION", "description", T::Text, false}}},
    };
    return tables;
}

// Text columns take no more than the texts of the objects (StoreLimits), a user's fields what the
// card import allows them; what they are called in a refusal. A table's own limit of a column comes
// before the one of every table.
struct TTextLimit {
    const char* Table; // nullptr: of every table
    const char* Column;
    const char* Label;
    int Length;
};
constexpr TTextLimit TextLimits[] = {
    // The schedule dialog's description is the shorter one.
    {"Schedule", "DESCRIPTION", "Kirjeldus", TServerTables::ScheduleDescriptionLength},
    {"Departments", "NAME", "Osakond", UserFields::DepartmentNameLength},
    {"Users", "FIRST_NAME", "Eesnimi", UserFields::FirstNameLength},
    {"Users", "LAST_NAME", "Perenimi", UserFields::LastNameLength},
    {"Users", "EMAIL", "E-post", UserFields::EmailLength},
    {"Users", "PHONE_NUMBER", "Telefon", UserFields::PhoneNumberLength},
    {"Users", "OCCUPATION", "Amet", UserFields::OccupationLength},
    {"Users", "EMPLOYEE_NUMBER", "Töötaja number", UserFields::EmployeeNumberLength},
    {nullptr, "NAME", "Nimi", StoreLimits::NameLength},
    {nullptr, "DESCRIPTION", "Kirjeldus", StoreLimits::DescriptionLength},
};

void CheckTextLengths(const TTable& t, const QVariantList& row) {
    for (qsizetype c = 0; c < t.Columns.size(); ++c) {
        if (t.Columns.at(c).Type != TColumnType::Text || t.Columns.at(c).Computed || row.at(c).isNull())
            continue;
        const qsizetype length = row.at(c).toString().size();
        for (const TTextLimit& limit : TextLimits) {
            if (limit.Table && t.Name != QLatin1String(limit.Table)) continue;
            if (qstrcmp(limit.Column, t.Columns.at(c).Name) != 0) continue;
            if (length > limit.Length)
                throw EVeskoraReplyError(QStringLiteral("%1 on liiga pikk: %2 märki, lubatud on kuni %3.")
                                             .arg(QString::fromUtf8(limit.Label))
                                             .arg(length)
                                             .arg(limit.Length));
            break;
        }
    }
}

const TTable& TableOf(const QString& name) {
    for (const TTable& t : Tables())
        if (name == QLatin1String(t.Name)) return t;
    throw EVeskoraReplyError(QStringLiteral("Unknown table %1").arg(name));
}

QVariant ToColumn(const TColumn& column, const Variant& value) {
    if (value.IsEmpty()) return QVariant();
    switch (column.Type) {
    case TColumnType::Int:
        return QVariant(value.ToInt64());
    case TColumnType::Int32: {
        const qint64 wide = value.ToInt64();
        if (wide < std::numeric_limits<qint32>::min() || wide > std::numeric_limits<qint32>::max())
            throw EVeskoraReplyError(QStringLiteral("Välja %1 väärtus %2 ei mahu 32-bitisesse täisarvu.")
                                         .arg(QLatin1String(column.Name))
                                         .arg(wide));
        return QVariant(wide);
    }
    case TColumnType::Bool:
        return QVariant(value.ToBool() ? 1 : 0);
    case TColumnType::Text:
        return QVariant(value.ToString());
    case TColumnType::DateTime: {
        // Not a number is no time at all; an infinite one no reader can show.
        const double time = value.ToDouble();
        if (!StoreLimits::IsStorableTime(time))
            throw EVeskoraReplyError(QStringLiteral("Välja %1 aeg ei ole kuupäev aastatest 1 kuni 9999.")
                                         .arg(QLatin1String(column.Name)));
        return QVariant(time);
    }
    }
    return QVariant();
}

// The stored value alone cannot tell a switch from a number or a time from a double, so the
// column's type decides. Null is tested first, or an unset switch would read as false.
Variant FromColumn(const TColumn& column, const QVariant& value) {
    if (value.isNull()) return Variant::Null();
    if (column.Type == TColumnType::Bool) return Variant(value.toInt() != 0);
    if (column.Type == TColumnType::DateTime) return Variant::FromDateTime(value.toDouble());
    return FromSql(value);
}

enum class TJoin { All, Stored, Keys };

QString Join(const TTable& t, const char* separator, const QString& (*format)(const TColumn&, QString&),
             TJoin which) {
    QStringList parts;
    QString scratch;
    for (const TColumn& c : t.Columns)
        if (which == TJoin::All || (which == TJoin::Stored && !c.Computed) || c.Key)
            parts.append(format(c, scratch));
    return parts.join(QLatin1String(separator));
}

// What a refusal of a stale row calls it.
QString RowName(const QString& table, const QStringList& columns, const QVariantList& row) {
    if (table == QLatin1String(WireNames::Table::Users))
        return QStringLiteral("%1 %2")
            .arg(row.at(columns.indexOf(QStringLiteral("FIRST_NAME"))).toString(),
                 row.at(columns.indexOf(QStringLiteral("LAST_NAME"))).toString())
            .trimmed();
    const qsizetype name = columns.indexOf(QStringLiteral("NAME"));
    return name >= 0 ? row.at(name).toString() : table;
}

const QString& Plain(const TColumn& c, QString& s) {
    s = QLatin1String(c.Sql);
    return s;
}
const QString& Assign(const TColumn& c, QString& s) {
    s = QLatin1String(c.Sql) + QLatin1String(" = ?");
    return s;
}
// IS compares Null with Null as equal, which a row without an id needs.
const QString& Matches(const TColumn& c, QString& s) {
    s = QLatin1String(c.Sql) + QLatin1String(" IS ?");
    return s;
}

} // namespace

QStringList TServerTables::Names() {
    QStringList names;
    for (const TTable& t : Tables())
        names.append(QLatin1String(t.Name));
    names << QString(WireNames::Table::MultiCreateCards) << QString(WireNames::Table::MultiCreateCardsUpd);
    return names;
}

bool TServerTables::IsCardRun(const QString& table) {
    return table == WireNames::Table::MultiCreateCards || table == WireNames::Table::MultiCreateCardsUpd;
}

quint8 TServerTables::ComponentOf(const QString& table) {
    if (IsCardRun(table)) return 1;
    return TableOf(table).Component;
}

TQueryResult TServerTables::Load(const QString& table, const QList<Variant>& params, QStringList& columns) {
    const TTable& t = TableOf(table);
    QString sql =
        QStringLiteral("SELECT %1 FROM %2").arg(Join(t, ", ", Plain, TJoin::All), QLatin1String(t.Sql));
    QVariantList values;
    // Every account that may read the schedule sees every door's periods, whoever made them, so
    // that another operator can end a closing; its parameters (USER_ID, ID, FILTER) select nothing.
    if (table == QLatin1String("IOLinks")) {
        QStringList where;
        if (params.size() > 0 && !params.at(0).IsEmpty()) {
            where << QStringLiteral("id = ?");
            values << params.at(0).ToInt64();
        }
        if (params.size() > 1 && !params.at(1).IsEmpty()) {
            where << QStringLiteral("controller_id = ?");
            values << params.at(1).ToInt64();
        }
        if (!where.isEmpty()) sql += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
    }
    // A run of consecutive cards under review is the reviewing session's alone until it is kept.
    if (table == WireNames::Table::Users) sql += QStringLiteral(" WHERE batch IS NULL");
    sql += table == QLatin1String(WireNames::Table::UserGroupMembers)
               ? QStringLiteral(" ORDER BY user_id, user_group_id")
               : QStringLiteral(" ORDER BY id");
    QSqlQuery q = m_store.Exec(sql, values);
    columns.clear();
    for (const TColumn& c : t.Columns)
        columns.append(QLatin1String(c.Name));
    TQueryResult rows;
    rows.Columns = int(t.Columns.size());
    while (q.next()) {
        for (int i = 0; i < t.Columns.size(); ++i)
            rows.Values.append(FromColumn(t.Columns.at(i), q.value(i)));
        ++rows.Rows;
    }
    return rows;
}

QList<qint64> TServerTables::Apply(const QString& table, TBufferProtocol& batch, qint64 accountId) {
    const TTable& t = TableOf(table);
    const qsizetype columnCount = t.Columns.size();
    const qint32 count = batch.ReadInt();
    // An entry takes at least its code and one variant tag per column.
    if (count < 0 || qint64(count) * (1 + columnCount) > batch.Remaining())
        throw EReadError(QStringLiteral("Invalid change count %1").arg(count));
    if (table == QLatin1String(WireNames::Table::UserGroupMembers) && count > MaxMembershipChanges)
        throw EVeskoraReplyError(
            QStringLiteral("Liiga palju kasutajagruppide muudatusi korraga: %1, lubatud on kuni %2.")
                .arg(count)
                .arg(MaxMembershipChanges));
    if (count > MaxBatchRows)
        throw EVeskoraReplyError(QStringLiteral("Liiga palju muudatusi korraga: %1 rida, lubatud on kuni %2.")
                                     .arg(count)
                                     .arg(MaxBatchRows));
    QStringList columnNames;
    for (const TColumn& c : t.Columns)
        columnNames.append(QLatin1String(c.Name));
    const qsizetype revision = columnNames.indexOf(QStringLiteral("REVISION"));

    const QString where = Join(t, " AND ", Matches, TJoin::Keys);
    const QString table_ = QLatin1String(t.Sql);
    const bool schedule = table == QLatin1String(WireNames::Table::Schedule);
    QList<qint64> added;
    QSet<qint64> members;
    QSet<qint64> joined;
    TSiteStore::TTransaction transaction(m_store);
    for (qint32 i = 0; i < count; ++i) {
        const quint8 code = batch.ReadByte();
        QList<Variant> values;
        for (qsizetype c = 0; c < columnCount; ++c)
            values.append(batch.ReadVariant());
        QVariantList row;
        try {
            for (qsizetype c = 0; c < columnCount; ++c)
                row.append(ToColumn(t.Columns.at(c), values.at(c)));
        } catch (const EConvertError& e) {
            throw EVeskoraReplyError(QStringLiteral("%1: %2").arg(table, e.Message()));
        }
        // A new period is the account's that sends it, whatever the host put there, and its id is
        // the store's: the hosts read it as a 32-bit number, so one chosen near the top would
        // leave the next beyond what any host can read. A given id is ignored rather than refused,
        // as the reply names the id the row got and a host keys the row by that.
        if (code == TClientMemTable::Added && schedule) {
            row[columnNames.indexOf(QStringLiteral("USER_ID"))] = QVariant(accountId);
            row[columnNames.indexOf(QStringLiteral("ID"))] = QVariant(NextScheduleId());
        }
        // A user's name that is not there is an empty one: the columns are never Null.
        if (table == QLatin1String(WireNames::Table::Users))
            for (const char* name : {"FIRST_NAME", "LAST_NAME"}) {
                QVariant& part = row[columnNames.indexOf(QLatin1String(name))];
                if (part.isNull()) part = QString();
            }
        QVariantList keys;
        for (qsizetype c = 0; c < columnCount; ++c)
            if (t.Columns.at(c).Key) keys.append(row.at(c));

        switch (code) {
        case TClientMemTable::Removed: {
            if (table == QLatin1String(WireNames::Table::Departments) &&
                m_store.Exec(QStringLiteral("SELECT 1 FROM users WHERE department_id = ? LIMIT 1"), keys)
                    .next())
                throw EVeskoraReplyError(QStringLiteral("Osakonda %1 ei saa kustutada: sellel on kasutajaid.")
                                             .arg(keys.first().toString()));
            QSqlQuery q = m_store.Exec(QStringLiteral("DELETE FROM %1 WHERE %2").arg(table_, where), keys);
            if (q.numRowsAffected() != 1)
                throw EVeskoraReplyError(
                    QStringLiteral("%1: the row to remove is no longer there").arg(table));
            break;
        }
        case TClientMemTable::Added: {
            // A switch the host left empty starts on, as the column's default has it.
            for (qsizetype c = 0; c < columnCount; ++c)
                if (t.Columns.at(c).Type == TColumnType::Bool && row.at(c).isNull()) row[c] = 1;
            if (revision >= 0) row[revision] = 1;
            CheckTextLengths(t, row);
            CheckRow(table, columnNames, row);
            QStringList marks;
            QVariantList stored;
            for (qsizetype c = 0; c < columnCount; ++c) {
                if (t.Columns.at(c).Computed) continue;
                marks.append(QStringLiteral("?"));
                stored.append(row.at(c));
            }
            const QSqlQuery q = m_store.Exec(
                QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                    .arg(table_, Join(t, ", ", Plain, TJoin::Stored), marks.join(QStringLiteral(", "))),
                stored);
            // Every table's id is its row id; one of 32 bits stays so when the store chose it.
            const qint64 id = q.lastInsertId().toLongLong();
            if (t.Columns.first().Type == TColumnType::Int32 && id != qint32(id))
                throw EVeskoraReplyError(QStringLiteral("%1: no free 32-bit id for a new row").arg(table));
            added.append(id);
            break;
        }
        case TClientMemTable::Changed: {
            CheckTextLengths(t, row);
            CheckRow(table, columnNames, row);
            QVariantList bound;
            for (qsizetype c = 0; c < columnCount; ++c)
                if (!t.Columns.at(c).Computed && c != revision) bound.append(row.at(c));
            bound.append(keys);
            QString sql = QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                              .arg(table_, Join(t, ", ", Assign, TJoin::Stored), where);
            // A row with a revision is stored only at the revision it was read at, and raises it.
            if (revision >= 0) {
                sql.replace(QStringLiteral("revision = ?"), QStringLiteral("revision = revision + 1"));
                sql += QStringLiteral(" AND revision IS ?");
                bound.append(row.at(revision));
            }
            QSqlQuery q = m_store.Exec(sql, bound);
            if (q.numRowsAffected() == 1) break;
            if (revision >= 0 &&
                m_store.Exec(QStringLiteral("SELECT 1 FROM %1 WHERE %2").arg(table_, where), keys).next())
                throw EVeskoraReplyError(TSiteStore::StaleText(RowName(table, columnNames, row)));
            throw EVeskoraReplyError(QStringLiteral("%1: the row to change is no longer there").arg(table));
        }
        default:
            throw EReadError(QStringLiteral("Invalid change code %1").arg(code));
        }
        // The period stays its maker's; who changed it last is kept beside.
        if (schedule && code != TClientMemTable::Removed)
            m_store.Exec(QStringLiteral("UPDATE schedule SET changed_by = ? WHERE id = ?"),
                         {accountId, row.at(columnNames.indexOf(QStringLiteral("ID")))});
        if (table == QLatin1String(WireNames::Table::UserGroupMembers)) {
            const qint64 user = row.at(columnNames.indexOf(QStringLiteral("USER_ID"))).toLongLong();
            members.insert(user);
            if (code != TClientMemTable::Removed) joined.insert(user);
        }
    }
    KeepFirstUserGroups(members);
    // A user group's groups count with the card's own: a user who joins one may not end with a
    // card over its limits.
    TUserInfoService cards(m_store, m_objects);
    for (qint64 user : joined)
        cards.CheckUserCards(user);
    transaction.Commit();
    return added;
}
// The users' own column names the first of each user's user groups (by id), so that a reader of
// the users alone, such as an account that may not read the memberships, still sees one.
void TServerTables::KeepFirstUserGroups(const QSet<qint64>& users) {
    for (qint64 user : users)
        m_store.Exec(QStringLiteral("UPDATE users SET user_group_id = (SELECT MIN(user_group_id)"
                                    " FROM user_group_members WHERE user_id = ?) WHERE id = ?"),
                     {user, user});
}

void TServerTables::CheckRow(const QString& table, const QStringList& columns,
                             const QList<QVariant>& row) const {
    const auto value = [&](const char* name) { return row.at(columns.indexOf(QLatin1String(name))); };
    if (table == QLatin1String("IOLinks")) {
        const QVariant controller = value("CONTROLLER_ID");
        const TTypedNode* module = controller.isNull() ? nullptr : m_objects.Node(controller.toInt());
        if (!module || !IsIOModuleModel(module->NodeType()))
            throw EVeskoraReplyError(
                QStringLiteral(
                    "violation of FOREIGN KEY constraint \"FK_ACCESS_IO_LINKS_CONTROLLER\": no I/O module %1")
                    .arg(controller.toString()));
        const QVariant door = value("DOOR_ID");
        if (!door.isNull() && !m_objects.Node(door.toInt()))
            throw EVeskoraReplyError(
                QStringLiteral("violation of FOREIGN KEY constraint \"FK_ACCESS_IO_LINKS_DOOR\": no door %1")
                    .arg(door.toString()));
    } else if (table == QLatin1String(WireNames::Table::UserGroupMembers)) {
        // The keys name a user and a user group that exist; the foreign keys say so in their words.
        if (value("USER_ID").isNull() || value("USER_GROUP_ID").isNull())
            throw EVeskoraReplyError(QStringLiteral("%1: USER_ID and USER_GROUP_ID are needed").arg(table));
    } else if (table == QLatin1String(WireNames::Table::Schedule)) {
        const QVariant door = value("DOOR_ID");
        const TTypedNode* node = door.isNull() ? nullptr : m_objects.Node(door.toInt());
        if (!node || !node->IsDoorNode())
            throw EVeskoraReplyError(
                QStringLiteral("violation of FOREIGN KEY constraint \"FK_ACCESS_SCHEDULE_DOOR\": no door %1")
                    .arg(door.toString()));
        const QVariant type = value("ZONE_TYPE");
        if (type.isNull() || (type.toInt() != ZoneTypeOpening && type.toInt() != ZoneTypeClosing))
            throw EVeskoraReplyError(
                QStringLiteral("violation of CHECK constraint \"CHK_SCHEDULE_ZONE_TYPE\": zone type %1")
                    .arg(type.toString()));
        const QVariant start = value("START_TIME");
        const QVariant end = value("END_TIME");
        if (start.isNull() || end.isNull() || end.toDouble() <= start.toDouble())
            throw EVeskoraReplyError(QStringLiteral("Graafiku lõpp peab olema hilisem kui algus."));
    } else if (table == QLatin1String(WireNames::Table::Users)) {
        if (value("FIRST_NAME").toString().trimmed().isEmpty() &&
            value("LAST_NAME").toString().trimmed().isEmpty())
            throw EVeskoraReplyError(QStringLiteral("Kasutajal peab olema eesnimi või perenimi."));
        const QVariant department = value("DEPARTMENT_ID");
        if (!department.isNull() &&
            !m_store.Exec(QStringLiteral("SELECT 1 FROM departments WHERE id = ?"), {department}).next())
            throw EVeskoraReplyError(
                QStringLiteral(
                    "violation of FOREIGN KEY constraint \"FK_USERS_DEPARTMENT\": no department %1")
                    .arg(department.toString()));
    } else if (value("NAME").toString().trimmed().isEmpty()) {
        throw EVeskoraReplyError(QStringLiteral("%1: NAME must not be empty").arg(table));
    }
}

QList<TSchedulePeriod> TServerTables::SchedulePeriods() {
    QSqlQuery q = m_store.Exec(
        QStringLiteral("SELECT id, door_id, zone_type, start_time, end_time FROM schedule ORDER BY id"));
    QList<TSchedulePeriod> periods;
    while (q.next()) {
        // A door id that does not fit its width would be another door's: such a row is named and
        // left out, never applied to the door its low bits name.
        const qint64 door = q.value(1).toLongLong();
        const double start = q.value(3).toDouble();
        const double end = q.value(4).toDouble();
        if (door != qint32(door) || !StoreLimits::IsStorableTime(start) ||
            !StoreLimits::IsStorableTime(end)) {
            qCWarning(lcSite).noquote()
                << QStringLiteral("schedule period %1 left out: door %2, %3 to %4 is no period of a door")
                       .arg(q.value(0).toLongLong())
                       .arg(door)
                       .arg(start)
                       .arg(end);
            continue;
        }
        periods.append({q.value(0).toLongLong(), qint32(door), q.value(2).toInt(), start, end});
    }
    return periods;
}

qint64 TServerTables::NextScheduleId() {
    QSqlQuery q = m_store.Exec(QStringLiteral("SELECT COALESCE(MAX(id), 0) + 1 FROM schedule"));
    qint64 id = q.next() ? q.value(0).toLongLong() : 1;
    q.finish();
    if (id > std::numeric_limits<qint32>::max()) {
        // The top is taken: the lowest free id below it.
        QSqlQuery free = m_store.Exec(
            QStringLiteral("SELECT CASE WHEN NOT EXISTS (SELECT 1 FROM schedule WHERE id = 1) THEN 1 ELSE"
                           " (SELECT MIN(s.id) + 1 FROM schedule s WHERE NOT EXISTS"
                           " (SELECT 1 FROM schedule n WHERE n.id = s.id + 1)) END"));
        id = free.next() ? free.value(0).toLongLong() : 0;
    }
    if (id < 1 || id > std::numeric_limits<qint32>::max())
        throw EVeskoraReplyError(QStringLiteral("Graafikus ei ole vaba numbrit uuele reale."));
    return id;
}
