/*
 * Turns a fixed table of buildings into stored maps: each entry's picture is read from the
 * compiled-in resources, its doors become controls, and the finished document goes to the map
 * store. The doors are tied to nodes by name through the caller's lookup, so the nodes have to be
 * in the store before the maps are added. A missing picture or an unknown door name throws, and
 * the maps after it are not stored.
 */
#include "DemoMaps.h"

#include "MapStore.h"
#include "core/Exceptions.h"
#include "core/MapFile.h"

#include <QFile>

namespace {

// Where a door stands on its floor plan: the middle of its opening, in the plan's pixels.
struct TPlacedDoor {
    // Looked up as it stands, so a door renamed in the site's data has to be renamed here too.
    const char* Node;
    int X, Y;
};

struct TDemoMap {
    const char* Name;
    const char* FloorPlan;
    int Width, Height; // of the plan, in its pixels
    std::initializer_list<TPlacedDoor> Doors;
};

const TDemoMap DemoMaps[] = {
    {"Peamaja",
     ":/floorplans/peamaja.svg",
     1200,
     800,
     {{"Peauks", 600, 740}, {"Fuajee uks", 600, 460}, {"Trepikoja uks", 1010, 380}}},
    {"Ladu",
     ":/floorplans/ladu.svg",
     1200,
     800,
     {{"Lao kontori uks", 360, 180}, {"Lao sisevärav", 920, 400}, {"Laadimisvärav", 1140, 400}}},
    {"Kontor",
     ":/floorplans/kontor.svg",
     1200,
     800,
     {{"Kontori peauks", 210, 742}, {"Serveriruum", 990, 360}, {"Nõupidamisruum", 590, 450}}},
};

// A door is drawn this many pixels wide and high at scale 100.
constexpr int DoorPixels = 44;

QByteArray FloorPlan(const char* path) {
    QFile file(QString::fromLatin1(path));
    if (!file.open(QIODevice::ReadOnly))
        throw EBugCheckError(QStringLiteral("Demo floor plan %1 missing").arg(QLatin1String(path)));
    return file.readAll();
}

// x and y are the centre of the door, while the control is placed by its corner: at 600, 740 half
// of the 44 pixels is taken off, which gives 578, 718 before the change to the kit's units.
TMapControl Door(const QString& name, qint32 nodeId, int x, int y) {
    // Positions and sizes are the kit's integer properties.
    constexpr qint32 u = MapFile::UnitsPerPixel;
    TMapControl door;
    door.ClassName = QStringLiteral("TAccessDoor");
    door.Props = {
        {QStringLiteral("Name"), name},
        {QStringLiteral("Left"), qint32((x - DoorPixels / 2) * u)},
        {QStringLiteral("Top"), qint32((y - DoorPixels / 2) * u)},
        {QStringLiteral("Width"), qint32(DoorPixels * u)},
        {QStringLiteral("Height"), qint32(DoorPixels * u)},
        {QStringLiteral("Link"), nodeId},
    };
    return door;
}

} // namespace

void AddDemoMaps(TSiteStore& store, const std::function<qint32(const QString& name)>& idOf) {
    TMapStore maps(store);
    for (const TDemoMap& plan : DemoMaps) {
        TMapDocument map;
        // Widened first, so that the product is worked out in 64 bits.
        map.Width = qint64(plan.Width) * MapFile::UnitsPerPixel;
        map.Height = qint64(plan.Height) * MapFile::UnitsPerPixel;
        map.Background = FloorPlan(plan.FloorPlan);
        map.Layers = {{QStringLiteral("Doors"), true, {}}};
        for (const TPlacedDoor& door : plan.Doors) {
            const QString name = QString::fromUtf8(door.Node);
            const qint32 id = idOf(name);
            if (id == 0) throw EBugCheckError(QStringLiteral("Demo door %1 missing").arg(name));
            map.Controls.append(Door(name, id, door.X, door.Y));
        }
        maps.Store(0, QString::fromUtf8(plan.Name), map.ToBytes(), [](const QString&) {});
    }
}
