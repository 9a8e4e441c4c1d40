/*
 * Fills the door pages from a parameter record and the block's door fields, and writes both back
 * on save. The fields common with another door model go through the base class's ShowRecord and
 * FillRecord; the settings handled here are added after them. m_record holds the full record last
 * shown, and a save edits a copy of it.
 */
#include "network/Properties829Editor.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QSpinBox>

TPropertiesEditor829::TPropertiesEditor829(QWidget* parent)
    : TDoorPropertiesEditor(TModel::E829, parent), m_record(Default829Record()) {
    // Only digits are taken while typing.
    for (QLineEdit* field : {edtMasterPassword, edtArmingPassword})
        field->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), field));
}

void TPropertiesEditor829::Show(const TParams829& record) {
    m_record = record;
    ShowRecord(record);
    chkExtraDoorRelay->setChecked(record.ExtraDoorRelay());
    chkAutoRelock->setChecked(record.LockOnClose());
    chkForceEntryAlarm->setChecked(record.AlarmOpenWithoutCard());
    cbxOpenCloseMsg->setChecked(record.OpenCloseMessages());
    m_openTimezone->SetChecked(0, record.AutoOpenEnabled());
}

void TPropertiesEditor829::LoadFromBlock(const TNodeProperties* block) {
    if (!block) {
        LoadDefaults();
        return;
    }
    // The record is read from a copy of the bytes, because reading moves a buffer's position and
    // the caller's block must stay as it is.
    TNodeProperties scratch(nullptr);
    scratch.SetBuffer(block->Buffer().Data());
    TParams829 record;
    QString error;
    if (!Read829Params(scratch, record, &error)) WarnDefaultsLoaded(error);
    Show(record);
    LoadDoorFields(block);
    Changed();
}

void TPropertiesEditor829::SaveToBlock(TNodeProperties& block) {
    TParams829 record = m_record;
    FillRecord(record);
    record.SetExtraDoorRelay(chkExtraDoorRelay->isChecked());
    record.SetLockOnClose(chkAutoRelock->isChecked());
    record.SetAlarmOpenWithoutCard(chkForceEntryAlarm->isChecked());
    record.SetOpenCloseMessages(cbxOpenCloseMsg->isChecked());
    record.SetAutoOpenEnabled(m_openTimezone->Checked(0));
    Write829Params(block, record);
    SaveDoorFields(block);
}

void TPropertiesEditor829::LoadDefaults() {
    // Goes through Show so that m_record is replaced as well and a later save starts from the
    // default record.
    Show(Default829Record());
    ResetDoorPart();
    Changed();
}
