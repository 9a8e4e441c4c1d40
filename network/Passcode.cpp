/*
 * Collects DESFire settings or new passwords from the operator and sends them to controllers as
 * node-utility commands. SetupDesfire and ChangePasswords each run a dialog, take its values
 * through Fields() once it is accepted, and write the channel id and sub-command ahead of them.
 * Within a dialog, edits and toggles lead to Refresh, which decides whether OK is enabled, while
 * CloseQuery can still hold the dialog open through Abort. A change for all channels goes the same
 * way with -1 as the id, but its reach is counted first and its reply is shown channel by channel.
 */
#include "network/Passcode.h"

#include "core/Exceptions.h"
#include "core/SysObjectList.h"
#include "core/Utils.h"
#include "core/WireNames.h"
#include "model/SoyalConst.h"
#include "plugin/ClientObjects.h"
#include "plugin/SecretField.h"
#include "plugin/SoyalAccess.h"
#include "ui/FormKit.h"
#include "ui/VeskoraClient.h"

#include <QApplication>
#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QVBoxLayout>

namespace {

// A field with no TCodeField attached counts as incomplete, which keeps OK disabled.
bool CodeComplete(const QLineEdit* field) {
    const TCodeField* code = TCodeField::Of(field);
    return code && code->Complete();
}

QString LastText(const QLineEdit* field) {
    const TCodeField* code = TCodeField::Of(field);
    return code ? code->LastText() : field->text();
}

// The byte a key repeats throughout, none for a key of different bytes or no key.
std::optional<quint8> RepeatedByte(const QString& key) {
    // A key that does not parse to bytes has to leave here, before the result is dereferenced
    // below.
    const std::optional<QByteArray> bytes = HexPairBytes(key, TDesfireSetupFields::KeyBytes);
    if (!bytes) return std::nullopt;
    // Sixteen times 5A returns 0x5A; a single differing byte ends the loop with no value.
    for (const char b : *bytes)
        if (b != bytes->front()) return std::nullopt;
    // The cast matters because char may be signed: a byte FF would otherwise be -1 instead of 255
    // when it is formatted for the question.
    return quint8(bytes->front());
}

} // namespace

// --- TDLGDesfireSetup ----------------------------------------------------------------------------

TDLGDesfireSetup::TDLGDesfireSetup(QWidget* parent) : TDialogBase(parent) {
    setObjectName(QStringLiteral("DLGDesfireSetup"));
    setWindowTitle(tr("Desfire seadistamine"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout();
    layout->addLayout(form);
    edtAppID = HexPairField(this, "edtAppID", TDesfireSetupFields::AppIdBytes, TFieldMemory::Remembers);
    lblAppId = AddFormRow(form, tr("Applikatsiooni id:"), edtAppID);
    lblAppId->setObjectName(QStringLiteral("lblAppId"));
    // Sixteen bytes are 32 hex digits, and a separator between the pairs adds 15 characters: the
    // 47 that the minimum width below is measured for.
    edtKey = HexPairField(this, "edtKey", TDesfireSetupFields::KeyBytes, TFieldMemory::Remembers);
    edtKey->setToolTip(tr("128 bitine võti hex formaadis"));
    // Wide enough for the whole key as it is written.
    edtKey->setMinimumWidth(edtKey->fontMetrics().horizontalAdvance(QString(47, u'D')) + 40);
    MakeSecretField(edtKey);
    lblKey = AddFormRow(form, tr("Lugemise võti:"), edtKey);
    lblKey->setObjectName(QStringLiteral("lblKey"));
    cbxDisable = Named<QCheckBox>(this, "cbxDisable", tr("Lülita desfire funktsioon välja"));
    layout->addWidget(cbxDisable);
    const TOkCancel buttons = AddOkCancel(this, layout, "btOk", "Button2", tr("Ok"));
    btOk = buttons.Ok;
    Button2 = buttons.Cancel;
    for (QLineEdit* field : {edtAppID, edtKey})
        connect(TCodeField::Of(field), &TCodeField::Normalised, this, Reported([this] { Refresh(); }));
    connect(cbxDisable, &QCheckBox::toggled, this, Reported([this] { Refresh(); }));
    SetFirstField(edtAppID);
    // No signal has been sent yet, so the first state of OK has to be set by a direct call.
    Refresh();
}

TDLGDesfireSetup::~TDLGDesfireSetup() = default;

// With the box checked, OK is enabled whatever the fields hold, since Fields() then ignores them.
// Unchecked, both the id and the key must be complete.
void TDLGDesfireSetup::Refresh() {
    const bool enabled = !cbxDisable->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{lblAppId, edtAppID, lblKey, edtKey})
        w->setEnabled(enabled);
    btOk->setEnabled(!enabled || (CodeComplete(edtAppID) && CodeComplete(edtKey)));
}

TDesfireSetupFields TDLGDesfireSetup::Fields() const {
    // The check box outweighs the text, so the result is empty even if the fields have not been
    // cleared.
    if (cbxDisable->isChecked()) return {};
    return {edtAppID->text(), edtKey->text()};
}

void TDLGDesfireSetup::CloseQuery() {
    if (cbxDisable->isChecked()) {
        // Switched off: the command carries two empty strings.
        edtAppID->clear();
        edtKey->clear();
        return;
    }
    // Only a repeated byte leads to the question below; with any other key the dialog closes
    // without one.
    const std::optional<quint8> repeated = RepeatedByte(edtKey->text());
    if (!repeated) return;
    IVeskoraClient* host = HostClient();
    if (!host) return;
    TTaskDialogParams ask;
    ask.Type = TTaskDialogType::Warning;
    ask.Title = tr("Nõrk lugemise võti");
    // The byte is formatted and upper-cased on its own, before it goes into the sentence, so that
    // 10 reads 0A and the rest of the text keeps its case.
    ask.Text =
        tr("Lugemise võti on üks ja sama bait (%1) kõigil 16 kohal ja seda on lihtne ära arvata.\r\n\r\n"
           "Kas saata see võti siiski?")
            .arg(QStringLiteral("%1").arg(*repeated, 2, 16, QLatin1Char('0')).toUpper());
    ask.Buttons = TaskButton::Yes | TaskButton::No;
    ask.Destructive = true;
    // No keeps the dialog open with the key, to be typed again.
    if (host->TaskDialog(ask) != TaskResult::Yes) Abort();
}

// --- TDLGPasscodeEditor --------------------------------------------------------------------------

TDLGPasscodeEditor::TDLGPasscodeEditor(std::optional<TPasscodeReach> allChannels, QWidget* parent)
    : TDialogBase(parent), m_allChannels(allChannels) {
    setObjectName(QStringLiteral("DLGPasscodeEditor"));
    setWindowTitle(tr("Uute paroolide määramine"));
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout();
    layout->addLayout(grid);
    cbxMasterPassword = Named<QCheckBox>(this, "cbxMasterPassword", tr("Pea parool"));
    meMasterPassword = DigitField(this, "meMasterPassword", TChangePasswordsFields::MasterDigits, true,
                                  TFieldMemory::Remembers);
    cbxArmingCode = Named<QCheckBox>(this, "cbxArmingCode", tr("Valve parool"));
    meArmingCode =
        DigitField(this, "meArmingCode", TChangePasswordsFields::CodeDigits, true, TFieldMemory::Remembers);
    cbxDuressCode = Named<QCheckBox>(this, "cbxDuressCode", tr("Paanika kood:"));
    meDuressCode =
        DigitField(this, "meDuressCode", TChangePasswordsFields::CodeDigits, true, TFieldMemory::Remembers);
    AddField(grid, 0, cbxMasterPassword, meMasterPassword);
    AddField(grid, 1, cbxArmingCode, meArmingCode);
    AddField(grid, 2, cbxDuressCode, meDuressCode);
    const TOkCancel buttons = AddOkCancel(this, layout, "btOk", "Button2", tr("Ok"));
    btOk = buttons.Ok;
    Button2 = buttons.Cancel;
    SetFirstField(meMasterPassword);
    Refresh();
}

TDLGPasscodeEditor::~TDLGPasscodeEditor() = default;

// Couples a check box and its field in both directions. Typing goes through Normalised to Refresh,
// which sets the box; checking the box by hand moves the focus to the field, and unchecking it
// empties the field.
void TDLGPasscodeEditor::AddField(QGridLayout* grid, int row, QCheckBox* check, QLineEdit* field) {
    field->setAlignment(Qt::AlignRight);
    MakeSecretField(field);
    OnDeleteKey(field, [field] { field->clear(); });
    grid->addWidget(check, row, 0);
    grid->addWidget(field, row, 1);
    connect(TCodeField::Of(field), &TCodeField::Normalised, this, Reported([this] { Refresh(); }));
    connect(check, &QCheckBox::toggled, this, [field](bool checked) {
        ReportFailures([&] {
            if (checked)
                field->setFocus();
            else
                field->clear();
        });
    });
}

// OK needs every field complete and at least one of them filled. An empty field has to count as
// complete here, as each value is optional: a full arming code alone is enough, but a half-typed
// duress code beside it disables OK. A box checked by hand over a field left empty is unchecked
// again on the next call.
void TDLGPasscodeEditor::Refresh() {
    const std::pair<QCheckBox*, QLineEdit*> rows[] = {
        {cbxMasterPassword, meMasterPassword}, {cbxArmingCode, meArmingCode}, {cbxDuressCode, meDuressCode}};
    bool complete = true;
    bool any = false;
    for (const auto& [check, field] : rows) {
        // Checked exactly while the field holds text; the focus stays where the operator types.
        {
            // Without the blocker, setChecked would emit toggled, and the handler from AddField
            // would move the focus or clear the field in the middle of the edit.
            const QSignalBlocker quiet(check);
            check->setChecked(!field->text().isEmpty());
        }
        complete = complete && CodeComplete(field);
        any = any || !LastText(field).isEmpty();
    }
    btOk->setEnabled(complete && any);
}

TChangePasswordsFields TDLGPasscodeEditor::Fields() const {
    // Bit 31 tells a new value of zero from no change: 1234 becomes 0x800004D2 and 0000 becomes
    // 0x80000000, while an unchecked field gives plain 0.
    auto value = [](const QCheckBox* check, const QLineEdit* field) {
        return check->isChecked() ? TChangePasswordsFields::Encode(LastText(field)) : 0u;
    };
    return {value(cbxMasterPassword, meMasterPassword), value(cbxArmingCode, meArmingCode),
            value(cbxDuressCode, meDuressCode)};
}

void TDLGPasscodeEditor::CloseQuery() {
    // No reach means the change is for a single channel, which needs no confirmation.
    if (!m_allChannels) return;
    IVeskoraClient* host = HostClient();
    if (!host) return;
    TTaskDialogParams ask;
    ask.Type = TTaskDialogType::Confirmation;
    ask.Title = windowTitle();
    // Both counts were taken before the dialog was made and do not follow later changes to the
    // list.
    ask.Text = tr("Uued paroolid saadetakse kõigile kanalitele: %1 kanalit, %2 kontrollerit.\r\n\r\n"
                  "Kas jätkata?")
                   .arg(m_allChannels->Channels)
                   .arg(m_allChannels->Controllers);
    ask.Buttons = TaskButton::Yes | TaskButton::No;
    ask.Destructive = true;
    // Any answer but Yes aborts, including a question closed without choosing.
    if (host->TaskDialog(ask) != TaskResult::Yes) Abort();
}

// --- the tree's handlers -------------------------------------------------------------------------

void SetupDesfire(const TClientChannel& channel) {
    // Copied before the dialog runs; the channel object is not used again afterwards, so it need
    // not outlive the wait for the operator.
    const qint32 channelId = channel.Id();
    TDLGDesfireSetup dialog(QApplication::activeWindow());
    if (!dialog.Execute()) return;
    const TDesfireSetupFields fields = dialog.Fields();
    // The channel and sub-command go first and the fields follow in the same buffer; this order is
    // part of the command's format.
    SoyalAccess()->SendCommand(WireNames::Command::NodeUtilities, [&](TBufferProtocol& p) {
        TNodeUtilitiesCommand{channelId, NodeUtility::DesfireSetup}.Write(p);
        fields.Write(p);
    });
}

TPasscodeReach PasscodeReach() {
    TPasscodeReach reach;
    TSysObjectList& list = SoyalAccess()->SysObjects();
    // Held across both passes, so that the channels and the controllers are counted from the same
    // state of the list.
    TSysObjectListLock lock(list);
    // The set must be complete before the nodes are visited, because a node names its channel only
    // by id. An enabled channel counts even if it has no controllers with passwords; a controller
    // on a disabled channel does not.
    QSet<qint32> enabled;
    list.ForEach<TClientChannel>([&](TClientChannel* c) {
        if (c->Enabled()) enabled.insert(c->Id());
    });
    reach.Channels = int(enabled.size());
    list.ForEach<TClientNode>([&](TClientNode* n) {
        if (enabled.contains(n->ChannelId()) && KeepsPasswords(n->NodeType())) ++reach.Controllers;
    });
    return reach;
}

QString ChannelResultsText(const TChangePasswordsReply& reply) {
    QStringList lines;
    for (const TChannelResult& r : reply.Channels) {
        // A channel that is not found is shown by its number, so its result still gets a line.
        const TClientChannel* channel = FindChannel(r.ChannelId);
        const QString name = channel ? channel->Name() : QString::number(r.ChannelId);
        lines << (r.Done ? QCoreApplication::translate("TDLGPasscodeEditor", "%1: muudetud, %2 kontrollerit")
                               .arg(name)
                               .arg(r.Controllers)
                         : QCoreApplication::translate("TDLGPasscodeEditor", "%1: ei muudetud: %2")
                               .arg(name, r.Reason));
    }
    return lines.join(QStringLiteral("\r\n"));
}

void ChangePasswords(const TClientChannel* channel) {
    const qint32 channelId = channel ? channel->Id() : -1;
    // Declared outside the block so that the values outlive the dialog they are read from.
    TChangePasswordsFields fields;
    {
        // Freed before the command is sent.
        TDLGPasscodeEditor dialog(channel ? std::nullopt : std::optional(PasscodeReach()),
                                  QApplication::activeWindow());
        if (!dialog.Execute()) return;
        fields = dialog.Fields();
    }
    TChangePasswordsReply reply;
    // The last callback fills the reply, which the code after this call reads.
    SoyalAccess()->SendCommand(
        WireNames::Command::NodeUtilities,
        [&](TBufferProtocol& p) {
            TNodeUtilitiesCommand{channelId, NodeUtility::ChangePasswords}.Write(p);
            fields.Write(p);
        },
        [&](TBufferProtocol& r) { reply = TChangePasswordsReply::Read(r); });
    if (channel) return;
    // One channel that was not changed is enough to turn the message into a warning. For an empty
    // list all_of gives true.
    const bool allDone = std::all_of(reply.Channels.cbegin(), reply.Channels.cend(),
                                     [](const TChannelResult& r) { return r.Done; });
    TTaskDialogParams results;
    results.Type = allDone ? TTaskDialogType::Information : TTaskDialogType::Warning;
    results.Title = QCoreApplication::translate("TDLGPasscodeEditor", "Paroolide muutmine");
    results.Text = ChannelResultsText(reply);
    results.Buttons = TaskButton::Ok;
    if (IVeskoraClient* host = HostClient()) host->TaskDialog(results);
}
