#pragma once

#include "core/MapFile.h"

#include <QAbstractListModel>
#include <QHash>
#include <QListView>

// The maps the service keeps, by name, as rows of a model: a site's list of a million maps is one
// array and the view draws only the rows in sight. Each row carries its map's id (Qt::UserRole).
class TMapListModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit TMapListModel(QObject* parent = nullptr);

    void SetRows(const QList<MapWire::TMapListRow>& rows);
    const QList<MapWire::TMapListRow>& Rows() const { return m_rows; }
    // The row of the map, -1 when it is not listed.
    int RowOf(qint32 id) const { return m_rowOf.value(id, -1); }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QList<MapWire::TMapListRow> m_rows;
    QHash<qint32, int> m_rowOf;
};

class TMapList : public QListView {
    Q_OBJECT
public:
    explicit TMapList(QWidget* parent = nullptr);
    ~TMapList() override;

    // Keeps the chosen map chosen when it is still there.
    void SetRows(const QList<MapWire::TMapListRow>& rows);
    const QList<MapWire::TMapListRow>& Rows() const { return m_model->Rows(); }
    // The number of maps listed.
    int count() const { return m_model->rowCount(); }
    // 0 when none is chosen.
    qint32 CurrentId() const;
    QString NameOf(qint32 id) const;
    void SelectId(qint32 id);
    TMapListModel* Model() const { return m_model; }

signals:
    // The operator asked for the map (a double click or Enter).
    void OpenRequested(qint32 id);

private:
    TMapListModel* m_model;
};
