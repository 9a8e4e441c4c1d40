/*
 * Edits one node: general fields on the first tab and, for models that have one, a property editor
 * with its own pages. Load fills the fields, and setting the type combo runs TypeChanged, which
 * picks the property editor, the index range and whether a master is needed. Later edits come back
 * through TypeChanged, MasterChanged and Validate, which sets the OK button and the warning.
 * CloseQuery writes the fields and the property block through StoreEdited. The steps share m_node,
 * null for a new node, m_channel, m_loadedType and m_loading, so Load has to run before Execute.
 */
#include "network/NodeEditor.h"

#include "network/NodePropertiesEditor.h"

#include "core/Exceptions.h"
#include "core/SysObjectList.h"
#include "core/Utils.h"
#include "plugin/ClientObjects.h"
#include "plugin/SoyalAccess.h"
#include "ui/FormKit.h"
#include "ui/VeskoraClient.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>

INodePropertiesEditor::~INodePropertiesEditor() = default;

namespace {

// Returned by reference so that SetNodePropertiesEditorFactory can assign to it; the static is
// created on first use.
TNodePropertiesEditorFactory& EditorFactory() {
    static TNodePropertiesEditorFactory factory = CreateNodePropertiesEditor;
    return factory;
}

// The list is filled again each time it drops down, so it shows the controllers as they are now.
class TInitPopupCombo : public QComboBox {
public:
    using QComboBox::QComboBox;
    std::function<void()> OnInitPopup;
    void showPopup() override {
        if (OnInitPopup) OnInitPopup();
        QComboBox::showPopup();
    }
};

// Returns at the first match, so only one note shows: factory password before wrong type before
// unknown firmware. No flag gives an empty text, on which Load hides the label.
QString NoteOf(quint16 flags) {
    const QString head = QCoreApplication::translate("TDLGNodeEditor", "MÄRKUS!\n");
    if (flags & NodeFlags::FactoryPassword)
        return head + QCoreApplication::translate("TDLGNodeEditor", "Sõlmel on tehase vaikeparool");
    if (flags & NodeFlags::WrongDeviceType)
        return head + QCoreApplication::translate("TDLGNodeEditor", "Sõlm raporteerib teist seadme tüüpi");
    if (flags & NodeFlags::UnknownFirmware)
        return head + QCoreApplication::translate("TDLGNodeEditor", "Tundmatu sõlme tarkvara versioon");
    return {};
}

QString CoordinateTextOf(const Variant& value) {
    return value.IsEmpty() ? QString() : CoordinateText(value.ToDouble());
}

// Text that ParseCoordinate does not accept is stored as Null, not as 0, which would be a real
// coordinate.
Variant CoordinateValueOf(const QLineEdit* field) {
    const std::optional<double> value = ParseCoordinate(field->text());
    return value ? Variant(*value) : Variant::Null();
}

// An empty field leaves a value that was never set as it was, so opening and closing the dialog
// is not a change.
Variant Edited(const Variant& edited, const TCustomNode* original,
               const Variant& (TCustomNode::*field)() const) {
    // Both sides must be empty for the original to be returned. Clearing a field that held a value
    // returns the empty edit, so the deletion is saved. For a new node original is null and the
    // edit is taken as it is.
    if (edited.IsEmpty() && original && (original->*field)().IsEmpty()) return (original->*field)();
    return edited;
}

} // namespace

void SetNodePropertiesEditorFactory(TNodePropertiesEditorFactory factory) {
    // An empty factory restores the built-in one instead of leaving none.
    EditorFactory() = factory ? std::move(factory) : TNodePropertiesEditorFactory(CreateNodePropertiesEditor);
}

TDLGNodeEditor::TDLGNodeEditor(QWidget* parent)
    : TDialogBase(parent), pcNode(Named<QTabWidget>(this, "pcNode")),
      tsNode(Named<QWidget>(pcNode, "tsNode")), icbType(Named<QComboBox>(tsNode, "icbType")),
      sedIndex(Named<QSpinBox>(tsNode, "sedIndex")),
      icbMasterNode(Named<TInitPopupCombo>(tsNode, "icbMasterNode")),
      edtName(Named<QLineEdit>(tsNode, "edtName")),
      edtDescription(Named<QLineEdit>(tsNode, "edtDescription")),
      cbxEnabled(Named<QCheckBox>(tsNode, "cbxEnabled", tr("Lubatud"))),
      edtIdentifier(Named<QLineEdit>(tsNode, "edtIdentifier")),
      sedLatitude(CoordinateEdit(tsNode, "sedLatitude")),
      sedLongitude(CoordinateEdit(tsNode, "sedLongitude")), lblNote(Named<QLabel>(tsNode, "lblNote")),
      imgExclaim(Named<QLabel>(tsNode, "imgExclaim")),
      lblInvalidSettings(Named<QLabel>(tsNode, "lblInvalidSettings", tr("Viga seadistustes!"))),
      btnDefaults(Named<QPushButton>(this, "btnDefaults", tr("Vaikeväärtused"))) {
    setObjectName(QStringLiteral("DLGNodeEditor"));
    setWindowTitle(tr("Sõlm"));

    // The model name is both text and item data; CurrentType and the findData lookups go by the
    // data.
    for (const QString& model : EditorModelNames())
        icbType->addItem(model, model);
    icbType->setCurrentIndex(-1);
    sedIndex->setRange(1, 254);
    icbMasterNode->setEnabled(false);
    OnDeleteKey(icbMasterNode, [this] { icbMasterNode->setCurrentIndex(-1); });
    cbxEnabled->setChecked(true);
    edtIdentifier->setMaxLength(32);
    lblNote->setWordWrap(true);
    lblNote->setVisible(false);
    const int iconSize = style()->pixelMetric(QStyle::PM_SmallIconSize);
    imgExclaim->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(iconSize, iconSize));
    imgExclaim->setVisible(false);
    lblInvalidSettings->setVisible(false);
    // Defaults are the property editor's: a model without one has none to load.
    btnDefaults->setVisible(false);

    auto* general = new QVBoxLayout(tsNode);
    auto* form = new QFormLayout();
    general->addLayout(form);
    AddFormRow(form, tr("Tüüp:"), icbType);
    AddFormRow(form, tr("Indeks:"), sedIndex);
    AddFormRow(form, tr("Kontroller:"), icbMasterNode);
    AddFormRow(form, tr("Nimetus:"), edtName);
    AddFormRow(form, tr("Kirjeldus:"), edtDescription);
    form->addRow(QString(), cbxEnabled);
    AddFormRow(form, tr("Identifikaator:"), edtIdentifier);
    // The captions stand as the service's operators know them.
    AddFormRow(form, tr("Pikkuskraad:"), sedLatitude);
    AddFormRow(form, tr("Laiuskraad:"), sedLongitude);
    general->addWidget(lblNote);
    general->addStretch();
    pcNode->addTab(tsNode, tr("Üldine"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pcNode);
    auto* bottom = new QHBoxLayout();
    bottom->addWidget(imgExclaim);
    bottom->addWidget(lblInvalidSettings);
    bottom->addStretch();
    bottom->addWidget(btnDefaults);
    btnOk = AddOkCancel(this, bottom).Ok;
    layout->addLayout(bottom);
    SetFirstField(icbType);

    connect(btnDefaults, &QPushButton::clicked, this, Reported([this] {
                if (m_propertiesEditor) m_propertiesEditor->LoadDefaults();
            }));
    connect(edtName, &QLineEdit::textChanged, this, &TDLGNodeEditor::Validate);
    // Filling icbType above already moved its index. Connected earlier, this would have run
    // TypeChanged, and through it Validate, before btnOk was set.
    connect(icbType, &QComboBox::currentIndexChanged, this, Reported([this] { TypeChanged(); }));
    connect(icbMasterNode, &QComboBox::currentIndexChanged, this, Reported([this] { MasterChanged(); }));
    static_cast<TInitPopupCombo*>(icbMasterNode)->OnInitPopup = [this] { FillMasterItems(); };
}

TDLGNodeEditor::~TDLGNodeEditor() = default;

QString TDLGNodeEditor::CurrentType() const {
    return icbType->currentIndex() < 0 ? QString() : icbType->currentData().toString();
}

// Setting the index raises TypeChanged again; with the loaded type back in place that nested call
// asks no question.
void TDLGNodeEditor::SetTypeBack() {
    icbType->setCurrentIndex(icbType->findData(m_loadedType));
}

int TDLGNodeEditor::CurrentMasterId() const {
    return icbMasterNode->currentIndex() < 0 ? -1 : icbMasterNode->currentData().toInt();
}

// An id that is not in the list gives -1 from findData, so the combo ends with no master chosen.
void TDLGNodeEditor::SelectMaster(int masterId) {
    icbMasterNode->setCurrentIndex(masterId < 0 ? -1 : icbMasterNode->findData(masterId));
}

void TDLGNodeEditor::FillMasterItems() {
    struct TItem {
        QString Text;
        int Id;
    };
    std::vector<TItem> masters;
    if (TSoyalAccess* plugin = SoyalAccess(); plugin && m_channel)
        plugin->SysObjects().ForEach<TClientNode>([&](TClientNode* n) {
            if (IsMasterControllerModel(n->NodeType()) && n->ChannelId() == m_channel->Id())
                masters.push_back({tr("%1 (idx %2)").arg(n->Name()).arg(n->Index()), n->Id()});
        });
    std::stable_sort(masters.begin(), masters.end(), [](const TItem& a, const TItem& b) {
        return QString::localeAwareCompare(a.Text, b.Text) < 0;
    });
    // Refilling is not a change of master: the chosen one stays chosen.
    const int current = CurrentMasterId();
    // Without the blocker clear would raise MasterChanged, and merely opening the list would
    // replace the typed index with the next free one.
    const QSignalBlocker blocker(icbMasterNode);
    icbMasterNode->clear();
    for (const TItem& item : masters)
        icbMasterNode->addItem(item.Text, item.Id);
    SelectMaster(current);
}

void TDLGNodeEditor::ApplyIndexRange() {
    const QString type = CurrentType();
    // setRange also clamps the present value: if a type allowed 16 at most, a shown 200 would turn
    // into 16.
    sedIndex->setRange(1, type.isEmpty() ? 254 : MaxNodeIndex(type));
}

void TDLGNodeEditor::Load(TClientNode* node, TClientChannel* channel, int masterId) {
    m_node = node;
    m_channel = channel;
    if (!m_channel && node) m_channel = dynamic_cast<TClientChannel*>(node->Channel());
    m_loading = true;
    // The destructor drops the flag on every way out, an exception included. While it is set
    // MasterChanged does nothing, so selecting the stored master does not replace the node's
    // index.
    struct TLoaded {
        bool& loading;
        ~TLoaded() { loading = false; }
    } loaded{m_loading};
    FillMasterItems();
    if (node) {
        const QString note = NoteOf(node->Flags());
        lblNote->setText(note);
        lblNote->setVisible(!note.isEmpty());
        // The firmware text and m_loadedType must be in place before icbType is set below: that
        // runs TypeChanged at once, which hands the one to the property editor and compares the
        // new type with the other.
        m_firmwareText = FirmwareVersionText(node->FirmwareVersion());
        m_loadedType = node->NodeType();
        edtName->setText(node->Name());
        edtDescription->setText(node->Description().ToString());
        sedIndex->setValue(node->Index());
        SelectMaster(node->HasMasterId() ? node->MasterId().ToInt() : -1);
        cbxEnabled->setChecked(node->Enabled());
        icbType->setCurrentIndex(icbType->findData(node->NodeType()));
        // The range follows the type, so the index is set again once the type is in place.
        sedIndex->setValue(node->Index());
        edtIdentifier->setText(node->Identifier().ToString());
        sedLatitude->setText(CoordinateTextOf(node->Latitude()));
        sedLongitude->setText(CoordinateTextOf(node->Longitude()));
    } else {
        m_firmwareText = FirmwareVersionText(0);
        // A new node is offered the next free index under the given master, or straight on the
        // channel, passed as -1, when masterId is 0 or less. It has no name or type yet, so OK
        // stays disabled.
        sedIndex->setValue(NextFreeNodeIndex(m_channel, masterId > 0 ? masterId : -1));
        if (masterId > 0) SelectMaster(masterId);
    }
    FillMasterItems();
    ApplyIndexRange();
    Validate();
}

void TDLGNodeEditor::TypeChanged() {
    const QString type = CurrentType();
    // Runs on each exit, the throw and the refusal included, and reads the type afresh because
    // SetTypeBack may have changed it. A type that needs no master loses the chosen one, which
    // Validate would otherwise hold against the OK button.
    struct TFinally {
        TDLGNodeEditor* editor;
        ~TFinally() {
            const bool needsMaster = RequiresMaster(editor->CurrentType());
            editor->icbMasterNode->setEnabled(needsMaster);
            if (!needsMaster && editor->icbMasterNode->currentIndex() >= 0)
                editor->icbMasterNode->setCurrentIndex(-1);
            editor->Validate();
        }
    } finally{this};

    // Asks only for an existing node whose stored type is being replaced, and only until the first
    // yes. Load passes without a question, since the type it sets equals m_loadedType.
    if (m_node && !type.isEmpty() && type != m_loadedType && !m_typeConfirmed) {
        if (IsFixedTypeModel(m_loadedType)) {
            SetTypeBack();
            throw EDisplayError(tr("Sõlme tüüpi ei saa muuta!"));
        }
        TTaskDialogParams ask;
        ask.Type = TTaskDialogType::Warning;
        ask.Title = tr("Määratud uus seadme tüüp");
        ask.Text = tr("Uus tüüp ei rakendu access enne servisi restartimist.\r\nKinnita tüübi muutmine?");
        ask.Buttons = TaskButton::Yes | TaskButton::No;
        IVeskoraClient* host = HostClient();
        if (!host || host->TaskDialog(ask) != TaskResult::Yes) {
            SetTypeBack();
            return;
        }
        m_typeConfirmed = true;
    }

    const TPropertyEditorKind kind = PropertyEditorOf(type);
    ApplyIndexRange();
    // The editor is kept while the kind stays the same, so values typed on its pages survive a
    // switch between models that share it. Otherwise the old one is destroyed before the new one
    // places its pages.
    if (!m_propertiesEditor || m_propertiesEditor->Kind() != kind) {
        m_propertiesEditor.reset();
        const TNodePropertiesEditorFactory& factory = EditorFactory();
        if (kind != TPropertyEditorKind::None && factory) {
            m_propertiesEditor = factory(kind);
            if (m_propertiesEditor) {
                m_propertiesEditor->PlacePages(pcNode);
                m_propertiesEditor->OnChange = [this] { Validate(); };
                m_propertiesEditor->SetFirmwareText(m_firmwareText);
                m_propertiesEditor->LoadFromBlock(m_node ? m_node->Properties() : nullptr);
            }
        }
        btnDefaults->setVisible(m_propertiesEditor != nullptr);
        // The pages of the new model may want more room than the dialog has: it grows to them.
        if (layout()) layout()->activate();
        // expandedTo takes the larger of each dimension, so the dialog does not shrink: 400x300
        // with a hint of 350x500 becomes 400x500.
        resize(size().expandedTo(sizeHint()));
    }
}

void TDLGNodeEditor::MasterChanged() {
    if (m_loading) return;
    ApplyIndexRange();
    sedIndex->setValue(NextFreeNodeIndex(m_channel, CurrentMasterId()));
    Validate();
}

// The property editor's errors come first and the missing type last; Validate shows the first one
// as the tooltip.
QStringList TDLGNodeEditor::SettingErrors() const {
    QStringList errors;
    if (m_propertiesEditor) m_propertiesEditor->ListSettingErrors(errors);
    if (CurrentType().isEmpty()) errors << tr("Sõlme tüüp määramata");
    return errors;
}

void TDLGNodeEditor::Validate() {
    const QString type = CurrentType();
    const bool masterChosen = icbMasterNode->currentIndex() >= 0;
    // The master must be there exactly when the type needs it: needed but missing fails, and so
    // does chosen but not needed. Setting errors from the property editor only raise the warning
    // and leave OK alone.
    btnOk->setEnabled(!edtName->text().isEmpty() && !type.isEmpty() && masterChosen == RequiresMaster(type));
    const QStringList errors = SettingErrors();
    const QString hint = errors.isEmpty() ? QString() : errors.first();
    for (QLabel* label : {imgExclaim, lblInvalidSettings}) {
        label->setVisible(!errors.isEmpty());
        label->setToolTip(hint);
    }
}

void TDLGNodeEditor::ApplyTo(TClientNode& node) const {
    node.SetName(edtName->text());
    node.SetDescription(Edited(StrToVar(edtDescription->text()), m_node, &TCustomNode::Description));
    node.SetIndex(quint8(sedIndex->value()));
    node.SetNodeType(CurrentType());
    const int master = CurrentMasterId();
    node.SetMasterId(master < 0 ? Variant::Null() : Variant(master));
    node.SetEnabled(cbxEnabled->isChecked());
    node.SetIdentifier(Edited(StrToVar(edtIdentifier->text()), m_node, &TCustomNode::Identifier));
    node.SetLongitude(Edited(CoordinateValueOf(sedLongitude), m_node, &TCustomNode::Longitude));
    node.SetLatitude(Edited(CoordinateValueOf(sedLatitude), m_node, &TCustomNode::Latitude));
}

// An emptied password shows zeros, and zeros are a password the controller takes: the operator
// says that is meant before they are saved; "no" keeps the dialog open with what was typed.
void TDLGNodeEditor::ConfirmBlankedSecrets() const {
    const QStringList blanked = m_propertiesEditor ? m_propertiesEditor->BlankedSecrets() : QStringList();
    if (blanked.isEmpty()) return;
    TTaskDialogParams ask;
    ask.Type = TTaskDialogType::Confirmation;
    ask.Title = tr("Tühjendatud paroolid");
    ask.Text = tr("Need paroolid on tühjendatud ja salvestatakse nullidena:\r\n%1\r\n"
                  "Kas salvestada nullid?")
                   .arg(blanked.join(QStringLiteral("\r\n")));
    ask.Buttons = TaskButton::Yes | TaskButton::No;
    ask.Destructive = true;
    IVeskoraClient* host = HostClient();
    // A missing host counts as no. CloseQuery calls this before StoreEdited, so at this point none
    // of the fields has been written.
    if (!host || host->TaskDialog(ask) != TaskResult::Yes) Abort();
}

void TDLGNodeEditor::CloseQuery() {
    ConfirmBlankedSecrets();
    StoreEdited(
        m_node,
        [this](TClientNode& node) {
            ApplyTo(node);
            // ApplyTo has set the node type by now. With no property editor or no block, only the
            // general fields are written.
            if (!m_propertiesEditor || !node.Properties()) return;
            TNodeProperties& block = *node.Properties();
            // The bytes from before the edit, compared below once SaveToBlock and FillBuffer have
            // brought the buffer up to date; if they match, the block adds no change.
            const TMemoryStream kept(block.Buffer().Data());
            m_propertiesEditor->SaveToBlock(block);
            block.FillBuffer();
            // Changes inside the block do not pass the node's setters; a bracket of its own marks
            // the copy as changed so that it is stored.
            if (!CompareBuffers(kept, block.Buffer())) {
                node.DoBeforeChange();
                node.DoAfterChange();
            }
        },
        [this] {
            // This second function makes the node to fill when there is none to edit; ownership
            // leaves with the returned pointer.
            if (!m_channel) throw EBugCheckError(QStringLiteral("A new node needs a channel"));
            auto fresh = std::make_unique<TClientNode>();
            fresh->SetChannelId(m_channel->Id());
            return fresh;
        });
}

// Pass a node to edit it, or null with a channel to add one, under a master if masterId is above
// 0. The dialog keeps the bare pointers, so both objects must outlive Execute.
bool EditNodeDialog(TClientNode* node, TClientChannel* channel, int masterId) {
    auto dialog = std::make_unique<TDLGNodeEditor>();
    dialog->Load(node, channel, masterId);
    return dialog->Execute();
}
