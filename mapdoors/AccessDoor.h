#pragma once

#include "mapdoors/DoorState.h"
#include "model/MapDoorClass.h"
#include "ui/map/FlexControl.h"
#include "ui/map/FlexProps.h"

#include <QImage>
#include <QList>
#include <QPair>
#include <QString>
#include <array>

class QPainter;
class TCustomSysObject;
class TClientNode;
class TFlexPicture;

// The door's own picture: a strip of frames, one drawn at a time.
class TPictureProp2 : public TPictureProp {
public:
    using TPictureProp::TPictureProp;
    // The kit treats the picture as raster.
    bool GetIsRaster() const { return true; }
    // A new image holding only frame `frame` of the picture; a null image without a picture.
    QImage GetFrameBitmap(const TFlexPicture* graphic, int frame) const;
    // Draws frame `frame` into r: the whole picture scaled so that the frame covers r in width.
    void Draw2(QPainter& painter, const QRect& r, bool excludeTransparent, int frame) const;
};

// A door on a map: shows the state of the node it is linked to, blinks in alarm and brings itself
// into view when the alarm starts.
class TAccessDoor : public TFlexControl, public IFlexMapObject, public IFlexPointer {
    Q_OBJECT
    Q_INTERFACES(IFlexMapObject IFlexPointer)
public:
    // Declared from the class the service checks stored maps against.
    static constexpr const char* ClassNameText = MapDoorClass::ClassName;
    static constexpr const char* LayerName = MapDoorClass::LayerName;
    static constexpr int BlinkInterval = 350;

    explicit TAccessDoor(TVeskoraFlexPanel* panel);
    ~TAccessDoor() override;

    TPictureProp2* PictureProp() const { return m_picture; }
    // The frame drawn now (0..7).
    int FrameIndex() const { return m_frameIndex->Get(); }
    int State() const { return m_state->Get(); }

    // The linked node, none while unlinked or linked to what is not a node.
    TClientNode* Node() const;
    bool HasOwnPicture() const;
    bool Highlight() const { return m_highlight; }
    bool SecondFlag() const { return m_secondFlag; }

    // --- IFlexMapObject ---
    // The nodes offered for linking; a name that several carry shows its channel beside it.
    void GetLinkList(QList<TFlexLinkChoice>& choices) override;
    int LinkIndex(const QList<TFlexLinkChoice>& choices) override;
    void UpdateState() override;
    void LinkChanged() override;
    TFlexStateProp* StateProp() override { return m_state; }
    TFlexLinkProp* LinkProp() override { return m_link; }
    void SetSecondFlag(bool value) override { m_secondFlag = value; }
    QPainterPath HoverRegion(const QRectF& rect) override;
    // --- IFlexPointer ---
    int Cursor() override;
    void SetHighlight(bool highlight) override;

    // --- the kit's ---
    void PropChanged(TFlexProp* prop) override;
    bool PropStored(TFlexProp* prop) const override;
    void Paint(QPainter& painter, const QRectF& rect) override;
    int DefaultLinkPointCount() const override { return 9; }
    QPoint DefaultLinkPoint(int index) const override;
    int EditHandles() const override { return 7; }
    void Blink() override;

protected:
    void CreateProperties() override;
    void ControlCreate() override;
    void ControlDestroy() override;
    void BracketEnded() override;

private:
    void StopBlinking();
    bool DesignMode() const;
    // A status record of the linked node: its changes wait for the end of the host's batch.
    void StatusChanged();
    // "Name (state)", made once per state and name rather than per status record.
    QString HintText(int state);
    void UpdateHint();
    // The hint waits for the end of the host's batch: a storm changes a door's state many times.
    bool m_hintPending = false;
    std::array<QString, DoorStates::Count> m_hints;
    TPictureProp2* m_picture = nullptr;
    TFlexIntProp* m_frameIndex = nullptr;
    TFlexLinkProp* m_link = nullptr;
    TFlexStateProp* m_state = nullptr;
    bool m_highlight = false;
    bool m_secondFlag = false;
};

// Every door control that exists, in creation order.
const QList<TAccessDoor*>& AccessDoors();

// The nodes offered for linking a door: names with their nodes, filled when map drawing starts.
using TDoorChoiceList = QList<QPair<QString, TCustomSysObject*>>;
TDoorChoiceList& DoorChoiceList();

// Registers the door class with the map kit; undone by UnregisterAccessDoor.
void RegisterAccessDoor();
void UnregisterAccessDoor();

// Whether a status listener of a node is a door's link.
bool IsDoorListener(const ISysObjectListener* listener);
