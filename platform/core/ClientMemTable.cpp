/*
 * Loads rows through the protocol link, remembers them as a baseline and later derives from it
 * what has to be sent back. No edit is logged: each question about changes takes a snapshot of the
 * present rows and compares it with the baseline by row identity. Load and ApplyUpdates renew the
 * baseline only after their work has succeeded, so an exception leaves the pending changes
 * countable. Key fields decide whether a changed row goes out as one entry or as two.
 */
#include "ClientMemTable.h"

#include "BufferProtocol.h"
#include "Exceptions.h"

#include <QSet>

ITableTransport::~ITableTransport() = default;

// Looked up at each call, so a transport set or removed later takes effect for all tables on this
// link.
ITableTransport* TClientProtocolLink::RequireTransport() const {
    if (!m_transport) throw EVeskoraReplyError(QStringLiteral("Not connected to the service"));
    return m_transport;
}

TQueryResult TClientProtocolLink::LoadTable(const QString& table, const QList<Variant>& params,
                                            QStringList& columns) {
    return RequireTransport()->LoadTable(table, params, columns);
}

void TClientProtocolLink::ApplyTable(const QString& table, const QByteArray& changes) {
    RequireTransport()->ApplyTable(table, changes);
}

TClientMemTable::~TClientMemTable() = default;

void TClientMemTable::SetParam(const QString& name, const Variant& value) {
    SetParam(name, value, TFieldType::Integer);
}

void TClientMemTable::SetParam(const QString& name, const Variant& value, TFieldType type) {
    // Converted before either list is touched: a value that does not convert leaves the parameters
    // as they were.
    const Variant v = ConvertTo(type, value);
    for (int i = 0; i < m_paramNames.size(); ++i)
        if (m_paramNames[i].compare(name, Qt::CaseInsensitive) == 0) {
            // The value keeps its place and the name its first spelling. Setting A, B and then a
            // still sends two values, the new one first.
            m_paramValues[i] = v;
            return;
        }
    m_paramNames.append(name);
    m_paramValues.append(v);
}

Variant TClientMemTable::Param(const QString& name) const {
    for (int i = 0; i < m_paramNames.size(); ++i)
        if (m_paramNames[i].compare(name, Qt::CaseInsensitive) == 0) return m_paramValues[i];
    return Variant::Null();
}

QStringList TClientMemTable::ParamNames() const {
    return m_paramNames;
}

void TClientMemTable::SetKeyFields(const QStringList& fields) {
    QList<int> keys;
    for (const QString& name : fields) {
        const int field = FieldIndex(name);
        if (field < 0) throw EBugCheckError(QStringLiteral("Key field '%1' not found").arg(name));
        // A field named twice counts once. The list is built aside, so an unknown name leaves the
        // former keys in force.
        if (!keys.contains(field)) keys.append(field);
    }
    m_keyFields = keys;
}

QStringList TClientMemTable::KeyFields() const {
    QStringList names;
    for (const int field : m_keyFields)
        names.append(FieldName(field));
    return names;
}

// Rows and index are replaced together, because the index holds positions in exactly this row set.
void TClientMemTable::SetBaseline(TRowSet rows) {
    m_baseline = std::move(rows);
    m_baselineIndex.clear();
    m_baselineIndex.reserve(m_baseline.Ids.size());
    for (int i = 0; i < m_baseline.Ids.size(); ++i)
        m_baselineIndex.insert(m_baseline.Ids[i], i);
}

void TClientMemTable::Load() {
    if (!m_link) throw EBugCheckError(QStringLiteral("Table '%1' has no protocol link").arg(m_tableName));
    if (FieldCount() == 0) throw EBugCheckError(QStringLiteral("The table has no fields"));
    QStringList columns;
    const TQueryResult result = m_link->LoadTable(m_tableName, m_paramValues, columns);
    // The product is taken in qsizetype: 100000 rows of 30000 columns would overflow an int. After
    // this check, Value can be called for each row and column without leaving the result.
    if (result.Rows < 0 || result.Columns < 0 || columns.size() != result.Columns ||
        result.Values.size() != qsizetype(result.Rows) * result.Columns)
        throw EReadError(QStringLiteral("Table '%1': malformed result").arg(m_tableName));

    QList<int> fieldOf; // per column, -1 when ignored
    for (const QString& column : columns) {
        const int field = FieldIndex(column);
        // The first column of a field wins. With ID as field 0, the columns ID, X, ID give 0, -1,
        // -1 when X is no field.
        fieldOf.append(fieldOf.contains(field) ? -1 : field);
    }
    QList<TRow> rows;
    rows.reserve(result.Rows);
    for (int r = 0; r < result.Rows; ++r) {
        TRow row(FieldCount(), Variant::Null());
        for (int c = 0; c < result.Columns; ++c)
            if (fieldOf[c] >= 0) row[fieldOf[c]] = result.Value(r, c);
        rows.append(row);
    }
    ReplaceRows(rows);
    // Taken from the table, not from the result, so that the baseline has the identities and the
    // values as stored; otherwise a converted value could pass for a change.
    SetBaseline(SaveRows());
}

bool TClientMemTable::KeysDiffer(const TRow& a, const TRow& b) const {
    for (const int field : m_keyFields)
        if (!(a[field] == b[field])) return true;
    return false;
}

// The entries point into current and m_baseline, so both must stay unchanged while the list is
// used. If row 1 is removed, row 2 gets a new key, row 3 another value and row 4 is added, the
// list has five entries and changedRows is 4.
QList<TClientMemTable::TEntry> TClientMemTable::Entries(const TRowSet& current, int* changedRows) const {
    QList<TEntry> entries;
    int rows = 0;
    QSet<quint64> present(current.Ids.cbegin(), current.Ids.cend());
    for (int i = 0; i < m_baseline.Ids.size(); ++i)
        if (!present.contains(m_baseline.Ids[i])) {
            entries.append({Removed, &m_baseline.Rows[i]});
            ++rows;
        }
    for (int i = 0; i < current.Ids.size(); ++i) {
        const auto it = m_baselineIndex.constFind(current.Ids[i]);
        if (it == m_baselineIndex.cend()) {
            entries.append({Added, &current.Rows[i]});
            ++rows;
            continue;
        }
        const TRow& loaded = m_baseline.Rows[*it];
        if (loaded == current.Rows[i]) continue;
        ++rows;
        if (KeysDiffer(loaded, current.Rows[i])) {
            entries.append({Removed, &loaded});
            entries.append({Added, &current.Rows[i]});
        } else {
            entries.append({Changed, &current.Rows[i]});
        }
    }
    if (changedRows) *changedRows = rows;
    return entries;
}

QByteArray TClientMemTable::ChangeBatch() const {
    // Kept in a local variable because the entries point into it until the last one is written.
    const TRowSet current = SaveRows();
    const QList<TEntry> entries = Active() ? Entries(current, nullptr) : QList<TEntry>();
    TBufferProtocol out;
    out.WriteInt(qint32(entries.size()));
    for (const TEntry& e : entries) {
        out.WriteByte(quint8(e.Change));
        for (const Variant& v : *e.Values)
            out.WriteVariant(v);
    }
    return out.Data();
}

int TClientMemTable::ChangeCount() const {
    if (!Active()) return 0;
    int rows = 0;
    Entries(SaveRows(), &rows);
    return rows;
}

TClientMemTable::TChange TClientMemTable::RowChange(int row) const {
    const TRowSet current = SaveRows();
    if (row < 0 || row >= current.Rows.size())
        throw EBugCheckError(QStringLiteral("Row %1 out of range").arg(row));
    const auto it = m_baselineIndex.constFind(current.Ids[row]);
    if (it == m_baselineIndex.cend()) return Added;
    // A changed key is reported as Changed here too; the split into removal and addition exists
    // only in the batch.
    return m_baseline.Rows[*it] == current.Rows[row] ? Unchanged : Changed;
}

TClientMemTable::TChange TClientMemTable::CurrentChange() const {
    return CurrentRow() < 0 ? Unchanged : RowChange(CurrentRow());
}

void TClientMemTable::ApplyUpdates() {
    if (!Active()) return;
    Post();
    // Tested before the link, so a table without changes needs none. It comes after Post, as a
    // pending edit is not yet counted.
    if (ChangeCount() == 0) return;
    if (!m_link) throw EBugCheckError(QStringLiteral("Table '%1' has no protocol link").arg(m_tableName));
    m_link->ApplyTable(m_tableName, ChangeBatch());
    // Reached only when the service accepted the batch; after an exception the old baseline stays
    // and the same changes can be sent again.
    SetBaseline(SaveRows());
}

void TClientMemTable::Rollback() {
    if (!Active()) return;
    RestoreRows(m_baseline);
}

void TClientMemTable::Close() {
    TMemTable::Close();
    // Without this, rows of the closed table would count as removed once the table is opened again
    // by other means than Load.
    SetBaseline({});
}
