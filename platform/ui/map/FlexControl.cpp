/*
 * Holds the base of map controls and the table that creates them by class name. Create runs the
 * factory, then CreateProperties and ControlCreate. From then on a changed property enters through
 * PropChangedByKit, which updates the scene item, then tells the subclass, the signal's listeners
 * and the panel. While the panel's update count is above zero, tooltips and repaints from such
 * changes are only marked pending and the control is queued; FlushPending settles them afterwards.
 * Positions and sizes are kept in document units and divided by MapFile::UnitsPerPixel for the
 * scene.
 */
#include "ui/map/FlexControl.h"

#include "core/Exceptions.h"
#include "core/MapFile.h"
#include "ui/map/VeskoraFlexPanel.h"

#include <QHash>
#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <memory>

namespace {

// Built on first use, so a class may register during static initialization whatever order the
// files are initialized in.
QHash<QString, TFlexControlRegistry::TFactory>& Factories() {
    static QHash<QString, TFlexControlRegistry::TFactory> factories;
    return factories;
}

} // namespace

TFlexControl::TFlexControl(TVeskoraFlexPanel* panel) : m_panel(panel) {
    NameProp = m_props.Add<TFlexStrProp>(this, QStringLiteral("Name"));
    LeftProp = m_props.Add<TFlexIntProp>(this, QStringLiteral("Left"));
    TopProp = m_props.Add<TFlexIntProp>(this, QStringLiteral("Top"));
    WidthProp = m_props.Add<TFlexIntProp>(this, QStringLiteral("Width"), 10 * MapFile::UnitsPerPixel);
    HeightProp = m_props.Add<TFlexIntProp>(this, QStringLiteral("Height"), 10 * MapFile::UnitsPerPixel);
    TransparencyProp = m_props.Add<TFlexIntProp>(this, QStringLiteral("Transparency"));
    LayerProp = m_props.Add<TFlexStrProp>(this, QStringLiteral("Layer"));
    ReferenceProp = m_props.Add<TFlexStrProp>(this, QStringLiteral("Reference"));
    HintProp = m_props.Add<TFlexStrProp>(this, QStringLiteral("Hint"));
    ShowHintProp = m_props.Add<TFlexBoolProp>(this, QStringLiteral("ShowHint"));
    VisibleProp = m_props.Add<TFlexBoolProp>(this, QStringLiteral("Visible"), true);
    setAcceptHoverEvents(false);
    UpdateItem();
}

TFlexControl::~TFlexControl() {
    if (m_panel) m_panel->ControlDestroyed(this);
}

QRect TFlexControl::DocRect() const {
    return QRect(LeftProp->Get(), TopProp->Get(), WidthProp->Get(), HeightProp->Get());
}

// The four values are set one after another, so a listener may see a rectangle that is half old
// and half new. Width and height are raised to at least 1.
void TFlexControl::SetDocRect(const QRect& rect) {
    LeftProp->Set(rect.left());
    TopProp->Set(rect.top());
    WidthProp->Set(qMax(1, rect.width()));
    HeightProp->Set(qMax(1, rect.height()));
}

// Looked up by name on each call; the control holds no layer pointer that could go stale.
TFlexLayer* TFlexControl::Layer() const {
    return m_panel ? m_panel->FindLayer(LayerProp->Get()) : nullptr;
}

void TFlexControl::SetLayer(TFlexLayer* layer) {
    LayerProp->Set(layer ? layer->Name() : QString());
}

void TFlexControl::PropChangedByKit(TFlexProp* prop) {
    // Kept from going below the smallest size the kit draws.
    if (prop == WidthProp && WidthProp->Get() < 1) WidthProp->Set(1);
    if (prop == HeightProp && HeightProp->Get() < 1) HeightProp->Set(1);
    UpdateItemFor(prop);
    // Create sets m_created after CreateProperties, so a subclass is not told of changes while its
    // own property pointers may still be unset.
    if (m_created) PropChanged(prop);
    emit PropertyChanged(prop);
    if (m_panel) m_panel->ControlPropChanged(this, prop);
}

void TFlexControl::PropChanged(TFlexProp*) {}

void TFlexControl::UpdateItem() {
    prepareGeometryChange();
    setPos(DocToScene(QPoint(LeftProp->Get(), TopProp->Get())));
    // A transparency of 25 gives an opacity of 0.75; values outside 0 to 100 are bounded first, so
    // 130 gives 0.
    setOpacity(1.0 - qBound(0, TransparencyProp->Get(), 100) / 100.0);
    const TFlexLayer* layer = Layer();
    setVisible(VisibleProp->Get() && (!layer || layer->Visible()));
    UpdateToolTip();
    update();
}

void TFlexControl::UpdateItemFor(TFlexProp* prop) {
    // A status change of a linked control reaches here several times per record (state, frame,
    // hint); geometry, tooltip and visibility cost far more than a repaint request, so each is
    // redone only when its own property changed.
    if (prop == WidthProp || prop == HeightProp) {
        prepareGeometryChange();
    } else if (prop == LeftProp || prop == TopProp) {
        setPos(DocToScene(QPoint(LeftProp->Get(), TopProp->Get())));
    } else if (prop == TransparencyProp) {
        setOpacity(1.0 - qBound(0, TransparencyProp->Get(), 100) / 100.0);
    } else if (prop == VisibleProp || prop == LayerProp) {
        const TFlexLayer* layer = Layer();
        setVisible(VisibleProp->Get() && (!layer || layer->Visible()));
    } else if (prop == ShowHintProp || (prop == HintProp && ShowHintProp->Get())) {
        // A new hint while ShowHint is off needs nothing here, as the tooltip is empty then and
        // turning ShowHint on reads the current hint.
        if (m_panel && m_panel->UpdateCount() > 0) {
            m_toolTipPending = true;
            if (!m_queued) m_panel->QueueControlUpdate(this);
        } else {
            UpdateToolTip();
        }
    }
    RequestRepaint();
}

void TFlexControl::RequestRepaint() {
    if (m_panel && m_panel->UpdateCount() > 0) {
        m_repaintPending = true;
        if (!m_queued) m_panel->QueueControlUpdate(this);
        return;
    }
    update();
}

void TFlexControl::UpdateToolTip() {
    m_toolTipPending = false;
    const QString tip = ShowHintProp->Get() ? HintProp->Get() : QString();
    // Setting a tooltip goes through the item's change hooks; a text that came back to what it was
    // within a bracket leaves them alone.
    if (toolTip() != tip) setToolTip(tip);
}

bool TFlexControl::DeferToBracketEnd() {
    if (!m_panel || m_panel->UpdateCount() == 0) return false;
    if (!m_queued) m_panel->QueueControlUpdate(this);
    return true;
}

void TFlexControl::FlushPending() {
    // Cleared first so that work done in BracketEnded can queue the control again. The two flags
    // are tested after BracketEnded, so a tooltip or repaint it puts off is still settled in this
    // pass.
    m_queued = false;
    BracketEnded();
    if (m_toolTipPending) UpdateToolTip();
    if (m_repaintPending) {
        m_repaintPending = false;
        update();
    }
}

void TFlexControl::Paint(QPainter& painter, const QRectF& rect) {
    painter.setPen(QPen(Qt::darkGray, 0));
    painter.setBrush(QColor(0xE0, 0xE8, 0xF0));
    // An outline is drawn one pixel beyond the right and bottom of its rectangle; the shrink keeps
    // it inside the clip set in paint.
    painter.drawRect(rect.adjusted(0, 0, -1, -1));
}

bool TFlexControl::IsPointInside(QPoint docPoint) const {
    // QRect leaves out left + width: with Left 100 and Width 50, x from 100 to 149 is inside.
    return DocRect().contains(docPoint);
}

QPoint TFlexControl::DefaultLinkPoint(int) const {
    return {};
}

QRectF TFlexControl::boundingRect() const {
    return QRectF(0, 0, double(WidthProp->Get()) / MapFile::UnitsPerPixel,
                  double(HeightProp->Get()) / MapFile::UnitsPerPixel);
}

void TFlexControl::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    const QRectF rect = boundingRect();
    // Paired with restore() so that the clip and whatever pen or brush Paint leaves behind are
    // gone before the selection frame is drawn.
    painter->save();
    painter->setClipRect(rect);
    Paint(*painter, rect);
    painter->restore();
    if (m_panel && m_panel->DesignMode() && m_panel->CurrentControl() == this) {
        painter->setPen(QPen(QColor(0x20, 0x60, 0xD0), 0, Qt::DashLine));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(rect);
    }
}

QPointF TFlexControl::DocToScene(QPoint p) {
    return QPointF(double(p.x()) / MapFile::UnitsPerPixel, double(p.y()) / MapFile::UnitsPerPixel);
}

QPoint TFlexControl::SceneToDoc(QPointF p) {
    // Rounds, because the division in DocToScene can leave a fraction just under the whole unit,
    // which truncation would lower by one.
    return QPoint(qRound(p.x() * MapFile::UnitsPerPixel), qRound(p.y() * MapFile::UnitsPerPixel));
}

// --- the registry ---

void TFlexControlRegistry::Register(const QString& className, TFactory factory) {
    // A name registered again replaces its earlier factory.
    Factories().insert(className, std::move(factory));
}

void TFlexControlRegistry::Unregister(const QString& className) {
    Factories().remove(className);
}

bool TFlexControlRegistry::IsRegistered(const QString& className) {
    return Factories().contains(className);
}

QStringList TFlexControlRegistry::ClassNames() {
    QStringList names = Factories().keys();
    names.sort();
    return names;
}

TFlexControl* TFlexControlRegistry::Create(const QString& className, TVeskoraFlexPanel* panel) {
    const auto it = Factories().constFind(className);
    if (it == Factories().constEnd()) return nullptr;
    TFlexControl* control = (*it)(panel);
    if (!control) return nullptr;
    // The name is set before the hooks so that they can read ClassName(). These steps cannot sit
    // in the constructor, where virtual calls would not reach the subclass.
    control->m_className = className;
    control->CreateProperties();
    control->m_created = true;
    control->ControlCreate();
    return control;
}

MapSchema::TClassSpec TFlexControlRegistry::Describe(const QString& className, TVeskoraFlexPanel* panel) {
    using K = MapSchema::TPropKind;
    std::unique_ptr<TFlexControl> control(Create(className, panel));
    if (!control) return {};
    MapSchema::TClassSpec spec{className, {}, control->LayerProp->Get()};
    const TFlexPropList& props = control->Props();
    for (int i = 0; i < props.Count(); ++i) {
        const TFlexProp* p = props.At(i);
        // Int is only a starting value: the last test below raises for a property that matches
        // none of the kinds.
        MapSchema::TPropSpec prop{p->Name(), K::Int, 0};
        if (dynamic_cast<const TFlexBoolProp*>(p))
            prop.Kind = K::Bool;
        else if (dynamic_cast<const TFlexStrProp*>(p))
            prop.Kind = K::String;
        else if (const auto* state = dynamic_cast<const TFlexStateProp*>(p)) {
            prop.Kind = K::State;
            prop.StateCount = qint32(state->Items().size());
        } else if (dynamic_cast<const TFlexLinkProp*>(p))
            prop.Kind = K::Link;
        else if (dynamic_cast<const TPictureProp*>(p))
            prop.Kind = K::Picture;
        else if (!dynamic_cast<const TFlexIntProp*>(p))
            throw EBugCheckError(QStringLiteral("Property \"%1\" of %2 is of no kind a map check knows")
                                     .arg(p->Name(), className));
        spec.Props.append(prop);
    }
    control->ControlDestroy();
    // The control was never added to the panel, so its destructor must not report to it.
    control->m_panel = nullptr;
    return spec;
}
