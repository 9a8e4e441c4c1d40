/*
 * Moves a 721 controller's settings between its property block and the door pages. The base class
 * handles the fields shared with other models, and this class adds the 721's own. The last record
 * shown stays in m_record, which is the starting point for the next save.
 */
#include "network/Properties721Editor.h"

#include <QCheckBox>
#include <QLineEdit>

TPropertiesEditor721::TPropertiesEditor721(QWidget* parent)
    : TDoorPropertiesEditor(TModel::H721, parent), m_record(Default721Record()) {}

void TPropertiesEditor721::Show(const TParams721& record) {
    m_record = record;
    ShowRecord(record);
    chkAutoRelock->setChecked(record.LockOnClose());
    chkForceEntryAlarm->setChecked(record.AlarmOpenWithoutCard());
    cbxCloseDoorStopAlarm->setChecked(record.DoorCloseEndsAlarm());
    ShowDigits(edtDuressPassword, record.DuressCode(), 4);
    m_openTimezone->SetChecked(0, record.AutoOpenEnabled());
}

void TPropertiesEditor721::LoadFromBlock(const TNodeProperties* block) {
    if (!block) {
        // LoadDefaults calls Changed itself, so this path returns without repeating it.
        LoadDefaults();
        return;
    }
    TNodeProperties scratch(nullptr);
    scratch.SetBuffer(block->Buffer().Data());
    TParams721 record;
    QString error;
    if (!Read721Params(scratch, record, &error)) WarnDefaultsLoaded(error);
    Show(record);
    LoadDoorFields(block);
    Changed();
}

void TPropertiesEditor721::SaveToBlock(TNodeProperties& block) {
    // A copy of the shown record, so values that no setter below touches are written back as they
    // were.
    TParams721 record = m_record;
    FillRecord(record);
    record.SetLockOnClose(chkAutoRelock->isChecked());
    record.SetAlarmOpenWithoutCard(chkForceEntryAlarm->isChecked());
    record.SetDoorCloseEndsAlarm(cbxCloseDoorStopAlarm->isChecked());
    // Four digits give at most 9999, which fits into 16 bits.
    record.SetDuressCode(quint16(DigitValue(edtDuressPassword)));
    record.SetAutoOpenEnabled(m_openTimezone->Checked(0));
    Write721Params(block, record);
    SaveDoorFields(block);
}

void TPropertiesEditor721::LoadDefaults() {
    Show(Default721Record());
    ResetDoorPart();
    Changed();
}
