#pragma once

#include "core/ClientMemTable.h"
#include "ui/FormKit.h"

class QPushButton;
class TClientNode;
class TGridView;

// The dated opening and closing periods of doors, as the service keeps them in its table
// "Schedule". Opened for a door it shows that door's periods; for "Sulge tänaseks" it is used
// without being shown, to add or remove the door's closing until the end of today.
class TDLGDoorSchedule : public TDialogBase {
    Q_OBJECT
public:
    static constexpr int ZoneOpening = 3;
    static constexpr int ZoneClosing = 4;

    // door: the door whose periods are shown and whose new rows are; none shows every door's.
    explicit TDLGDoorSchedule(TClientNode* door = nullptr, QWidget* parent = nullptr);
    ~TDLGDoorSchedule() override;

    // Loads the schedule and lets the operator edit it; OK applies the changes as one batch.
    bool Show();
    // Adds a closing of the door from today 00:00 to 23:59 and applies it.
    void CloseForToday();
    // Removes the door's closings from today 00:00 to 23:59; nothing goes to the service when
    // there is none.
    void RemoveCloseForToday();

    // Reads the table again for the current user; the door's rows only when there is a door.
    void LoadSchedule();
    TClientMemTable& Table() { return m_cmtSchedule; }
    TGridView* Grid() const { return m_tvSchedule; }
    // Whether the period is the closing "Sulge tänaseks" makes: today 00:00 to 23:59, zone 4.
    static bool IsCloseForToday(int zoneType, TDateTime start, TDateTime end);

protected:
    void CloseQuery() override;
    void reject() override;

private:
    TClientNode* m_door;
    TClientMemTable m_cmtSchedule;
    TGridView* m_tvSchedule;
    QPushButton* m_btnNew;
};
