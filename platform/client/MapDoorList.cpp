/*
 * Keeps a list of the map's linked controls in step with the panel, in both directions. Panel
 * signals and property changes lead to ScheduleRefresh, which folds them into one later Refresh,
 * while a new current row makes the panel show that row's control. Item i of the widget and entry
 * i of m_controls belong together, and Refresh rebuilds both.
 */
#include "MapDoorList.h"

#include "ui/map/VeskoraFlexPanel.h"

#include <QKeyEvent>
#include <QTimer>

TMapDoorList::TMapDoorList(TVeskoraFlexPanel* panel, QWidget* parent) : QListWidget(parent), m_panel(panel) {
    setObjectName(QStringLiteral("lstMapDoors"));
    setAccessibleName(tr("Kaardi uksed"));
    setSelectionMode(QAbstractItemView::SingleSelection);
    connect(m_panel, &TVeskoraFlexPanel::MapLoaded, this, &TMapDoorList::ScheduleRefresh);
    connect(m_panel, &TVeskoraFlexPanel::ControlsChanged, this, &TMapDoorList::ScheduleRefresh);
    connect(m_panel, &TVeskoraFlexPanel::DesignModeChanged, this, &TMapDoorList::ScheduleRefresh);
    connect(m_panel, &TVeskoraFlexPanel::LayersChanged, this, &TMapDoorList::ScheduleRefresh);
    connect(m_panel, &TVeskoraFlexPanel::CurrentControlChanged, this, [this](TFlexControl* control) {
        // Blocked so that a selection made on the map does not come back through currentRowChanged
        // as a request to show the control.
        const QSignalBlocker quiet(this);
        setCurrentRow(RowOf(control));
    });
    connect(this, &QListWidget::currentRowChanged, this, [this](int row) {
        if (TFlexControl* control = ControlOf(row)) m_panel->ShowControl(control, false);
    });
    connect(this, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { OpenPopup(this->row(item)); });
}

QString TMapDoorList::RowText(TFlexControl* control) {
    // With a state the row reads like "Door 1: Open"; without one it is the bare name, with no
    // trailing colon.
    auto* object = qobject_cast<IFlexMapObject*>(control);
    const QString state = object && object->StateProp() ? object->StateProp()->Text() : QString();
    return state.isEmpty() ? control->Name() : tr("%1: %2").arg(control->Name(), state);
}

TFlexControl* TMapDoorList::ControlOf(int row) const {
    return row >= 0 && row < m_controls.size() ? m_controls.at(row).data() : nullptr;
}

int TMapDoorList::RowOf(const TFlexControl* control) const {
    // Entries of destroyed controls read as null, so a null argument would otherwise match such a
    // row.
    if (!control) return -1;
    for (int i = 0; i < m_controls.size(); ++i)
        if (m_controls.at(i) == control) return i;
    return -1;
}

void TMapDoorList::ScheduleRefresh() {
    if (m_refreshPending) return;
    m_refreshPending = true;
    QTimer::singleShot(0, this, [this] {
        // A direct call of Refresh clears the flag, and the timer already queued then has nothing
        // to do.
        if (m_refreshPending) Refresh();
    });
}

void TMapDoorList::Watch(TFlexControl* control) {
    // Qt cannot recognise a repeated connection to a lambda, so this list prevents a second one
    // each time the rows are rebuilt.
    for (const QPointer<TFlexControl>& w : std::as_const(m_watched))
        if (w == control) return;
    m_watched.append(control);
    // A state, a name or a control shown or hidden changes the rows.
    connect(control, &TFlexControl::PropertyChanged, this, [this, control](TFlexProp* prop) {
        auto* object = qobject_cast<IFlexMapObject*>(control);
        if (prop == control->NameProp || prop == control->VisibleProp ||
            (object && prop == object->StateProp()))
            ScheduleRefresh();
    });
}

void TMapDoorList::Refresh() {
    m_refreshPending = false;
    const TFlexControl* current = m_panel->CurrentControl();
    // Clearing the rows and choosing the current one again must not scroll the map.
    const QSignalBlocker quiet(this);
    clear();
    m_controls.clear();
    m_watched.removeAll(nullptr);
    // Doors shown or hidden as a whole (their layer) change the rows too.
    for (int i = 0; i < m_panel->LayerCount(); ++i)
        connect(m_panel->LayerAt(i), &TFlexLayer::Changed, this, &TMapDoorList::ScheduleRefresh,
                Qt::UniqueConnection);
    for (TFlexControl* control : m_panel->Controls()) {
        if (!qobject_cast<IFlexMapObject*>(control)) continue;
        // Watched before the visibility test, so that a hidden control brings about a refresh when
        // it is shown.
        Watch(control);
        // What the map does not show is not listed: an unlinked door at run time, a hidden layer.
        const TFlexLayer* layer = control->Layer();
        if (!control->ControlVisible() || (layer && !layer->Visible())) continue;
        auto* item = new QListWidgetItem(RowText(control), this);
        item->setData(Qt::AccessibleTextRole, item->text());
        item->setToolTip(control->HintProp->Get());
        m_controls.append(control);
    }
    // A current control that is not listed gives -1, which leaves no row chosen.
    setCurrentRow(RowOf(current));
}

void TMapDoorList::OpenPopup(int row) {
    if (TFlexControl* control = ControlOf(row)) m_panel->PopupControl(control);
}

void TMapDoorList::keyPressEvent(QKeyEvent* event) {
    const bool menuKey = event->key() == Qt::Key_Menu ||
                         (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier);
    if (menuKey) {
        OpenPopup(currentRow());
        return;
    }
    QListWidget::keyPressEvent(event);
}
