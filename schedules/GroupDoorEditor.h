#pragma once

#include "model/AccessCommon.h"
#include "model/GroupDoorTemplate.h"
#include "ui/FormKit.h"

#include <QComboBox>
#include <array>
#include <functional>
#include <vector>

class QCheckBox;
class QLabel;
class QListWidget;
class QPushButton;
class QTimeEdit;

// A combo box that says when it is about to drop down, so that its items can be fetched then.
class TDropDownComboBox : public QComboBox {
public:
    using QComboBox::QComboBox;
    std::function<void()> OnDropDown;
    void showPopup() override;
};

// One door of a group: its weekly times, holidays and lift floors, and the door templates the
// server keeps by name. Hands back the edited record; the group editor keeps it until the group
// is saved.
class TDLGGroupDoorEditor : public TValueDialog<TGroupDoor> {
    Q_OBJECT
public:
    // Raises EBugCheckError when the record's door is not in the host's list.
    explicit TDLGGroupDoorEditor(const TGroupDoor& door, QWidget* parent = nullptr);
    ~TDLGGroupDoorEditor() override;

    // Every floor of a lift, as "Kõik korrused" sets it.
    static constexpr qint64 AllFloorsMask = 0x7FFFFFFFFFFFFFFF;
    static constexpr int FloorCount = 62;

    qint64 FloorsMask() const { return m_floors; }
    void SetFloorsMask(qint64 mask);
    // The dialog's values as a template of that name.
    TGroupDoorTemplate CurrentValues(const QString& name) const;

    // What the template combo does when it drops down, when an item is chosen, and the two buttons.
    void RefillTemplates();
    void ChooseTemplate(int index);
    void SaveTemplate();
    void DeleteTemplate();
    const std::vector<TGroupDoorTemplate>& Templates() const { return m_templates; }

protected:
    TGroupDoor ReadValue() const override;

private:
    void ShowValues(qint64 floors, bool validOnHolidays, const std::array<TDateTime, 14>& times);
    void ClearTimezone();
    void FloorChanged();
    void UpdateTemplateButtons();

    TGroupDoor m_door;
    bool m_mayChangeTemplates = false;
    bool m_floorsNote = false; // the door's floors reach its controller only with the users
    qint64 m_openedFloors = 0;
    qint64 m_floors = 0;
    bool m_showingFloors = false;
    std::vector<TGroupDoorTemplate> m_templates;

    std::array<QTimeEdit*, 14> m_times{};
    QCheckBox* cbOnHolydays;
    QPushButton* btnClearTimezone;
    QListWidget* clFloors;
    QPushButton* btnAllFloors;
    QLabel* lblNoteFloorsChanged;
    TDropDownComboBox* cbxTimezoneTemplate;
    QPushButton* btnSaveTemplate;
    QPushButton* btnDeleteTemplate;
};

// Time of day as a fraction of a day and back, to the minute.
QTime TimeOfDay(TDateTime value);
TDateTime DayFraction(const QTime& time);
