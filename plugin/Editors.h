#pragma once

#include "core/DateTime.h"

#include <QString>
#include <functional>

class ISysObjectListener;
class TClientChannel;
class TClientGroup;
class TClientNode;

// The editors and dialogs of the feature folders, as the core and the other features open them.
// The composition fills the registry in before the first object is made.
struct TSoyalEditors {
    // Each returns whether the operator saved.
    std::function<bool(TClientChannel* channel)> EditChannel;
    // node none: a new node on the channel, under the master (-1: directly on the channel).
    std::function<bool(TClientNode* node, TClientChannel* channel, int masterId)> EditNode;
    std::function<bool(TClientGroup* group)> EditGroup;
    std::function<bool(TClientChannel* channel)> NewGroup;
    std::function<void(TClientNode* node)> EditDoorTimezone;
    // The door's dated periods, shown for editing.
    std::function<void(TClientNode* node)> ShowDoorSchedule;
    // Adds (close) or removes the door's closing until the end of today.
    std::function<void(TClientNode* node, bool close)> CloseDoorForToday;
    // Whether the period is the closing "Sulge tänaseks" makes.
    std::function<bool(TDateTime from, TDateTime to)> ClosesForToday;
    // Asks the open period of a door command; false when the operator cancels.
    std::function<bool(const QString& subject, int& seconds)> AskOpenPeriod;
    // Whether the status listener is a door on a map.
    std::function<bool(const ISysObjectListener* listener)> IsMapDoor;
    // What a click on an activity-log row opens, each for the row's log record id: a card no user
    // holds given to a user, the explanation of a card event, a network error's details.
    std::function<void(qint64 recordId)> NewCardFromLog;
    std::function<void(qint64 recordId)> ShowAccessEventInfo;
    std::function<void(qint64 recordId)> ShowNetworkError;
};

TSoyalEditors& SoyalEditors();
