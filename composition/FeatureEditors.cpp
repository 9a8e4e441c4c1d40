/*
 * Fills the registry that SoyalEditors returns with function pointers and small lambdas, so that
 * code knowing only the registry can open the dialogs of the feature folders. The plug-in's
 * constructor calls it before it creates its own parts, and the activity log's click handler is
 * one of the later users.
 */
#include "composition/FeatureEditors.h"

#include "composition/SoyalAccessPlugin.h"
#include "core/Exceptions.h"

#include "mapdoors/AccessDoor.h"
#include "network/ChannelEditor.h"
#include "network/NetworkErrorInfo.h"
#include "network/NodeEditor.h"
#include "plugin/Editors.h"
#include "schedules/Delay.h"
#include "schedules/DoorSchedule.h"
#include "schedules/DoorTimezoneEditor.h"
#include "schedules/GroupEditor.h"
#include "users/AccessEventAnalysis.h"
#include "users/MergeObjects.h"
#include "users/NewCardFromLog.h"

void RegisterFeatureEditors() {
    TSoyalEditors& editors = SoyalEditors();
    editors.EditChannel = &EditChannelDialog;
    editors.EditNode = &EditNodeDialog;
    editors.EditGroup = &EditGroupDialog;
    editors.NewGroup = &NewGroupDialog;
    editors.EditDoorTimezone = &EditDoorTimezone;
    // The dialog is a local, so it is gone as soon as Show returns and the caller has nothing to
    // free.
    editors.ShowDoorSchedule = [](TClientNode* node) {
        TDLGDoorSchedule dialog(node);
        dialog.Show();
    };
    editors.CloseDoorForToday = [](TClientNode* node, bool close) {
        TDLGDoorSchedule dialog(node);
        if (close)
            dialog.CloseForToday();
        else
            dialog.RemoveCloseForToday();
    };
    editors.ClosesForToday = [](TDateTime from, TDateTime to) {
        return TDLGDoorSchedule::IsCloseForToday(TDLGDoorSchedule::ZoneClosing, from, to);
    };
    editors.AskOpenPeriod = &TDLGDelay::Ask;
    editors.IsMapDoor = &IsDoorListener;
    editors.ShowAccessEventInfo = &::ShowAccessEventInfo;
    editors.ShowNetworkError = &ShowNetworkErrorInfo;
    // The merge objects are looked up at each call, not at registration, because they do not exist
    // yet when the registry is filled.
    editors.NewCardFromLog = [](qint64 recordId) {
        // The card goes on the cards page the host's user editor shows.
        TMergeObjects* merge = MergeObjects();
        if (!merge || !merge->Cards()) throw EBugCheckError(QStringLiteral("NewCardFromLog: no cards page"));
        NewCardFromLog(recordId, *merge->Cards());
    };
}
