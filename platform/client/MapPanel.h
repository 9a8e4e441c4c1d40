#pragma once

#include "ClientHost.h"
#include "ui/Bars.h"
#include "ui/map/VeskoraFlexPanel.h"

#include <QPointer>
#include <QWidget>

class QComboBox;
class QFrame;
class QLabel;
class TMapDoorList;
class TMapList;

// The main window's maps: the list of the service's maps and the map panel showing one of them,
// with the drawing and panel bars, which are this page's own ("Toolbars.Drawing",
// "Toolbars.DrawingTools", "Toolbars.PanelActions"). The first visit opens the chosen map, else
// the first of the list. It carries the panel's notifications and hooks to the
// plug-ins and answers the host's map calls. Maps travel through the service's map commands.
class TMapPanel : public QWidget, public IFlexPanelHost, public IHostMaps {
    Q_OBJECT
public:
    TMapPanel(TClientHost& host, QWidget* parent = nullptr);
    ~TMapPanel() override;

    TVeskoraFlexPanel* FlexPanel() const { return m_panel; }
    TMapList* List() const { return m_list; }
    TMapDoorList* DoorList() const { return m_doors; }
    // In design mode: the objects the current control can be linked to ("cbMapLink").
    QComboBox* LinkBox() const { return m_linkBox; }
    // A line above the map for what the operator should know but need not answer: an alarm on a
    // map that could not be opened for it. Empty while none is shown.
    QString Notice() const;
    TBarTable& Items() { return m_items; }
    // The map shown: its id at the service (0: a map not stored yet) and its name.
    qint32 MapId() const { return m_mapId; }
    const QString& MapName() const { return m_mapName; }

    // --- what the items do, without their prompts ---
    // Fetches the list again; false when the service refused (the failure is shown).
    bool ReloadList();
    // Shows a stored map. A map that does not read is refused with a message and the map shown
    // before stays. Unsaved changes are asked about first. True when it is shown.
    bool OpenMap(qint32 id);
    // A new empty map stored under the name, then shown.
    bool CreateMap(const QString& name);
    bool SaveMap();
    bool RenameMap(qint32 id, const QString& name);
    bool DeleteMap(qint32 id);
    // The floor plan of the shown map from a picture file; the document takes the picture's size.
    bool SetFloorPlan(const QString& fileName);
    // Leaving design mode with unsaved changes asks first; false when the operator stayed.
    bool SetDesignMode(bool design);
    // Links the current control, in design mode, to the object of the id (-1: unlinked), as the
    // link box's choice does. False without such a control.
    bool LinkCurrentControl(qint32 objectId);
    // The door in view because of its alarm while it still is in alarm (blinking): alarms on
    // other maps then leave the map as it is and show a notice.
    TFlexControl* HeldAlarm() const;
    // Removes the map shown; the window runs it before the plug-ins are freed.
    void ClearForShutdown();
    // With unsaved changes: asks to save (Yes saves, No drops them, Cancel keeps them); false
    // when the caller should not go on.
    bool AskUnsaved();

    // --- IFlexPanelHost ---
    bool PanelNotify(TVeskoraFlexPanel* panel, const QString& name, QObject* data) override;
    void PanelMapSection(TVeskoraFlexPanel* panel, TMemoryStream& stream, bool saving) override;
    void PanelHover(TVeskoraFlexPanel* panel, TFlexControl* control) override;
    bool PanelUserDataFree(TVeskoraFlexPanel* panel, const QString& name, QObject* object) override;

    // --- IHostMaps ---
    QObject* Panel() override { return m_panel; }
    void Prepare() override;
    bool Available() override;
    // The control of the open map linked to the object. An object only other maps show (a door
    // in alarm on another floor) gets none here; once the host's batch is over the panel asks
    // the service which map shows it and opens that map, or says so in a notice.
    QObject* ObjectOf(int objectId) override;
    void Show(QObject* mapObject, bool flashing) override;
    void StartDrawing(const QString& controlClass) override;

signals:
    // The map panel is to be shown (the window brings its page forward).
    void ShowRequested();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void OpenFirstMap();
    // Item handlers (the rows of the items table).
    void bbDesignModeClick();
    void bbSaveMapClick();
    void bbFloorPlanClick();
    void bbDeleteControlClick();
    void bbSelectToolClick();
    void bbNewMapClick();
    void bbOpenMapClick();
    void bbRenameMapClick();
    void bbDeleteMapClick();
    void bbReloadMapsClick();
    void bbZoomInClick();
    void bbZoomOutClick();
    void bbZoomFitClick();
    friend struct TMapPanelRows;

    QByteArray Execute(const QLatin1StringView& command, const QByteArray& payload);
    void MapChanged();
    void FollowAlarms();
    void FollowAlarm(const MapWire::TMapLinkRow& row);
    void ShowNotice(const QString& text);
    void UpdateLinkBox();
    void UpdateItems();
    bool MayDesign() const;

    TClientHost& m_host;
    TMapList* m_list;
    TVeskoraFlexPanel* m_panel;
    TBarTable m_items;
    TMapDoorList* m_doors;
    QLabel* m_linkLabel;
    QComboBox* m_linkBox;
    QList<TFlexLinkChoice> m_linkChoices;
    QFrame* m_noticeFrame;
    QLabel* m_notice;
    // Objects in alarm that no control of the open map shows, in the order they came.
    QList<qint32> m_pendingAlarms;
    QPointer<TFlexControl> m_heldAlarm;
    qint32 m_mapId = 0;
    qint32 m_mapRevision = 0; // the one the open map was loaded or stored at
    QString m_mapName;
    bool m_visited = false;
    // Shown once, with no map yet: the first map the list gives opens.
    bool m_firstMapWanted = false;
};
