#pragma once

#include "SiteObjects.h"
#include "SiteStore.h"
#include "core/DateTime.h"
#include "core/ServiceCommander.h"

#include <QSet>
#include <QStringList>

// A dated period of a door as the schedule table holds it.
struct TSchedulePeriod {
    qint64 Id = 0;
    qint32 DoorId = 0;
    int ZoneType = 0;
    TDateTime Start = 0;
    TDateTime End = 0;
};
// Zone types of the schedule: the door is open, or kept closed, in the period.
constexpr int ZoneTypeOpening = 3;
constexpr int ZoneTypeClosing = 4;

// The server tables that hosts load and edit: rows as a query result under column names, changes
// as the client tables' change batch, applied as one transaction.
class TServerTables {
public:
    TServerTables(TSiteStore& store, const TSiteObjects& objects) : m_store(store), m_objects(objects) {}

    // Each membership changed also rewrites its user's row; a batch may change at most this many,
    // one for every card a site can hold.
    static constexpr int MaxMembershipChanges = 15000;
    // The rows of any one batch, as many as a site has cards, so that the largest batch allowed is
    // stored in under half a second (bench_service_requests) and no one request holds the store
    // from every other workstation for long.
    static constexpr int MaxBatchRows = 20000;
    // What the schedule dialog lets a period's description be.
    static constexpr int ScheduleDescriptionLength = 200;

    static QStringList Names();
    static bool Has(const QString& table) { return Names().contains(table); }
    // "MultiCreateCards" and "MultiCreateCardsUpd": a session's run of consecutive cards, which
    // the session's own batch holds (TCardImports), not rows of a table of the site.
    static bool IsCardRun(const QString& table);
    // IOLinks belongs to the access component, the users and their departments to the host.
    static quint8 ComponentOf(const QString& table);

    // Parameters of "IOLinks": ID (one row), FILTER (the rows of one I/O module); Null for all.
    TQueryResult Load(const QString& table, const QList<Variant>& params, QStringList& columns);
    // The values of each entry are in the column order of Load. A refusal raises
    // EVeskoraReplyError and leaves the table as it was. Gives the id of each added row in the
    // batch's order: the one it carried, or the one the store chose for a row without one.
    // accountId: the account that sends the batch; a new schedule period records it as USER_ID.
    QList<qint64> Apply(const QString& table, TBufferProtocol& batch, qint64 accountId = 0);
    // Every door's periods, in the order they were made.
    QList<TSchedulePeriod> SchedulePeriods();

private:
    void CheckRow(const QString& table, const QStringList& columns, const QList<QVariant>& row) const;
    void KeepFirstUserGroups(const QSet<qint64>& users);
    qint64 NextScheduleId();

    TSiteStore& m_store;
    const TSiteObjects& m_objects;
};
