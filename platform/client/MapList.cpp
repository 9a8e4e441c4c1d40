/*
 * Presents the service's maps as a flat list and reports which one the operator wants opened. The
 * view passes new rows to its model, which also indexes them by id, so names and rows are found
 * without a search. Id 0 stands for no choice.
 */
#include "MapList.h"

TMapListModel::TMapListModel(QObject* parent) : QAbstractListModel(parent) {}

void TMapListModel::SetRows(const QList<MapWire::TMapListRow>& rows) {
    beginResetModel();
    m_rows = rows;
    // The index is rebuilt within the reset, so that RowOf and the rows agree when views read the
    // model again.
    m_rowOf.clear();
    m_rowOf.reserve(m_rows.size());
    for (int i = 0; i < int(m_rows.size()); ++i)
        m_rowOf.insert(m_rows.at(i).Id, i);
    endResetModel();
}

int TMapListModel::rowCount(const QModelIndex& parent) const {
    // A list has no children, so a valid parent has no rows.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant TMapListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size()) return {};
    const MapWire::TMapListRow& row = m_rows.at(index.row());
    if (role == Qt::DisplayRole) return row.Name;
    if (role == Qt::UserRole) return row.Id;
    return {};
}

TMapList::TMapList(QWidget* parent) : QListView(parent), m_model(new TMapListModel(this)) {
    setObjectName(QStringLiteral("lstMaps"));
    setModel(m_model);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Every row is one line of text: the view lays out a million rows without measuring each.
    setUniformItemSizes(true);
    connect(this, &QAbstractItemView::activated, this, [this](const QModelIndex& index) {
        if (index.isValid()) emit OpenRequested(index.data(Qt::UserRole).toInt());
    });
}

TMapList::~TMapList() = default;

void TMapList::SetRows(const QList<MapWire::TMapListRow>& rows) {
    // The model's reset drops the current index, so the choice is remembered by id and looked up
    // among the new rows.
    const qint32 current = CurrentId();
    m_model->SetRows(rows);
    SelectId(current);
}

qint32 TMapList::CurrentId() const {
    const QModelIndex index = currentIndex();
    return index.isValid() ? index.data(Qt::UserRole).toInt() : 0;
}

QString TMapList::NameOf(qint32 id) const {
    const int row = m_model->RowOf(id);
    return row < 0 ? QString() : m_model->Rows().at(row).Name;
}

void TMapList::SelectId(qint32 id) {
    // An id that is not listed leaves the current choice as it is.
    const int row = m_model->RowOf(id);
    if (row >= 0) setCurrentIndex(m_model->index(row));
}
