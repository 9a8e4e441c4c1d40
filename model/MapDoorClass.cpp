/*
 * Describes the door class of the map, its four properties and its layer, and offers a site schema
 * holding just that class; both are built on first use and shared by reference afterwards.
 */
#include "MapDoorClass.h"

namespace MapDoorClass {

const MapSchema::TClassSpec& Spec() {
    using K = MapSchema::TPropKind;
    static const MapSchema::TClassSpec spec =
        MapSchema::KitClass(QString::fromLatin1(ClassName),
                            {
                                {QStringLiteral("Picture"), K::Picture},
                                {QStringLiteral("FrameIndex"), K::Int},
                                {QStringLiteral("Link"), K::Link},
                                {QStringLiteral("State"), K::State, StateCount},
                            },
                            QString::fromLatin1(LayerName));
    return spec;
}

const MapSchema::TSchema& SiteSchema() {
    static const MapSchema::TSchema schema = {Spec()};
    return schema;
}

} // namespace MapDoorClass
