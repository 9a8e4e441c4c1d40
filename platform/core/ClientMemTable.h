#pragma once

#include "CoreExport.h"
#include "MemTable.h"
#include "ServiceCommander.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// How client tables reach the service's tables: the reference host speaks its link, the tests use
// a fake. A refusal raises EVeskoraReplyError.
class VESKORA_CORE_EXPORT ITableTransport {
public:
    virtual ~ITableTransport();
    // The rows of the table for the parameter values; columns receives the column names, one per
    // result column.
    virtual TQueryResult LoadTable(const QString& table, const QList<Variant>& params,
                                   QStringList& columns) = 0;
    // Applies a change batch (encoding: TClientMemTable) as one whole.
    virtual void ApplyTable(const QString& table, const QByteArray& changes) = 0;
};

// The plug-in's client protocol link that its client tables share. Without a transport (offline)
// both operations raise EVeskoraReplyError("Not connected to the service").
class VESKORA_CORE_EXPORT TClientProtocolLink {
public:
    explicit TClientProtocolLink(ITableTransport* transport = nullptr) : m_transport(transport) {}
    ITableTransport* Transport() const { return m_transport; }
    void SetTransport(ITableTransport* transport) { m_transport = transport; }

    TQueryResult LoadTable(const QString& table, const QList<Variant>& params, QStringList& columns);
    void ApplyTable(const QString& table, const QByteArray& changes);

private:
    ITableTransport* RequireTransport() const;
    ITableTransport* m_transport;
};

// A TMemTable filled from a table of the service, whose changes go back as one batch.
//
// Changes are found by comparing the rows with those of the last Load or ApplyUpdates (the
// baseline), row by row through the rows' identities, so a transaction rolled back or a value
// edited back to what it was is no change. Change codes:
//   0 unchanged, 1 removed, 2 added, 3 changed (some value differs from the baseline).
//
// Change batch (TBufferProtocol, little-endian, as ApplyUpdates sends it):
//   Int      number of entries
//   per entry:
//     Byte     change code (1, 2 or 3)
//     Variant  one value per field, in field order (WriteVariant; a Null is a Null variant)
// A removed row carries all its values as loaded (its key fields are what the where clause
// needs); an added or changed row carries its current values. The removed rows come first, in
// baseline order, then the added and changed ones in storage order. A changed row whose key
// fields differ from the loaded ones cannot be found by its new key, so it is sent as two
// entries: its removal (values as loaded) followed by its addition (current values); such a row
// is still one change for ChangeCount. Without key fields every changed row is a plain 3.
class VESKORA_CORE_EXPORT TClientMemTable : public TMemTable {
public:
    enum TChange : quint8 { Unchanged = 0, Removed = 1, Added = 2, Changed = 3 };

    TClientMemTable() = default;
    ~TClientMemTable() override;

    QString TableName() const { return m_tableName; }
    void SetTableName(const QString& name) { m_tableName = name; }

    TClientProtocolLink* ProtocolLink() const { return m_link; }
    void SetProtocolLink(TClientProtocolLink* link) { m_link = link; }

    // Parameters, matched without regard to case; Load sends the values in the order the names
    // were first set, each as a variant of its type. Without a type a value is converted to Int;
    // with one, to that type as a field of it converts (EConvertError when it cannot). An empty
    // value stays Null whatever the type.
    void SetParam(const QString& name, const Variant& value);
    void SetParam(const QString& name, const Variant& value, TFieldType type);
    Variant Param(const QString& name) const; // Null when not set
    QStringList ParamNames() const;

    // The fields that find a row in the service's table (update and where clauses). Raises
    // EBugCheckError for an unknown field.
    void SetKeyFields(const QStringList& fields);
    QStringList KeyFields() const;

    // Opens the table with the service's rows, which become the baseline: columns are matched to
    // fields by name, other columns are ignored, fields without a column stay Null. Any pending
    // edit or open transaction is dropped. A refusal (EVeskoraReplyError), a malformed result
    // (EReadError), a value that does not convert (EConvertError) or a key violation
    // (EDisplayError) leave the table as it was. No protocol link: EBugCheckError.
    void Load();

    // Posts a pending edit, then sends the change batch; nothing is sent when there is no change.
    // On success the present rows become the baseline; on a refusal everything stays as it was
    // and the exception passes on.
    void ApplyUpdates();
    // Back to the baseline: a pending edit and an open transaction are dropped. (The transaction
    // rollback of the base class stays reachable as TMemTable::Rollback.)
    void Rollback();
    // Rows removed, added or changed since the baseline (a pending edit not included); 0 when
    // the table is closed.
    int ChangeCount() const;
    // The change code of a stored row (Unchanged, Added or Changed), and of the current one.
    TChange RowChange(int row) const;
    TChange CurrentChange() const;
    // The batch ApplyUpdates would send now (pending edit not included).
    QByteArray ChangeBatch() const;

    // Closing also drops the baseline.
    void Close() override;

private:
    struct TEntry {
        TChange Change;
        const TRow* Values;
    };
    QList<TEntry> Entries(const TRowSet& current, int* changedRows) const;
    bool KeysDiffer(const TRow& a, const TRow& b) const;
    void SetBaseline(TRowSet rows);

    QString m_tableName;
    TClientProtocolLink* m_link = nullptr;
    QStringList m_paramNames;
    QList<Variant> m_paramValues;
    QList<int> m_keyFields;
    TRowSet m_baseline;
    QHash<quint64, int> m_baselineIndex; // identity -> index in m_baseline
};
