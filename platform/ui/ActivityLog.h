#pragma once

#include "UiExport.h"
#include "core/LinkProtocol.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

// The event a log grid fills a row from, as the plug-ins' HandleActivityLogText gets it.
class VESKORA_UI_EXPORT TActivityLogEvent : public QObject {
    Q_OBJECT
public:
    explicit TActivityLogEvent(Link::TLogEvent event, QObject* parent = nullptr);
    ~TActivityLogEvent() override;
    const Link::TLogEvent& Event() const { return m_event; }

private:
    Link::TLogEvent m_event;
};

// A grid that shows activity-log rows, as the plug-ins see it: its cells by record and column
// name, and the focused record. It is the data controller of HandleActivityLogText and the view of
// DoActivityLogClicked; the host's activity-log view and every other grid of log rows give one.
class VESKORA_UI_EXPORT TActivityLogGrid : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~TActivityLogGrid() override;
    virtual bool HasColumn(const QString& column) const = 0;
    // An invalid value for a column the grid does not have.
    virtual QVariant Value(int record, const QString& column) const = 0;
    // Does nothing for a column the grid does not have.
    virtual void SetValue(int record, const QString& column, const QVariant& value) = 0;
    // -1 without one.
    virtual int FocusedRecord() const = 0;
};

// A log grid held in memory: the columns it was made with, rows appended by column name.
class VESKORA_UI_EXPORT TActivityLogRows : public TActivityLogGrid {
    Q_OBJECT
public:
    explicit TActivityLogRows(QStringList columns, QObject* parent = nullptr);
    ~TActivityLogRows() override;
    bool HasColumn(const QString& column) const override { return m_columns.contains(column); }
    QVariant Value(int record, const QString& column) const override;
    void SetValue(int record, const QString& column, const QVariant& value) override;
    int FocusedRecord() const override { return m_focused; }
    void SetFocusedRecord(int record) { m_focused = record; }
    // The new record's index; cells of columns the grid does not have are left out.
    int Append(const QHash<QString, QVariant>& cells = {});
    int Count() const { return int(m_rows.size()); }

private:
    QStringList m_columns;
    QList<QHash<QString, QVariant>> m_rows;
    int m_focused = -1;
};
