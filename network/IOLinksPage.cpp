/*
 * Sets up an editable grid over the service's link table and fills its two node combos from the
 * object list. The constructor defines the fields, ties the table to the protocol link and gives
 * each visible column its editor. After that the host drives the page: Shown loads and redraws,
 * Exit posts the open edit, Close closes the table. Cells hold ids and numbers, and each combo
 * item pairs such a value with its text.
 */
#include "network/IOLinksPage.h"

#include "core/SysObjectList.h"
#include "core/WireNames.h"
#include "model/SoyalConst.h"
#include "plugin/ClientObjects.h"
#include "plugin/SoyalAccess.h"
#include "ui/GridView.h"

#include <QEvent>
#include <QVBoxLayout>

namespace {

// Cleared before the plug-in check, so without a plug-in the list ends up empty rather than stale.
// Each item pairs the node's id, which is the cell's value, with its name.
void FillNodes(TImageComboItems& items, const std::function<bool(const TClientNode&)>& take) {
    items.Items.clear();
    if (!SoyalAccess()) return;
    SoyalAccess()->SysObjects().ForEach<TClientNode>([&](TClientNode* n) {
        if (take(*n)) items.Items.append({n->Id(), n->Name()});
    });
}

} // namespace

TIOLinksPage::TIOLinksPage(QWidget* page) : QObject(page) {
    m_cmtIOLinks.SetTableName(WireNames::Table::IOLinks);
    // ID has an empty label because its column is hidden; the loop skips SetFieldLabel for it.
    // QT_TR_NOOP only marks the other labels for translation, and tr translates them in the loop.
    struct TField {
        const char* name;
        TFieldType type;
        const char* label;
    } fields[] = {{"ID", TFieldType::Integer, ""},
                  {"CONTROLLER_ID", TFieldType::Integer, QT_TR_NOOP("IO Moodul")},
                  {"IO_NUMBER", TFieldType::Integer, QT_TR_NOOP("IO Number")},
                  {"DOOR_ID", TFieldType::Integer, QT_TR_NOOP("Uks")},
                  {"ENABLED", TFieldType::Boolean, QT_TR_NOOP("Lubatud")},
                  {"IO_STATUS", TFieldType::Integer, QT_TR_NOOP("IO Olek")},
                  {"DOOR_CMD", TFieldType::Integer, QT_TR_NOOP("Käsk")}};
    for (const TField& f : fields) {
        m_cmtIOLinks.AddField(QString::fromLatin1(f.name), f.type);
        if (*f.label) m_cmtIOLinks.SetFieldLabel(QString::fromLatin1(f.name), tr(f.label));
    }
    m_cmtIOLinks.SetKeyFields(
        {QStringLiteral("ID"), QStringLiteral("CONTROLLER_ID"), QStringLiteral("IO_NUMBER")});
    m_cmtIOLinks.SetParam(QStringLiteral("ID"), Variant::Null());
    m_cmtIOLinks.SetParam(QStringLiteral("FILTER"), Variant::Null());
    // A new row starts enabled and with 1, the lowest number the spin editor allows; this handler
    // leaves module, door, status and command for the operator to choose.
    m_cmtIOLinks.AfterInsert = [](TMemTable& t) {
        t.SetValue(QStringLiteral("IO_NUMBER"), 1);
        t.SetValue(QStringLiteral("ENABLED"), true);
    };
    if (SoyalAccess()) m_cmtIOLinks.SetProtocolLink(&SoyalAccess()->ProtocolLink());

    m_grdIOLinks = new TGridView(page);
    m_grdIOLinks->setObjectName(QStringLiteral("grdIOLinks"));
    if (auto* layout = qobject_cast<QBoxLayout*>(page->layout())) layout->addWidget(m_grdIOLinks);
    m_grdIOLinks->SetTable(&m_cmtIOLinks);
    m_grdIOLinks->SetColumnVisible(QStringLiteral("ID"), false);

    TGridColumn& module = m_grdIOLinks->Column(QStringLiteral("CONTROLLER_ID"));
    module.Editor = TGridEditor::Combo;
    module.Combo.Name = QStringLiteral("icIOModule");
    module.ClearOnDelete = true;
    // FillIOModules asks for the same refill through InitPopup, so this is the one place that
    // decides which nodes are offered as modules.
    module.OnInitPopup = [](TImageComboItems& items) {
        FillNodes(items, [](const TClientNode& n) { return IsIOModuleModel(n.NodeType()); });
    };
    TGridColumn& number = m_grdIOLinks->Column(QStringLiteral("IO_NUMBER"));
    number.Editor = TGridEditor::Spin;
    number.Min = 1;
    number.Max = 16;
    TGridColumn& door = m_grdIOLinks->Column(QStringLiteral("DOOR_ID"));
    door.Editor = TGridEditor::Combo;
    door.Combo.Name = QStringLiteral("icDoor");
    door.ClearOnDelete = true;
    door.OnInitPopup = [](TImageComboItems& items) {
        FillNodes(items, [](const TClientNode& n) { return !IsNonDoorNodeModel(n.NodeType()); });
    };
    m_grdIOLinks->Column(QStringLiteral("ENABLED")).Editor = TGridEditor::CheckBox;
    TGridColumn& status = m_grdIOLinks->Column(QStringLiteral("IO_STATUS"));
    status.Editor = TGridEditor::Combo;
    status.ClearOnDelete = true;
    // The numbers are the values of IO_STATUS; only the texts may be translated or reworded.
    status.Combo = {QStringLiteral("icIOStatus"),
                    {{0, tr("Avatud")}, {1, tr("Suletud")}, {2, tr("Katkestus")}, {3, tr("Tundmatu")}}};
    TGridColumn& command = m_grdIOLinks->Column(QStringLiteral("DOOR_CMD"));
    command.Editor = TGridEditor::Combo;
    command.ClearOnDelete = true;
    command.Combo = {
        QStringLiteral("icIOLinkCmd"),
        {{0, tr("Ava uks")}, {1, tr("Sulge uks")}, {2, tr("Lukusta uks")}, {3, tr("Lukust lahti")}}};
}

TIOLinksPage::~TIOLinksPage() = default;

void TIOLinksPage::FillIOModules() {
    m_grdIOLinks->InitPopup(QStringLiteral("CONTROLLER_ID"));
}
void TIOLinksPage::FillDoors() {
    m_grdIOLinks->InitPopup(QStringLiteral("DOOR_ID"));
}

void TIOLinksPage::Shown() {
    if (!SoyalAccess() || !SoyalAccess()->Online()) return;
    m_cmtIOLinks.Load();
    // The combos are refilled after the load and before Refresh, so the redraw has both the rows
    // and the names for their ids.
    FillIOModules();
    FillDoors();
    m_grdIOLinks->Refresh();
    m_grdIOLinks->setFocus();
}

void TIOLinksPage::Exit() {
    m_grdIOLinks->PostEditor();
}

// Does not post an open edit itself; Exit does that, so it has to come first if the edit is to be
// kept.
void TIOLinksPage::Close() {
    m_cmtIOLinks.Close();
    m_grdIOLinks->Refresh();
}
