#include "mapdoors/DoorState.h"

#include "model/AccessCommon.h"

#include <QCoreApplication>

namespace {

constexpr const char* StateTexts[DoorStates::Count] = {
    QT_TRANSLATE_NOOP("TAccessDoor", "Keelatud"),   QT_TRANSLATE_NOOP("TAccessDoor", "Suletud"),
    QT_TRANSLATE_NOOP("TAccessDoor", "Lahti"),      QT_TRANSLATE_NOOP("TAccessDoor", "Avatud ajatsoon"),
    QT_TRANSLATE_NOOP("TAccessDoor", "Avatud"),     QT_TRANSLATE_NOOP("TAccessDoor", "Häires"),
    QT_TRANSLATE_NOOP("TAccessDoor", "Lukustatud"), QT_TRANSLATE_NOOP("TAccessDoor", "Side puudub"),
};

} // namespace

int DoorState(quint16 flags, bool alarmAllowed) {
    if (!(flags & NodeFlags::Enabled)) return DoorStates::Disabled;
    if (!(flags & NodeFlags::Online)) return DoorStates::NoCommunication;
    if ((flags & NodeFlags::Alarm) && alarmAllowed) return DoorStates::Alarm;
    if (flags & NodeFlags::Open) return DoorStates::Open;
    if (flags & NodeFlags::Locked) return DoorStates::Locked;
    if (flags & NodeFlags::OpenByTimezone) return DoorStates::OpenByTimezone;
    if (flags & NodeFlags::Unlocked) return DoorStates::Unlocked;
    return DoorStates::Closed;
}

int RunTimeDoorState(const TDoorStateInputs& inputs) {
    if (!inputs.PluginOnline || !inputs.Linked || !inputs.ChannelExists || !inputs.ChannelEnabled)
        return DoorStates::Disabled;
    return inputs.ChannelActive ? DoorState(inputs.NodeFlags, true) : DoorStates::NoCommunication;
}

const char* DoorStateSourceText(int state) {
    return state >= 0 && state < DoorStates::Count ? StateTexts[state] : "";
}

QString DoorStateText(int state) {
    if (state < 0 || state >= DoorStates::Count) return {};
    return QCoreApplication::translate("TAccessDoor", StateTexts[state]);
}
