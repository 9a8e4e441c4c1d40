#pragma once

#include <QCoreApplication>
#include <QString>

// The plug-in's own texts, in one place so that every window uses the same words. The displayed
// ones are translated when asked for, so they follow the catalogue installed at that moment.
namespace SoyalStrings {
// The object type names the service keeps for the plug-in's objects: data, never translated.
inline QString Channel() {
    return QStringLiteral("Kanal");
}
inline QString Group() {
    return QStringLiteral("Grupp");
}
inline QString Node() {
    return QStringLiteral("Sõlm");
}
// The same kinds as the operator reads them inside a sentence ("%1 sama nimega on juba olemas!").
inline QString ChannelKind() {
    //: The kind of object inside a sentence: "a channel with the same name"
    return QCoreApplication::translate("SoyalStrings", "Kanal");
}
inline QString NodeKind() {
    //: The kind of object inside a sentence: "a node with the same name"
    return QCoreApplication::translate("SoyalStrings", "Sõlm");
}
inline QString DoorGroupsFolder() {
    return QCoreApplication::translate("SoyalStrings", "Ukse grupid");
}
inline QString NodesFolder() {
    return QCoreApplication::translate("SoyalStrings", "Sõlmed");
}
inline QString NoMoreSubNodes() {
    return QCoreApplication::translate("SoyalStrings", "Rohkem alam-sõlmi lisada ei ole võimalik!");
}
inline QString NoMoreNodes() {
    return QCoreApplication::translate("SoyalStrings", "Rohkem sõlmi lisada ei ole võimalik!");
}
// An internal inconsistency: English by design.
inline QString LinkedObjectNotFound() {
    return QStringLiteral("Treelist linked object not found!");
}
// The language the plug-in's texts are written in, and its product name.
inline QString PluginLanguage() {
    return QStringLiteral("Eesti");
}
inline QString PluginTitle() {
    return QStringLiteral("Soyal");
}
inline QString PluginDescription() {
    return QCoreApplication::translate("SoyalStrings", "Soyal läbipääsu teenuse moodul kliendile");
}
} // namespace SoyalStrings
