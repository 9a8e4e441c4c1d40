#pragma once

#include "core/MapFile.h"
#include "ui/UiExport.h"
#include "ui/map/FlexBlinker.h"
#include "ui/map/FlexControl.h"
#include "ui/map/FlexLayer.h"
#include "ui/map/FlexPicture.h"

#include <QGraphicsView>
#include <QHash>
#include <QList>
#include <QMenu>
#include <QPointer>
#include <QString>
#include <QTimer>

class QGraphicsPixmapItem;
class QGraphicsRectItem;
class QGraphicsScene;

class TMemoryStream;
class TVeskoraFlexPanel;

// What the panel asks of the host around it: the host passes these on to its plug-ins.
class VESKORA_UI_EXPORT IFlexPanelHost {
public:
    virtual ~IFlexPanelHost();
    // A notification ("DrawingStart", "DrawingDone", "LayerDeleting", "LayerRenaming",
    // "MapControlMenuPopup"); false when a listener refused the operation (a silent abort).
    virtual bool PanelNotify(TVeskoraFlexPanel* panel, const QString& name, QObject* data) = 0;
    // Saving: append the plug-ins' sections to stream. Loading: stream holds the map's sections.
    virtual void PanelMapSection(TVeskoraFlexPanel* panel, TMemoryStream& stream, bool saving) = 0;
    // The pointer moved onto another control (none: off every control).
    virtual void PanelHover(TVeskoraFlexPanel* panel, TFlexControl* control) = 0;
    // User data going away; true when a plug-in took care of the object, else the panel deletes it.
    virtual bool PanelUserDataFree(TVeskoraFlexPanel* panel, const QString& name, QObject* object) = 0;
};

// The map panel: a floor plan with named layers and controls on Qt's graphics view. In design
// mode the operator selects, moves, resizes and draws controls; in run mode controls only show
// their state and answer the pointer. Maps are read and written as TMapDocument.
class VESKORA_UI_EXPORT TVeskoraFlexPanel : public QGraphicsView {
    Q_OBJECT
public:
    explicit TVeskoraFlexPanel(QWidget* parent = nullptr);
    ~TVeskoraFlexPanel() override;

    void SetHost(IFlexPanelHost* host) { m_host = host; }
    IFlexPanelHost* Host() const { return m_host; }
    QGraphicsScene* Scene() const { return m_scene; }

    // --- the document ---
    // An empty map of this size in document units, with one layer.
    void NewMap(qint64 width, qint64 height);
    qint64 DocWidth() const { return m_docWidth; }
    qint64 DocHeight() const { return m_docHeight; }
    void SetDocSize(qint64 width, qint64 height);
    const QString& UnitsName() const { return m_unitsName; }
    void SetUnitsName(const QString& units) { m_unitsName = units; }
    // Percent: 100 shows a document pixel as a screen pixel. A scale set or a zoom ends fitting.
    int Scale() const { return m_scale; }
    void SetScale(int percent);
    void ZoomIn();
    void ZoomOut();
    // Shows the whole page in the view, and keeps it so as the view changes size until the
    // operator zooms. A map opens fitted; a view not laid out yet fits once it is.
    void ZoomToFit();
    bool FitsView() const { return m_fitToView; }
    // Document units to screen pixels at the current scale.
    double ScaleValue(double docUnits) const;
    TFlexPicture& Background() { return m_background; }

    // --- layers ---
    int LayerCount() const { return int(m_layers.size()); }
    TFlexLayer* LayerAt(int index) const { return m_layers.at(index); }
    TFlexLayer* FindLayer(const QString& name) const;
    // A new layer; a name already taken gets a number.
    TFlexLayer* AddLayer(const QString& name);
    TFlexLayer* ActiveLayer() const { return m_activeLayer; }
    void SetActiveLayer(TFlexLayer* layer);
    // Asks the host ("LayerDeleting" / "LayerRenaming" with the layer active); false when refused.
    // Deleting a layer deletes its controls.
    bool DeleteLayer(TFlexLayer* layer);
    bool RenameLayer(TFlexLayer* layer, const QString& name);

    // --- controls ---
    const QList<TFlexControl*>& Controls() const { return m_controls; }
    TFlexControl* FindControl(const QString& name) const;
    // Takes the control (made by TFlexControlRegistry::Create) onto the panel; a control without a
    // layer goes to the active layer, one without a name gets a free one.
    void AddControl(TFlexControl* control);
    // Runs ControlDestroy and frees it.
    void DeleteControl(TFlexControl* control);
    TFlexControl* CurrentControl() const { return m_current; }
    void SetCurrentControl(TFlexControl* control);
    // The topmost visible control under a document point.
    TFlexControl* ControlAt(QPoint docPoint) const;
    // The controls linked to a system object (their "Link" property).
    QList<TFlexControl*> ControlsLinkedTo(int objectId) const;
    // Looks every link up again (the host's objects were reloaded).
    void RelinkAll();

    // --- the update bracket ---
    // Inside the bracket a control's tooltip and repaint wait for its end, so a control changed
    // many times in one batch (a storm of status records) is updated once. Brackets nest.
    void BeginUpdate();
    void EndUpdate();
    int UpdateCount() const { return m_updateCount; }
    // A bracket for a batch of changes from outside (the host's events): opened unless one is, and
    // closed by EndBatch or, should that not come, when the event loop runs next (whichever batch
    // is open then).
    void BeginBatch();
    void EndBatch();
    bool BatchOpen() const { return m_batchOpen; }

    // --- modes ---
    bool DesignMode() const { return m_designMode; }
    void SetDesignMode(bool design);
    bool Modified() const { return m_modified; }
    void SetModified(bool modified);

    // --- drawing: the next drag in design mode creates a control of this class ---
    // Raises "DrawingStart"; false when the class is unknown or a listener refused.
    bool StartDrawing(const QString& className);
    void CancelDrawing();
    const QString& DrawingClass() const { return m_drawingClass; }
    // Creates a control of the drawing class over rect (document units), as a drag does; raises
    // "DrawingDone" and ends the drawing. None when no drawing was started.
    TFlexControl* FinishDrawing(const QRect& docRect);

    // --- the control popup ---
    void SetControlPopup(QMenu* menu) { m_popup = menu; }
    QMenu* ControlPopup() const { return m_popup; }
    // Makes the control current and raises "MapControlMenuPopup" with it; true when the popup may
    // be shown.
    bool PreparePopup(TFlexControl* control);
    // The popup of a control as the keyboard opens it: prepared, then shown over the control's
    // middle. False when there is no popup or it may not be shown.
    bool PopupControl(TFlexControl* control);

    // --- hover ---
    TFlexControl* HoverControl() const { return m_hover; }
    // What a pointer move over this document point does: highlight, cursor, the host's hook.
    void HoverAt(QPoint docPoint);

    // --- user data by name: the panel owns the objects ---
    QObject* UserData(const QString& name) const { return m_userData.value(name); }
    // Replaces (and frees) what the name held; none removes the name.
    void SetUserData(const QString& name, QObject* object);
    QStringList UserDataNames() const { return m_userData.keys(); }

    // --- the blinker and bringing into view ---
    TFlexBlinker& Blinker() { return m_blinker; }
    // Scrolls the control into view, makes it current and, when flashing, outlines it a few times.
    void ShowControl(TFlexControl* control, bool flashing);
    // Beats of the outline still to come (0: not flashing), and one beat as the timer runs it.
    int FlashBeatsLeft() const { return m_flashBeats; }
    bool FlashOutlineShown() const;
    void FlashBeat();
    static constexpr int FlashBeats = 6;

    // --- reading and writing ---
    TMapDocument SaveDocument();
    // Replaces the map. A map that does not read (an unknown control class, a bad property, a
    // background that is no picture) raises and the map shown before stays as it was. The
    // plug-ins' sections are read after the map is in place.
    void LoadDocument(const TMapDocument& doc);
    QByteArray SaveToBytes() { return SaveDocument().ToBytes(); }
    void LoadFromBytes(const QByteArray& bytes) { LoadDocument(TMapDocument::FromBytes(bytes)); }
    // Removes every control, layer and user data.
    void ClearMap();

signals:
    void DesignModeChanged(bool design);
    void ModifiedChanged(bool modified);
    void CurrentControlChanged(TFlexControl* control);
    void LayersChanged();
    void MapLoaded();
    // A control came onto the panel or left it (not while a map loads: MapLoaded follows).
    void ControlsChanged();
    void DrawingChanged(const QString& className);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void ApplyScale(int percent);
    // Fits now when the view has its size; else the next resize or show does.
    void FitWhenLaidOut();
    friend class TFlexControl;
    void ControlPropChanged(TFlexControl* control, TFlexProp* prop);
    void ControlDestroyed(TFlexControl* control);
    void QueueControlUpdate(TFlexControl* control);
    void UpdateBackground();
    void UpdateLayerItems(TFlexLayer* layer);
    QString FreeControlName(const QString& className) const;
    QPoint DocPointAt(QPoint viewPos) const;

    IFlexPanelHost* m_host = nullptr;
    QGraphicsScene* m_scene;
    QGraphicsPixmapItem* m_backgroundItem = nullptr;
    QGraphicsRectItem* m_pageItem = nullptr;
    QGraphicsRectItem* m_flashItem = nullptr;
    QGraphicsRectItem* m_rubberItem = nullptr;
    TFlexPicture m_background;
    qint64 m_docWidth = 0;
    qint64 m_docHeight = 0;
    QString m_unitsName = QStringLiteral("px");
    int m_scale = 100;
    bool m_fitToView = false;
    QList<TFlexLayer*> m_layers;
    TFlexLayer* m_activeLayer = nullptr;
    QList<TFlexControl*> m_controls;
    TFlexControl* m_current = nullptr;
    TFlexControl* m_hover = nullptr;
    bool m_designMode = false;
    bool m_modified = false;
    bool m_loading = false;
    QString m_drawingClass;
    QPoint m_dragStart;
    QRect m_dragStartRect;
    enum class TDrag { None, Draw, Move, Resize } m_drag = TDrag::None;
    QPointer<QMenu> m_popup;
    QHash<QString, QObject*> m_userData;
    TFlexBlinker m_blinker;
    int m_updateCount = 0;
    bool m_batchOpen = false;
    QList<TFlexControl*> m_pendingControls;
    int m_flashBeats = 0;
    QTimer m_flashTimer;
    QPointer<TFlexControl> m_flashControl;
};
