/*
 * Shows maps as list items that carry their id in Qt::UserRole, and keeps a copy of the rows so
 * that a name can be found by id.
 */
#include "MapList.h"

TMapList::TMapList(QWidget* parent) : QListWidget(parent) {
    setObjectName(QStringLiteral("lstMaps"));
    setSelectionMode(QAbstractItemView::SingleSelection);
    connect(this, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { emit OpenRequested(item->data(Qt::UserRole).toInt()); });
}

TMapList::~TMapList() = default;

// clear() drops the current item, so its id is read first and selected again after the refill. If
// that id is gone, SelectId changes nothing.
void TMapList::SetRows(const QList<MapWire::TMapListRow>& rows) {
    const qint32 current = CurrentId();
    m_rows = rows;
    clear();
    for (const MapWire::TMapListRow& row : rows) {
        auto* item = new QListWidgetItem(row.Name, this);
        item->setData(Qt::UserRole, row.Id);
    }
    SelectId(current);
}

qint32 TMapList::CurrentId() const {
    const QListWidgetItem* item = currentItem();
    return item ? item->data(Qt::UserRole).toInt() : 0;
}

// An unknown id gives an empty string.
QString TMapList::NameOf(qint32 id) const {
    for (const MapWire::TMapListRow& row : m_rows)
        if (row.Id == id) return row.Name;
    return {};
}

void TMapList::SelectId(qint32 id) {
    for (int i = 0; i < count(); ++i)
        if (item(i)->data(Qt::UserRole).toInt() == id) {
            setCurrentRow(i);
            return;
        }
}
