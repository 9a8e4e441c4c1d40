#include "network/NodeEditor.h"

#include "plugin/ClientObjects.h"
#include "Exceptions.h"
#include "plugin/SoyalAccessPlugin.h"
#include "SysObjectList.h"
#include "Utils.h"
#include "VeskoraClient.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleValidator>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>

INodePropertiesEditor::~INodePropertiesEditor() = default;

namespace {

TNodePropertiesEditorFactory& EditorFactory() {
    static TNodePropertiesEditorFactory factory;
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

template <typename W> W* Named(W* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

void AddRow(QFormLayout* form, const QString& caption, QWidget* field) {
    auto* label = new QLabel(caption, form->parentWidget());
    label->setBuddy(field);
    form->addRow(label, field);
}

QString NoteOf(quint16 flags) {
    const QString head = QStringLiteral("MÄRKUS!\n");
    if (flags & NodeFlags::FactoryPassword) return head + QStringLiteral("Sõlmel on tehase vaikeparool");
    if (flags & NodeFlags::WrongDeviceType)
        return head + QStringLiteral("Sõlm raporteerib teist seadme tüüpi");
    if (flags & NodeFlags::UnknownFirmware) return head + QStringLiteral("Tundmatu sõlme tarkvara versioon");
    return {};
}

QString CoordinateText(const Variant& value) {
    if (value.IsEmpty()) return {};
    return QLocale().toString(value.ToDouble(), 'g', 12);
}

Variant CoordinateValue(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return Variant::Null();
    bool ok = false;
    double value = QLocale().toDouble(trimmed, &ok);
    if (!ok) value = QLocale::c().toDouble(trimmed, &ok);
    if (!ok) throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(trimmed));
    return value;
}

// An empty field leaves a value that was never set as it was, so opening and closing the dialog
// is not a change.
Variant Edited(const Variant& edited, const TCustomNode* original,
               const Variant& (TCustomNode::*field)() const) {
    if (edited.IsEmpty() && original && (original->*field)().IsEmpty()) return (original->*field)();
    return edited;
}

void ShowFailure(const Exception& e) {
    if (IVeskoraClient* host = HostClient()) host->ShowException(e);
}

} // namespace

void SetNodePropertiesEditorFactory(TNodePropertiesEditorFactory factory) {
    EditorFactory() = std::move(factory);
}

TDLGNodeEditor::TDLGNodeEditor(QWidget* parent)
    : TDialogBase(parent), pcNode(Named(new QTabWidget(this), "pcNode")),
      tsNode(Named(new QWidget(pcNode), "tsNode")), icbType(Named(new QComboBox(tsNode), "icbType")),
      sedIndex(Named(new QSpinBox(tsNode), "sedIndex")),
      icbMasterNode(Named(new TInitPopupCombo(tsNode), "icbMasterNode")),
      edtName(Named(new QLineEdit(tsNode), "edtName")),
      edtDescription(Named(new QLineEdit(tsNode), "edtDescription")),
      cbxEnabled(Named(new QCheckBox(QStringLiteral("Lubatud"), tsNode), "cbxEnabled")),
      edtIdentifier(Named(new QLineEdit(tsNode), "edtIdentifier")),
      sedLatitude(Named(new QLineEdit(tsNode), "sedLatitude")),
      sedLongitude(Named(new QLineEdit(tsNode), "sedLongitude")),
      lblNote(Named(new QLabel(tsNode), "lblNote")), imgExclaim(Named(new QLabel(tsNode), "imgExclaim")),
      lblInvalidSettings(
          Named(new QLabel(QStringLiteral("Viga seadistustes!"), tsNode), "lblInvalidSettings")),
      btnDefaults(Named(new QPushButton(QStringLiteral("Vaikeväärtused"), this), "btnDefaults")),
      btnOk(Named(new QPushButton(QStringLiteral("OK"), this), "btnOk")),
      btnCancel(Named(new QPushButton(QStringLiteral("Katkesta"), this), "btnCancel")) {
    setObjectName(QStringLiteral("DLGNodeEditor"));
    setWindowTitle(QStringLiteral("Sõlm"));

    for (const QString& model : EditorModelNames())
        icbType->addItem(model, model);
    icbType->setCurrentIndex(-1);
    sedIndex->setRange(1, 254);
    icbMasterNode->setEnabled(false);
    cbxEnabled->setChecked(true);
    edtIdentifier->setMaxLength(32);
    for (QLineEdit* edit : {sedLatitude, sedLongitude}) {
        auto* validator = new QDoubleValidator(edit);
        validator->setNotation(QDoubleValidator::StandardNotation);
        edit->setValidator(validator);
        edit->installEventFilter(this);
    }
    icbMasterNode->installEventFilter(this);
    lblNote->setWordWrap(true);
    lblNote->setVisible(false);
    const int iconSize = style()->pixelMetric(QStyle::PM_SmallIconSize);
    imgExclaim->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(iconSize, iconSize));
    imgExclaim->setVisible(false);
    lblInvalidSettings->setVisible(false);

    auto* general = new QVBoxLayout(tsNode);
    auto* form = new QFormLayout();
    general->addLayout(form);
    AddRow(form, QStringLiteral("Tüüp:"), icbType);
    AddRow(form, QStringLiteral("Indeks:"), sedIndex);
    AddRow(form, QStringLiteral("Kontroller:"), icbMasterNode);
    AddRow(form, QStringLiteral("Nimetus:"), edtName);
    AddRow(form, QStringLiteral("Kirjeldus:"), edtDescription);
    form->addRow(QString(), cbxEnabled);
    AddRow(form, QStringLiteral("Identifikaator:"), edtIdentifier);
    // The captions stand as the service's operators know them.
    AddRow(form, QStringLiteral("Pikkuskraad:"), sedLatitude);
    AddRow(form, QStringLiteral("Laiuskraad:"), sedLongitude);
    general->addWidget(lblNote);
    general->addStretch();
    pcNode->addTab(tsNode, QStringLiteral("Üldine"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pcNode);
    auto* bottom = new QHBoxLayout();
    bottom->addWidget(imgExclaim);
    bottom->addWidget(lblInvalidSettings);
    bottom->addStretch();
    bottom->addWidget(btnDefaults);
    btnOk->setDefault(true);
    bottom->addWidget(btnOk);
    bottom->addWidget(btnCancel);
    layout->addLayout(bottom);

    connect(btnOk, &QPushButton::clicked, this, &TDLGNodeEditor::Accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnDefaults, &QPushButton::clicked, this, [this] {
        if (m_propertiesEditor) m_propertiesEditor->SetDefaults();
    });
    connect(edtName, &QLineEdit::textChanged, this, &TDLGNodeEditor::Validate);
    connect(icbType, &QComboBox::currentIndexChanged, this, [this] {
        try {
            TypeChanged();
        } catch (const Exception& e) {
            ShowFailure(e);
        }
    });
    connect(icbMasterNode, &QComboBox::currentIndexChanged, this, [this] {
        try {
            MasterChanged();
        } catch (const Exception& e) {
            ShowFailure(e);
        }
    });
    static_cast<TInitPopupCombo*>(icbMasterNode)->OnInitPopup = [this] { FillMasterItems(); };
}

TDLGNodeEditor::~TDLGNodeEditor() = default;

QString TDLGNodeEditor::CurrentType() const {
    return icbType->currentIndex() < 0 ? QString() : icbType->currentData().toString();
}

void TDLGNodeEditor::SetTypeBack() {
    icbType->setCurrentIndex(icbType->findData(m_loadedType));
}

int TDLGNodeEditor::CurrentMasterId() const {
    return icbMasterNode->currentIndex() < 0 ? -1 : icbMasterNode->currentData().toInt();
}

void TDLGNodeEditor::SelectMaster(int masterId) {
    icbMasterNode->setCurrentIndex(masterId < 0 ? -1 : icbMasterNode->findData(masterId));
}

void TDLGNodeEditor::FillMasterItems() {
    struct TItem {
        QString Text;
        int Id;
    };
    std::vector<TItem> masters;
    if (TSoyalAccessPlugin* plugin = SoyalPlugin(); plugin && m_channel)
        plugin->SysObjects().ForEach<TClientNode>([&](TClientNode* n) {
            if (IsMasterControllerModel(n->NodeType()) && n->ChannelId() == m_channel->Id())
                masters.push_back({QStringLiteral("%1 (idx %2)").arg(n->Name()).arg(n->Index()), n->Id()});
        });
    std::stable_sort(masters.begin(), masters.end(), [](const TItem& a, const TItem& b) {
        return QString::localeAwareCompare(a.Text, b.Text) < 0;
    });
    // Refilling is not a change of master: the chosen one stays chosen.
    const int current = CurrentMasterId();
    const QSignalBlocker blocker(icbMasterNode);
    icbMasterNode->clear();
    for (const TItem& item : masters)
        icbMasterNode->addItem(item.Text, item.Id);
    SelectMaster(current);
}

void TDLGNodeEditor::ApplyIndexRange() {
    const QString type = CurrentType();
    sedIndex->setRange(1, type.isEmpty() ? 254 : MaxNodeIndex(type));
}

void TDLGNodeEditor::Load(TClientNode* node, TClientChannel* channel, int masterId) {
    m_node = node;
    m_channel = channel;
    if (!m_channel && node) m_channel = dynamic_cast<TClientChannel*>(node->Channel());
    m_loading = true;
    struct TLoaded {
        bool& loading;
        ~TLoaded() { loading = false; }
    } loaded{m_loading};
    FillMasterItems();
    if (node) {
        const QString note = NoteOf(node->Flags());
        lblNote->setText(note);
        lblNote->setVisible(!note.isEmpty());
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
        sedLatitude->setText(CoordinateText(node->Latitude()));
        sedLongitude->setText(CoordinateText(node->Longitude()));
    } else {
        m_firmwareText = FirmwareVersionText(0);
        sedIndex->setValue(NextFreeNodeIndex(m_channel, masterId > 0 ? masterId : -1));
        if (masterId > 0) SelectMaster(masterId);
    }
    FillMasterItems();
    ApplyIndexRange();
    Validate();
}

void TDLGNodeEditor::TypeChanged() {
    const QString type = CurrentType();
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

    if (m_node && !type.isEmpty() && type != m_loadedType && !m_typeConfirmed) {
        if (IsFixedTypeModel(m_loadedType)) {
            SetTypeBack();
            throw EDisplayError(QStringLiteral("Sõlme tüüpi ei saa muuta!"));
        }
        TTaskDialogParams ask;
        ask.Type = TTaskDialogType::Warning;
        ask.Title = QStringLiteral("Määratud uus seadme tüüp");
        ask.Text = QStringLiteral(
            "Uus tüüp ei rakendu access enne servisi restartimist.\r\nKinnita tüübi muutmine?");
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
    if (!m_propertiesEditor || m_propertiesEditor->Kind() != kind) {
        m_propertiesEditor.reset();
        const TNodePropertiesEditorFactory& factory = EditorFactory();
        if (kind != TPropertyEditorKind::None && factory) {
            m_propertiesEditor = factory(kind);
            if (m_propertiesEditor) {
                m_propertiesEditor->PlacePages(pcNode);
                m_propertiesEditor->OnChange = [this] { Validate(); };
                m_propertiesEditor->SetFirmwareText(m_firmwareText);
                m_propertiesEditor->Load(m_node ? m_node->Properties() : nullptr);
            }
        }
    }
}

void TDLGNodeEditor::MasterChanged() {
    if (m_loading) return;
    ApplyIndexRange();
    sedIndex->setValue(NextFreeNodeIndex(m_channel, CurrentMasterId()));
    Validate();
}

QStringList TDLGNodeEditor::SettingErrors() const {
    QStringList errors;
    if (m_propertiesEditor) errors = m_propertiesEditor->SettingErrors();
    if (CurrentType().isEmpty()) errors << QStringLiteral("Sõlme tüüp määramata");
    return errors;
}

void TDLGNodeEditor::Validate() {
    const QString type = CurrentType();
    const bool masterChosen = icbMasterNode->currentIndex() >= 0;
    btnOk->setEnabled(!edtName->text().isEmpty() && !type.isEmpty() && masterChosen == RequiresMaster(type));
    const QStringList errors = SettingErrors();
    const QString hint = errors.isEmpty() ? QString() : errors.first();
    for (QLabel* label : {imgExclaim, lblInvalidSettings}) {
        label->setVisible(!errors.isEmpty());
        label->setToolTip(hint);
    }
}

bool TDLGNodeEditor::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        if (watched == icbMasterNode) {
            icbMasterNode->setCurrentIndex(-1);
            return true;
        }
        if (watched == sedLatitude || watched == sedLongitude) {
            static_cast<QLineEdit*>(watched)->clear();
            return true;
        }
    }
    return TDialogBase::eventFilter(watched, event);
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
    node.SetLongitude(Edited(CoordinateValue(sedLongitude->text()), m_node, &TCustomNode::Longitude));
    node.SetLatitude(Edited(CoordinateValue(sedLatitude->text()), m_node, &TCustomNode::Latitude));
}

void TDLGNodeEditor::CloseQuery() {
    IVeskoraClient* host = HostClient();
    if (!host) throw EBugCheckError(QStringLiteral("The node editor needs the host"));
    std::unique_ptr<TCustomSysObject> holder;
    TClientNode* copy = nullptr;
    if (m_node) {
        holder = m_node->CreateWorkingCopy(host);
        copy = dynamic_cast<TClientNode*>(holder.get());
        if (!copy) throw EBugCheckError(QStringLiteral("Working copy of a node is not a node"));
    } else {
        if (!m_channel) throw EBugCheckError(QStringLiteral("A new node needs a channel"));
        auto fresh = std::make_unique<TClientNode>();
        fresh->SetId(host->SysObjects().GenId());
        fresh->SetChannelId(m_channel->Id());
        copy = fresh.get();
        holder = std::move(fresh);
    }
    copy->BeginChanges();
    try {
        ApplyTo(*copy);
        if (m_propertiesEditor && copy->Properties()) {
            TNodeProperties& block = *copy->Properties();
            const TMemoryStream kept(block.Buffer().Data());
            m_propertiesEditor->Save(block);
            block.FillBuffer();
            // Changes inside the block do not pass the node's setters; a bracket of its own marks
            // the copy as changed so that it is stored.
            if (!CompareBuffers(kept, block.Buffer())) {
                copy->DoBeforeChange();
                copy->DoAfterChange();
            }
        }
        copy->EndChanges();
    } catch (...) {
        copy->CancelChanges();
        throw;
    }
    if (!m_node) host->StoreSysObject(copy, SysObjectAction::Added);
}

bool EditNodeDialog(TClientNode* node, TClientChannel* channel, int masterId) {
    auto dialog = std::make_unique<TDLGNodeEditor>();
    dialog->Load(node, channel, masterId);
    return dialog->Execute();
}
