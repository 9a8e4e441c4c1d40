#pragma once

#include <QString>

// The plug-in's own texts, in one place so that every window uses the same words.
namespace SoyalStrings {
inline QString Channel() { return QStringLiteral("Kanal"); }
inline QString Group() { return QStringLiteral("Grupp"); }
inline QString Node() { return QStringLiteral("Sõlm"); }
inline QString DoorGroupsFolder() { return QStringLiteral("Ukse grupid"); }
inline QString NodesFolder() { return QStringLiteral("Sõlmed"); }
inline QString NoMoreSubNodes() { return QStringLiteral("Rohkem alam-sõlmi lisada ei ole võimalik!"); }
inline QString NoMoreNodes() { return QStringLiteral("Rohkem sõlmi lisada ei ole võimalik!"); }
inline QString LinkedObjectNotFound() { return QStringLiteral("Treelist linked object not found!"); }
inline QString PluginLanguage() { return QStringLiteral("Eesti"); }
inline QString PluginTitle() { return QStringLiteral("Soyal"); }
inline QString PluginDescription() { return QStringLiteral("Soyal läbipääsu teenuse moodul kliendile"); }
} // namespace SoyalStrings
