#include "mapdoors/MapDoorHooks.h"

#include "core/Exceptions.h"
#include "core/MapFile.h"
#include "core/Registry.h"
#include "core/SysObjectList.h"
#include "mapdoors/AccessDoor.h"
#include "mapdoors/DoorImages.h"
#include "plugin/ClientObjects.h"
#include "plugin/SoyalAccess.h"
#include "ui/map/FlexPicture.h"
#include "ui/map/VeskoraFlexPanel.h"

namespace {

constexpr const char* DrawingBar = "Toolbars.Drawing";
constexpr const char* DrawingTools = "Toolbars.DrawingTools";
constexpr const char* PanelActions = "Toolbars.PanelActions";
// The host's action list, where its own windows find the drawing action.
constexpr const char* HostActions = "Actions";

const QString DoorsUserData = QStringLiteral("DOORS");
constexpr quint8 MapSectionVersion = 1;
// The layer property that marks the door layer as the doors' own.
const QString DoorLayerMark = QStringLiteral("Printable");

TVeskoraFlexPanel* PanelOf(QObject* panel) {
    return qobject_cast<TVeskoraFlexPanel*>(panel);
}

} // namespace

TMapDoorHooks::TMapDoorHooks(QObject* parent) : QObject(parent) {
    setObjectName(QStringLiteral("MapDoorHooks"));
    RegisterAccessDoor();

    using M = TMapDoorHooks;
    using R = TBarItemRow<M>;
    using K = TBarItemKind;
    static constexpr R rows[] = {
        R{.Name = "bbDoorsVisible",
          .Caption = QT_TRANSLATE_NOOP("TMapDoorHooks", "Näita/peida uksed"),
          .Hint = QT_TRANSLATE_NOOP("TMapDoorHooks", "Lülita uste nähtavust kaardil"),
          .Handler = &M::ApplyDoorsVisible,
          .Kind = K::Check,
          .Bar = DrawingBar,
          .Group = "grMainToolbar"},
        R{.Name = "actToolDrawDoor",
          .Caption = QT_TRANSLATE_NOOP("TMapDoorHooks", "Joonista uks"),
          .Hint = QT_TRANSLATE_NOOP("TMapDoorHooks", "Uks (Soyal)"),
          .Handler = &M::StartDrawingDoor,
          .Bar = HostActions},
        R{.Name = "bbToolNewDoor",
          .Caption = QT_TRANSLATE_NOOP("TMapDoorHooks", "Joonista uks"),
          .Hint = QT_TRANSLATE_NOOP("TMapDoorHooks", "Uks (Soyal)"),
          .Handler = &M::StartDrawingDoor,
          .Bar = DrawingTools},
        R{.Name = "bbLoadDoorIcons",
          .Caption = QT_TRANSLATE_NOOP("TMapDoorHooks", "Uste ikoonid"),
          .Hint = QT_TRANSLATE_NOOP("TMapDoorHooks", "Lae uste ikoonid"),
          .BeginGroup = true,
          .Handler = &M::ChooseDefaultDoorIcons,
          .Bar = PanelActions},
    };
    m_items.Build(std::span<const R>(rows), this, this);
    m_items.Item(QStringLiteral("bbDoorsVisible"))->SetDown(true);
    for (TBarItem* item : m_items.InGroup(m_grMainToolbar.Name()))
        m_grMainToolbar.Add(item);

    MergeIntoHost();
}

TMapDoorHooks::~TMapDoorHooks() {
    UnregisterAccessDoor();
    DoorChoiceList().clear();
}

TBarItem* TMapDoorHooks::Item(const QString& name) const {
    return m_items.Item(name);
}

void TMapDoorHooks::UpdateEnabled(const TBarAccess& access) {
    m_items.UpdateEnabled(access);
}

void TMapDoorHooks::MergeIntoHost() {
    TSoyalAccess* plugin = SoyalAccess();
    if (!plugin) return;
    auto bar = [plugin](const char* name) {
        return qobject_cast<QWidget*>(plugin->Client_GetObject(QString::fromLatin1(name)));
    };
    if (QObject* actions = plugin->Client_GetObject(QString::fromLatin1(HostActions))) {
        for (TBarItem* item : m_items.OnBar(QString::fromLatin1(HostActions))) {
            item->setParent(actions);
            if (auto* w = qobject_cast<QWidget*>(actions)) w->addAction(item);
        }
    }
    for (const char* name : {DrawingTools, PanelActions}) {
        QWidget* target = bar(name);
        if (!target) continue;
        for (TBarItem* item : m_items.OnBar(QString::fromLatin1(name)))
            AddBarItem(target, item, item->BeginGroup());
    }
    // Another plug-in may have given the drawing bar its doors button already.
    if (QWidget* drawing = bar(DrawingBar);
        drawing && !FindBarItem(drawing, QStringLiteral("bbDoorsVisible")))
        AddBarItem(drawing, Item(QStringLiteral("bbDoorsVisible")), !drawing->actions().isEmpty());
}

// --- the plug-in's map hooks -----------------------------------------------------------------

void TMapDoorHooks::DoMapChanged(QObject* panel) {
    if (!panel) return;
    EnsureDoorLayer(panel);
    ApplyDoorsVisible();
}

void TMapDoorHooks::Notify(const QString& name, QObject* data) {
    TSoyalAccess* plugin = SoyalAccess();
    if (!plugin) return;
    if (name == QLatin1String("DrawingStart")) {
        EnsureDoorLayer(qobject_cast<TVeskoraFlexPanel*>(data) ? data : plugin->MapPanel());
        if (plugin->Available()) RefillDoorChoiceList();
    } else if (name == QLatin1String("LayerDeleting") || name == QLatin1String("LayerRenaming")) {
        // The panel makes the layer active before it asks, and passes the layer along.
        auto* panel = PanelOf(qobject_cast<TVeskoraFlexPanel*>(data) ? data : plugin->MapPanel());
        const TFlexLayer* layer = panel ? panel->ActiveLayer() : qobject_cast<TFlexLayer*>(data);
        if (layer && layer->Name() == QLatin1String(TAccessDoor::LayerName)) Abort();
    } else if (name == QLatin1String("MapControlMenuPopup")) {
        if (IDoorCommands* doors = plugin->DoorCommands()) {
            TVeskoraFlexPanel* panel = PanelOf(plugin->MapPanel());
            TFlexControl* door = panel ? panel->CurrentControl() : nullptr;
            doors->PrepareDoorCommands(DoorUnderPopup(), true, door ? door->Name() : QString());
        }
    }
}

void TMapDoorHooks::EndMapBatch() {
    TSoyalAccess* plugin = SoyalAccess();
    if (auto* panel = PanelOf(plugin ? plugin->MapPanel() : nullptr)) panel->EndBatch();
}

void TMapDoorHooks::HandleSettings(TRegistry& registry, bool saving) {
    TBarItem* doorsVisible = Item(QStringLiteral("bbDoorsVisible"));
    if (saving) {
        registry.WriteBool(QStringLiteral("Show doors"), doorsVisible->Down());
        if (DefaultDoorPictureReplaced())
            registry.WriteBinaryData(QStringLiteral("Door icons"), ReplacedDefaultDoorIcons());
        else
            registry.DeleteValue(QStringLiteral("Door icons"));
        return;
    }
    doorsVisible->SetDown(registry.ValueExists(QStringLiteral("Show doors"))
                              ? registry.ReadBool(QStringLiteral("Show doors"))
                              : true);
    // Icons kept from an earlier run that no longer read leave the embedded ones.
    try {
        SetDefaultDoorIcons(registry.ValueExists(QStringLiteral("Door icons"))
                                ? registry.ReadBinaryData(QStringLiteral("Door icons"))
                                : QByteArray());
    } catch (const EDisplayError&) {
        SetDefaultDoorIcons({});
    }
}

// --- the doors on the map --------------------------------------------------------------------

void TMapDoorHooks::EnsureDoorLayer(QObject* panelObject) {
    TVeskoraFlexPanel* panel = PanelOf(panelObject);
    if (!panel) return;
    const QString name = QString::fromLatin1(TAccessDoor::LayerName);
    TFlexLayer* layer = panel->FindLayer(name);
    if (!layer) layer = panel->AddLayer(name);
    layer->SetProp(DoorLayerMark, 1);
}

void TMapDoorHooks::ApplyDoorsVisible() {
    TSoyalAccess* plugin = SoyalAccess();
    TVeskoraFlexPanel* panel = PanelOf(plugin ? plugin->MapPanel() : nullptr);
    if (!panel || panel->DesignMode()) return;
    if (TFlexLayer* layer = panel->FindLayer(QString::fromLatin1(TAccessDoor::LayerName)))
        layer->SetVisible(Item(QStringLiteral("bbDoorsVisible"))->Down());
}

void TMapDoorHooks::RefillDoorChoiceList() {
    TSoyalAccess* plugin = SoyalAccess();
    if (!plugin) return;
    TDoorChoiceList& list = DoorChoiceList();
    TSysObjectList& objects = plugin->SysObjects();
    TSysObjectListLock lock(objects);
    list.clear();
    const bool online = plugin->Online();
    objects.ForEach<TClientNode>([&](TClientNode* node) {
        if (!online || node->IsDoorNode()) list.append({node->Name(), node});
    });
}

TCustomSysObject* TMapDoorHooks::DoorUnderPopup() const {
    TSoyalAccess* plugin = SoyalAccess();
    TVeskoraFlexPanel* panel = PanelOf(plugin ? plugin->MapPanel() : nullptr);
    auto* door = panel ? qobject_cast<TAccessDoor*>(panel->CurrentControl()) : nullptr;
    if (!door || door->LinkProp()->LinkId() == -1) return nullptr;
    return plugin->SysObjects().FindById(door->LinkProp()->LinkId());
}

void TMapDoorHooks::StartDrawingDoor() {
    if (TSoyalAccess* plugin = SoyalAccess())
        plugin->Client()->StartDrawing(QString::fromLatin1(TAccessDoor::ClassNameText));
}

void TMapDoorHooks::ChooseDefaultDoorIcons() {
    TSoyalAccess* plugin = SoyalAccess();
    if (!plugin) return;
    const QString file = plugin->Client()->OpenFileName(tr("Uste ikoonid"), DoorIconsFileFilter());
    if (!file.isEmpty()) LoadDefaultDoorIcons(file);
}

void TMapDoorHooks::HandleMapSection(QObject* panelObject, TMemoryStream& stream, bool saving) {
    TVeskoraFlexPanel* panel = PanelOf(panelObject);
    TSoyalAccess* plugin = SoyalAccess();
    if (!panel || !plugin) return;
    if (saving) {
        auto* picture = qobject_cast<TFlexPicture*>(panel->UserData(DoorsUserData));
        if (!picture) return;
        TMemoryStream body;
        body.WriteByte(MapSectionVersion);
        InjectPicture(body, picture->Data());
        WriteSectionHeader(stream, plugin->MapSection(), body.Size());
        stream.WriteBytes(body.Data());
        return;
    }
    const qint64 size = MapSectionSeek(stream, plugin->MapSection());
    if (size <= 0) return;
    const quint8 version = stream.ReadByte();
    if (version == 0) return;
    if (version != MapSectionVersion)
        throw EBugCheckError(QStringLiteral("Map section version does not match! Expected %1, found %2")
                                 .arg(MapSectionVersion)
                                 .arg(version));
    const QByteArray bytes = ExtractPicture(stream, size - 1);
    auto* picture = qobject_cast<TFlexPicture*>(panel->UserData(DoorsUserData));
    if (!picture) {
        picture = new TFlexPicture();
        panel->SetUserData(DoorsUserData, picture);
    }
    try {
        picture->SetData(bytes);
    } catch (...) {
        if (picture->IsEmpty()) panel->SetUserData(DoorsUserData, nullptr);
        throw;
    }
    if (picture->IsEmpty()) panel->SetUserData(DoorsUserData, nullptr);
}

bool TMapDoorHooks::HandleUserDataFree(const QString& name, QObject* object) {
    if (name != QLatin1String("DoorImages")) return false;
    auto* picture = qobject_cast<TFlexPicture*>(object);
    if (picture && !picture->IsVector()) delete picture;
    return true;
}
