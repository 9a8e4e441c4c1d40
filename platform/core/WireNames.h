#pragma once

#include <QLatin1StringView>

// The names the host, the plug-ins and the service call each other by: a name spelt differently
// on one side is a request the other refuses, so every side takes them from here.
namespace WireNames {

// Commands of the access component.
namespace Command {
constexpr QLatin1StringView UploadSettings("UploadSettings");
constexpr QLatin1StringView UploadGroups("UploadGroups");
constexpr QLatin1StringView UploadHolidays("UploadHolidays");
constexpr QLatin1StringView UploadUser("UploadUser");
constexpr QLatin1StringView UploadUsers("UploadUsers");
constexpr QLatin1StringView UploadCancel("UploadCancel");
constexpr QLatin1StringView SetDoorState("SetDoorState");
constexpr QLatin1StringView SetAllDoorsState("SetAllDoorsState");
constexpr QLatin1StringView SetDoorTimezone("SetDoorTimezone");
constexpr QLatin1StringView GeneratePin("GeneratePin");
constexpr QLatin1StringView NodeUtilities("NodeUtilities");
constexpr QLatin1StringView SearchNet("SearchNet");
constexpr QLatin1StringView ImportCards("ImportCards");
constexpr QLatin1StringView GetUserInfo("GetUserInfo");
constexpr QLatin1StringView SetUserInfo("SetUserInfo");
// A card presented at a door of the simulated controllers, as a reader would report it.
constexpr QLatin1StringView PresentCard("PresentCard");
// Ends the session's run of users and cards made by the table "MultiCreateCards": keeps them or
// deletes them.
constexpr QLatin1StringView EndCardBatch("EndCardBatch");
// The maps the service keeps (payloads in MapFile.h, MapWire).
constexpr QLatin1StringView MapList("MapList");
constexpr QLatin1StringView MapLoad("MapLoad");
constexpr QLatin1StringView MapStore("MapStore");
constexpr QLatin1StringView MapRename("MapRename");
constexpr QLatin1StringView MapDelete("MapDelete");
constexpr QLatin1StringView MapLinks("MapLinks");
// A copy of the site made while it is served, into the service's own backup folder.
constexpr QLatin1StringView BackupSite("BackupSite");
} // namespace Command

// Queries of the access component: variant parameters in, rows of variants out.
namespace Query {
constexpr QLatin1StringView ListGroupDoorTemplates("List group door templates");
constexpr QLatin1StringView AddGroupDoorTemplate("Add door group template");
constexpr QLatin1StringView RemoveGroupDoorTemplate("Remove group door template");
constexpr QLatin1StringView FindUserByCard("Find user by card");
// The number of cards per channel: of every channel, or of the one channel id given.
constexpr QLatin1StringView ChannelCardCounts("Channel card counts");
// What the service knew of a card event, of a network error and of an unknown card, each by the
// event's log record id.
constexpr QLatin1StringView AnalyzeCardEvent("Soyal.AnalyzeCardEvent");
constexpr QLatin1StringView GetNetworkError("Get network error");
constexpr QLatin1StringView GetUnknownUserCard("Get unknown user card");
// Which of the card numbers given the service would refuse to add: on the site already, or none.
constexpr QLatin1StringView CardsOnSite("Cards on site");
} // namespace Query

// Tables a host loads and applies change batches to.
namespace Table {
constexpr QLatin1StringView Users("Users");
constexpr QLatin1StringView UserGroups("UserGroups");
// The user groups of each user: a user may be in several.
constexpr QLatin1StringView UserGroupMembers("UserGroupMembers");
// The department list: a user belongs to one of them or to none.
constexpr QLatin1StringView Departments("Departments");
constexpr QLatin1StringView IOLinks("IOLinks");
// The dated opening and closing periods of doors.
constexpr QLatin1StringView Schedule("Schedule");
// Consecutive cards, each with a new user, made by the service when loaded and held as the
// session's run until it is ended (Command::EndCardBatch); edited under the second name.
constexpr QLatin1StringView MultiCreateCards("MultiCreateCards");
constexpr QLatin1StringView MultiCreateCardsUpd("MultiCreateCardsUpd");
// No table on the link: the name of the rights to read and to store the system objects.
constexpr QLatin1StringView SysObjects("SysObjects");
} // namespace Table

// Broadcasts a right is needed to follow.
namespace Broadcast {
constexpr QLatin1StringView LogUpdate("LogUpdate");
} // namespace Broadcast

} // namespace WireNames
