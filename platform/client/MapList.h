#pragma once

#include "core/MapFile.h"

#include <QListWidget>

// The maps the service keeps, by name; each row carries its map's id.
class TMapList : public QListWidget {
    Q_OBJECT
public:
    explicit TMapList(QWidget* parent = nullptr);
    ~TMapList() override;

    // Keeps the chosen map chosen when it is still there.
    void SetRows(const QList<MapWire::TMapListRow>& rows);
    const QList<MapWire::TMapListRow>& Rows() const { return m_rows; }
    // 0 when none is chosen.
    qint32 CurrentId() const;
    QString NameOf(qint32 id) const;
    void SelectId(qint32 id);

signals:
    // The operator asked for the map (a double click or Enter).
    void OpenRequested(qint32 id);

private:
    QList<MapWire::TMapListRow> m_rows;
};
