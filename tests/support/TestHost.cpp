/*
 * Plays the host for one plug-in in a test: it loads the plug-in through a dispatcher, holds the
 * objects the plug-in works on and records what the plug-in asks for. Events go from the test
 * through the dispatcher to the plug-in; stores come back, are recorded, may be refused by a
 * handler and are then applied to the object list. Dialogs and prompts are not left to a user: the
 * test queues the expected ones beforehand, and each one shown takes its answer from the front of
 * that queue. Wrong use and unmet expectations are reported as gtest failures.
 */
#include "TestHost.h"

#include "ui/HostObjectReader.h"

#include "core/Exceptions.h"
#include "core/StatusDelivery.h"
#include "model/AccessCommon.h"

#include <QDialog>
#include <QHash>
#include <QMenu>
#include <QTabWidget>
#include <QToolBar>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

std::string Std(const QString& text) {
    return text.toStdString();
}

// The index is the number of a TExpectation::TKind, so the names must stand in the order of that
// enum and a new kind needs a name here.
const char* KindName(int kind) {
    static const char* const names[] = {"task dialog",  "confirmation",     "modal dialog",
                                        "input prompt", "open-file prompt", "save-file prompt"};
    return names[kind];
}

// The button a task dialog result stands for; 0 for a result no button gives.
int ButtonOf(int result) {
    switch (result) {
    case TaskResult::Ok:
        return TaskButton::Ok;
    case TaskResult::Cancel:
        return TaskButton::Cancel;
    case TaskResult::Yes:
        return TaskButton::Yes;
    case TaskResult::No:
        return TaskButton::No;
    case TaskResult::NoToAll:
        return TaskButton::NoToAll;
    case TaskResult::YesToAll:
        return TaskButton::YesToAll;
    default:
        return 0;
    }
}

// The streamed form of an object, from which CopyOf and ApplyStore carry its state into another
// instance.
QByteArray ObjectBytes(const TCustomSysObject& object) {
    TBufferProtocol bytes;
    object.WriteObject(bytes);
    return bytes.Data();
}

} // namespace

TTestHost::TTestHost() : m_window(std::make_unique<QWidget>()), m_objectsRoot(std::make_unique<QObject>()) {
    EnterHostClient(this);
    m_objects.SetObserver(this);

    // The window is the parent of the bars, menus and pages and deletes them; m_named only finds
    // them by name.
    for (const char* name : {"Toolbars.UsersPluginItems", "Toolbars.Drawing", "Toolbars.DrawingTools",
                             "Toolbars.PanelActions", "Toolbars.Main"}) {
        auto* bar = new QToolBar(m_window.get());
        bar->setObjectName(QString::fromLatin1(name));
        m_named.insert(bar->objectName(), bar);
    }
    for (const char* name : {"Menus.Main.Object", "Menus.Popup.MapControl"}) {
        auto* menu = new QMenu(m_window.get());
        menu->setObjectName(QString::fromLatin1(name));
        m_named.insert(menu->objectName(), menu);
    }
    m_userPages = new QTabWidget(m_window.get());
    m_userPages->setObjectName(QStringLiteral("User.Pages"));
    m_named.insert(m_userPages->objectName(), m_userPages);

    // The components belong to m_objectsRoot. The callback puts those reported by name into
    // m_named, so GetObject finds them like the tool bars.
    const THostComponents components = THostComponents::Create(
        m_objectsRoot.get(), [this](const QString& name, QObject* object) { m_named.insert(name, object); });
    m_users = components.Users;
    m_userGroups = components.UserGroups;
    m_editingUserGroup = components.EditingUserGroup;
    m_selectionChanged = components.SelectionChanged;
    m_selectionList = components.SelectionList;
    // Before the first load the lists are open and empty, keyed as the service's tables are.
    for (THostDataset* dataset : {m_users, m_userGroups}) {
        dataset->Table.AddField(QStringLiteral("ID"), TFieldType::Integer);
        dataset->Table.Open();
    }
}

// The order matters. Leftover expectations are reported first, then the plug-in goes while the
// observer, the named objects and the window still exist. Removed objects are freed only after the
// plug-in, which may still hold pointers to them. The host client is left last, as it was entered
// first.
TTestHost::~TTestHost() {
    VerifyExpectations();
    UnloadPlugin();
    m_removed.clear();
    m_objects.SetObserver(nullptr);
    m_named.clear();
    m_window.reset();
    m_objectsRoot.reset();
    LeaveHostClient(this);
}

// --- plug-in lifecycle ---

TVeskoraClientServicePlugin* TTestHost::LoadPlugin(TGetPluginInfo getPluginInfo) {
    if (Plugin()) {
        ADD_FAILURE() << "A plug-in is loaded already";
        return Plugin();
    }
    // The record is reset so nothing of an earlier registration stays in it. It is a member
    // because the plug-in is given its address, which must remain valid after this method returns.
    m_info = TVeskoraClientPluginInfo();
    getPluginInfo(&m_info);
    if (m_info.Name.isEmpty() || !m_info.PluginClass) {
        ADD_FAILURE() << "The registration record of \"" << Std(m_info.Name) << "\" has "
                      << (m_info.PluginClass ? "no name" : "no plug-in class");
        return nullptr;
    }
    return m_dispatcher.Add(std::unique_ptr<TVeskoraClientServicePlugin>(m_info.PluginClass(&m_info, this)),
                            m_info.Name);
}

void TTestHost::UnloadPlugin() {
    // The objects go first, so the plug-in's listeners are told while they still exist.
    m_objects.Clear();
    m_dispatcher.Clear();
}

// Rethrows the exception being handled, so a failing hook reaches the test instead of being
// swallowed. It must be called from within a catch block: with no exception in flight, a bare
// throw ends the program.
void TTestHost::HookFailed(const QString&, const char*, const std::exception&, THookFailure) {
    throw;
}

void TTestHost::Connect() {
    if (Plugin()) m_dispatcher.Connected();
}

void TTestHost::Disconnect() {
    if (Plugin()) m_dispatcher.Disconnected();
}

void TTestHost::SetServiceStatus(bool online, const QStringList& commands, const QStringList& writableTables,
                                 quint8 accountClass, const TAccessInfo& access) {
    if (!Plugin()) return;
    // The account goes first, so the dispatcher already has the class and access rights when the
    // status is passed on.
    m_dispatcher.SetAccount(accountClass, access);
    m_dispatcher.ServiceStatus(
        online, [&](TVeskoraClientServicePlugin& p) { p.SetServiceCommands(commands, writableTables); });
}

void TTestHost::SetAvailable(bool available) {
    // The flag is set before UpdateCommands, so the commands are worked out from the new
    // availability.
    m_dispatcher.ForEachPlugin("UpdateCommands", [available](TVeskoraClientServicePlugin& p) {
        p.SetAvailable(available);
        p.UpdateCommands();
    });
}

void TTestHost::SetServiceInfo(const QByteArray& bytes) {
    m_dispatcher.ServiceInfo(bytes);
}

void TTestHost::Notify(const QString& name, QObject* data) {
    m_dispatcher.Notify(name, data);
}

// --- objects ---

std::unique_ptr<TCustomSysObject> TTestHost::ReadObject(const TObjectRecord& record) {
    return m_dispatcher.CreateObject(record);
}

std::unique_ptr<TCustomSysObject> TTestHost::ReadObject(const QString& objectType, const QString& typeName,
                                                        quint8 componentId, int id, const QString& name,
                                                        bool enabled, const QByteArray& params) {
    // The last field of the record is left empty; a test that needs it passes a whole
    // TObjectRecord.
    return ReadObject(TObjectRecord{objectType, typeName, componentId, id, name, enabled, params, {}});
}

void TTestHost::LoadObjects(std::vector<std::unique_ptr<TCustomSysObject>> objects) {
    // Clearing and filling are handed over as two separate steps, so the dispatcher can do its own
    // work around each of them. The objects are moved into the list, which leaves null pointers in
    // the vector.
    m_dispatcher.LoadObjects([this] { m_objects.Clear(); },
                             [&] {
                                 for (auto& object : objects)
                                     m_objects.Add(std::move(object));
                             });
}

void TTestHost::LoadObjects(const QList<TObjectRecord>& records) {
    m_dispatcher.LoadObjects([this] { m_objects.Clear(); },
                             [&] {
                                 // The records are turned into objects inside the filling step,
                                 // after the old list has been handed over for clearing, and not
                                 // beforehand as in the other overload.
                                 for (const TObjectRecord& record : records)
                                     m_objects.Add(ReadObject(record));
                             });
}

TCustomSysObject* TTestHost::AddObject(std::unique_ptr<TCustomSysObject> object) {
    // The list owns the object from here on, and the plug-in is told only once the object can be
    // found there. The returned pointer is for looking, not for deleting.
    TCustomSysObject* added = m_objects.Add(std::move(object));
    m_dispatcher.ObjectChanged(added, SysObjectAction::Added);
    return added;
}

TCustomSysObject* TTestHost::AddObject(const TObjectRecord& record) {
    return AddObject(ReadObject(record));
}

void TTestHost::RemoveObject(int id) {
    TCustomSysObject* object = m_objects.FindById(id);
    if (!object) {
        ADD_FAILURE() << "No object " << id << " to remove";
        return;
    }
    // The plug-in is told while the object is still in the list and can be looked up. Afterwards
    // the object moves to m_removed instead of being freed, so pointers held by the plug-in or the
    // test stay valid until the host is destroyed.
    m_dispatcher.ObjectChanged(object, SysObjectAction::Deleting);
    m_removed.push_back(m_objects.Remove(object));
}

void TTestHost::DeliverStatus(int id, const QByteArray& status, int version) {
    TCustomSysObject* object = m_objects.FindById(id);
    if (!object) {
        ADD_FAILURE() << "No object " << id << " for a status record";
        return;
    }
    // As the real host, one reader is reused for every record (a record is read whole before
    // anything it changes is told).
    m_statusReader.Assign(status);
    object->ReadStatus(m_statusReader, version);
}

void TTestHost::DeliverStatusBatch(const QByteArray& body) {
    TBufferProtocol b(body);
    ::DeliverStatusBatch(m_objects, b);
}

void TTestHost::EventsDone() {
    Notify(QStringLiteral("EventsDone"));
}

// --- the store ---

void TTestHost::StoreSysObject(TCustomSysObject* object, int action) {
    if (!object) {
        ADD_FAILURE() << "Store called without an object";
        return;
    }
    // The record is taken before the handler or ApplyStore runs, so it shows the object as it was
    // passed, with its original id, and a refused store is recorded too.
    const TObjectRecord record = HostObjectRecord(*object);
    m_stored.append({record.Id, record.ObjectType, record.TypeName, action, record.Params});
    if (m_storeHandler) {
        // The handler is copied before the call, so it may replace or clear m_storeHandler while
        // it runs. It does not take the place of ApplyStore: to stop the store it has to throw.
        const auto handler = m_storeHandler;
        handler(object, action);
    }
    ApplyStore(object, action);
}

// Stores a batch whose objects may refer to each other by negative place holders. With objects -1
// and -2, where -2 has master -1, and a next free id of 10, the first copy gets 10, the second
// gets master 10 and id 11, and the caller's objects then carry 10 and 11.
void TTestHost::StoreNewSysObjects(const QList<TCustomSysObject*>& objects) {
    m_batches.append(int(objects.size()));
    // Checked whole before anything is added, so a refusal leaves nothing behind.
    std::vector<std::unique_ptr<TCustomSysObject>> copies;
    QHash<int, int> given; // place holder -> id
    // GenId is asked once and then counted up here, because the copies are not in the list until
    // the second loop.
    int next = m_objects.GenId();
    for (TCustomSysObject* object : objects) {
        if (!object) throw EBugCheckError(QStringLiteral("Store called without an object"));
        const TObjectRecord record = HostObjectRecord(*object);
        m_stored.append(
            {record.Id, record.ObjectType, record.TypeName, SysObjectAction::Added, record.Params});
        if (m_storeHandler) {
            const auto handler = m_storeHandler;
            handler(object, SysObjectAction::Added);
        }
        // The id must be negative and not used earlier in the batch; 0 is refused as well.
        if (object->Id() >= 0 || given.contains(object->Id()))
            throw EVeskoraReplyError(
                QStringLiteral("Object %1 has no place holder of its own").arg(object->Id()));
        std::unique_ptr<TCustomSysObject> copy = CopyOf(*object);
        if (auto* node = dynamic_cast<TCustomNode*>(copy.get()); node && node->HasMasterId()) {
            const int master = node->MasterId().ToInt();
            // A negative master is a place holder and must belong to an object earlier in the
            // list, so an object cannot name itself or a later one. A master of 0 or more is kept
            // as it is. Only the copy is changed here; the caller's object keeps its place holder
            // as master.
            if (master < 0) {
                if (!given.contains(master))
                    throw EVeskoraReplyError(QStringLiteral("Master %1 is no earlier object").arg(master));
                node->SetMasterId(given.value(master));
            }
        }
        given.insert(object->Id(), next);
        copy->SetId(next++);
        copies.push_back(std::move(copy));
    }
    // Each pass of the first loop added one copy, so the indexes of both lists match. The id is
    // read before the copy is moved away. Objects are added and told one by one, so when the
    // plug-in hears of the first, the later ones are not in the list yet.
    for (std::size_t i = 0; i < copies.size(); ++i) {
        objects[qsizetype(i)]->SetId(copies[i]->Id());
        TCustomSysObject* added = m_objects.Add(std::move(copies[i]));
        m_dispatcher.ObjectChanged(added, SysObjectAction::Added);
    }
}

// The copy is made by streaming into a new instance, so the list and the caller never share an
// object and later edits on one side do not show on the other.
std::unique_ptr<TCustomSysObject> TTestHost::CopyOf(const TCustomSysObject& object) const {
    std::unique_ptr<TCustomSysObject> copy = object.CreateInstance();
    TBufferProtocol bytes(ObjectBytes(object));
    copy->ReadObject(bytes);
    return copy;
}

void TTestHost::ApplyStore(TCustomSysObject* object, int action) {
    const int id = object->Id();
    TCustomSysObject* stored = m_objects.FindById(id);
    switch (action) {
    case SysObjectAction::Changed: {
        if (!stored) throw EVeskoraReplyError(QStringLiteral("Object %1 does not exist").arg(id));
        // An object taken from the list and edited in place already holds the new state, so
        // nothing is left to copy.
        if (stored == object) return;
        TBufferProtocol bytes(ObjectBytes(*object));
        // The state is read into the existing instance instead of replacing it, so pointers to the
        // stored object stay valid.
        stored->ReadObject(bytes);
        return;
    }
    case SysObjectAction::Added: {
        if (stored) throw EVeskoraReplyError(QStringLiteral("Object id %1 is in use").arg(id));
        std::unique_ptr<TCustomSysObject> copy = CopyOf(*object);
        // Id 0 or below asks for a new id, while a positive one is kept: 25 stays 25 unless an
        // object with that id exists, which was refused above.
        if (id <= 0) copy->SetId(m_objects.GenId());
        // The caller's object carries the id it was stored with, as the service's reply gives it.
        object->SetId(copy->Id());
        TCustomSysObject* added = m_objects.Add(std::move(copy));
        m_dispatcher.ObjectChanged(added, SysObjectAction::Added);
        return;
    }
    case SysObjectAction::Deleting:
        if (!stored) throw EVeskoraReplyError(QStringLiteral("Object %1 does not exist").arg(id));
        // Same order as in RemoveObject: tell first, then take out of the list and keep alive in
        // m_removed.
        m_dispatcher.ObjectChanged(stored, SysObjectAction::Deleting);
        m_removed.push_back(m_objects.Remove(stored));
        return;
    default:
        ADD_FAILURE() << "Store of object " << id << " with unknown action " << action;
    }
}

// --- scripted answers ---

QString TTestHost::TExpectation::Describe() const {
    return QStringLiteral("%1 matching \"%2\"").arg(QString::fromLatin1(KindName(int(Kind))), Match);
}

void TTestHost::ExpectTaskDialog(const QString& match, int result) {
    TExpectation e(TExpectation::TKind::TaskDialog, match);
    e.Result = result;
    m_expected.push_back(std::move(e));
}

void TTestHost::ExpectConfirm(const QString& match, bool answer) {
    TExpectation e(TExpectation::TKind::Confirm, match);
    // Confirm answers share the Result field with task dialogs: 1 is yes, 0 is no.
    e.Result = answer ? 1 : 0;
    m_expected.push_back(std::move(e));
}

void TTestHost::ExpectModal(const QString& match, std::function<int(QDialog*)> script) {
    TExpectation e(TExpectation::TKind::Modal, match);
    // The script's return value counts only if the script leaves the dialog open; see
    // ExecuteModal. Without a script the dialog is rejected.
    e.Script = std::move(script);
    m_expected.push_back(std::move(e));
}

void TTestHost::ExpectInput(const QString& match, std::optional<QString> value) {
    TExpectation e(TExpectation::TKind::Input, match);
    // No value plays a user who cancels the prompt; an empty string would be an accepted, empty
    // entry.
    e.Value = std::move(value);
    m_expected.push_back(std::move(e));
}

void TTestHost::ExpectOpenFile(const QString& match, const QString& fileName) {
    TExpectation e(TExpectation::TKind::OpenFile, match);
    // The name is handed back as given; nothing here checks that such a file exists.
    e.Value = fileName;
    m_expected.push_back(std::move(e));
}

void TTestHost::ExpectSaveFile(const QString& match, const QString& fileName) {
    TExpectation e(TExpectation::TKind::SaveFile, match);
    e.Value = fileName;
    m_expected.push_back(std::move(e));
}

void TTestHost::VerifyExpectations() {
    for (const TExpectation& e : m_expected)
        ADD_FAILURE() << "Expected a " << Std(e.Describe()) << ", none was shown";
    // Emptied after reporting, so a test may call this itself without the destructor reporting the
    // same ones again.
    m_expected.clear();
}

std::optional<TTestHost::TExpectation>
TTestHost::Take(TExpectation::TKind kind, const QString& shown,
                const std::function<bool(const TExpectation&)>& accepts) {
    // Only the front of the queue is looked at, so dialogs must come in the order they were
    // expected. If a confirmation and then an input prompt are queued and the prompt comes first,
    // the test fails, both stay queued and the caller gets nullopt, which it turns into a
    // cancelling answer.
    if (!m_expected.empty()) {
        TExpectation& next = m_expected.front();
        if (next.Kind == kind && accepts(next)) {
            // Moved out before pop_front, which destroys the element that next refers to.
            TExpectation taken = std::move(next);
            m_expected.pop_front();
            return taken;
        }
    }
    ADD_FAILURE() << "Unexpected " << KindName(int(kind)) << ": \"" << Std(shown) << "\"; "
                  << (m_expected.empty() ? std::string("nothing was expected")
                                         : "expected next: " + Std(m_expected.front().Describe()));
    return std::nullopt;
}

void TTestHost::ShowError(const QString& message) {
    m_errors.append(message);
}

void TTestHost::ShowException(const Exception& error) {
    // EAbort ends an operation silently, so it leaves no entry among the errors.
    if (dynamic_cast<const EAbort*>(&error)) return;
    m_errors.append(m_dispatcher.ErrorText(error));
}

bool TTestHost::ShowConfirm(const QString& message) {
    m_prompts.append(QStringLiteral("Confirm: ") + message);
    const auto e = Take(TExpectation::TKind::Confirm, message,
                        [&](const TExpectation& x) { return message.contains(x.Match); });
    // An unexpected confirmation is answered with no, so the test fails without the action being
    // confirmed.
    return e && e->Result != 0;
}

int TTestHost::TaskDialog(const TTaskDialogParams& params) {
    m_taskDialogs.append(params);
    const QString shown = params.Title + QStringLiteral(" / ") + params.Text;
    m_prompts.append(QStringLiteral("TaskDialog: ") + shown);
    const auto e = Take(TExpectation::TKind::TaskDialog, shown, [&](const TExpectation& x) {
        return params.Title.contains(x.Match) || params.Text.contains(x.Match);
    });
    if (!e) return TaskResult::Cancel;
    // The answer must be one a user could give. Yes for a dialog with only Ok and Cancel has no
    // common bit and fails the test, as does a result for which ButtonOf gives 0. The scripted
    // answer is still returned, so the plug-in runs on.
    if (!(params.Buttons & ButtonOf(e->Result)))
        ADD_FAILURE() << "Task dialog \"" << Std(shown) << "\" has no button for the answer " << e->Result
                      << " (buttons 0x" << std::hex << params.Buttons << ")";
    return e->Result;
}

int TTestHost::ExecuteModal(QDialog* dialog) {
    if (!dialog) {
        ADD_FAILURE() << "A modal run without a dialog";
        return QDialog::Rejected;
    }
    const QString shown =
        QStringLiteral("%1 (%2) \"%3\"")
            .arg(dialog->objectName(), QString::fromLatin1(dialog->metaObject()->className()),
                 dialog->windowTitle());
    m_prompts.append(QStringLiteral("Modal: ") + shown);
    const auto e = Take(TExpectation::TKind::Modal, shown, [&](const TExpectation& x) {
        // The object name must match exactly, while a class name also matches dialogs derived from
        // that class.
        return dialog->objectName() == x.Match || dialog->inherits(x.Match.toLatin1().constData());
    });
    // Clears what an earlier run of the same dialog may have left as its result.
    dialog->setResult(QDialog::Rejected);
    if (!e) return QDialog::Rejected;

    // Shown, so handlers that fill the dialog when it appears run, and a script can tell whether
    // a refused OK kept it open.
    bool finished = false;
    // The signal tells whether the script closed the dialog, for instance by clicking a button
    // that accepts it. The result alone cannot, since a rejected dialog and an open one both hold
    // Rejected.
    const auto connection = QObject::connect(dialog, &QDialog::finished, [&finished] { finished = true; });
    dialog->show();
    int result = QDialog::Rejected;
    try {
        if (e->Script) result = e->Script(dialog);
    } catch (...) {
        // The lambda refers to a local variable and the dialog may outlive this call, so the
        // connection is cut on this path as well as on the normal one.
        QObject::disconnect(connection);
        dialog->hide();
        throw;
    }
    QObject::disconnect(connection);
    // A dialog that closed itself decides its own result, whatever the script returned. If a
    // refused OK kept it open, it is hidden here and the script's return value becomes the result.
    if (finished) return dialog->result();
    dialog->hide();
    dialog->setResult(result);
    return result;
}

QString TTestHost::OpenFileName(const QString& caption, const QString& filter) {
    const QString shown = caption + QStringLiteral(" / ") + filter;
    m_prompts.append(QStringLiteral("OpenFile: ") + shown);
    const auto e = Take(TExpectation::TKind::OpenFile, shown, [&](const TExpectation& x) {
        return caption.contains(x.Match) || filter.contains(x.Match);
    });
    // An unexpected prompt gives a null string, the same as a cancelled file dialog in Qt.
    return e ? e->Value.value_or(QString()) : QString();
}

QString TTestHost::SaveFileName(const QString& caption, const QString& filter) {
    const QString shown = caption + QStringLiteral(" / ") + filter;
    m_prompts.append(QStringLiteral("SaveFile: ") + shown);
    const auto e = Take(TExpectation::TKind::SaveFile, shown, [&](const TExpectation& x) {
        return caption.contains(x.Match) || filter.contains(x.Match);
    });
    return e ? e->Value.value_or(QString()) : QString();
}

bool TTestHost::InputQuery(const QString& caption, const QString& prompt, QString& value) {
    const QString shown = caption + QStringLiteral(" / ") + prompt;
    m_prompts.append(QStringLiteral("Input: ") + shown);
    const auto e = Take(TExpectation::TKind::Input, shown, [&](const TExpectation& x) {
        return caption.contains(x.Match) || prompt.contains(x.Match);
    });
    // On a cancelled or unexpected prompt, value keeps what the caller put in.
    if (!e || !e->Value) return false;
    value = *e->Value;
    return true;
}

// Empties the records of what was shown, called and stored. Queued expectations, holiday actions
// and settings pages stay, so a test can clear the noise of its setup and go on.
void TTestHost::ClearLog() {
    m_errors.clear();
    m_prompts.clear();
    m_taskDialogs.clear();
    m_calls.clear();
    m_stored.clear();
    m_userInfoReplies.clear();
}

// --- host components ---

void TTestHost::RegisterObject(const QString& name, QObject* object) {
    // A name already in use is taken over by the new object, so a test can replace one of the
    // host's own components.
    m_named.insert(name, object);
}

QObject* TTestHost::GetObject(const QString& name) {
    return m_named.value(name).data();
}

QToolBar* TTestHost::ToolBar(const QString& name) const {
    // Null for an unknown name and also for an object of another type, such as a menu's name.
    return qobject_cast<QToolBar*>(m_named.value(name));
}

QMenu* TTestHost::Menu(const QString& name) const {
    return qobject_cast<QMenu*>(m_named.value(name));
}

// --- calls without an answer of their own ---

void TTestHost::OpenUser(qint64 userId) {
    m_calls.append(QStringLiteral("OpenUser(%1)").arg(userId));
}

void TTestHost::NewUserRecord() {
    m_calls.append(QStringLiteral("NewUserRecord()"));
}

bool TTestHost::FetchUsers() {
    m_calls.append(QStringLiteral("FetchUsers()"));
    return m_fetchUsersResult;
}

std::unique_ptr<TFetchStatus> TTestHost::FetchAllUsers() {
    m_calls.append(QStringLiteral("FetchAllUsers()"));
    // Runs after the call is recorded and before any rows are built; if it throws, the caller sees
    // the exception and gets no fetch.
    if (m_allUsersFailure) m_allUsersFailure();
    auto fetch = std::make_unique<TFetchStatus>();
    fetch->Rows.AddField(QStringLiteral("ID"), TFieldType::Int64);
    fetch->Rows.AddField(QStringLiteral("FULLNAME"), TFieldType::String);
    fetch->Rows.Open();
    for (const auto& [id, name] : m_allUsers) {
        fetch->Rows.Append();
        // The columns are set by position, so 0 and 1 must follow the order of the AddField calls
        // above.
        fetch->Rows.SetValue(0, Variant(id));
        fetch->Rows.SetValue(1, Variant(name));
        fetch->Rows.Post();
    }
    // Back to the first row, so a reader does not start where the filling ended.
    fetch->Rows.First();
    return fetch;
}

void TTestHost::ShowObjectHistory(int objectId) {
    m_calls.append(QStringLiteral("ShowObjectHistory(%1)").arg(objectId));
}

void TTestHost::ShowLogRecord(qint64 recordId) {
    m_calls.append(QStringLiteral("ShowLogRecord(%1)").arg(recordId));
}

void TTestHost::TakeSetUserInfoReply(const QByteArray& reply, bool userGroupMode) {
    m_userInfoReplies.append(reply);
    // The mode is kept only in the call text; the reply bytes are stored unread for the test to
    // decode.
    m_calls.append(QStringLiteral("TakeSetUserInfoReply(%1)")
                       .arg(userGroupMode ? QStringLiteral("group") : QStringLiteral("user")));
}

void TTestHost::MapPrepare() {
    m_calls.append(QStringLiteral("MapPrepare()"));
}

QObject* TTestHost::MapObjectOf(int objectId) {
    m_calls.append(QStringLiteral("MapObjectOf(%1)").arg(objectId));
    // Null when the test has set no map object for this id; the call is recorded either way.
    return m_mapObjects.value(objectId).data();
}

void TTestHost::ShowMapObject(QObject* mapObject, bool flashing) {
    m_calls.append(QStringLiteral("ShowMapObject(%1, %2)")
                       .arg(mapObject ? mapObject->objectName() : QStringLiteral("none"),
                            flashing ? QStringLiteral("flashing") : QStringLiteral("steady")));
}

void TTestHost::StartDrawing(const QString& controlClass) {
    m_calls.append(QStringLiteral("StartDrawing(%1)").arg(controlClass));
}

void TTestHost::RegisterHolidayAction(const QString& caption, int flags, const QString& key,
                                      std::function<void()> handler) {
    m_calls.append(QStringLiteral("RegisterHolidayAction(\"%1\", %2)").arg(caption).arg(flags));
    // An empty caption withdraws the action under that key, and a second registration with the
    // same key replaces the first. Both leave an entry in m_calls.
    if (caption.isEmpty())
        m_holidayActions.remove(key);
    else
        m_holidayActions.insert(key, {caption, flags, std::move(handler)});
}

void TTestHost::AddSettingsPage(const QString& group, const QString& caption, QWidget* page,
                                TClientMemTable* dataset) {
    m_calls.append(QStringLiteral("AddSettingsPage(\"%1\", \"%2\")").arg(group, caption));
    // The page is kept apart from the call text so a test can reach the widget and its dataset,
    // even after ClearLog.
    m_settingsPages.append({group, caption, page, dataset});
}
