#pragma once

#include "SimulatedControllers.h"
#include "SiteObjects.h"
#include "SiteStore.h"
#include "core/LinkProtocol.h"
#include "model/AccessEventTexts.h"

#include <QList>
#include <QString>

// The access component's events in the activity log: their codes, their texts with the one
// argument each fills in, and how a card presented at a door becomes one.
namespace AccessEvents {

constexpr quint16 Granted = 201;
// Refused: the moment is outside the group's timezone or a holiday the group is closed on.
constexpr quint16 RefusedTime = 202;
// Refused: no group of the card holds the door, or the card's own privilege denies it.
constexpr quint16 RefusedDoor = 203;
// Refused: the card holder, or the card or its validity period, does not hold.
constexpr quint16 RefusedInvalid = 204;
constexpr quint16 GrantedOutsideGroups = 205;
// A card no user holds; its user id is -1.
constexpr quint16 UnknownCard = 206;
constexpr quint16 DoorForcedOpen = 214;
constexpr quint16 NetworkError = 266;

// The texts are the model's, shared with the workstations that show them.
using AccessEventTexts::DirectionText;
using AccessEventTexts::TEventText;
using AccessEventTexts::TextOf;
using AccessEventTexts::Texts;

// The event of the code, with its template filled with the argument; the rest of its fields are
// the caller's.
Link::TLogEvent Event(quint16 code, qint32 objectId, const QString& argument);

// The site for the card at the door at the moment. card: as stored, digits without a leading zero.
TCardSituation ReadSituation(TSiteStore& store, const TSiteObjects& objects, qint32 doorId,
                             const QString& card, TDateTime at);

} // namespace AccessEvents
