#pragma once

#include "BufferProtocol.h"
#include "CoreExport.h"
#include "MemoryStream.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

// The map file: a floor plan with its layers, its controls and the plug-ins' own sections, as the
// service keeps it and the map panel reads it. It knows no widget, so the service can write maps
// too. The layout is in docs/map-format.md; every read is checked, and a truncated or malformed
// file raises EReadError before anything of it is used.
namespace MapFile {

// "VKMP" read as a little-endian Cardinal.
constexpr quint32 Magic = 0x504D4B56;
constexpr quint16 Version = 1;

// Tags of the file's sections, in the order they are written.
enum class TSectionTag : quint8 {
    Document = 1,
    Background = 2,
    Layers = 3,
    Controls = 4,
    PluginSections = 5,
    End = 0xFF,
};

// Caps a reader checks before it allocates: a map is a floor plan with its doors, never more.
constexpr int MaxLayers = 1000;
constexpr int MaxControls = 100000;
constexpr int MaxProperties = 1000;
constexpr qint64 MaxPictureBytes = 64ll * 1024 * 1024;

// Document units per screen pixel at scale 100: positions and sizes of controls are integers in
// these units.
constexpr int UnitsPerPixel = 1000;

} // namespace MapFile

// A value of a named property. Kinds are fixed so a file reads the same on every side.
// QVariant carries it: int, qint64, bool, double, QString or QByteArray (pictures).
struct VESKORA_CORE_EXPORT TMapProperty {
    QString Name;
    QVariant Value;
    friend bool operator==(const TMapProperty&, const TMapProperty&) = default;
};

struct VESKORA_CORE_EXPORT TMapLayer {
    QString Name;
    bool Visible = true;
    // The layer's integer property list, by name in the order of the kit.
    QList<QPair<QString, qint32>> Props;
    friend bool operator==(const TMapLayer&, const TMapLayer&) = default;
};

// One control: its registered class and its stored properties (those its class chose to store).
struct VESKORA_CORE_EXPORT TMapControl {
    QString ClassName;
    QList<TMapProperty> Props;
    const QVariant* Find(const QString& name) const;
    friend bool operator==(const TMapControl&, const TMapControl&) = default;
};

struct VESKORA_CORE_EXPORT TMapDocument {
    // The document's size in document units and the name of its units for the operator.
    qint64 Width = 0;
    qint64 Height = 0;
    QString UnitsName = QStringLiteral("px");
    // Percent at which the map opens.
    qint32 Scale = 100;
    // The floor plan as its file holds it (PNG, JPEG or SVG); empty without one.
    QByteArray Background;
    QList<TMapLayer> Layers;
    QList<TMapControl> Controls;
    // The plug-ins' sections as they wrote them: a run of WriteSectionHeader frames.
    QByteArray PluginSections;

    friend bool operator==(const TMapDocument&, const TMapDocument&) = default;

    void Write(TBufferProtocol& out) const;
    QByteArray ToBytes() const;
    // Reads one whole file from the position to the end of the stream. Raises EReadError with
    // what was wrong.
    static TMapDocument Read(TBufferProtocol& in);
    static TMapDocument FromBytes(const QByteArray& bytes);
};

// --- the plug-ins' sections inside TMapDocument::PluginSections ---

// Frames a plug-in's section: its section byte, then the body's size as Int64. The body follows.
VESKORA_CORE_EXPORT void WriteSectionHeader(TMemoryStream& stream, quint8 section, qint64 size);
// Walks the frames from the start of the stream to the one of this section byte and leaves the
// stream at its body. Gives the body's size, or -1 without such a section (the position is then
// at the end). A frame that runs past the end raises EReadError.
VESKORA_CORE_EXPORT qint64 MapSectionSeek(TMemoryStream& stream, quint8 section);

// A picture inside a section: Int32 byte count, then the picture file's bytes.
VESKORA_CORE_EXPORT void InjectPicture(TMemoryStream& stream, const QByteArray& picture);
// Reads what InjectPicture wrote within size bytes; a count that does not fit raises EReadError.
// Reads nothing and gives an empty picture when size is 0.
VESKORA_CORE_EXPORT QByteArray ExtractPicture(TMemoryStream& stream, qint64 size);

// The picture file's kind from its first bytes: "png", "jpg", "svg", "bmp", "svgz" for what gzip
// compressed (a drawing, if anything), or empty when unknown.
VESKORA_CORE_EXPORT QString PictureFormat(const QByteArray& picture);

// --- the service's map commands (names in WireNames::Command) ---
namespace MapWire {

struct VESKORA_CORE_EXPORT TMapListRow {
    qint32 Id = 0;
    QString Name;
    friend bool operator==(const TMapListRow&, const TMapListRow&) = default;
};

// The reply of "MapList": Int count, then (Int id, String name) rows.
struct VESKORA_CORE_EXPORT TMapListReply {
    QList<TMapListRow> Rows;
    friend bool operator==(const TMapListReply&, const TMapListReply&) = default;
    void Write(TBufferProtocol& out) const;
    static TMapListReply Read(TBufferProtocol& in);
};

// "MapLoad" and "MapDelete": the map's id.
struct VESKORA_CORE_EXPORT TMapIdRequest {
    qint32 Id = 0;
    friend bool operator==(const TMapIdRequest&, const TMapIdRequest&) = default;
    void Write(TBufferProtocol& out) const;
    static TMapIdRequest Read(TBufferProtocol& in);
};

// The reply of "MapLoad": the map file as a nested stream, then Int the revision it is stored at.
struct VESKORA_CORE_EXPORT TMapLoadReply {
    QByteArray Bytes;
    qint32 Revision = 0;
    friend bool operator==(const TMapLoadReply&, const TMapLoadReply&) = default;
    void Write(TBufferProtocol& out) const;
    static TMapLoadReply Read(TBufferProtocol& in);
};

// "MapStore": Int id (0 for a new map), Int the revision the map was loaded at (a new map's is not
// read), String name, the map file as a nested stream. A map stored at another revision since is
// refused. The reply is a TMapStoreReply.
struct VESKORA_CORE_EXPORT TMapStoreRequest {
    qint32 Id = 0;
    qint32 Revision = 0;
    QString Name;
    QByteArray Bytes;
    friend bool operator==(const TMapStoreRequest&, const TMapStoreRequest&) = default;
    void Write(TBufferProtocol& out) const;
    static TMapStoreRequest Read(TBufferProtocol& in);
};

// The reply of "MapStore": Int the map's id, Int the revision it is stored at now.
struct VESKORA_CORE_EXPORT TMapStoreReply {
    qint32 Id = 0;
    qint32 Revision = 0;
    friend bool operator==(const TMapStoreReply&, const TMapStoreReply&) = default;
    void Write(TBufferProtocol& out) const;
    static TMapStoreReply Read(TBufferProtocol& in);
};

// "MapRename": Int id, String name.
struct VESKORA_CORE_EXPORT TMapRenameRequest {
    qint32 Id = 0;
    QString Name;
    friend bool operator==(const TMapRenameRequest&, const TMapRenameRequest&) = default;
    void Write(TBufferProtocol& out) const;
    static TMapRenameRequest Read(TBufferProtocol& in);
};

// "MapLinks": which stored maps link the objects. Int count, then Int object ids; at most
// MaxLinkIds in one request.
struct VESKORA_CORE_EXPORT TMapLinksRequest {
    static constexpr int MaxLinkIds = 1000;
    QList<qint32> ObjectIds;
    friend bool operator==(const TMapLinksRequest&, const TMapLinksRequest&) = default;
    void Write(TBufferProtocol& out) const;
    static TMapLinksRequest Read(TBufferProtocol& in);
};

// One control of a stored map linked to an object: the object, the map and the control's name.
struct VESKORA_CORE_EXPORT TMapLinkRow {
    qint32 ObjectId = 0;
    qint32 MapId = 0;
    QString ControlName;
    friend bool operator==(const TMapLinkRow&, const TMapLinkRow&) = default;
};

// The reply of "MapLinks": Int count, then (Int object id, Int map id, String control name) rows,
// the maps in the order of "MapList" and each map's controls in its order.
struct VESKORA_CORE_EXPORT TMapLinksReply {
    QList<TMapLinkRow> Rows;
    friend bool operator==(const TMapLinksReply&, const TMapLinksReply&) = default;
    void Write(TBufferProtocol& out) const;
    static TMapLinksReply Read(TBufferProtocol& in);
};

// The objects a map file's controls link to ("Link" properties of 0 and up), in control order,
// with the controls' names.
VESKORA_CORE_EXPORT QList<QPair<qint32, QString>> LinksOf(const TMapDocument& doc);

} // namespace MapWire
