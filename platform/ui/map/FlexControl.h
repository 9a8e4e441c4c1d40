#pragma once

#include "core/MapSchema.h"
#include "ui/UiExport.h"
#include "ui/map/FlexProps.h"

#include <QGraphicsObject>
#include <QPainterPath>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>
#include <functional>

class TVeskoraFlexPanel;
class TFlexLayer;

// A control on a map: a scene item with a named property list. Position and size are in document
// units (MapFile::UnitsPerPixel per pixel at scale 100). Subclasses add their properties in
// CreateProperties and react to changes in PropChanged; the kit calls them in this order:
// constructor, CreateProperties, ControlCreate, ... ControlDestroy, destructor.
class VESKORA_UI_EXPORT TFlexControl : public QGraphicsObject {
    Q_OBJECT
public:
    explicit TFlexControl(TVeskoraFlexPanel* panel);
    ~TFlexControl() override;

    TVeskoraFlexPanel* Panel() const { return m_panel; }
    // The class name the control was registered and is stored under.
    const QString& ClassName() const { return m_className; }
    TFlexPropList& Props() { return m_props; }
    const TFlexPropList& Props() const { return m_props; }

    // --- the kit's own properties, in this order ---
    TFlexStrProp* NameProp;
    TFlexIntProp* LeftProp;
    TFlexIntProp* TopProp;
    TFlexIntProp* WidthProp;
    TFlexIntProp* HeightProp;
    // 0 opaque .. 100 invisible.
    TFlexIntProp* TransparencyProp;
    TFlexStrProp* LayerProp;
    // A text of the operator's own for the control (kept with the map).
    TFlexStrProp* ReferenceProp;
    TFlexStrProp* HintProp;
    TFlexBoolProp* ShowHintProp;
    TFlexBoolProp* VisibleProp;

    QString Name() const { return NameProp->Get(); }
    void SetName(const QString& name) { NameProp->Set(name); }
    QRect DocRect() const;
    void SetDocRect(const QRect& rect);
    TFlexLayer* Layer() const;
    void SetLayer(TFlexLayer* layer);
    bool ControlVisible() const { return VisibleProp->Get(); }
    void SetControlVisible(bool visible) { VisibleProp->Set(visible); }

    // --- what subclasses change ---
    // Called after a property's value changed (the kit's handling first, then a subclass's).
    virtual void PropChanged(TFlexProp* prop);
    // Whether the map stores this property now.
    virtual bool PropStored(TFlexProp* prop) const { return prop->Stored(); }
    // Draws the control into rect (item coordinates, the control's whole area).
    virtual void Paint(QPainter& painter, const QRectF& rect);
    // Hit test in document units; the kit's rule is the rectangle.
    virtual bool IsPointInside(QPoint docPoint) const;
    // Points other controls may link to, in document units relative to the control's top left.
    virtual int DefaultLinkPointCount() const { return 0; }
    virtual QPoint DefaultLinkPoint(int index) const;
    // Which handles design mode offers: 1 move, 2 resize by the sides, 4 resize by the corners.
    virtual int EditHandles() const { return 7; }
    // One beat of the blinker while the control is registered with it.
    virtual void Blink() {}

    // --- QGraphicsItem ---
    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    // The scene pixel of a document point and back.
    static QPointF DocToScene(QPoint p);
    static QPoint SceneToDoc(QPointF p);

signals:
    void PropertyChanged(TFlexProp* prop);

protected:
    // Inside the panel's update bracket: queues the control for BracketEnded and answers true;
    // outside one it answers false and the caller does its work at once.
    bool DeferToBracketEnd();
    // The bracket the control was queued in ended: the control catches up on what it put off.
    virtual void BracketEnded() {}
    virtual void CreateProperties() {}
    virtual void ControlCreate() {}
    virtual void ControlDestroy() {}

private:
    friend class TVeskoraFlexPanel;
    friend class TFlexControlRegistry;
    friend class TFlexProp;
    void PropChangedByKit(TFlexProp* prop);
    // Brings the scene item in line with every property (added to a panel, a layer shown or hidden).
    void UpdateItem();
    // Brings the item in line with one changed property: only what that property shows is touched,
    // and inside the panel's update bracket the tooltip and the repaint wait for its end.
    void UpdateItemFor(TFlexProp* prop);
    void RequestRepaint();
    void UpdateToolTip();
    // What the panel's bracket held back: the tooltip and one repaint.
    void FlushPending();

    TVeskoraFlexPanel* m_panel;
    QString m_className;
    TFlexPropList m_props;
    bool m_created = false;
    bool m_toolTipPending = false;
    bool m_repaintPending = false;
    // In the panel's list of controls to update when its bracket ends.
    bool m_queued = false;
};

// Control classes by name, so maps store and restore them. A plug-in registers its classes when
// it starts and unregisters them when it ends.
class VESKORA_UI_EXPORT TFlexControlRegistry {
public:
    using TFactory = std::function<TFlexControl*(TVeskoraFlexPanel*)>;
    static void Register(const QString& className, TFactory factory);
    static void Unregister(const QString& className);
    static bool IsRegistered(const QString& className);
    static QStringList ClassNames();
    // A new control of the class, its properties created and ControlCreate run; none for an unknown
    // class. It is not on the panel until TVeskoraFlexPanel::AddControl.
    static TFlexControl* Create(const QString& className, TVeskoraFlexPanel* panel);
    // The class as the map check without widgets knows classes (MapSchema): its properties with
    // their kinds and the layer a new control is on, read from a control made for the purpose.
    // An unknown class gives an empty name.
    static MapSchema::TClassSpec Describe(const QString& className, TVeskoraFlexPanel* panel);
};

// One object offered for linking a control: the text the operator picks it by and its id.
struct TFlexLinkChoice {
    QString Name;
    qint32 Id = -1;
    friend bool operator==(const TFlexLinkChoice&, const TFlexLinkChoice&) = default;
};

// What a control linked to a system object offers the host.
class IFlexMapObject {
public:
    virtual ~IFlexMapObject() = default;
    // The objects offered for linking, by their names and ids.
    virtual void GetLinkList(QList<TFlexLinkChoice>& choices) = 0;
    // The index of the linked object in that list, found by its id; -1 when it is not there.
    virtual int LinkIndex(const QList<TFlexLinkChoice>& choices) = 0;
    virtual void UpdateState() = 0;
    virtual void LinkChanged() = 0;
    virtual TFlexStateProp* StateProp() = 0;
    virtual TFlexLinkProp* LinkProp() = 0;
    virtual void SetSecondFlag(bool value) = 0;
    // The region that counts as hovering over the control in rect (scene pixels).
    virtual QPainterPath HoverRegion(const QRectF& rect) = 0;
};

// What a control that reacts to the pointer offers the host.
class IFlexPointer {
public:
    virtual ~IFlexPointer() = default;
    // A cursor code: 0 the default, -21 the hand.
    virtual int Cursor() = 0;
    virtual void SetHighlight(bool highlight) = 0;
};

namespace FlexCursor {
constexpr int Default = 0;
constexpr int Hand = -21;
} // namespace FlexCursor

#define IFlexMapObject_iid "{CE920A30-6C9B-45E7-B573-6931A0CD51D0}"
#define IFlexPointer_iid "{471952C3-36DC-4001-AD31-085A729E739E}"
Q_DECLARE_INTERFACE(IFlexMapObject, IFlexMapObject_iid)
Q_DECLARE_INTERFACE(IFlexPointer, IFlexPointer_iid)
