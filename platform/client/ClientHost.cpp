/*
 * Runs a workstation's side of the service: it logs in over one link, loads the system objects and
 * a few tables, and passes what happens on to the plug-ins through a dispatcher. TryConnect fills
 * the object list and datasets while the state is still Connecting; from Connected on,
 * HandleBroadcast applies the service's frames to the same list. Stores go the other way, carrying
 * the revision kept for the object, so the revision tables have to stay in step with the list. A
 * failed attempt or a lost link starts a one-shot timer that leads back to TryConnect until Stop
 * is called. Teardown takes objects first, then plug-ins, then components.
 */
#include "ClientHost.h"

#include "ui/HostObjectReader.h"

#include "HostLog.h"
#include "MessageBoxes.h"
#include "PluginLoader.h"
#include "core/Exceptions.h"
#include "core/Registry.h"
#include "core/StatusDelivery.h"
#include "core/WireNames.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <algorithm>

namespace {

const QString SettingsBasePath = QStringLiteral("\\VeskoraClient");

// An open modal dialog goes before the active window, so a box raised from a dialog belongs to
// that dialog and not to the window behind it. Null when the application has no active window.
QWidget* DialogParent() {
    return QApplication::activeModalWidget() ? QApplication::activeModalWidget()
                                             : QApplication::activeWindow();
}

// The first value of a listed type decides for the whole column; nulls and other types are passed
// over. A column holding null, null, Int64 becomes Int64 whatever follows, and one with no rows or
// only nulls becomes String.
TFieldType FieldTypeOf(const TQueryResult& rows, int column) {
    for (int r = 0; r < rows.Rows; ++r) {
        switch (rows.Value(r, column).VarType()) {
        case Variant::Type::Boolean:
            return TFieldType::Boolean;
        case Variant::Type::Int:
            return TFieldType::Integer;
        case Variant::Type::Int64:
            return TFieldType::Int64;
        case Variant::Type::Double:
            return TFieldType::Float;
        case Variant::Type::DateTime:
            return TFieldType::DateTime;
        case Variant::Type::String:
            return TFieldType::String;
        default:
            break;
        }
    }
    return TFieldType::String;
}

// The state the object list carries for an object: WriteObject's layout, so ReadObject can take it.
QByteArray ObjectState(const Link::TObjectRecord& r) {
    // The order and types of these writes are the layout ReadObject expects, so neither can change
    // on one side alone. The revision is not among them; the host keeps it in m_revisions.
    TBufferProtocol state;
    state.WriteInt(r.Id);
    state.WriteString(r.Name);
    state.WriteBoolean(r.Enabled);
    state.WriteVariant(r.Description);
    state.WriteByte(r.ComponentId);
    state.WriteStream(TMemoryStream(r.Params));
    return state.Data();
}

} // namespace

TClientHost::TClientHost(QObject* parent) : QObject(parent), m_objectsRoot(std::make_unique<QObject>()) {
    qRegisterMetaType<TLogEventRecord>();
    EnterHostClient(this);
    m_objects.SetObserver(this);

    // The callback puts the components into m_named by name, for plug-ins that look them up; the
    // typed pointers below reach the same set without a lookup. They are raw pointers, not to be
    // used once m_objectsRoot is reset.
    const THostComponents components = THostComponents::Create(
        m_objectsRoot.get(), [this](const QString& name, QObject* object) { RegisterObject(name, object); });
    m_users = components.Users;
    m_userGroups = components.UserGroups;
    m_departments = components.Departments;
    m_departmentList = components.DepartmentList;
    m_editingUserGroup = components.EditingUserGroup;
    m_selectionChanged = components.SelectionChanged;
    m_selectionList = components.SelectionList;

    m_link.OnBroadcast = [this](Link::TFrame& frame) { HandleBroadcast(frame); };
    m_link.OnLost = [this](const QString& reason) { ConnectionLost(reason); };
    // Single shot: the timer is started again after a failure, so the second counts from the end
    // of one attempt and a slow attempt is not overtaken by the next.
    m_retry.setInterval(1000);
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, &TClientHost::TryConnect);
}

TClientHost::~TClientHost() {
    // The timer and both callbacks go first, so that closing the link cannot call back into a host
    // being torn down or set off a new attempt. The observer stays until UnloadPlugins is through,
    // because the dispatcher hears of the objects by way of it.
    m_retry.stop();
    m_link.OnBroadcast = nullptr;
    m_link.OnLost = nullptr;
    m_link.Close();
    UnloadPlugins();
    m_objects.SetObserver(nullptr);
    m_named.clear();
    m_objectsRoot.reset();
    LeaveHostClient(this);
}

// --- components ----------------------------------------------------------------------------------

void TClientHost::RegisterObject(const QString& name, QObject* object) {
    m_named.insert(name, object);
}

// Null for an unknown name and also for a component destroyed since it was registered, as the
// table holds QPointers.
QObject* TClientHost::GetObject(const QString& name) {
    return m_named.value(name).data();
}

// --- plug-ins ------------------------------------------------------------------------------------

bool TClientHost::AddPlugin(const TPluginLibrary& library) {
    // Nothing is kept until the record has passed its check and the plug-in exists; each early
    // return drops the local record and leaves the host's lists as they were.
    TLoadedPlugin loaded;
    loaded.Library = library.Library;
    // On the heap because the plug-in is created with this pointer: moving the entry into
    // m_plugins, or that vector growing, leaves the record at its address.
    loaded.Info = std::make_unique<TVeskoraClientPluginInfo>();
    library.GetPluginInfo(loaded.Info.get());
    if (const QString reason = TPluginLoader::CheckRecord(*loaded.Info); !reason.isEmpty()) {
        qCWarning(lcPlugins).noquote() << QStringLiteral("%1 skipped: %2").arg(library.FileName, reason);
        return false;
    }
    std::unique_ptr<TVeskoraClientServicePlugin> plugin;
    try {
        plugin.reset(loaded.Info->PluginClass(loaded.Info.get(), this));
    } catch (const std::exception& e) {
        qCWarning(lcPlugins).noquote()
            << QStringLiteral("%1 skipped: creating its plug-in %2 failed: %3")
                   .arg(library.FileName, loaded.Info->Name, QString::fromUtf8(e.what()));
        return false;
    }
    if (!plugin) {
        qCWarning(lcPlugins).noquote()
            << QStringLiteral("%1 skipped: it created no plug-in").arg(library.FileName);
        return false;
    }
    // A plug-in added after the window has set its map gets the panel here; those already loaded
    // get it from SetMaps.
    if (m_maps) plugin->SetMapPanel(m_maps->Panel());
    // Copied before the move below, which leaves loaded.Info null.
    const QString name = loaded.Info->Name;
    m_plugins.push_back(std::move(loaded));
    m_dispatcher.Add(std::move(plugin), name);
    emit PluginsChanged();
    return true;
}

IHostMaps::~IHostMaps() = default;

// Passing null takes the panel away from the plug-ins again. The host doesn't own the maps object,
// so its owner has to reset it here before destroying it.
void TClientHost::SetMaps(IHostMaps* maps) {
    m_maps = maps;
    QObject* panel = maps ? maps->Panel() : nullptr;
    for (TVeskoraClientServicePlugin* p : m_dispatcher.Plugins())
        p->SetMapPanel(panel);
}

// This and the map calls below work without a map too: they do nothing, or answer false or null.
void TClientHost::MapPrepare() {
    if (m_maps) m_maps->Prepare();
}

bool TClientHost::MapAvailable() {
    return m_maps && m_maps->Available();
}

QObject* TClientHost::MapObjectOf(int objectId) {
    return m_maps ? m_maps->ObjectOf(objectId) : nullptr;
}

void TClientHost::ShowMapObject(QObject* mapObject, bool flashing) {
    if (m_maps) m_maps->Show(mapObject, flashing);
}

void TClientHost::StartDrawing(const QString& controlClass) {
    if (m_maps) m_maps->StartDrawing(controlClass);
}

void TClientHost::UnloadPlugins() {
    // Objects may be of classes a plug-in made in its creation hook, so both the live and the
    // removed ones are destroyed before the dispatcher lets the plug-ins go. The revisions
    // describe those objects and go with them.
    m_objects.Clear();
    m_removed.clear();
    m_revisions.Reset();
    m_heldRevisions.clear();
    m_dispatcher.Clear();
    // The libraries stay mapped: queued events of their objects may still be on their way.
    m_plugins.clear();
    emit PluginsChanged();
}

void TClientHost::HookFailed(const QString& name, const char* hook, const std::exception& error,
                             THookFailure failure) {
    // Refused on purpose; the plug-in has said what it had to.
    if (dynamic_cast<const EAbort*>(&error)) return;
    // The host's own exceptions carry a QString message and a class name for the log. Anything
    // else has only what(), read as UTF-8 further down.
    if (const auto* e = dynamic_cast<const Exception*>(&error)) {
        qCWarning(lcPlugins).noquote()
            << QStringLiteral("plug-in %1 failed in %2: %3 (%4)")
                   .arg(name, QLatin1String(hook), e->Message(), QLatin1String(e->ClassName()));
        if (failure == THookFailure::Show) ShowException(*e);
        return;
    }
    const QString what = QString::fromUtf8(error.what());
    qCWarning(lcPlugins).noquote()
        << QStringLiteral("plug-in %1 failed in %2: %3").arg(name, QLatin1String(hook), what);
    if (failure == THookFailure::Show) ShowError(tr("Lisamoodul %1 ebaõnnestus: %2").arg(name, what));
}

// --- settings ------------------------------------------------------------------------------------

void TClientHost::ApplySettings(bool saving) {
    // Loading and saving share this path, and saving picks the direction. Without a settings file
    // the default registry object is used.
    std::unique_ptr<TRegistry> registry = m_settingsFile.isEmpty()
                                              ? std::make_unique<TRegistry>()
                                              : std::make_unique<TRegistry>(m_settingsFile);
    ForEachPlugin(
        saving ? "HandleSettings (saving)" : "HandleSettings (loading)",
        [&](TVeskoraClientServicePlugin& p) { p.HandleSettings(*registry, SettingsBasePath, saving); });
    const QString logKey = SettingsBasePath + QStringLiteral("\\ActivityLog");
    const QString maxRows = QStringLiteral("MaxRows");
    if (registry->OpenKey(logKey, saving)) {
        if (saving)
            registry->WriteInteger(maxRows, m_activityLogRows);
        else if (registry->ValueExists(maxRows))
            SetActivityLogRows(registry->ReadInteger(maxRows));
        registry->CloseKey();
    }
    registry->Sync();
}

void TClientHost::SetActivityLogRows(int rows) {
    // The log holds it to what it can show and still keep up with a busy site.
    if (rows == m_activityLogRows) return;
    // The number is kept as given, without a range check. Because an equal value returns above, a
    // listener that sets the same number back doesn't start a loop of signals.
    m_activityLogRows = rows;
    emit ActivityLogRowsChanged(rows);
}

void TClientHost::LoadSettings() {
    ApplySettings(false);
}

void TClientHost::SaveSettings() {
    ApplySettings(true);
}

// --- the connection ------------------------------------------------------------------------------

void TClientHost::SetServer(const QString& host, quint16 port, const QString& user, const QString& password) {
    // Only stored: a connection already up stays as it is, and the next attempt uses the new
    // values.
    m_serverHost = host;
    m_serverPort = port;
    m_user = user;
    m_password = password;
}

// The first attempt runs inside this call, so on return the host is either connected or waiting
// for the retry timer. Calling it again while connected changes nothing, as TryConnect returns at
// once.
void TClientHost::Start() {
    m_running = true;
    TryConnect();
}

void TClientHost::Stop() {
    m_running = false;
    m_retry.stop();
    // Read before SetState below overwrites it; the plug-ins are to hear of a disconnect only when
    // they had a connection.
    const bool wasConnected = m_state == TState::Connected;
    m_link.Close();
    m_lastFailure.clear();
    SetState(TState::Disconnected);
    if (wasConnected) GoOffline();
}

void TClientHost::GoOffline() {
    m_dispatcher.Disconnected();
    m_offeredCommands.clear();
    emit CommandsOffered();
}

QString TClientHost::StateText() const {
    switch (m_state) {
    case TState::Connected:
        return tr("Ühendatud: %1@%2:%3").arg(m_user, m_serverHost).arg(m_serverPort);
    case TState::Connecting:
        return tr("Ühendan: %1:%2").arg(m_serverHost).arg(m_serverPort);
    case TState::Disconnected:
        break;
    }
    return m_lastFailure.isEmpty() ? tr("Ühendus puudub") : tr("Ühendus puudub: %1").arg(m_lastFailure);
}

// The new state is in place before the signal goes out, so a listener that asks State or StateText
// gets the new answer. Setting the same state again is silent.
void TClientHost::SetState(TState state) {
    if (m_state == state) return;
    m_state = state;
    emit StateChanged(state);
}

// Only a running, disconnected host gets past this check, and the state turns to Connecting at
// once, so a call arriving during the attempt returns here. HandleBroadcast drops frames until the
// state is Connected, which keeps them from touching a list that is still being filled.
void TClientHost::TryConnect() {
    if (!m_running || m_state != TState::Disconnected) return;
    SetState(TState::Connecting);
    QString failure;
    bool connected = m_link.ConnectTo(m_serverHost, m_serverPort);
    if (!connected && m_serviceStarter) {
        // The service this host used has ended; one of the hosts left serves the site from now on.
        if (const quint16 port = m_serviceStarter()) {
            // The port stays for later attempts and for StateText; the host name is unchanged.
            // There is one more try in this round, and if it fails too the timer takes over.
            m_serverPort = port;
            connected = m_link.ConnectTo(m_serverHost, m_serverPort);
        }
    }
    if (!connected) {
        failure = m_link.LastError();
    } else {
        try {
            const Link::TLoginReply login = m_link.Login(m_user, m_password);
            m_currentUser = {login.UserId, m_user, login.AccountClass};
            // The account class and access are set before the load, so the dispatcher has them by
            // the time objects are created.
            m_dispatcher.SetAccount(login.AccountClass, login.Access);
            LoadObjects(m_link.LoadObjectChunks());
            LoadDatasets();
        } catch (const Exception& e) {
            failure = e.Message();
            // A login that worked but whose load failed is given up as a whole. What was loaded up
            // to then does no harm to the next attempt, since LoadObjects starts by emptying the
            // list.
            m_link.Close();
        }
    }
    if (!failure.isEmpty()) {
        // Said once per reason, not every second.
        if (failure != m_lastFailure)
            qCWarning(lcHost).noquote() << "no connection to the service:" << failure;
        m_lastFailure = failure;
        SetState(TState::Disconnected);
        // Asked again because SetState has just emitted a signal, and a listener may have called
        // Stop.
        if (m_running) m_retry.start();
        return;
    }
    m_lastFailure.clear();
    // The dispatcher is told before the state changes, so listeners of StateChanged run after it.
    // The first service status still has to come before the plug-ins count as connected.
    m_dispatcher.Connected();
    SetState(TState::Connected);
}

void TClientHost::ConnectionLost(const QString& reason) {
    // Taken before the state changes. A link lost in the middle of an attempt gives no warning
    // here and no disconnect to the plug-ins, as they were never told of a connection.
    const bool wasConnected = m_state == TState::Connected;
    m_lastFailure = reason;
    if (wasConnected) qCWarning(lcHost).noquote() << "connection to the service lost:" << reason;
    SetState(TState::Disconnected);
    if (wasConnected) GoOffline();
    if (m_running) m_retry.start();
}

// --- objects -------------------------------------------------------------------------------------

std::unique_ptr<TCustomSysObject> TClientHost::CreateObject(const Link::TObjectRecord& r) {
    return m_dispatcher.CreateObject(r);
}

Link::TObjectRecord TClientHost::RecordOf(const TCustomSysObject& object) {
    return HostObjectRecord(object);
}

void TClientHost::LoadObjects(TObjectChunks chunks) {
    qsizetype count = 0;
    for (const TObjectChunk& chunk : chunks)
        count += chunk.Count();
    // The dispatcher gets the load in three steps, to empty, to fill and to announce, so that it
    // can place the plug-ins' hooks around them.
    m_dispatcher.LoadObjects(
        [&] {
            m_objects.Clear();
            m_removed.clear();
            // Sized once for the whole site rather than grown (and rehashed) along the way.
            m_revisions.Reset(count);
            m_heldRevisions.clear();
        },
        [&] {
            m_objects.Reserve(int(count));
            for (TObjectChunk& chunk : chunks) {
                // One chunk's records at a time: its bytes go once they are read, its records
                // once its objects are made.
                QList<Link::TObjectRecord> records = chunk.Records();
                // Assigning an empty chunk frees the raw bytes now; otherwise all chunks would
                // stay in memory until the vector goes.
                chunk = TObjectChunk(TBufferProtocol(), 0);
                for (Link::TObjectRecord& record : records) {
                    // Caught per record, so one object that can't be made is logged and the rest
                    // still load.
                    try {
                        m_objects.Add(CreateObject(record));
                        // Entered after Add, so a skipped object has no revision, and a later
                        // change broadcast for it adds it as new. For 1000 objects Reset made 2 *
                        // 1000 + 1024 = 3024 slots: ids 0 to 3023 go by index, while id 5000 goes
                        // to the hash, as does a negative id, which turns into a huge index.
                        m_revisions.Insert(record.Id, record.Revision);
                    } catch (const Exception& e) {
                        qCWarning(lcHost).noquote() << QStringLiteral("object %1 \"%2\" skipped: %3")
                                                           .arg(record.Id)
                                                           .arg(record.Name, e.Message());
                    }
                    // The site's whole list and all its objects are not held at once.
                    record = Link::TObjectRecord();
                }
            }
        },
        [this] { emit ObjectsLoaded(); });
}

void TClientHost::ObjectChangedBroadcast(int action, const Link::TObjectRecord& record) {
    TCustomSysObject* existing = m_objects.FindById(record.Id);
    if (action == SysObjectAction::Deleting) {
        // The revisions are forgotten even when the list doesn't hold the object.
        m_revisions.Remove(record.Id);
        m_heldRevisions.remove(record.Id);
        if (!existing) return;
        // The plug-ins hear of it while the object is still in the list and can be looked up. Only
        // then does ownership move from the list to m_removed, which keeps pointers to it valid.
        m_dispatcher.ObjectChanged(existing, SysObjectAction::Deleting);
        m_removed.push_back(m_objects.Remove(existing));
        return;
    }
    // Points into the table, so it may be used only until the Insert below, which overwrites the
    // value and can move the hash's entries.
    const qint32* known = m_revisions.Find(record.Id);
    if (existing && known && record.Revision != *known) {
        // Another host's change (this host's own are known before they come back).
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        const auto held = m_heldRevisions.constFind(record.Id);
        // The first revision seen under a dialog is the one that counts. If a dialog opened at
        // revision 5 and changes bring 6 and then 7, the first holds 5 and the second finds the
        // same dialog and leaves it. An entry from another or a closed dialog is replaced.
        if (dialog && (held == m_heldRevisions.cend() || held->Dialog != dialog))
            m_heldRevisions.insert(record.Id, {dialog, *known});
    }
    m_revisions.Insert(record.Id, record.Revision);
    if (existing) {
        // The list's observer passes the change on to the plug-ins when the bracket closes.
        TBufferProtocol state(ObjectState(record));
        // Read into the existing object instead of replacing it, so pointers held by plug-ins and
        // dialogs stay good.
        existing->ReadObject(state);
        return;
    }
    // Reached for any action but a deletion when the id is unknown, so a change to an object
    // skipped at load adds it now. The dispatcher is told directly here, unlike for a change,
    // which reaches it through the observer.
    TCustomSysObject* added = m_objects.Add(CreateObject(record));
    m_dispatcher.ObjectChanged(added, SysObjectAction::Added);
}

void TClientHost::StoreSysObject(TCustomSysObject* object, int action) {
    if (!object) throw EBugCheckError(QStringLiteral("Store called without an object"));
    Link::TObjectRecord record = RecordOf(*object);
    // 0 when no revision is known for the id, as with an object not stored yet.
    record.Revision = m_revisions.Value(record.Id);
    const auto held = m_heldRevisions.constFind(record.Id);
    if (held != m_heldRevisions.cend()) {
        // The held revision applies only while the very dialog it was taken for is the active
        // modal one. Otherwise that dialog is closed or another is in front, the entry has served
        // its turn and the current revision is sent.
        if (held->Dialog && held->Dialog == QApplication::activeModalWidget())
            record.Revision = held->Revision;
        else
            m_heldRevisions.erase(held);
    }
    // If this throws, nothing below runs: the revision and a held entry stay as they were, so a
    // second try from the same dialog sends the same revision.
    const std::optional<Link::TObjectRecord> stored = m_link.StoreObject(action, record);
    if (action == SysObjectAction::Changed) {
        // Counts the service's step ahead of its broadcast: a change sent with revision 5 is
        // entered as 6, and when the broadcast arrives with 6 it equals the known one and isn't
        // taken for another host's change.
        m_revisions.Insert(record.Id, record.Revision + 1);
        m_heldRevisions.remove(record.Id);
    }
    // The list holds the new object as stored at once, so the caller's next look finds it; its
    // broadcast, when it comes, finds it known.
    if (stored) {
        // The caller's working copy gets the id the service gave; the list receives an object of
        // its own, made from the stored record.
        object->SetId(stored->Id);
        ObjectChangedBroadcast(SysObjectAction::Added, *stored);
    }
}

void TClientHost::StoreNewSysObjects(const QList<TCustomSysObject*>& objects) {
    QList<Link::TObjectRecord> records;
    records.reserve(objects.size());
    // All objects are checked and turned into records before anything is sent, so a null among
    // them means that none is stored.
    for (const TCustomSysObject* object : objects) {
        if (!object) throw EBugCheckError(QStringLiteral("Store called without an object"));
        records.append(RecordOf(*object));
    }
    const QList<Link::TObjectRecord> stored = m_link.StoreObjects(records);
    // Answers are matched to objects by position: this relies on the service returning them in the
    // order sent, and no more of them than were sent.
    for (qsizetype i = 0; i < stored.size(); ++i) {
        objects[i]->SetId(stored[i].Id);
        ObjectChangedBroadcast(SysObjectAction::Added, stored[i]);
    }
}

// --- broadcasts ----------------------------------------------------------------------------------

void TClientHost::ServiceStatusBroadcast(const Link::TServiceStatus& status) {
    const bool online = status.Online;
    // The plug-ins' queries (the card search, the door lists) answer only where the service
    // offers this account queries at all.
    const bool available = online && !status.Queries.isEmpty();
    // The host's own lists are set before the plug-ins' hooks run, so a hook that asks
    // CommandOffered gets the answer of this status. Offline empties both.
    m_offeredCommands = online ? status.Commands : QStringList();
    m_writableTables = online ? status.WritableTables : QStringList();
    // Connected counts from the first status: a plug-in decides in DoConnected from what is on offer.
    m_dispatcher.ServiceStatus(online, [&](TVeskoraClientServicePlugin& p) {
        p.SetServiceCommands(status.Commands, status.WritableTables);
        p.SetServiceQueries(status.Queries);
        p.SetAvailable(available);
    });
    emit CommandsOffered();
}

void TClientHost::HandleBroadcast(Link::TFrame& frame) {
    // Broadcasts of a link that has gone since are of no use: the reload brings everything anew.
    if (m_state != TState::Connected) return;
    TBufferProtocol& b = frame.Body;
    try {
        switch (frame.FrameKind) {
        case Link::Kind::ObjectChanged: {
            const Link::TObjectChanged changed = Link::TObjectChanged::Read(b);
            ObjectChangedBroadcast(changed.Action, changed.Record);
            break;
        }
        case Link::Kind::Status: {
            // In place: each record is read from the frame itself. The first change opens the
            // plug-ins' bracket, the EventsDone after the flush's last chunk closes it.
            DeliverStatusBatch(m_objects, b);
            break;
        }
        case Link::Kind::EventsDone:
            // Plug-ins first, then the signal, so windows that refresh on EventsDone do so after
            // the plug-ins have dealt with the batch.
            m_dispatcher.Notify(QStringLiteral("EventsDone"));
            emit EventsDone();
            break;
        case Link::Kind::ServiceStatus: {
            ServiceStatusBroadcast(Link::TServiceStatus::Read(b));
            break;
        }
        case Link::Kind::ServiceInfo: {
            const TBufferProtocol info(Link::TServiceInfoMessage::Read(b).Record);
            m_dispatcher.ServiceInfo(info.Data());
            break;
        }
        case Link::Kind::LogEvent:
            emit LogEvent(Link::TLogEvent::Read(b));
            break;
        default:
            // Kinds of a newer service: nothing of this host listens to them.
            break;
        }
    } catch (const Exception& e) {
        // A frame that can't be read or applied costs only itself: the link stays up and the next
        // broadcast is handled as usual.
        qCWarning(lcHost).noquote() << QStringLiteral("broadcast of kind %1 not handled: %2")
                                           .arg(int(frame.FrameKind))
                                           .arg(e.Message());
    }
}

// --- datasets ------------------------------------------------------------------------------------

void TClientHost::LoadDataset(THostDataset& dataset, const QString& table) {
    QStringList columns;
    // Fetched before the table is closed, so a failing request throws with the old rows still in
    // place; LoadDatasets decides what becomes of them.
    const TQueryResult rows = m_link.LoadTable(table, {}, columns);
    TMemTable& t = dataset.Table;
    t.Close();
    // Fields have to be defined before Open. A column name that occurs twice gets one field, typed
    // by its first column; the row loop writes by name, so the value of the later column stays.
    for (int c = 0; c < columns.size(); ++c)
        if (t.FieldIndex(columns.at(c)) < 0) t.AddField(columns.at(c), FieldTypeOf(rows, c));
    t.Open();
    for (int r = 0; r < rows.Rows; ++r) {
        t.Append();
        for (int c = 0; c < columns.size(); ++c)
            t.SetValue(columns.at(c), rows.Value(r, c));
        t.Post();
    }
    t.First();
}

void TClientHost::LoadDatasets() {
    for (const auto& [dataset, table] : {std::pair{m_users, QString(WireNames::Table::Users)},
                                         std::pair{m_userGroups, QString(WireNames::Table::UserGroups)},
                                         std::pair{m_departments, QString(WireNames::Table::Departments)}}) {
        // One try per table, so a refused or failed one is left closed and the others still load.
        // When a reply error comes with the link gone, the rethrow leaves the method, and neither
        // the department list nor the signal follows.
        try {
            LoadDataset(*dataset, table);
        } catch (const EVeskoraReplyError& e) {
            // A refusal (no right to the table) leaves the list empty; a lost link passes on.
            if (!m_link.Connected()) throw;
            dataset->Table.Close();
            qCWarning(lcHost).noquote() << QStringLiteral("table %1 not loaded: %2").arg(table, e.Message());
        } catch (const Exception& e) {
            dataset->Table.Close();
            qCWarning(lcHost).noquote() << QStringLiteral("table %1 not loaded: %2").arg(table, e.Message());
        }
    }
    FillDepartmentList();
    emit DatasetsLoaded();
}

void TClientHost::FillDepartmentList() {
    QList<TImageComboItems::TItem> items;
    const TMemTable& t = m_departments->Table;
    // A closed table or a missing column gives -1, which keeps the loop below from running; the
    // combos then get an empty list, not the departments of an earlier load.
    const int id = t.Active() ? t.FieldIndex(QStringLiteral("ID")) : -1;
    const int name = t.Active() ? t.FieldIndex(QStringLiteral("NAME")) : -1;
    // Record numbers start at 1, and StorageRow turns each into the row that RowValue reads.
    for (int r = 1; id >= 0 && name >= 0 && r <= t.RecordCount(); ++r) {
        const int row = t.StorageRow(r);
        items.append({t.RowValue(row, id).ToInt(), t.RowValue(row, name).ToString()});
    }
    // Compared by the rules of the user's locale, so accented letters fall where the operator
    // expects them. Departments of equal name come in no fixed order.
    std::sort(items.begin(), items.end(),
              [](const TImageComboItems::TItem& a, const TImageComboItems::TItem& b) {
                  return QString::localeAwareCompare(a.Text, b.Text) < 0;
              });
    m_departmentList->SetItems(items);
}

// --- users, history, actions, pages --------------------------------------------------------------

void TClientHost::OpenUser(qint64 userId) {
    if (OnOpenUser) OnOpenUser(userId, false);
}

void TClientHost::NewUserRecord() {
    // Id 0 with the flag set asks the window for a new record; OpenUser passes a real id and
    // false.
    if (OnOpenUser) OnOpenUser(0, true);
}

bool TClientHost::FetchUsers() {
    // True says that the load ran through, not that there are rows: a table the account may not
    // read is logged and left empty without failing the call.
    if (m_state != TState::Connected) return false;
    try {
        LoadDatasets();
    } catch (const Exception& e) {
        qCWarning(lcHost).noquote() << "users not fetched:" << e.Message();
        return false;
    }
    return true;
}

std::unique_ptr<TFetchStatus> TClientHost::FetchAllUsers() {
    // Asked of the service each time, so that a user another workstation added meanwhile is there;
    // the host's own list is left as it is.
    QStringList columns;
    const TQueryResult rows = m_link.LoadTable(QString(WireNames::Table::Users), {}, columns);
    const int id = int(columns.indexOf(QStringLiteral("ID")));
    // FULLNAME is preferred and NAME stands in for it; either way the result names the column
    // FULLNAME, so callers need not know which one the service had. Errors of the request pass to
    // the caller, unlike in FetchUsers.
    int name = int(columns.indexOf(QStringLiteral("FULLNAME")));
    if (name < 0) name = int(columns.indexOf(QStringLiteral("NAME")));
    if (id < 0 || name < 0)
        throw EBugCheckError(QStringLiteral("FetchAllUsers: the users table lacks its names"));
    auto fetch = std::make_unique<TFetchStatus>();
    TMemTable& t = fetch->Rows;
    t.AddField(QStringLiteral("ID"), TFieldType::Int64);
    t.AddField(QStringLiteral("FULLNAME"), TFieldType::String);
    t.Open();
    for (int r = 0; r < rows.Rows; ++r) {
        t.Append();
        t.SetValue(0, Variant(rows.Value(r, id).ToInt64()));
        t.SetValue(1, rows.Value(r, name));
        t.Post();
    }
    t.First();
    return fetch;
}

void TClientHost::ShowObjectHistory(int objectId) {
    if (OnShowHistory) OnShowHistory(objectId);
}

void TClientHost::ShowLogRecord(qint64 recordId) {
    if (OnShowLogRecord) OnShowLogRecord(recordId);
}

void TClientHost::TakeSetUserInfoReply(const QByteArray&, bool) {
    // The host's own user record is saved by its editor; the plug-in's reply adds nothing to it yet.
}

void TClientHost::RegisterHolidayAction(const QString& caption, int flags, const QString& key,
                                        std::function<void()> handler) {
    // The key identifies an action: registering it again replaces the entry, and an empty caption
    // removes it. The signal follows in either case, even when there was nothing to remove.
    if (caption.isEmpty())
        m_holidayActions.remove(key);
    else
        m_holidayActions.insert(key, {caption, flags, std::move(handler)});
    emit HolidayActionsChanged();
}

void TClientHost::AddSettingsPage(const QString& group, const QString& caption, QWidget* page,
                                  TClientMemTable* dataset) {
    if (OnSettingsPage) OnSettingsPage(group, caption, page, dataset);
}

// --- messages ------------------------------------------------------------------------------------

void TClientHost::ShowError(const QString& message) {
    // With a sink set no box opens, so a run without an operator is not held up waiting for one.
    if (m_errorSink) {
        m_errorSink(message);
        return;
    }
    TMessageBoxes::Error(message, DialogParent());
}

void TClientHost::ShowException(const Exception& error) {
    // An abort is a deliberate stop, so it ends without a message here just as in HookFailed.
    if (dynamic_cast<const EAbort*>(&error)) return;
    ShowError(m_dispatcher.ErrorText(error));
}

bool TClientHost::ShowConfirm(const QString& message) {
    return TMessageBoxes::Confirm(message, DialogParent());
}

int TClientHost::TaskDialog(const TTaskDialogParams& params) {
    return TMessageBoxes::Task(params, DialogParent());
}

int TClientHost::ExecuteModal(QDialog* dialog) {
    // A missing dialog counts as cancelled. exec runs an event loop of its own, so broadcasts can
    // go on changing objects while the dialog is open; the held revisions exist for that case.
    if (!dialog) return QDialog::Rejected;
    return dialog->exec();
}

QString TClientHost::OpenFileName(const QString& caption, const QString& filter) {
    // False asks the chooser for a file to read; SaveFileName passes true. An empty result means
    // cancelled, from the chooser as from Qt's dialog.
    if (m_fileChooser) return m_fileChooser(false, caption, filter);
    return QFileDialog::getOpenFileName(DialogParent(), caption, QString(), filter);
}

QString TClientHost::SaveFileName(const QString& caption, const QString& filter) {
    if (m_fileChooser) return m_fileChooser(true, caption, filter);
    return QFileDialog::getSaveFileName(DialogParent(), caption, QString(), filter);
}

bool TClientHost::InputQuery(const QString& caption, const QString& prompt, QString& value) {
    QInputDialog dialog(DialogParent());
    dialog.setWindowTitle(caption);
    dialog.setLabelText(prompt);
    dialog.setTextValue(value);
    dialog.setOkButtonText(tr("OK"));
    dialog.setCancelButtonText(tr("Katkesta"));
    // On cancel the caller's value is left untouched. An accepted empty text is still a true
    // result, so callers that need text have to check for it.
    if (dialog.exec() != QDialog::Accepted) return false;
    value = dialog.textValue();
    return true;
}
