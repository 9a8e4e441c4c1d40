#pragma once

#include "UiExport.h"
#include "core/MemTable.h"
#include "core/SysObject.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class Exception;
class QDialog;
class QObject;
class QWidget;
class IServiceTransport;
class ITableTransport;
class TClientMemTable;
class TSysObjectList;

// The user logged in to the host.
struct TUserInfoRec {
    qint64 UserId = 0;
    QString Login;
    quint8 AccountClass = 0;
};

// What a fetch of the host's records brought, read by field name in the host's order. The one who
// asked owns it; the host keeps nothing of it.
class VESKORA_UI_EXPORT TFetchStatus {
public:
    TFetchStatus();
    ~TFetchStatus();
    TFetchStatus(const TFetchStatus&) = delete;
    TFetchStatus& operator=(const TFetchStatus&) = delete;
    TMemTable Rows;
};

// Standard results of the host's task dialog.
namespace TaskResult {
constexpr int Ok = 1;
constexpr int Cancel = 2;
constexpr int Yes = 6;
constexpr int No = 7;
constexpr int NoToAll = 9;
constexpr int YesToAll = 10;
} // namespace TaskResult

namespace TaskButton {
constexpr int Ok = 0x01;
constexpr int Yes = 0x02;
constexpr int No = 0x04;
constexpr int Cancel = 0x08;
constexpr int NoToAll = 0x10;
constexpr int YesToAll = 0x20;
} // namespace TaskButton

enum class TTaskDialogType { Information, Warning, Error, Confirmation };

struct TTaskDialogParams {
    TTaskDialogType Type = TTaskDialogType::Information;
    QString Title;
    QString Text;
    int Buttons = TaskButton::Ok;
    // The question can destroy or reset something: the default is the choice that does nothing
    // (Cancel where it is offered, else No).
    bool Destructive = false;
};

// Everything a plug-in asks of the host. The reference host shows real windows; the test host
// answers from a script, so every dialog and prompt goes through here.
class VESKORA_UI_EXPORT IVeskoraClient : public ISysObjectStore {
public:
    ~IVeskoraClient() override;

    // Host components by name ("User.Pages", "Data.cdUsers", "Toolbars.UsersPluginItems", ...).
    virtual QObject* GetObject(const QString& name) = 0;
    virtual TSysObjectList& SysObjects() = 0;
    // The link that commands and queries of plug-ins go through.
    virtual IServiceTransport* ServiceTransport() = 0;
    // The link that server tables of plug-ins load and apply through.
    virtual ITableTransport* TableTransport() = 0;
    virtual TUserInfoRec CurrentUser() const = 0;

    virtual void OpenUser(qint64 userId) = 0;
    virtual void NewUserRecord() = 0;
    // Asks the host to fetch its users again; false when it could not.
    virtual bool FetchUsers() = 0;
    // Every user of the site as the host lists them, each a record of "ID" (Int64) and "FULLNAME";
    // a failure of the fetch raises.
    virtual std::unique_ptr<TFetchStatus> FetchAllUsers() = 0;
    virtual void ShowObjectHistory(int objectId) = 0;
    // The host's own action for one of its log records (its fields shown).
    virtual void ShowLogRecord(qint64 recordId) = 0;
    virtual void TakeSetUserInfoReply(const QByteArray& reply, bool userGroupMode) = 0;

    // Maps: make ready, whether one is shown, the map object linked to a system object, and
    // bringing an object into view (flashing).
    virtual void MapPrepare() = 0;
    virtual bool MapAvailable() = 0;
    virtual QObject* MapObjectOf(int objectId) = 0;
    virtual void ShowMapObject(QObject* mapObject, bool flashing) = 0;
    virtual void StartDrawing(const QString& controlClass) = 0;

    // Registers a host action; an empty caption unregisters the one with that handler key.
    virtual void RegisterHolidayAction(const QString& caption, int flags, const QString& key,
                                       std::function<void()> handler) = 0;
    // A page for the host's settings window under group / caption (empty caption: the group's own
    // page), with an optional dataset that the window saves with its pages.
    virtual void AddSettingsPage(const QString& group, const QString& caption, QWidget* page,
                                 TClientMemTable* dataset) = 0;

    virtual void ShowError(const QString& message) = 0;
    // Shows a failure as the host reports it: a service refusal is first offered to the plug-ins
    // (HandleReplyError) to be put in the user's words; a silent abort shows nothing.
    virtual void ShowException(const Exception& error) = 0;
    // A yes/no question before something is destroyed; No is the default.
    virtual bool ShowConfirm(const QString& message) = 0;
    virtual int TaskDialog(const TTaskDialogParams& params) = 0;
    // Runs a dialog modally; the result is the dialog's (QDialog::Accepted or Rejected).
    virtual int ExecuteModal(QDialog* dialog) = 0;
    // An empty text when the user cancelled.
    virtual QString OpenFileName(const QString& caption, const QString& filter) = 0;
    // The name of a file to write; an empty text when the user cancelled.
    virtual QString SaveFileName(const QString& caption, const QString& filter) = 0;
    virtual bool InputQuery(const QString& caption, const QString& prompt, QString& value) = 0;
};

// The host of this process: the newest of the hosts alive, none when no host lives. A host enters
// when it is made, before it loads plug-ins, and leaves when it goes, in any order, so that a
// host that went is never handed out.
VESKORA_UI_EXPORT IVeskoraClient* HostClient();
VESKORA_UI_EXPORT void EnterHostClient(IVeskoraClient* client);
VESKORA_UI_EXPORT void LeaveHostClient(IVeskoraClient* client);
