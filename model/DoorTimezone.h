#pragma once

#include "NodeProperties.h"
#include "core/BufferProtocol.h"

#include <QByteArray>
#include <QString>

// The payload of "SetDoorTimezone": the door's node, the two flags of its block, whether the
// controller gets the timezone at once, and the timezone record of the door's family, raw.
struct TDoorTimezoneCommand {
    static constexpr int StdRecordSize = 112;
    static constexpr int Ar725ERecordSize = TAr725EProperties::TimezoneTableSize;

    qint32 NodeId = 0;
    bool AutoOpen = false;
    bool FirstCard = false;
    bool Upload = false;
    QByteArray Record;

    friend bool operator==(const TDoorTimezoneCommand&, const TDoorTimezoneCommand&) = default;
    void Write(TBufferProtocol& out) const;
    // The record is what follows the flags; a payload too short for them raises EReadError.
    static TDoorTimezoneCommand Read(TBufferProtocol& in);
};

// The size of the timezone record a door of that model takes; 0 for a model without one.
int DoorTimezoneRecordSize(const QString& nodeType);

// The first time of the timezone that is no time of a day (not a number, infinite, before 0:00 or
// past 24:00), named for the operator; empty when every time is one.
QString TimezoneFault(const TStdTimezone& timezone);
// The same for the weekly timezones a door's block keeps; empty for a block without them.
QString DoorTimezonesFault(const TNodeProperties& properties);

// Writes the timezone and the two flags into the node's block as the property editors read them.
// A record of the wrong size for the model, a block of another kind, or a time that is no time of
// a day raises EConvertError with the text for the operator.
void ApplyDoorTimezone(TNodeProperties& properties, const QString& nodeType,
                       const TDoorTimezoneCommand& command);
