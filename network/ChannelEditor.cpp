#include "network/ChannelEditor.h"

#include "plugin/ClientObjects.h"
#include "Exceptions.h"
#include "plugin/SoyalAccessPlugin.h"
#include "SysObjectList.h"
#include "Utils.h"
#include "VeskoraClient.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

template <typename W> W* Named(W* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

void AddRow(QFormLayout* form, const QString& caption, QWidget* field) {
    auto* label = new QLabel(caption, form->parentWidget());
    label->setBuddy(field);
    form->addRow(label, field);
}

} // namespace

TDLGChannelEditor::TDLGChannelEditor(QWidget* parent)
    : TDialogBase(parent), edtName(Named(new QLineEdit(this), "edtName")),
      edtDescription(Named(new QLineEdit(this), "edtDescription")),
      cbbComType(Named(new QComboBox(this), "cbbComType")),
      edtComAddress(Named(new QLineEdit(QStringLiteral("1"), this), "edtComAddress")),
      cbxEnabled(Named(new QCheckBox(QStringLiteral("Lubatud"), this), "cbxEnabled")),
      cbxPollEvents(Named(new QCheckBox(QStringLiteral("Sündmuste küsitlus"), this), "cbxPollEvents")),
      cbxSkipFullUsersUpload(
          Named(new QCheckBox(QStringLiteral("Kanal jäetakse kõikide kaartide laadimisel vahele"), this),
                "cbxSkipFullUsersUpload")),
      cbxUnsupervised(Named(new QCheckBox(QStringLiteral("Järelvalveta"), this), "cbxUnsupervised")),
      cbxDeltaWhenControllersOffline(Named(
          new QCheckBox(QStringLiteral("Lae kasutajate muudatusi ka siis kui mõni sõlm ei vasta"), this),
          "cbxDeltaWhenControllersOffline")),
      btOk(Named(new QPushButton(QStringLiteral("Ok"), this), "btOk")),
      Button2(Named(new QPushButton(QStringLiteral("Katkesta"), this), "Button2")) {
    setObjectName(QStringLiteral("DLGChannelEditor"));
    setWindowTitle(QStringLiteral("Kanal"));

    cbbComType->addItems({QStringLiteral("COM port"), QStringLiteral("Ethernet")});
    cbbComType->setCurrentIndex(0);
    edtComAddress->setMaxLength(30);
    edtComAddress->setToolTip(QStringLiteral("Seeriapordi number või IP aadress ja port."));
    edtComAddress->setStatusTip(
        QStringLiteral("Seeriapordi reziimis saab pordi seaded määrata nii: 1/9600-8-N-1"));
    cbxEnabled->setChecked(true);
    cbxPollEvents->setChecked(true);

    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout();
    layout->addLayout(form);
    AddRow(form, QStringLiteral("Nimetus:"), edtName);
    AddRow(form, QStringLiteral("Kirjeldus:"), edtDescription);
    AddRow(form, QStringLiteral("Kanali tüüp:"), cbbComType);
    AddRow(form, QStringLiteral("Kanali aadress:"), edtComAddress);
    for (QCheckBox* box :
         {cbxEnabled, cbxPollEvents, cbxSkipFullUsersUpload, cbxUnsupervised, cbxDeltaWhenControllersOffline})
        layout->addWidget(box);

    auto* buttons = new QDialogButtonBox(this);
    btOk->setDefault(true);
    buttons->addButton(btOk, QDialogButtonBox::AcceptRole);
    buttons->addButton(Button2, QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);
    connect(btOk, &QPushButton::clicked, this, &TDLGChannelEditor::Accept);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);

    connect(edtName, &QLineEdit::textChanged, this, &TDLGChannelEditor::UpdateOk);
    connect(edtComAddress, &QLineEdit::textChanged, this, &TDLGChannelEditor::UpdateOk);
    connect(cbbComType, &QComboBox::currentIndexChanged, this, &TDLGChannelEditor::UpdateOk);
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
    btOk->setEnabled(!edtName->text().isEmpty() && !address.isEmpty() &&
                     CheckComAddress(cbbComType->currentIndex(), address));
}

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
    IVeskoraClient* host = HostClient();
    if (!host) throw EBugCheckError(QStringLiteral("The channel editor needs the host"));
    std::unique_ptr<TCustomSysObject> holder;
    TClientChannel* copy = nullptr;
    if (m_channel) {
        holder = m_channel->CreateWorkingCopy(host);
        copy = dynamic_cast<TClientChannel*>(holder.get());
        if (!copy) throw EBugCheckError(QStringLiteral("Working copy of a channel is not a channel"));
    } else {
        auto fresh = std::make_unique<TClientChannel>();
        fresh->SetId(host->SysObjects().GenId());
        copy = fresh.get();
        holder = std::move(fresh);
    }
    copy->BeginChanges();
    try {
        ApplyTo(*copy);
        copy->EndChanges();
    } catch (...) {
        copy->CancelChanges();
        throw;
    }
    if (!m_channel) host->StoreSysObject(copy, SysObjectAction::Added);
}

bool EditChannelDialog(TClientChannel* channel) {
    auto dialog = std::make_unique<TDLGChannelEditor>();
    dialog->Load(channel);
    return dialog->Execute();
}
