/*
 * Keeps log rows in memory as one hash per record, so cells are read and written by column name
 * and a record's number is its position in the list.
 */
#include "ActivityLog.h"

#include <utility>

TActivityLogEvent::TActivityLogEvent(Link::TLogEvent event, QObject* parent)
    : QObject(parent), m_event(std::move(event)) {}

TActivityLogEvent::~TActivityLogEvent() = default;

TActivityLogGrid::~TActivityLogGrid() = default;

TActivityLogRows::TActivityLogRows(QStringList columns, QObject* parent)
    : TActivityLogGrid(parent), m_columns(std::move(columns)) {}

TActivityLogRows::~TActivityLogRows() = default;

QVariant TActivityLogRows::Value(int record, const QString& column) const {
    if (record < 0 || record >= m_rows.size()) return {};
    return m_rows.at(record).value(column);
}

void TActivityLogRows::SetValue(int record, const QString& column, const QVariant& value) {
    // A record outside 0 to Count() - 1 is dropped as quietly as an unknown column: in a grid of
    // two rows, record 2 changes nothing.
    if (record < 0 || record >= m_rows.size() || !HasColumn(column)) return;
    m_rows[record].insert(column, value);
}

int TActivityLogRows::Append(const QHash<QString, QVariant>& cells) {
    QHash<QString, QVariant> row;
    for (auto it = cells.begin(); it != cells.end(); ++it)
        if (HasColumn(it.key())) row.insert(it.key(), it.value());
    m_rows.append(row);
    return int(m_rows.size()) - 1;
}
