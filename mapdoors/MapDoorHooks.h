#pragma once

#include "ui/Bars.h"

#include <QObject>

class TCustomSysObject;
class TMemoryStream;
class TRegistry;

// The map doors' part of the plug-in: the door class registered with the map kit, the items of
// the drawing bars (doors shown or hidden, drawing a door, the default icons), the layer "Doors",
// the list of nodes a door can be linked to, the map's own icons in the plug-in's map section and
// the door-icon settings. The plug-in object creates it and hands it its map hooks; at creation
// its items move into the host's bars, and grMainToolbar switches them as a whole.
class TMapDoorHooks : public QObject {
    Q_OBJECT
public:
    explicit TMapDoorHooks(QObject* parent = nullptr);
    ~TMapDoorHooks() override;

    // The item of that name; a name it lacks is an internal error.
    TBarItem* Item(const QString& name) const;
    const TBarTable& Items() const { return m_items; }
    TBarItemGroup& grMainToolbar() { return m_grMainToolbar; }
    void UpdateEnabled(const TBarAccess& access);

    // --- the plug-in's map hooks ---
    void DoMapChanged(QObject* panel);
    // "DrawingStart", "LayerDeleting"/"LayerRenaming" and "MapControlMenuPopup"; other names are
    // not the map doors'.
    void Notify(const QString& name, QObject* data);
    // Closes the batch a door's status record opened on the map panel.
    void EndMapBatch();
    void HandleMapSection(QObject* panel, TMemoryStream& stream, bool saving);
    bool HandleUserDataFree(const QString& name, QObject* object);
    // "Show doors" and "Door icons", in the plug-in's settings key the registry has open.
    void HandleSettings(TRegistry& registry, bool saving);

    // The current map gets its layer "Doors" if it lacks one; that layer is marked as the doors'.
    void EnsureDoorLayer(QObject* panel);
    // Shows or hides the layer "Doors" as bbDoorsVisible says, on a map in run mode.
    void ApplyDoorsVisible();
    // Fills the list of nodes a door can be linked to: door nodes, or every node while offline.
    void RefillDoorChoiceList();
    // The system object behind the current control of the map, when that is a linked door.
    TCustomSysObject* DoorUnderPopup() const;
    void StartDrawingDoor();
    // Asks for a picture file and makes it the default door icons.
    void ChooseDefaultDoorIcons();

private:
    void MergeIntoHost();

    TBarTable m_items{"TMapDoorHooks"};
    TBarItemGroup m_grMainToolbar{QStringLiteral("grMainToolbar")};
};
