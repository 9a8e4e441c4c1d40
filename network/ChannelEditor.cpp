/*
 * Shows a channel's name, description, type, address and switches as a form and turns the accepted
 * form back into channel values. Load copies a channel into the fields, UpdateOk judges the Ok
 * button again on edits of name, address or type, and CloseQuery passes ApplyTo to StoreEdited to
 * write the fields out. These steps share m_channel: null means a new channel, for which the
 * constructor's defaults stay in the fields. Load therefore comes before Execute, as in
 * EditChannelDialog.
 */
#include "network/ChannelEditor.h"

#include "core/Utils.h"
#include "plugin/ClientObjects.h"
#include "ui/FormKit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TDLGChannelEditor::TDLGChannelEditor(QWidget* parent)
    : TDialogBase(parent), edtName(Named<QLineEdit>(this, "edtName")),
      edtDescription(Named<QLineEdit>(this, "edtDescription")),
      cbbComType(Named<QComboBox>(this, "cbbComType")),
      edtComAddress(Named<QLineEdit>(this, "edtComAddress", QStringLiteral("1"))),
      lblAddressHint(Named<QLabel>(this, "lblAddressHint")),
      cbxEnabled(Named<QCheckBox>(this, "cbxEnabled", tr("Lubatud"))),
      cbxPollEvents(Named<QCheckBox>(this, "cbxPollEvents", tr("Sündmuste küsitlus"))),
      cbxSkipFullUsersUpload(Named<QCheckBox>(this, "cbxSkipFullUsersUpload",
                                              tr("Kanal jäetakse kõikide kaartide laadimisel vahele"))),
      cbxUnsupervised(Named<QCheckBox>(this, "cbxUnsupervised", tr("Järelvalveta"))),
      cbxDeltaWhenControllersOffline(
          Named<QCheckBox>(this, "cbxDeltaWhenControllersOffline",
                           tr("Lae kasutajate muudatusi ka siis kui mõni sõlm ei vasta"))) {
    setObjectName(QStringLiteral("DLGChannelEditor"));
    setWindowTitle(tr("Kanal"));

    // The items are the channel types by their index.
    cbbComType->addItems({tr("COM port"), tr("Ethernet")});
    // Load and ApplyTo pass this index through as the stored type, 0 for a COM port and 1 for
    // Ethernet, so reordering the items would change what saved channels mean.
    cbbComType->setCurrentIndex(0);
    edtComAddress->setMaxLength(30);
    edtComAddress->setToolTip(tr("Seeriapordi number või IP aadress ja port."));
    edtComAddress->setStatusTip(tr("Seeriapordi reziimis saab pordi seaded määrata nii: 1/9600-8-N-1"));
    // Built from the two tips, so it has to come after both are set.
    lblAddressHint->setText(edtComAddress->toolTip() + QLatin1Char('\n') + edtComAddress->statusTip());
    lblAddressHint->setWordWrap(true);
    // Defaults for a new channel; Load overwrites them when there is one to edit.
    cbxEnabled->setChecked(true);
    cbxPollEvents->setChecked(true);

    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout();
    layout->addLayout(form);
    AddFormRow(form, tr("Nimetus:"), edtName);
    AddFormRow(form, tr("Kirjeldus:"), edtDescription);
    AddFormRow(form, tr("Kanali tüüp:"), cbbComType);
    AddFormRow(form, tr("Kanali aadress:"), edtComAddress);
    form->addRow(QString(), lblAddressHint);
    for (QCheckBox* box :
         {cbxEnabled, cbxPollEvents, cbxSkipFullUsersUpload, cbxUnsupervised, cbxDeltaWhenControllersOffline})
        layout->addWidget(box);
    const TOkCancel buttons = AddOkCancel(this, layout, "btOk", "Button2", tr("Ok"));
    btOk = buttons.Ok;
    SetFirstField(edtName);

    // Connected only after btOk exists, because UpdateOk dereferences it; a signal from the
    // setters above would find it still null.
    connect(edtName, &QLineEdit::textChanged, this, &TDLGChannelEditor::UpdateOk);
    connect(edtComAddress, &QLineEdit::textChanged, this, &TDLGChannelEditor::UpdateOk);
    connect(cbbComType, &QComboBox::currentIndexChanged, this, &TDLGChannelEditor::UpdateOk);
    // No signal has come yet: the name is empty, so Ok starts disabled even though the address
    // already holds 1.
    UpdateOk();
}

TDLGChannelEditor::~TDLGChannelEditor() = default;

void TDLGChannelEditor::Load(TClientChannel* channel) {
    m_channel = channel;
    if (channel) {
        edtName->setText(channel->Name());
        edtDescription->setText(channel->Description().ToString());
        cbbComType->setCurrentIndex(channel->ChannelType());
        edtComAddress->setText(channel->Address());
        cbxEnabled->setChecked(channel->Enabled());
        cbxPollEvents->setChecked(channel->PollEvents());
        cbxSkipFullUsersUpload->setChecked(channel->SkipFullUsersUpload());
        cbxUnsupervised->setChecked(channel->Unsupervised());
        cbxDeltaWhenControllersOffline->setChecked(channel->DeltaWhenControllersOffline());
    }
    UpdateOk();
}

void TDLGChannelEditor::UpdateOk() {
    const QString address = edtComAddress->text();
    // CheckComAddress judges the address by the type, which is why a change of cbbComType also
    // leads here. An empty address is refused before the check is called.
    btOk->setEnabled(!edtName->text().isEmpty() && !address.isEmpty() &&
                     CheckComAddress(cbbComType->currentIndex(), address));
}

// Writes to the channel it is handed, not to m_channel, which is only read for a description that
// was never set.
void TDLGChannelEditor::ApplyTo(TClientChannel& channel) const {
    channel.SetName(edtName->text());
    Variant description = StrToVar(edtDescription->text());
    // An empty field leaves a description that was never set as it was: opening and closing the
    // dialog is not a change.
    if (description.IsEmpty() && m_channel && m_channel->Description().IsEmpty())
        description = m_channel->Description();
    channel.SetDescription(description);
    channel.SetChannelType(quint8(cbbComType->currentIndex()));
    channel.SetAddress(edtComAddress->text());
    channel.SetEnabled(cbxEnabled->isChecked());
    channel.SetPollEvents(cbxPollEvents->isChecked());
    channel.SetSkipFullUsersUpload(cbxSkipFullUsersUpload->isChecked());
    channel.SetUnsupervised(cbxUnsupervised->isChecked());
    channel.SetDeltaWhenControllersOffline(cbxDeltaWhenControllersOffline->isChecked());
}

void TDLGChannelEditor::CloseQuery() {
    StoreEdited(m_channel, [this](TClientChannel& channel) { ApplyTo(channel); });
}

// The dialog has no parent, so the unique_ptr owns it and destroys it on return; the channel must
// stay alive until then, as the dialog keeps the bare pointer.
bool EditChannelDialog(TClientChannel* channel) {
    auto dialog = std::make_unique<TDLGChannelEditor>();
    dialog->Load(channel);
    return dialog->Execute();
}
