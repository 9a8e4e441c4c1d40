/*
 * Shows a map in a graphics view and lets it be edited with the mouse. Documents come in through
 * LoadDocument, which builds the controls aside before it replaces the map, and go out through
 * SaveDocument. Mouse positions are turned into document units and written to the control's
 * properties; ControlPropChanged then marks the map modified. While m_loading is set, such marks
 * and the ControlsChanged signal are held back. A host, if there is one, can refuse some actions
 * through PanelNotify and reads and writes its own section of the map.
 */
#include "ui/map/VeskoraFlexPanel.h"

#include "core/Exceptions.h"
#include "core/MemoryStream.h"

#include <QContextMenuEvent>
#include <QGraphicsPixmapItem>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QScrollBar>
#include <QShowEvent>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <memory>

IFlexPanelHost::~IFlexPanelHost() = default;

namespace {

// Zoom limits in percent, applied by ApplyScale. The lower one also keeps m_scale above zero,
// which mousePressEvent divides by.
constexpr int MinScale = 5;
constexpr int MaxScale = 2000;
// How near the bottom-right corner of the current control a press resizes it, in screen pixels.
constexpr int HandlePixels = 6;

// Finds the first link in property order; a control's further links are not looked at by
// ControlsLinkedTo or RelinkAll.
TFlexLinkProp* LinkOf(const TFlexControl* control) {
    const TFlexPropList& props = control->Props();
    for (int i = 0; i < props.Count(); ++i)
        if (auto* link = dynamic_cast<TFlexLinkProp*>(props.At(i))) return link;
    return nullptr;
}

} // namespace

TVeskoraFlexPanel::TVeskoraFlexPanel(QWidget* parent)
    : QGraphicsView(parent), m_scene(new QGraphicsScene(this)) {
    setScene(m_scene);
    setObjectName(QStringLiteral("MapPanel"));
    setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    setBackgroundBrush(QColor(0xB0, 0xB4, 0xB8));
    // Without tracking, move events come only while a button is held and HoverAt would not follow
    // a free pointer.
    setMouseTracking(true);
    m_pageItem = m_scene->addRect(QRectF(), Qt::NoPen, Qt::white);
    // The stacking from below: page at -3, background at -2, controls from 1 upwards (AddControl),
    // and the flash outline and rubber band at 1e9 above them.
    m_pageItem->setZValue(-3);
    m_backgroundItem = m_scene->addPixmap(QPixmap());
    m_backgroundItem->setZValue(-2);
    m_backgroundItem->setTransformationMode(Qt::SmoothTransformation);
    m_flashItem = m_scene->addRect(QRectF(), QPen(QColor(0xE0, 0x20, 0x20), 3), Qt::NoBrush);
    m_flashItem->setZValue(1e9);
    m_flashItem->setVisible(false);
    // Pen width 0 is one screen pixel at any zoom; the flash outline's width of 3 grows and
    // shrinks with the map.
    m_rubberItem = m_scene->addRect(QRectF(), QPen(QColor(0x20, 0x60, 0xD0), 0, Qt::DashLine), Qt::NoBrush);
    m_rubberItem->setZValue(1e9);
    m_rubberItem->setVisible(false);
    m_flashTimer.setInterval(TFlexBlinker::DefaultInterval);
    connect(&m_flashTimer, &QTimer::timeout, this, &TVeskoraFlexPanel::FlashBeat);
    connect(&m_background, &TFlexPicture::Changed, this, &TVeskoraFlexPanel::UpdateBackground);
    NewMap(800 * qint64(MapFile::UnitsPerPixel), 600 * qint64(MapFile::UnitsPerPixel));
}

TVeskoraFlexPanel::~TVeskoraFlexPanel() {
    // The host may be gone by now: user data is freed by the panel itself.
    m_host = nullptr;
    // Must run here: the scene is a child object that the base class destructor deletes, and the
    // controls have to leave through DeleteControl before that.
    ClearMap();
}

// --- the document ---

void TVeskoraFlexPanel::NewMap(qint64 width, qint64 height) {
    // Clearing first leaves no active layer, so the layer added below becomes the active one. The
    // modified mark is reset after AddLayer because adding a layer in design mode sets it.
    ClearMap();
    m_background.Clear();
    SetDocSize(width, height);
    AddLayer(tr("Kiht 1"));
    SetModified(false);
    FitWhenLaidOut();
    emit MapLoaded();
}

// Takes document units, a negative size counting as 0. One scene unit is UnitsPerPixel document
// units, so an 800 × 600 pixel page gets a scene of 840 × 640 with its margin of 20 on each side.
void TVeskoraFlexPanel::SetDocSize(qint64 width, qint64 height) {
    m_docWidth = qMax<qint64>(0, width);
    m_docHeight = qMax<qint64>(0, height);
    const QRectF page(0, 0, double(m_docWidth) / MapFile::UnitsPerPixel,
                      double(m_docHeight) / MapFile::UnitsPerPixel);
    m_pageItem->setRect(page);
    m_scene->setSceneRect(page.adjusted(-20, -20, 20, 20));
    UpdateBackground();
}

// A scale chosen explicitly ends the fitting, so later resizes leave it alone. Code that must keep
// the fit calls ApplyScale instead.
void TVeskoraFlexPanel::SetScale(int percent) {
    m_fitToView = false;
    ApplyScale(percent);
}

void TVeskoraFlexPanel::ApplyScale(int percent) {
    percent = qBound(MinScale, percent, MaxScale);
    m_scale = percent;
    setTransform(QTransform::fromScale(percent / 100.0, percent / 100.0));
}

void TVeskoraFlexPanel::ZoomIn() {
    // A quarter more in whole percent: 100 becomes 125, and ZoomOut takes 125 back to 100. The
    // other operand makes a step at least one percent; ApplyScale stops it at the limits.
    SetScale(qMax(m_scale + 1, m_scale * 5 / 4));
}

void TVeskoraFlexPanel::ZoomOut() {
    SetScale(qMin(m_scale - 1, m_scale * 4 / 5));
}

void TVeskoraFlexPanel::ZoomToFit() {
    // Set before the early return below, so a view without a usable size is fitted at its next
    // resize or show.
    m_fitToView = true;
    // The page with the margin around it, so no scroll bar is needed to see all of it.
    const QRectF area = m_scene->sceneRect();
    // The size the viewport has without scroll bars. Using the current size instead would let a
    // scroll bar that comes or goes change the result.
    const QSize view = maximumViewportSize() - QSize(4, 4);
    if (area.isEmpty() || view.isEmpty()) return;
    const double sx = view.width() / area.width();
    const double sy = view.height() / area.height();
    // The tighter direction decides: an 840 × 640 scene in a view of 1000 × 700 gives 1.19 and
    // 1.09, so 109 percent. The fraction is cut off so that rounding does not push the page over
    // the edge.
    ApplyScale(int(qMin(sx, sy) * 100));
    centerOn(m_pageItem->rect().center());
}

void TVeskoraFlexPanel::FitWhenLaidOut() {
    m_fitToView = true;
    // A hidden view has no size of its own yet: what it would fit now is not what it shows.
    if (isVisible()) ZoomToFit();
}

void TVeskoraFlexPanel::resizeEvent(QResizeEvent* event) {
    QGraphicsView::resizeEvent(event);
    if (m_fitToView && isVisible()) ZoomToFit();
}

void TVeskoraFlexPanel::showEvent(QShowEvent* event) {
    QGraphicsView::showEvent(event);
    // Catches up on a fit that FitWhenLaidOut put off while the view was hidden.
    if (m_fitToView) ZoomToFit();
}

// Length in document units to screen pixels at the current zoom: the units of 800 pixels give 400
// at 50 percent.
double TVeskoraFlexPanel::ScaleValue(double docUnits) const {
    return docUnits / MapFile::UnitsPerPixel * m_scale / 100.0;
}

// A map file may give any page size; its picture is drawn at most this many pixels and the item
// scaled up to the page, so a huge page costs a coarser floor plan, not gigabytes. A side is held
// to a limit too: a page a pixel wide and millions high is within the budget, and filling every
// one of its rows would take minutes.
constexpr double MaxBackgroundPixels = 4096.0 * 2048.0;
constexpr int MaxBackgroundSide = 8192;

void TVeskoraFlexPanel::UpdateBackground() {
    const double width = double(m_docWidth) / MapFile::UnitsPerPixel;
    const double height = double(m_docHeight) / MapFile::UnitsPerPixel;
    // A side below one pixel has no picture to show, and a zero one would make the division below
    // fail.
    if (m_background.IsEmpty() || width < 1 || height < 1) {
        m_backgroundItem->setPixmap(QPixmap());
        return;
    }
    // A drawing is rendered finer than the page, so it stays sharp when zoomed in.
    const double fine =
        std::min(m_background.IsVector() ? 2.0 : 1.0, std::sqrt(MaxBackgroundPixels / (width * height)));
    // Bounded before it becomes an int: the side of a very thin page may be beyond what one holds.
    const auto side = [](double pixels) { return int(std::clamp(pixels, 1.0, double(MaxBackgroundSide))); };
    // An 800 × 600 page with a drawing is rendered at 1600 × 1200. A page of 8192 × 4096 is four
    // times the pixel budget, so both sides are halved to 4096 × 2048.
    const QSize size(side(width * fine), side(height * fine));
    m_backgroundItem->setPixmap(QPixmap::fromImage(m_background.ToImage(size)));
    m_backgroundItem->setScale(1.0);
    // Each axis has its own factor because the side limit may change the proportions: a page 1
    // wide and 1000000 high is rendered at 1 × 8192 and stretched about 122 times in height alone.
    m_backgroundItem->setTransform(QTransform::fromScale(width / size.width(), height / size.height()));
}

// --- layers ---

TFlexLayer* TVeskoraFlexPanel::FindLayer(const QString& name) const {
    for (TFlexLayer* l : m_layers)
        if (l->Name() == name) return l;
    return nullptr;
}

// Controls refer to their layer by name, so a name must be unique: if "Kiht 1" is taken the new
// layer becomes "Kiht 1 2", then "Kiht 1 3". Callers should use the returned layer's name, not the
// one they asked for. The panel owns the layer.
TFlexLayer* TVeskoraFlexPanel::AddLayer(const QString& name) {
    QString free = name;
    for (int n = 2; FindLayer(free); ++n)
        free = QStringLiteral("%1 %2").arg(name).arg(n);
    auto* layer = new TFlexLayer(free, this);
    // LoadDocument sets visibility and properties after adding the layer; m_loading keeps those
    // changes from marking the map modified.
    connect(layer, &TFlexLayer::Changed, this, [this, layer] {
        UpdateLayerItems(layer);
        if (m_designMode && !m_loading) SetModified(true);
    });
    m_layers.append(layer);
    if (!m_activeLayer) m_activeLayer = layer;
    if (m_designMode && !m_loading) SetModified(true);
    emit LayersChanged();
    return layer;
}

void TVeskoraFlexPanel::SetActiveLayer(TFlexLayer* layer) {
    // Null is accepted and leaves no active layer; a layer of another panel is ignored.
    if (layer && !m_layers.contains(layer)) return;
    m_activeLayer = layer;
}

// The layer is made active before the host is asked, and stays active if the host refuses. On
// consent its controls go first, while the layer still exists, and LayersChanged comes when the
// lists are final.
bool TVeskoraFlexPanel::DeleteLayer(TFlexLayer* layer) {
    if (!layer || !m_layers.contains(layer)) return false;
    SetActiveLayer(layer);
    if (m_host && !m_host->PanelNotify(this, QStringLiteral("LayerDeleting"), layer)) return false;
    // A copy, because DeleteControl takes entries out of m_controls during the loop.
    const QList<TFlexControl*> controls = m_controls;
    for (TFlexControl* c : controls)
        if (c->LayerProp->Get() == layer->Name()) DeleteControl(c);
    m_layers.removeOne(layer);
    // The first remaining layer, or null when none is left.
    if (m_activeLayer == layer) m_activeLayer = m_layers.value(0);
    delete layer;
    SetModified(true);
    emit LayersChanged();
    return true;
}

bool TVeskoraFlexPanel::RenameLayer(TFlexLayer* layer, const QString& name) {
    if (!layer || !m_layers.contains(layer) || name.isEmpty()) return false;
    // Must come before the duplicate check, which would find the layer itself.
    if (name == layer->Name()) return true;
    if (FindLayer(name)) throw EDisplayError(tr("Kiht nimega \"%1\" on juba olemas").arg(name));
    SetActiveLayer(layer);
    if (m_host && !m_host->PanelNotify(this, QStringLiteral("LayerRenaming"), layer)) return false;
    // A copy of the text: Name() returns a reference to the string that SetName replaces.
    const QString old = layer->Name();
    // The layer takes its new name before the controls do. In the other order ControlPropChanged
    // would not find the name and would add a second layer for it.
    layer->SetName(name);
    for (TFlexControl* c : std::as_const(m_controls))
        if (c->LayerProp->Get() == old) c->LayerProp->Set(name);
    SetModified(true);
    emit LayersChanged();
    return true;
}

void TVeskoraFlexPanel::UpdateLayerItems(TFlexLayer* layer) {
    for (TFlexControl* c : std::as_const(m_controls))
        if (c->LayerProp->Get() == layer->Name()) c->UpdateItem();
}

// --- controls ---

TFlexControl* TVeskoraFlexPanel::FindControl(const QString& name) const {
    for (TFlexControl* c : m_controls)
        if (c->Name() == name) return c;
    return nullptr;
}

// Drops a leading T and counts up from 1: a class "TLamp" gives "Lamp1", or "Lamp2" if that is
// taken. A class named just "T" keeps its letter.
QString TVeskoraFlexPanel::FreeControlName(const QString& className) const {
    QString base = className;
    if (base.size() > 1 && base.startsWith(QLatin1Char('T'))) base.remove(0, 1);
    for (int n = 1;; ++n) {
        const QString name = base + QString::number(n);
        if (!FindControl(name)) return name;
    }
}

// Takes the control over: DeleteControl will delete it. Name and layer are settled before it
// enters the scene, because ControlPropChanged ignores a control outside the scene. An empty layer
// name means the active layer; an unknown one creates that layer.
void TVeskoraFlexPanel::AddControl(TFlexControl* control) {
    if (!control || m_controls.contains(control)) return;
    if (control->Name().isEmpty()) control->SetName(FreeControlName(control->ClassName()));
    if (control->LayerProp->Get().isEmpty()) {
        if (!m_activeLayer) AddLayer(tr("Kiht 1"));
        control->SetLayer(m_activeLayer);
    } else if (!FindLayer(control->LayerProp->Get())) {
        AddLayer(control->LayerProp->Get());
    }
    control->m_panel = this;
    m_controls.append(control);
    m_scene->addItem(control);
    control->setZValue(m_controls.size());
    control->UpdateItem();
    if (m_designMode && !m_loading) SetModified(true);
    if (!m_loading) emit ControlsChanged();
}

// The control is told first, while it is still whole and listed; then the panel drops its
// references, and only then is it deleted. ControlsChanged follows last, so listeners see the list
// without it.
void TVeskoraFlexPanel::DeleteControl(TFlexControl* control) {
    if (!control || !m_controls.contains(control)) return;
    m_blinker.Unregister(control);
    control->ControlDestroy();
    ControlDestroyed(control);
    control->m_panel = nullptr;
    delete control;
    if (m_designMode && !m_loading) SetModified(true);
    if (!m_loading) emit ControlsChanged();
}

// Drops what the panel holds on the control: its place in the list, a waiting update, blinking,
// selection, hover and flash. CurrentControlChanged is sent while the control still exists.
void TVeskoraFlexPanel::ControlDestroyed(TFlexControl* control) {
    m_controls.removeOne(control);
    // EndUpdate would otherwise call FlushPending on a deleted control.
    if (control->m_queued) {
        m_pendingControls.removeOne(control);
        control->m_queued = false;
    }
    m_blinker.Unregister(control);
    if (m_current == control) {
        m_current = nullptr;
        emit CurrentControlChanged(nullptr);
    }
    if (m_hover == control) m_hover = nullptr;
    if (m_flashControl == control) {
        // With no beats left, the next FlashBeat stops the timer before it looks at the control.
        m_flashBeats = 0;
        m_flashItem->setVisible(false);
    }
}

void TVeskoraFlexPanel::SetCurrentControl(TFlexControl* control) {
    if (control && !m_controls.contains(control)) return;
    if (m_current == control) return;
    TFlexControl* old = m_current;
    m_current = control;
    if (old) old->update();
    if (control) control->update();
    emit CurrentControlChanged(control);
}

TFlexControl* TVeskoraFlexPanel::ControlAt(QPoint docPoint) const {
    // From the end of the list, so where controls overlap the one added last is hit.
    for (qsizetype i = m_controls.size() - 1; i >= 0; --i) {
        TFlexControl* c = m_controls.at(i);
        if (c->isVisible() && c->IsPointInside(docPoint)) return c;
    }
    return nullptr;
}

QList<TFlexControl*> TVeskoraFlexPanel::ControlsLinkedTo(int objectId) const {
    QList<TFlexControl*> out;
    // Unlinked controls hold -1, so a search for a negative id gives an empty list, not every
    // unlinked control.
    for (TFlexControl* c : m_controls)
        if (const TFlexLinkProp* link = LinkOf(c); link && link->LinkId() == objectId && objectId >= 0)
            out.append(c);
    return out;
}

void TVeskoraFlexPanel::RelinkAll() {
    for (TFlexControl* c : std::as_const(m_controls))
        if (TFlexLinkProp* link = LinkOf(c)) link->Relink();
}

void TVeskoraFlexPanel::ControlPropChanged(TFlexControl* control, TFlexProp* prop) {
    // On the panel exactly when in its scene; asked for every property change, so not a list walk.
    if (m_loading || control->scene() != m_scene) return;
    // A layer name that no layer has creates the layer. Since the name was just found free,
    // AddLayer uses it unchanged and the control's property stays right.
    if (prop == control->LayerProp && !control->LayerProp->Get().isEmpty() &&
        !FindLayer(control->LayerProp->Get()))
        AddLayer(control->LayerProp->Get());
    if (m_designMode) SetModified(true);
}

// --- the update bracket ---

void TVeskoraFlexPanel::BeginUpdate() {
    ++m_updateCount;
}

// Brackets nest: the waiting controls catch up when the outermost one closes. The count is then
// already 0, so they are updated outside the bracket. An unmatched call raises before the count
// can go below zero.
void TVeskoraFlexPanel::EndUpdate() {
    if (m_updateCount == 0) throw EBugCheckError(QStringLiteral("EndUpdate without BeginUpdate"));
    if (--m_updateCount > 0) return;
    // Taken one at a time: a control catching up may delete another still waiting, which leaves
    // the list then (ControlDestroyed).
    while (!m_pendingControls.isEmpty())
        m_pendingControls.takeFirst()->FlushPending();
}

// Expects a control that is not queued yet: ControlDestroyed takes out one entry, so a second
// would outlast the control.
void TVeskoraFlexPanel::QueueControlUpdate(TFlexControl* control) {
    control->m_queued = true;
    m_pendingControls.append(control);
}

void TVeskoraFlexPanel::BeginBatch() {
    // Further calls join the open batch, so a host can call this before each change without
    // counting.
    if (m_batchOpen) return;
    m_batchOpen = true;
    BeginUpdate();
    // The host normally closes it at the end of its batch; a batch left open must not hold the
    // map's repaints, and the repaints only happen in the event loop anyway.
    QMetaObject::invokeMethod(this, &TVeskoraFlexPanel::EndBatch, Qt::QueuedConnection);
}

void TVeskoraFlexPanel::EndBatch() {
    // Both the host and the queued call may arrive; the later one finds the batch closed and must
    // not take another caller's BeginUpdate off the count.
    if (!m_batchOpen) return;
    m_batchOpen = false;
    EndUpdate();
}

// --- modes ---

void TVeskoraFlexPanel::SetDesignMode(bool design) {
    if (m_designMode == design) return;
    if (!design) CancelDrawing();
    // Switched before the loop, so that UpdateState already finds the new mode.
    m_designMode = design;
    // Linked controls show their state at run time and become plain drawings in design mode.
    const QList<TFlexControl*> controls = m_controls;
    for (TFlexControl* c : controls)
        if (auto* object = qobject_cast<IFlexMapObject*>(c)) object->UpdateState();
    viewport()->update();
    emit DesignModeChanged(design);
}

void TVeskoraFlexPanel::SetModified(bool modified) {
    if (m_modified == modified) return;
    m_modified = modified;
    emit ModifiedChanged(modified);
}

// --- drawing ---

bool TVeskoraFlexPanel::StartDrawing(const QString& className) {
    // Needs design mode and a registered class, then the host's consent. This only arms the
    // drawing; a press starts the rubber band and the release creates the control in
    // FinishDrawing.
    if (!m_designMode || !TFlexControlRegistry::IsRegistered(className)) return false;
    if (m_host && !m_host->PanelNotify(this, QStringLiteral("DrawingStart"), nullptr)) return false;
    m_drawingClass = className;
    viewport()->setCursor(Qt::CrossCursor);
    emit DrawingChanged(className);
    return true;
}

void TVeskoraFlexPanel::CancelDrawing() {
    // Without an armed class nothing is touched, so a call from ClearMap or SetDesignMode sends no
    // needless DrawingChanged.
    if (m_drawingClass.isEmpty()) return;
    m_drawingClass.clear();
    m_drag = TDrag::None;
    m_rubberItem->setVisible(false);
    viewport()->unsetCursor();
    emit DrawingChanged({});
}

// The class name is copied before CancelDrawing clears it. Position and size are set before
// AddControl, so the control enters the scene in its place. The host hears of it when it is on the
// panel and current; its answer is not used.
TFlexControl* TVeskoraFlexPanel::FinishDrawing(const QRect& docRect) {
    if (m_drawingClass.isEmpty()) return nullptr;
    const QString className = m_drawingClass;
    CancelDrawing();
    TFlexControl* control = TFlexControlRegistry::Create(className, this);
    if (!control) return nullptr;
    const QRect r = docRect.normalized();
    control->LeftProp->Set(r.left());
    control->TopProp->Set(r.top());
    // A click without a drag keeps the size the class chose.
    if (r.width() > 1 || r.height() > 1) {
        // A drag of 30 by 0 units gives a control 30 wide and 1 high, not one without area.
        control->WidthProp->Set(qMax(1, r.width()));
        control->HeightProp->Set(qMax(1, r.height()));
    }
    AddControl(control);
    SetCurrentControl(control);
    SetModified(true);
    if (m_host) m_host->PanelNotify(this, QStringLiteral("DrawingDone"), control);
    return control;
}

// --- popup and hover ---

bool TVeskoraFlexPanel::PreparePopup(TFlexControl* control) {
    if (!control) return false;
    // Selected before the host is asked, so it can fill the menu for the current control; if it
    // returns false no menu opens. Without a host the menu is allowed.
    SetCurrentControl(control);
    return !m_host || m_host->PanelNotify(this, QStringLiteral("MapControlMenuPopup"), control);
}

bool TVeskoraFlexPanel::PopupControl(TFlexControl* control) {
    if (!control || !m_popup || !m_controls.contains(control) || !PreparePopup(control)) return false;
    // Scrolls first: the menu's position is computed from where the control is on screen
    // afterwards.
    ensureVisible(control, 40, 40);
    const QPoint at = viewport()->mapToGlobal(mapFromScene(control->sceneBoundingRect().center()));
    m_popup->popup(at);
    return true;
}

void TVeskoraFlexPanel::HoverAt(QPoint docPoint) {
    TFlexControl* control = ControlAt(docPoint);
    // Moves within one control end here, so highlight, cursor and host are dealt with at a change
    // of control; leaving for empty ground counts as one, with null.
    if (control == m_hover) return;
    if (auto* old = qobject_cast<IFlexPointer*>(m_hover)) old->SetHighlight(false);
    m_hover = control;
    auto* pointer = qobject_cast<IFlexPointer*>(control);
    if (pointer) pointer->SetHighlight(true);
    // While a drawing is armed the cross cursor from StartDrawing must stay.
    if (m_drawingClass.isEmpty()) {
        if (pointer && pointer->Cursor() == FlexCursor::Hand)
            viewport()->setCursor(Qt::PointingHandCursor);
        else
            viewport()->unsetCursor();
    }
    if (m_host) m_host->PanelHover(this, control);
}

// --- user data ---

void TVeskoraFlexPanel::SetUserData(const QString& name, QObject* object) {
    QObject* old = m_userData.value(name);
    if (old == object) return;
    if (object)
        m_userData.insert(name, object);
    else
        m_userData.remove(name);
    if (old && !(m_host && m_host->PanelUserDataFree(this, name, old))) delete old;
}

// --- bringing into view ---

void TVeskoraFlexPanel::ShowControl(TFlexControl* control, bool flashing) {
    if (!control || !m_controls.contains(control)) return;
    SetCurrentControl(control);
    ensureVisible(control, 40, 40);
    if (!flashing) return;
    m_flashControl = control;
    // A second call while flashing starts the count again and moves the outline to the new
    // control.
    m_flashBeats = FlashBeats;
    m_flashItem->setRect(control->sceneBoundingRect().adjusted(-4, -4, 4, 4));
    m_flashItem->setVisible(true);
    m_flashTimer.start();
}

bool TVeskoraFlexPanel::FlashOutlineShown() const {
    return m_flashItem->isVisible();
}

void TVeskoraFlexPanel::FlashBeat() {
    if (m_flashBeats <= 0 || !m_flashControl) {
        m_flashBeats = 0;
        m_flashItem->setVisible(false);
        m_flashTimer.stop();
        return;
    }
    --m_flashBeats;
    // Set again at each beat, as the control may have moved or changed size.
    m_flashItem->setRect(m_flashControl->sceneBoundingRect().adjusted(-4, -4, 4, 4));
    // Toggles the outline and forces it off at the end. From a count of 4, shown at first, the
    // beats give hidden, shown, hidden, hidden.
    m_flashItem->setVisible(m_flashBeats > 0 && !m_flashItem->isVisible());
    if (m_flashBeats == 0) m_flashTimer.stop();
}

// --- reading and writing ---

TMapDocument TVeskoraFlexPanel::SaveDocument() {
    TMapDocument doc;
    doc.Width = m_docWidth;
    doc.Height = m_docHeight;
    doc.UnitsName = m_unitsName;
    doc.Scale = m_scale;
    doc.Background = m_background.Data();
    for (const TFlexLayer* l : std::as_const(m_layers))
        doc.Layers.append({l->Name(), l->Visible(), l->Props()});
    for (const TFlexControl* c : std::as_const(m_controls)) {
        TMapControl mc;
        mc.ClassName = c->ClassName();
        const TFlexPropList& props = c->Props();
        for (int i = 0; i < props.Count(); ++i) {
            TFlexProp* p = props.At(i);
            if (c->PropStored(p)) mc.Props.append({p->Name(), p->Value()});
        }
        doc.Controls.append(std::move(mc));
    }
    if (m_host) {
        TMemoryStream sections;
        m_host->PanelMapSection(this, sections, true);
        doc.PluginSections = sections.Data();
    }
    return doc;
}

void TVeskoraFlexPanel::LoadDocument(const TMapDocument& doc) {
    // Everything is built aside first: a map that does not read leaves the one shown untouched.
    auto background = std::make_unique<TFlexPicture>();
    // Tried on a spare picture, so a bad background is found before the current map is cleared.
    // The operator's error becomes the EReadError that readers of a map expect.
    try {
        background->SetData(doc.Background);
    } catch (const EDisplayError& e) {
        throw EReadError(QStringLiteral("Map background: %1").arg(e.Message()));
    }
    QSet<QString> layerNames;
    for (const TMapLayer& l : doc.Layers)
        layerNames.insert(l.Name);

    QList<TFlexControl*> built;
    // DeleteControl would ignore these controls, as they are not in the panel's list yet, so its
    // main steps are done by hand.
    auto dropBuilt = [&] {
        for (TFlexControl* c : std::as_const(built)) {
            c->ControlDestroy();
            c->m_panel = nullptr;
            delete c;
        }
    };
    try {
        for (const TMapControl& mc : doc.Controls) {
            TFlexControl* c = TFlexControlRegistry::Create(mc.ClassName, this);
            // An unknown class stops the load, while an unknown property below is skipped.
            if (!c) throw EReadError(QStringLiteral("Unknown map control class \"%1\"").arg(mc.ClassName));
            built.append(c);
            for (const TMapProperty& p : mc.Props) {
                // A property a later version stores is passed over.
                if (TFlexProp* prop = c->Props().Find(p.Name)) prop->SetValue(p.Value);
            }
            const QString layer = c->LayerProp->Get();
            // AddControl would quietly create a missing layer; in a file it is an error. An empty
            // name is allowed and ends up on the active layer.
            if (!layer.isEmpty() && !layerNames.contains(layer))
                throw EReadError(QStringLiteral("Control \"%1\" on a layer the map does not have: \"%2\"")
                                     .arg(c->Name(), layer));
        }
    } catch (...) {
        dropBuilt();
        throw;
    }

    // From here the old map is replaced. The flag stays set through ClearMap, which restores the
    // value it found, and keeps the additions below from marking the map modified or sending
    // ControlsChanged for each control.
    m_loading = true;
    ClearMap();
    m_background.SetData(background->Data());
    m_unitsName = doc.UnitsName;
    SetDocSize(doc.Width, doc.Height);
    for (const TMapLayer& l : doc.Layers) {
        TFlexLayer* layer = AddLayer(l.Name);
        layer->SetVisible(l.Visible);
        layer->SetProps(l.Props);
    }
    for (TFlexControl* c : std::as_const(built))
        AddControl(c);
    m_loading = false;
    // The stored scale holds until the view can fit the map: a map opens whole, whatever size
    // the window it was drawn in had.
    ApplyScale(doc.Scale);
    FitWhenLaidOut();
    SetModified(false);
    // Runs when the whole map is in place, as m_loading is off and changes count again. Any mark
    // this or the host's section leaves is reset below, so a freshly opened map is unmodified.
    for (TFlexControl* c : std::as_const(built))
        if (auto* object = qobject_cast<IFlexMapObject*>(c)) object->UpdateState();
    if (m_host && !doc.PluginSections.isEmpty()) {
        TMemoryStream sections(doc.PluginSections);
        m_host->PanelMapSection(this, sections, false);
    }
    SetModified(false);
    emit MapLoaded();
}

void TVeskoraFlexPanel::ClearMap() {
    // LoadDocument calls this with the flag already set, so the old value is restored, not simply
    // false.
    const bool wasLoading = m_loading;
    m_loading = true;
    CancelDrawing();
    m_flashBeats = 0;
    m_flashItem->setVisible(false);
    m_flashTimer.stop();
    // Looks at the list anew each time, so it stays right if deleting one control removes others.
    // The layers go after the controls that refer to them.
    while (!m_controls.isEmpty())
        DeleteControl(m_controls.last());
    qDeleteAll(m_layers);
    m_layers.clear();
    m_activeLayer = nullptr;
    // The names are copied first, because SetUserData removes entries from the table.
    const QStringList names = m_userData.keys();
    for (const QString& name : names)
        SetUserData(name, nullptr);
    m_loading = wasLoading;
    emit LayersChanged();
}

// --- the pointer ---

QPoint TVeskoraFlexPanel::DocPointAt(QPoint viewPos) const {
    return TFlexControl::SceneToDoc(mapToScene(viewPos));
}

// A left press is tried in order: start an armed drawing, resize the current control, select and
// perhaps move the control hit. Resizing comes before the hit test because the corner's reach
// extends outside the control, where ControlAt would find another one or nothing.
void TVeskoraFlexPanel::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QGraphicsView::mousePressEvent(event);
    const QPoint doc = DocPointAt(event->position().toPoint());
    m_dragStart = doc;
    if (m_designMode && !m_drawingClass.isEmpty()) {
        m_drag = TDrag::Draw;
        m_rubberItem->setRect(QRectF(TFlexControl::DocToScene(doc), QSizeF()));
        m_rubberItem->setVisible(true);
        return;
    }
    if (m_designMode && m_current) {
        const QRect r = m_current->DocRect();
        // Screen pixels in document units, so the reach looks the same at any zoom: 6 pixels are 3
        // scene units at 200 percent and 12 at 50.
        const double handle = HandlePixels * MapFile::UnitsPerPixel * 100.0 / m_scale;
        // The distance is the sum of both axes, hence the doubling: 6 pixels right and 6 down is
        // just within reach. Bit 4 of EditHandles permits resizing, bit 1 below permits moving.
        if ((doc - r.bottomRight()).manhattanLength() <= handle * 2 && (m_current->EditHandles() & 4)) {
            m_drag = TDrag::Resize;
            m_dragStartRect = r;
            return;
        }
    }
    TFlexControl* control = ControlAt(doc);
    SetCurrentControl(control);
    if (m_designMode && control && (control->EditHandles() & 1)) {
        const TFlexLayer* layer = control->Layer();
        // Prop gives 0 for a missing property, so a layer without "Moveable" holds its controls in
        // place; a control without a layer can be moved.
        if (!layer || layer->Prop(QStringLiteral("Moveable")) != 0) {
            m_drag = TDrag::Move;
            m_dragStartRect = control->DocRect();
        }
    }
}

void TVeskoraFlexPanel::mouseMoveEvent(QMouseEvent* event) {
    const QPoint doc = DocPointAt(event->position().toPoint());
    switch (m_drag) {
    case TDrag::Draw:
        m_rubberItem->setRect(
            QRectF(TFlexControl::DocToScene(m_dragStart), TFlexControl::DocToScene(doc)).normalized());
        return;
    case TDrag::Move:
        if (m_current) {
            // Reckoned from the press, not from the last event, so nothing adds up over many
            // moves: left 40, pressed at 100 and now at 130 gives 70.
            m_current->LeftProp->Set(m_dragStartRect.left() + doc.x() - m_dragStart.x());
            m_current->TopProp->Set(m_dragStartRect.top() + doc.y() - m_dragStart.y());
        }
        return;
    case TDrag::Resize:
        if (m_current) {
            m_current->WidthProp->Set(qMax(1, m_dragStartRect.width() + doc.x() - m_dragStart.x()));
            m_current->HeightProp->Set(qMax(1, m_dragStartRect.height() + doc.y() - m_dragStart.y()));
        }
        return;
    case TDrag::None:
        break;
    }
    // Reached without a drag in progress, so controls passed over while dragging are not
    // highlighted.
    HoverAt(doc);
    QGraphicsView::mouseMoveEvent(event);
}

void TVeskoraFlexPanel::mouseReleaseEvent(QMouseEvent* event) {
    const TDrag drag = m_drag;
    m_drag = TDrag::None;
    if (drag == TDrag::Draw) {
        m_rubberItem->setVisible(false);
        // Dragged either way: the two corners span the control.
        const QPoint end = DocPointAt(event->position().toPoint());
        const QPoint from(qMin(m_dragStart.x(), end.x()), qMin(m_dragStart.y(), end.y()));
        // Built from a size, since a QRect made from two corner points counts both ends: from 10
        // to 40 is 30 wide here, not 31. A plain click gives size 0, which FinishDrawing takes as
        // "keep the class's size".
        FinishDrawing(QRect(from, QSize(qAbs(end.x() - m_dragStart.x()), qAbs(end.y() - m_dragStart.y()))));
        return;
    }
    QGraphicsView::mouseReleaseEvent(event);
}

void TVeskoraFlexPanel::contextMenuEvent(QContextMenuEvent* event) {
    TFlexControl* control = ControlAt(DocPointAt(event->pos()));
    if (!control || !m_popup) return;
    if (PreparePopup(control)) m_popup->popup(event->globalPos());
}

void TVeskoraFlexPanel::wheelEvent(QWheelEvent* event) {
    // Without Ctrl the wheel scrolls as in any view. With it, a purely sideways turn has a
    // vertical delta of 0 and does nothing.
    if (!(event->modifiers() & Qt::ControlModifier)) return QGraphicsView::wheelEvent(event);
    if (event->angleDelta().y() > 0)
        ZoomIn();
    else if (event->angleDelta().y() < 0)
        ZoomOut();
}

void TVeskoraFlexPanel::keyPressEvent(QKeyEvent* event) {
    // Also works in the middle of a drag: CancelDrawing resets m_drag, so the release that follows
    // creates no control.
    if (event->key() == Qt::Key_Escape && !m_drawingClass.isEmpty()) {
        CancelDrawing();
        return;
    }
    if (event->key() == Qt::Key_Delete && m_designMode && m_current) {
        // ControlDestroyed clears m_current, so pressing the key again does not reach a deleted
        // control.
        DeleteControl(m_current);
        return;
    }
    QGraphicsView::keyPressEvent(event);
}
