#pragma once

#include "CoreExport.h"
#include "MapFile.h"

#include <QByteArray>
#include <QList>
#include <QString>

// What a map's controls may hold: each control class a plug-in registers with the map kit, the
// properties it reads and the kind of each. The map kit reads a map against its registered
// classes; this is the same knowledge without widgets, so that the service refuses a map the
// workstation's reader would refuse, and a workstation's class is checked against it.
namespace MapSchema {

// The kinds of value a control's property takes, as the kit's property classes read them.
enum class TPropKind : quint8 {
    Int,     // Int32, or Int64 within the range of Int32
    Bool,    // Boolean
    String,  // String
    State,   // an item index: from 0 to below StateCount
    Link,    // an object id, or -1 for none
    Picture, // picture file bytes, empty for none
};

VESKORA_CORE_EXPORT QString KindName(TPropKind kind);

struct VESKORA_CORE_EXPORT TPropSpec {
    QString Name;
    TPropKind Kind = TPropKind::Int;
    // The number of items of a State property.
    qint32 StateCount = 0;
    friend bool operator==(const TPropSpec&, const TPropSpec&) = default;
};

struct VESKORA_CORE_EXPORT TClassSpec {
    QString ClassName;
    // Every property the class reads, the kit's own first, in the order the class creates them.
    QList<TPropSpec> Props;
    // The layer a control of the class is on when the map stores none for it.
    QString DefaultLayer;
    friend bool operator==(const TClassSpec&, const TClassSpec&) = default;
    const TPropSpec* Find(const QString& name) const;
};

// The properties every control of the kit has, in the kit's order.
VESKORA_CORE_EXPORT const QList<TPropSpec>& KitProps();
// A class of the kit's properties and these after them.
VESKORA_CORE_EXPORT TClassSpec KitClass(const QString& className, const QList<TPropSpec>& own,
                                        const QString& defaultLayer = {});

// The classes a reader knows.
using TSchema = QList<TClassSpec>;

// The largest picture a check decodes, in bytes of its pixels, and the most text an SVG picture
// may have before it is read as XML.
constexpr qint64 MaxPictureAllocation = 256ll * 1024 * 1024;
constexpr qint64 MaxSvgBytes = 16ll * 1024 * 1024;

// A picture as the map kit would take it: empty, a raster picture whose header and pixels decode
// within MaxPictureAllocation, or an SVG of at most MaxSvgBytes that is well-formed XML with an
// <svg> root. Gives what is wrong, empty when nothing is. The SVG's own budgets are the
// workstation's reader's: this check needs no widgets and stays cheap.
VESKORA_CORE_EXPORT QString PictureFault(const QByteArray& picture);

// What the map kit would refuse of the document when it knows the classes of the schema: an
// unknown class, a property of a known name with a value of the wrong kind, a control on a layer
// the map does not have, a picture that does not decode. Properties of names the class does not
// know are passed over, as the kit passes them over. Gives the first fault, empty when none.
VESKORA_CORE_EXPORT QString DocumentFault(const TMapDocument& doc, const TSchema& schema);

} // namespace MapSchema
