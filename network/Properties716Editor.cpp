/*
 * Edits the four on/off options of a 716 controller on a single page. Loading decodes the node's
 * block into a record and Show copies it to the check boxes; saving goes the other way, so the
 * boxes are the only state kept between the two.
 */
#include "network/Properties716Editor.h"

#include "model/ParamsRecords.h"
#include "ui/FormKit.h"

#include <QCheckBox>
#include <QVBoxLayout>

TPropertiesEditor716::TPropertiesEditor716(QWidget* parent) : TDLGNodePropertiesEditor(parent) {
    QWidget* page = AddPage("tsNodeSettings", tr("Sõlme seaded"));
    auto* layout = new QVBoxLayout(page);
    AddVersionRow(layout);
    cbxDI1OpenAllDoors =
        Named<QCheckBox>(page, "cbxDI1OpenAllDoors", tr("Ava kõik uksed kui DI1 aktiveerub"));
    cbxK3AndK4OnForceAccess =
        Named<QCheckBox>(page, "cbxK3AndK4OnForceAccess", tr("Aktiveeri häire korral releed K3 ja K4"));
    cbxLogDoorOpenClose =
        Named<QCheckBox>(page, "cbxLogDoorOpenClose", tr("Logi kõik uste avamised ja sulgemised"));
    cbxK2ReaderOffline =
        Named<QCheckBox>(page, "cbxK2ReaderOffline", tr("Aktiveeri K2 kui mõni lugeja ei vasta"));
    for (QCheckBox* box :
         {cbxDI1OpenAllDoors, cbxK3AndK4OnForceAccess, cbxLogDoorOpenClose, cbxK2ReaderOffline})
        layout->addWidget(box);
    layout->addStretch();
}

void TPropertiesEditor716::Show(const TParams716& record) {
    cbxDI1OpenAllDoors->setChecked(record.OpenAllDoorsOnDI1());
    cbxK3AndK4OnForceAccess->setChecked(record.AlarmActivatesK3K4());
    cbxLogDoorOpenClose->setChecked(record.LogDoorOpenClose());
    cbxK2ReaderOffline->setChecked(record.K2OnReaderFailure());
}

// Without a block the default record is shown, with no warning, since nothing failed to be read.
void TPropertiesEditor716::LoadFromBlock(const TNodeProperties* block) {
    if (!block) {
        Show(Default716Record());
        return;
    }
    // Reading moves the buffer's position; the node's own block is left as it is.
    TNodeProperties scratch(nullptr);
    // The scratch object gets the block's data and a read position of its own.
    scratch.SetBuffer(block->Buffer().Data());
    TParams716 record;
    QString error;
    // A failed read warns but does not end the load: the boxes are still set from the record.
    if (!Read716Params(scratch, record, &error)) WarnDefaultsLoaded(error);
    Show(record);
}

void TPropertiesEditor716::SaveToBlock(TNodeProperties& block) {
    // Starts from a fresh record, not the loaded one; the four boxes supply what is set on it.
    TParams716 record;
    record.SetOpenAllDoorsOnDI1(cbxDI1OpenAllDoors->isChecked());
    record.SetAlarmActivatesK3K4(cbxK3AndK4OnForceAccess->isChecked());
    record.SetLogDoorOpenClose(cbxLogDoorOpenClose->isChecked());
    record.SetK2OnReaderFailure(cbxK2ReaderOffline->isChecked());
    Write716Params(block, record);
}

void TPropertiesEditor716::LoadDefaults() {
    LoadFromBlock(nullptr);
}
