#pragma once

#include <QtGlobal>

// The eight states of a map door, in the order of the door's "State" items and of the frames of a
// door picture.
namespace DoorStates {
constexpr int Disabled = 0;
constexpr int Closed = 1;
constexpr int Unlocked = 2;
constexpr int OpenByTimezone = 3;
constexpr int Open = 4;
constexpr int Alarm = 5;
constexpr int Locked = 6;
constexpr int NoCommunication = 7;
constexpr int Count = 8;
} // namespace DoorStates

// The state a node's flags show; without alarmAllowed an alarm shows the state beneath it (what
// the other half of a blink shows).
int DoorState(quint16 flags, bool alarmAllowed);

// What the door's state at run time depends on, gathered by the door from its node and channel.
struct TDoorStateInputs {
    bool PluginOnline = false;
    bool Linked = false;
    bool ChannelExists = false;
    bool ChannelEnabled = false;
    bool ChannelActive = false;
    quint16 NodeFlags = 0;
};

// The run-time state of a door: disabled unless online and linked to a node whose channel exists
// and is enabled; no communication while that channel is not active.
int RunTimeDoorState(const TDoorStateInputs& inputs);

// The text of a state ("Keelatud", ...), translated; an unknown value gives an empty text.
QString DoorStateText(int state);
// The untranslated state texts in state order, as the "State" property lists its items.
const char* DoorStateSourceText(int state);
