/*
 * Edits a group's name, description and flags, and which doors of its channel belong to it.
 * BuildRows makes one row per door, holding the loaded and the edited state, and the two lists
 * show items that refer to those rows by index. Dragging, Ctrl+arrow and the buttons all end in
 * DropFrom, which flips a row's membership; EditDoor changes a row's record. Nothing reaches the
 * group until Save, which runs on closing and before stepping to a neighbour. LoadGroup or LoadNew
 * must be called before the dialog is executed.
 */
#include "schedules/GroupEditor.h"

#include "core/Exceptions.h"
#include "core/SysObjectList.h"
#include "core/Utils.h"
#include "plugin/ClientObjects.h"
#include "schedules/GroupDoorEditor.h"
#include "ui/FormKit.h"
#include "ui/VeskoraClient.h"

#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Holds an item's index in m_rows. The lists are sorted by name, so an item's position says
// nothing about its row.
constexpr int RowRole = Qt::UserRole;

// The large image set when the host's main toolbar shows large icons.
QSize DoorIconSize() {
    IVeskoraClient* host = HostClient();
    const auto* mainBar =
        host ? qobject_cast<QToolBar*>(host->GetObject(QStringLiteral("Toolbars.Main"))) : nullptr;
    // Without a host or a main toolbar the small size is used.
    return mainBar && mainBar->iconSize().width() >= 32 ? QSize(32, 32) : QSize(16, 16);
}

int RowOf(const QListWidgetItem* item) {
    return item ? item->data(RowRole).toInt() : -1;
}

} // namespace

TGroupDoor TGroupDoorRow::NewRecord(qint32 doorId) {
    TGroupDoor door;
    // Stored entries get their ids from the service; a record the dialog makes has none yet.
    door.EntryId = 0;
    door.DoorId = doorId;
    door.Floors = 0;
    door.ValidOnHolidays = true;
    // The slots go in pairs, start then end: 0.0 and 1439/1440, that is 00:00 to 23:59, on all
    // seven days. This is the same quotient DayFraction gives for 23:59, so confirming a new
    // record unedited does not alter it.
    for (size_t i = 0; i < door.Intervals.size(); i += 2) {
        door.Intervals[i] = 0.0;
        door.Intervals[i + 1] = 1439.0 / 1440.0;
    }
    return door;
}

// EntryId is left out, since it identifies the stored entry and is not something the operator
// edits. The door editor returns whole minutes, so a stored time with seconds counts as changed
// once that editor is confirmed.
bool SameDoorRecord(const TGroupDoor& a, const TGroupDoor& b) {
    return a.DoorId == b.DoorId && a.Floors == b.Floors && a.ValidOnHolidays == b.ValidOnHolidays &&
           a.Intervals == b.Intervals;
}

// A door moved out and back unedited is unchanged, because only its present membership is compared
// with the loaded one. The record of a door outside the group does not matter, as ApplyTo skips
// it.
bool TGroupDoorRow::Changed() const {
    return InGroup != LoadedInGroup || (InGroup && !SameDoorRecord(Edited, Loaded));
}

// --- the door lists ----------------------------------------------------------------------------

TGroupDoorList::TGroupDoorList(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(false);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
    setSortingEnabled(true);
}

void TGroupDoorList::dragEnterEvent(QDragEnterEvent* event) {
    if (Accepts(event->source()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TGroupDoorList::dragMoveEvent(QDragMoveEvent* event) {
    if (Accepts(event->source()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TGroupDoorList::dropEvent(QDropEvent* event) {
    if (!Accepts(event->source())) {
        event->ignore();
        return;
    }
    // The move is done here; as a copy the source list removes nothing more when the drag ends.
    event->setDropAction(Qt::CopyAction);
    event->accept();
    // The argument is the list the doors leave. This list received the drop, so that is its
    // partner.
    if (OnDropFrom) ReportFailures([&] { OnDropFrom(m_partner); });
}

void TGroupDoorList::keyPressEvent(QKeyEvent* event) {
    // The keypad flag is masked out because arrow keys can carry it; any further modifier, such as
    // Shift, sends the key to the list's normal handling.
    if (m_partner && event->key() == m_moveKey &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier) {
        event->accept();
        // Here this list is the one the doors leave, so the partner's handler is called with it,
        // just as if they had been dropped there.
        if (m_partner->OnDropFrom) ReportFailures([&] { m_partner->OnDropFrom(this); });
        return;
    }
    QListWidget::keyPressEvent(event);
}

// --- the dialog --------------------------------------------------------------------------------

TDLGGroupEditor::TDLGGroupEditor(QWidget* parent)
    : TDialogBase(parent), edtName(Named<QLineEdit>(this, "edtName")),
      edtDescription(Named<QLineEdit>(this, "edtDescription")),
      cbxEnabled(Named<QCheckBox>(this, "cbxEnabled", tr("Lubatud"))),
      cbxDefault(Named<QCheckBox>(this, "cbxDefault", tr("Vaikegrupp"))),
      lstGroupItems(Named<TGroupDoorList>(this, "lstGroupItems")),
      lstSystemItems(Named<TGroupDoorList>(this, "lstSystemItems")),
      btPrevious(Named<QPushButton>(this, "btPrevious", QStringLiteral("<"))),
      btNext(Named<QPushButton>(this, "btNext", QStringLiteral(">"))),
      btAddDoors(Named<QPushButton>(this, "btAddDoors", tr("Lisa gruppi"))),
      btRemoveDoors(Named<QPushButton>(this, "btRemoveDoors", tr("Eemalda grupist"))),
      lblHint(Named<QLabel>(
          this, "lblHint",
          tr("Vihje: vali ja lohista uksed teise kasti, et neid gruppi lisada või grupist eemaldada"))) {
    setObjectName(QStringLiteral("DLGGroupEditor"));
    setWindowTitle(tr("Grupi moodustamine"));

    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout();
    layout->addLayout(form);
    AddFormRow(form, tr("Nimetus:"), edtName);
    AddFormRow(form, tr("Kirjeldus:"), edtDescription);
    layout->addWidget(cbxEnabled);
    layout->addWidget(cbxDefault);

    auto* lists = new QGridLayout();
    layout->addLayout(lists, 1);
    auto* groupCaption = new QLabel(tr("Uksed grupis"), this);
    groupCaption->setBuddy(lstGroupItems);
    auto* systemCaption = new QLabel(tr("Uksed süsteemis"), this);
    systemCaption->setBuddy(lstSystemItems);
    GiveMnemonic(groupCaption);
    GiveMnemonic(systemCaption);
    lists->addWidget(groupCaption, 0, 0);
    lists->addWidget(systemCaption, 0, 1);
    lists->addWidget(lstGroupItems, 1, 0);
    lists->addWidget(lstSystemItems, 1, 1);
    // The group's list is on the left: its doors leave to the right, the channel's come left.
    lstGroupItems->SetPartner(lstSystemItems, Qt::Key_Right);
    lstSystemItems->SetPartner(lstGroupItems, Qt::Key_Left);
    lstGroupItems->setToolTip(tr("Ctrl+Paremnool eemaldab valitud uksed grupist"));
    lstSystemItems->setToolTip(tr("Ctrl+Vasaknool lisab valitud uksed gruppi"));
    lists->addWidget(btRemoveDoors, 2, 0, Qt::AlignRight);
    lists->addWidget(btAddDoors, 2, 1, Qt::AlignLeft);
    // Each list's button follows it on Tab.
    setTabOrder(lstGroupItems, btRemoveDoors);
    setTabOrder(btRemoveDoors, lstSystemItems);
    setTabOrder(lstSystemItems, btAddDoors);
    m_doorIcon = style()->standardIcon(QStyle::SP_DirClosedIcon);
    for (TGroupDoorList* list : {lstGroupItems, lstSystemItems}) {
        // Both lists get the same handler; the source passed in decides the direction.
        list->OnDropFrom = [this](TGroupDoorList* source) { DropFrom(source); };
        list->setIconSize(DoorIconSize());
    }
    lblHint->setWordWrap(true);
    layout->addWidget(lblHint);

    auto* buttons = new QHBoxLayout();
    layout->addLayout(buttons);
    btPrevious->setToolTip(tr("Eelmine grupp"));
    btNext->setToolTip(tr("Järgmine grupp"));
    btPrevious->setAccessibleName(btPrevious->toolTip());
    btNext->setAccessibleName(btNext->toolTip());
    buttons->addWidget(btPrevious);
    buttons->addWidget(btNext);
    buttons->addStretch();
    AddOkCancel(this, buttons, "btOk", "Button2", tr("OK"));
    SetFirstField(edtName);

    connect(btPrevious, &QPushButton::clicked, this, Reported([this] { PreviousGroup(); }));
    connect(btNext, &QPushButton::clicked, this, Reported([this] { NextGroup(); }));
    connect(btAddDoors, &QPushButton::clicked, this, Reported([this] { DropFrom(lstSystemItems); }));
    connect(btRemoveDoors, &QPushButton::clicked, this, Reported([this] { DropFrom(lstGroupItems); }));
    // Double-clicking opens the door editor in the group's list only; a door outside the group has
    // no record to be saved.
    connect(lstGroupItems, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { ReportFailures([&] { EditDoor(item); }); });
    resize(560, 480);
}

TDLGGroupEditor::~TDLGGroupEditor() = default;

void TDLGGroupEditor::LoadGroup(TClientGroup* group) {
    if (!group) throw EBugCheckError(QStringLiteral("No group to edit"));
    m_group = group;
    // Has to be set before BuildRows, which picks the doors by this channel. In the same way
    // m_group must be set before NameNeighbours.
    m_channelId = group->ChannelId();
    setWindowTitle(group->Name());
    edtName->setText(group->Name());
    edtDescription->setText(group->Description().ToString());
    cbxEnabled->setChecked(group->Enabled());
    cbxDefault->setChecked(group->IsDefault());
    // LoadNew hides the two buttons, so they are shown again here.
    btPrevious->setVisible(true);
    btNext->setVisible(true);
    NameNeighbours();
    BuildRows(group);
}

// The leading :: selects the free functions; the bare names would be this class's own methods,
// which save and move.
void TDLGGroupEditor::NameNeighbours() {
    // Without a neighbour the group comes back as its own.
    const TClientGroup* previous = ::PreviousGroup(m_group) == m_group ? nullptr : ::PreviousGroup(m_group);
    const TClientGroup* next = ::NextGroup(m_group) == m_group ? nullptr : ::NextGroup(m_group);
    btPrevious->setToolTip(previous ? tr("Eelmine grupp: %1").arg(previous->Name()) : tr("Eelmine grupp"));
    btNext->setToolTip(next ? tr("Järgmine grupp: %1").arg(next->Name()) : tr("Järgmine grupp"));
    btPrevious->setAccessibleName(btPrevious->toolTip());
    btNext->setAccessibleName(btNext->toolTip());
}

// The null m_group marks the group as new for DoorsChanged, ApplyTo and Save. The arrows are
// hidden because MoveTo does nothing without a group.
void TDLGGroupEditor::LoadNew(TClientChannel* channel) {
    if (!channel) throw EBugCheckError(QStringLiteral("No channel for the new group"));
    m_group = nullptr;
    m_channelId = channel->Id();
    setWindowTitle(tr("Grupi moodustamine"));
    edtName->clear();
    edtDescription->clear();
    cbxEnabled->setChecked(true);
    cbxDefault->setChecked(false);
    btPrevious->setVisible(false);
    btNext->setVisible(false);
    BuildRows(nullptr);
}

// A group of null leaves all doors on the system side. The lists are emptied along with m_rows,
// since their items hold indexes into it.
void TDLGGroupEditor::BuildRows(const TCustomGroup* group) {
    lstGroupItems->clear();
    lstSystemItems->clear();
    m_rows.clear();
    HostClient()->SysObjects().ForEach<TClientNode>([&](TClientNode* node) {
        if (node->ChannelId() != m_channelId || !node->IsDoorNode()) return;
        TGroupDoorRow row;
        row.Name = node->Name();
        // Each door starts from the default record, so one added to the group later already has
        // usable times. A stored record then replaces those values and brings its EntryId.
        row.Edited = TGroupDoorRow::NewRecord(node->Id());
        const int at = group ? group->FindDoor(node->Id()) : -1;
        if (at >= 0) {
            const TGroupDoor& record = group->Door(at);
            row.Edited.EntryId = record.EntryId;
            row.Edited.Floors = record.Floors;
            row.Edited.ValidOnHolidays = record.ValidOnHolidays;
            row.Edited.Intervals = record.Intervals;
            row.InGroup = true;
        }
        // The snapshot is taken after the stored values are in, so a freshly built row reports no
        // change.
        row.Loaded = row.Edited;
        row.LoadedInGroup = row.InGroup;
        m_rows.push_back(std::move(row));
    });
    // Sorting after every item would make opening a large channel quadratic.
    lstGroupItems->setSortingEnabled(false);
    lstSystemItems->setSortingEnabled(false);
    for (int i = 0; i < int(m_rows.size()); ++i)
        AddItem(m_rows[size_t(i)].InGroup ? lstGroupItems : lstSystemItems, i);
    for (TGroupDoorList* list : {lstGroupItems, lstSystemItems}) {
        list->sortItems();
        // Sorting stays on from here, so doors that DropFrom adds later take their place by name.
        list->setSortingEnabled(true);
    }
}

void TDLGGroupEditor::AddItem(TGroupDoorList* list, int row) {
    auto* item = new QListWidgetItem(m_doorIcon, m_rows[size_t(row)].Name);
    item->setData(RowRole, row);
    list->addItem(item);
}

void TDLGGroupEditor::DropFrom(TGroupDoorList* source) {
    TGroupDoorList* target = source == lstGroupItems ? lstSystemItems : lstGroupItems;
    if (source != lstGroupItems && source != lstSystemItems) return;
    // A copy of the selection: the loops add to one list and delete from the other without
    // disturbing it. Flipping InGroup serves both directions, as an item's list always matches
    // that flag.
    QList<QListWidgetItem*> moved = source->selectedItems();
    for (QListWidgetItem* item : moved) {
        const int row = RowOf(item);
        if (row < 0 || row >= int(m_rows.size())) continue;
        m_rows[size_t(row)].InGroup = !m_rows[size_t(row)].InGroup;
        AddItem(target, row);
    }
    // takeItem hands the item to the caller, so it is deleted here. The row is looked up anew for
    // each item because earlier removals shift the rest.
    for (auto it = moved.rbegin(); it != moved.rend(); ++it)
        delete source->takeItem(source->row(*it));
}

// The editor gets a copy of the edited record. Without a result the row keeps its values; with
// one, the change waits in m_rows until Save.
void TDLGGroupEditor::EditDoor(QListWidgetItem* item) {
    const int row = RowOf(item);
    if (row < 0 || row >= int(m_rows.size())) return;
    TDLGGroupDoorEditor editor(m_rows[size_t(row)].Edited, this);
    if (const std::optional<TGroupDoor> door = editor.Ask()) m_rows[size_t(row)].Edited = *door;
}

// The count catches what the rows cannot show: if the group stores 5 doors and one is no longer
// among the channel's doors, only 4 rows are in the group, none of them changed, yet the list
// differs. A new group with no doors gives 0 against 0.
bool TDLGGroupEditor::DoorsChanged() const {
    const int inGroup =
        int(std::count_if(m_rows.begin(), m_rows.end(), [](const auto& r) { return r.InGroup; }));
    const int stored = m_group ? m_group->DoorCount() : 0;
    return inGroup != stored ||
           std::any_of(m_rows.begin(), m_rows.end(), [](const TGroupDoorRow& r) { return r.Changed(); });
}

void TDLGGroupEditor::ApplyTo(TClientGroup& group) const {
    group.SetChannelId(m_channelId);
    group.SetName(edtName->text());
    Variant description = StrToVar(edtDescription->text());
    // An empty field leaves a description that was never set as it was.
    if (description.IsEmpty() && m_group && m_group->Description().IsEmpty())
        description = m_group->Description();
    group.SetDescription(description);
    group.SetEnabled(cbxEnabled->isChecked());
    group.SetIsDefault(cbxDefault->isChecked());
    // With unchanged doors the group's records are left alone. Otherwise they are all rebuilt from
    // the rows, and Edited carries the EntryId of a stored door along.
    if (!DoorsChanged()) return;
    group.Clear();
    for (const TGroupDoorRow& row : m_rows)
        if (row.InGroup) group.UpdateDoor(row.Edited);
}

void TDLGGroupEditor::Save() {
    // A group without a name would be a blank row in the network tree.
    if (edtName->text().trimmed().isEmpty()) {
        edtName->setFocus();
        throw EDisplayError(tr("Grupi nimetus puudub: anna grupile nimetus."));
    }
    const auto apply = [this](TClientGroup& group) { ApplyTo(group); };
    if (m_group)
        StoreEdited<TClientGroup>(m_group, apply);
    else
        StoreEdited<TClientGroup>(nullptr, apply);
}

void TDLGGroupEditor::CloseQuery() {
    Save();
}

void TDLGGroupEditor::MoveTo(TClientGroup* neighbour) {
    if (!m_group || !neighbour || neighbour == m_group) return;
    // Read before Save, as the pointer may no longer be valid afterwards. If Save throws, for
    // example on an empty name, the dialog stays on the current group.
    const int id = neighbour->Id();
    Save();
    // The neighbour is looked up again: the store may have replaced objects of the list.
    auto* group = dynamic_cast<TClientGroup*>(HostClient()->SysObjects().FindById(id));
    if (group) LoadGroup(group);
}

void TDLGGroupEditor::PreviousGroup() {
    MoveTo(::PreviousGroup(m_group));
}

void TDLGGroupEditor::NextGroup() {
    MoveTo(::NextGroup(m_group));
}

// The arrows may take the dialog to other groups than the one passed in. Each group left that way
// has already been saved, so cancelling afterwards does not undo it.
bool EditGroupDialog(TClientGroup* group) {
    auto dialog = std::make_unique<TDLGGroupEditor>();
    dialog->LoadGroup(group);
    return dialog->Execute();
}

bool NewGroupDialog(TClientChannel* channel) {
    auto dialog = std::make_unique<TDLGGroupEditor>();
    dialog->LoadNew(channel);
    return dialog->Execute();
}
