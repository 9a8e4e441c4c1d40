#pragma once

#include "model/NodeProperties.h"

#include <QColor>
#include <QPalette>
#include <QTime>
#include <QWidget>
#include <vector>

class QCheckBox;
class QTableWidget;
class TClientNode;

// One entry of the AR725E timezone table: 24 bytes at 24·k, times as fractions of a day.
struct T725TimezoneEntry {
    static constexpr int Size = 24;
    static constexpr int Count = 16;
    TDateTime Open = 0.0;
    TDateTime Close = 0.0;
    quint8 Days = 0;    // bit 0 Monday … bit 6 Sunday, bit 7 holidays
    quint8 Outputs = 0; // bit 0 main, bit 1 extra

    bool Empty() const { return Open == 0.0 && Close == 0.0; }
    // The filled entries from entry 0 on, the rest zero.
    static TAr725EProperties::TTimezoneTable Pack(const std::vector<T725TimezoneEntry>& entries);
    // The entries that are not empty, in table order.
    static std::vector<T725TimezoneEntry> Unpack(const TAr725EProperties::TTimezoneTable& table);
    friend bool operator==(const T725TimezoneEntry&, const T725TimezoneEntry&) = default;
};

// The AR725E's table of up to 16 timezones, each with open and close time, weekdays, holiday
// and the two outputs.
class TfTimezone725Frame : public QWidget {
    Q_OBJECT
public:
    enum TColumn { Open, Close, Mon, Tue, Wed, Thu, Fri, Sat, Sun, Holiday, Main, Extra, ColumnCount };

    explicit TfTimezone725Frame(QWidget* parent = nullptr);
    ~TfTimezone725Frame() override;

    void LoadFromProperties(const TAr725EProperties& properties);
    void SaveToProperties(TAr725EProperties& properties) const;
    void LoadFromNode(const TClientNode& node);
    void SendToNode(TClientNode& node) const;

    std::vector<T725TimezoneEntry> Entries() const;
    void SetEntries(const std::vector<T725TimezoneEntry>& entries);
    TAr725EProperties::TTimezoneTable ReadTable() const { return T725TimezoneEntry::Pack(Entries()); }

    // The rows the operator edits; the new-item row is not one of them.
    int RowCount() const;
    // A row started in the new-item row, with its defaults; none (-1) once there are 16.
    int StartNewRow();
    // The row's edit is posted: a row at 00:00–00:00 goes away. Returns whether the row stays.
    bool PostRow(int row);
    void DeleteRow(int row);
    // A cleared time is 00:00.
    void ClearTime(int row, bool close);
    bool NewItemRowEnabled() const { return m_newItemRow; }
    // The row of the grid that starts a new row; -1 when there is none.
    int NewItemRow() const { return m_newItemRow ? RowCount() : -1; }

    // What a column stands for, in full: its tooltip and its cells' accessible name.
    static QString ColumnHint(int column);
    // The holiday column's background in this palette.
    static QColor HolidayShade(const QPalette& palette);

    QTableWidget* Grid() const { return tvTimezones; }
    QCheckBox* WaitFirstCard() const { return cbxWaitFirstCard; }
    QCheckBox* AutoOpenTimezone() const { return cbxAutoOpenTimezone; }
    QCheckBox* UploadToDoor() const { return cbxUploadToDoor; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void FitColumns();
    void SetRow(int row, const T725TimezoneEntry& entry);
    T725TimezoneEntry RowEntry(int row) const;
    void UpdateNewItemRow();
    void CellChanged(int row, int column);

    QCheckBox* cbxWaitFirstCard;
    QCheckBox* cbxAutoOpenTimezone;
    QCheckBox* cbxUploadToDoor;
    QTableWidget* tvTimezones;
    bool m_newItemRow = false;
    bool m_loading = false;
};
