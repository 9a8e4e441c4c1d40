#include "network/Properties725Editor.h"

#include "core/Exceptions.h"
#include "ui/FormKit.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// The option-bit check boxes: option byte, bit, and whether the box shows the bit inverted.
struct TOptionBox {
    QCheckBox* Box;
    int Option;
    int Bit;
    bool Inverted;
};

} // namespace

TPropertiesEditor725::TPropertiesEditor725(QWidget* parent)
    : TDoorPropertiesEditor(TModel::E725, parent), m_loaded(std::make_unique<TAr725EProperties>(nullptr)) {
    auto* form = new QFormLayout();
    sedDoorRelayTimeWG = Named<QSpinBox>(tsDoorSettings, "sedDoorRelayTimeWG");
    // SaveToBlock multiplies this by 100 into 16 bits: 655 gives 65500, which fits below 65535,
    // while 656 would wrap to 64.
    sedDoorRelayTimeWG->setRange(0, 655);
    sedDoorCloseTimeoutWG = Named<QSpinBox>(tsDoorSettings, "sedDoorCloseTimeoutWG");
    sedDoorCloseTimeoutWG->setRange(0, 255);
    AddFormRow(form, tr("Lisa-ukse relee aeg:"), sedDoorRelayTimeWG);
    AddFormRow(form, tr("Lisa-ukse sulgumise aeg:"), sedDoorCloseTimeoutWG);
    // Beside the main door's times, before the check boxes.
    doorLayout->insertLayout(1, form);
    cbxFreeMode = Named<QCheckBox>(tsDoorSettings, "cbxFreeMode", tr("Kõik kaardid sobivad"));
    cbxExitBtnBeep = Named<QCheckBox>(tsDoorSettings, "cbxExitBtnBeep", tr("Väljumisnupu signaal"));
    cbxEnableAPb = Named<QCheckBox>(tsDoorSettings, "cbxEnableAPb", tr("Anti-passback pealugejal"));
    cbxEnableAPbWG = Named<QCheckBox>(tsDoorSettings, "cbxEnableAPbWG", tr("Anti-passback lisalugejal"));
    cbxWGShareMainRelay =
        Named<QCheckBox>(tsDoorSettings, "cbxWGShareMainRelay", tr("Lisalugeja kasutab peareleed"));
    cbxAccessWithPinOnly =
        Named<QCheckBox>(tsDoorSettings, "cbxAccessWithPinOnly", tr("Läbipääs vaid PIN koodiga"));
    lblPinOnlyAccessNote =
        Named<QLabel>(tsDoorSettings, "lblPinOnlyAccessNote",
                      tr("Märkus! Peale selle seade muutmist tuleb kasutajad uuesti laadida."));
    lblPinOnlyAccessNote->setWordWrap(true);
    lblPinOnlyAccessNote->setVisible(false);
    for (QWidget* w :
         std::initializer_list<QWidget*>{cbxFreeMode, cbxExitBtnBeep, cbxEnableAPb, cbxEnableAPbWG,
                                         cbxWGShareMainRelay, cbxAccessWithPinOnly, lblPinOnlyAccessNote})
        doorLayout->addWidget(w);
    doorLayout->addStretch();
    connect(cbxAccessWithPinOnly, &QCheckBox::toggled, this, Reported([this] { ShowPinOnlyNote(); }));

    // The base constructor must have put a widget first in this page's layout, because it is taken
    // here as the frame's container.
    auto* openLayout = static_cast<QVBoxLayout*>(tsOpenTimezone->layout());
    TfTimezone725Frame = openLayout->itemAt(0)->widget();
    TfTimezone725Frame->setObjectName(QStringLiteral("TfTimezone725Frame"));
    auto* frameLayout = new QVBoxLayout(TfTimezone725Frame);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    if (MakeTimezone725Frame(TfTimezone725Frame, m_frame)) {
        m_frame->UploadToDoor()->setVisible(false);
        connect(m_frame->AutoOpen(), &QCheckBox::toggled, this, Reported([this] { Changed(); }));
    }
    // Prepares the buffer at once, since SaveToBlock copies it even when no block has been loaded
    // yet.
    m_loaded->FillBuffer();
}

TPropertiesEditor725::~TPropertiesEditor725() {
    // Released here, before the remaining members and the base class that holds the pages are
    // destroyed.
    m_frame.reset();
}

void TPropertiesEditor725::Show(const TAr725EProperties& block) {
    constexpr int A = TAr725EProperties::OptionA, B = TAr725EProperties::OptionB,
                  C = TAr725EProperties::OptionC, D = TAr725EProperties::OptionD;
    edtDoorNumber->setValue(block.GetDoorNumber());
    edtDoorRelayTime->setValue(block.DoorRelayTime() / 100);
    sedDoorRelayTimeWG->setValue(block.ExtraDoorRelayTime() / 100);
    edtAlarmRelayTime->setValue(block.AlarmRelayTime() / 100);
    edtArmingDelay->setValue(block.ArmingDelay());
    edtAlarmDelay->setValue(block.AlarmDelay());
    edtDoorCloseTimeout->setValue(block.DoorCloseTime());
    sedDoorCloseTimeoutWG->setValue(block.ExtraDoorCloseTime());
    ShowDigits(edtArmingPassword, block.ArmingPassword(), 4);
    ShowDigits(edtDuressPassword, block.DuressCode(), 4);
    ShowDigits(edtMasterPassword, block.MasterPassword(), 6);
    const TOptionBox boxes[] = {{cbxEnableAPb, A, 7, false},
                                {cbxEnableAPbWG, B, 7, false},
                                {cbxIsInside, A, 6, true},
                                {chkForceEntryAlarm, A, 5, false},
                                {chkEgressButton, A, 4, false},
                                {cbxAlwaysPin, A, 3, true},
                                {chkAutoRelock, A, 1, false},
                                {cbxWGPin, B, 3, true},
                                {cbxCloseDoorStopAlarm, C, 6, false},
                                {cbxFreeMode, C, 5, false},
                                {cbxExitBtnBeep, C, 0, false},
                                {cbxWGShareMainRelay, D, 4, false}};
    for (const TOptionBox& o : boxes)
        o.Box->setChecked(block.GetOptionBit(o.Option, o.Bit) != o.Inverted);
    cbxExtraReaderSameSide->setChecked(block.ExtraReaderSameSide());
    cbxExtDoor->setChecked(block.ExternalDoor());
    m_loadedPinOnly = block.AccessWithPinOnly();
    cbxAccessWithPinOnly->setChecked(m_loadedPinOnly);
    ShowPinOnlyNote();
    LoadDoorTimezones(block);
    if (m_frame) m_frame->LoadFromProperties(block);

    // What the pages carry without showing it, for the save.
    m_loaded = std::make_unique<TAr725EProperties>(nullptr);
    m_loaded->SetBuffer(block.Buffer().Data());
    m_loaded->FillBuffer();
    m_loaded->SetTimezoneTable(block.GetTimezoneTable());
    m_loaded->SetAutoOpenTimezone(block.GetAutoOpenTimezone());
    Changed();
}

void TPropertiesEditor725::LoadFromBlock(const TNodeProperties* block) {
    const auto* ar725e = dynamic_cast<const TAr725EProperties*>(block);
    // The cast yields null for a null block as well as for one of another type, so both get the
    // defaults.
    if (!ar725e) {
        LoadDefaults();
        return;
    }
    Show(*ar725e);
}

void TPropertiesEditor725::LoadDefaults() {
    const TAr725EProperties defaults(nullptr);
    Show(defaults);
}

void TPropertiesEditor725::SaveToBlock(TNodeProperties& target) {
    auto* block = dynamic_cast<TAr725EProperties*>(&target);
    if (!block) throw EBugCheckError(QStringLiteral("The AR725E editor saves into an AR725E block only"));
    constexpr int A = TAr725EProperties::OptionA, B = TAr725EProperties::OptionB,
                  C = TAr725EProperties::OptionC, D = TAr725EProperties::OptionD;
    // The bytes the pages do not show, as loaded (or as the defaults after "Vaikeväärtused").
    block->SetBuffer(m_loaded->Buffer().Data());
    // Its own frame edits the open timezone; the standard one of the door block is kept.
    block->SetAutoOpenTimezone(m_loaded->GetAutoOpenTimezone());
    block->SetDoorRelayTime(quint16(edtDoorRelayTime->value() * 100));
    block->SetExtraDoorRelayTime(quint16(sedDoorRelayTimeWG->value() * 100));
    block->SetAlarmRelayTime(quint16(edtAlarmRelayTime->value() * 100));
    block->SetArmingDelay(quint8(edtArmingDelay->value()));
    block->SetAlarmDelay(quint8(edtAlarmDelay->value()));
    block->SetDoorCloseTime(quint8(edtDoorCloseTimeout->value()));
    block->SetExtraDoorCloseTime(quint8(sedDoorCloseTimeoutWG->value()));
    // Four digits reach 9999 at most and fit 16 bits; the six digits of the master password, up to
    // 999999, do not, so that value is passed without narrowing.
    block->SetArmingPassword(quint16(DigitValue(edtArmingPassword)));
    block->SetDuressCode(quint16(DigitValue(edtDuressPassword)));
    block->SetMasterPassword(DigitValue(edtMasterPassword));
    // Only boxes with the same sense as their bit are listed, so Inverted is false throughout; A6,
    // A3 and B3 are written below.
    const TOptionBox boxes[] = {
        {cbxEnableAPb, A, 7, false},    {cbxEnableAPbWG, B, 7, false}, {chkForceEntryAlarm, A, 5, false},
        {chkEgressButton, A, 4, false}, {chkAutoRelock, A, 1, false},  {cbxCloseDoorStopAlarm, C, 6, false},
        {cbxFreeMode, C, 5, false},     {cbxExitBtnBeep, C, 0, false}, {cbxWGShareMainRelay, D, 4, false}};
    for (const TOptionBox& o : boxes)
        block->SetOptionBit(o.Option, o.Bit, o.Box->isChecked() != o.Inverted);
    block->SetExternalDoor(cbxExtDoor->isChecked());
    // A6, A3 and B3 through the door's accessors, which keep the inherited fields in step.
    block->SetInside(cbxIsInside->isChecked());
    block->SetExtraReaderSameSide(cbxExtraReaderSameSide->isChecked());
    block->SetAlwaysPin(cbxAlwaysPin->isChecked());
    // Negated to match Show, where a set B3 leaves the box unchecked.
    block->SetExtraReaderNoPin(!cbxWGPin->isChecked());
    block->SetAccessWithPinOnly(cbxAccessWithPinOnly->isChecked());
    // The saved state becomes the new reference, which hides the note until the box is changed
    // again.
    m_loadedPinOnly = cbxAccessWithPinOnly->isChecked();
    ShowPinOnlyNote();
    SaveDoorTimezones(*block);
    if (m_frame)
        m_frame->SaveToProperties(*block);
    else
        block->SetTimezoneTable(m_loaded->GetTimezoneTable());
}

bool TPropertiesEditor725::AutoOpenChecked() const {
    // m_loaded exists from construction on, so it can answer when no frame was made.
    return m_frame ? m_frame->AutoOpen()->isChecked() : m_loaded->AutoOpenEnabled();
}

void TPropertiesEditor725::ShowPinOnlyNote() {
    // If the setting was loaded as checked, the note appears on unchecking and goes away when the
    // box is checked again.
    lblPinOnlyAccessNote->setVisible(cbxAccessWithPinOnly->isChecked() != m_loadedPinOnly);
}
