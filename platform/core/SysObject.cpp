#include "SysObject.h"

#include "Exceptions.h"
#include "SysObjectList.h"

#include <QVarLengthArray>
#include <algorithm>

ISysObjectListener::~ISysObjectListener() = default;
ISysObjectObserver::~ISysObjectObserver() = default;
ISysObjectStore::~ISysObjectStore() = default;

namespace {

void AddUnique(std::vector<ISysObjectListener*>& list, ISysObjectListener* listener) {
    if (listener && std::find(list.begin(), list.end(), listener) == list.end()) list.push_back(listener);
}

void RemoveOne(std::vector<ISysObjectListener*>& list, ISysObjectListener* listener) {
    const auto it = std::find(list.begin(), list.end(), listener);
    if (it != list.end()) list.erase(it);
}

// Listeners may unregister themselves (or others) while being told, so a snapshot is walked and
// each entry is checked against the live list before it is called.
void Broadcast(TCustomSysObject* sender, const std::vector<ISysObjectListener*>& live, int action) {
    if (live.empty()) return;
    if (live.size() == 1) {
        live.front()->SysObjectNotify(sender, action);
        return;
    }
    // A channel has a listener per node; the snapshot stays on the stack for that many.
    const QVarLengthArray<ISysObjectListener*, 64> snapshot(live.begin(), live.end());
    for (ISysObjectListener* l : snapshot)
        if (std::find(live.begin(), live.end(), l) != live.end()) l->SysObjectNotify(sender, action);
}

} // namespace

TCustomSysObject::TCustomSysObject() = default;

TCustomSysObject::~TCustomSysObject() {
    NotifyDestroying();
}

void TCustomSysObject::NotifyDestroying() {
    Broadcast(this, m_listeners, SysObjectAction::Deleting);
    Broadcast(this, m_statusListeners, SysObjectAction::Deleting);
    m_listeners.clear();
    m_statusListeners.clear();
}

void TCustomSysObject::SetId(int id) {
    if (m_list) throw EBugCheckError(QStringLiteral("Cannot change the id of an object in a list"));
    m_id = id;
}

void TCustomSysObject::SetName(const QString& name) {
    if (m_name == name) return;
    DoBeforeChange();
    m_name = name;
    DoAfterChange();
}

void TCustomSysObject::SetEnabled(bool enabled) {
    if (m_enabled == enabled) return;
    DoBeforeChange();
    m_enabled = enabled;
    DoAfterChange();
}

void TCustomSysObject::SetDescription(const Variant& description) {
    if (m_description == description) return;
    DoBeforeChange();
    m_description = description;
    DoAfterChange();
}

void TCustomSysObject::DoBeforeChange() {
    if (m_changeCount++ == 0 && m_list && m_list->Observer()) m_list->Observer()->ObjectBeforeChange(this);
}

void TCustomSysObject::DoAfterChange() {
    if (m_changeCount <= 0) throw EBugCheckError(QStringLiteral("Unbalanced change bracket"));
    m_modified = true;
    if (--m_changeCount == 0) CallAfterChange();
}

void TCustomSysObject::EndChanges() {
    if (m_changeCount <= 0) throw EBugCheckError(QStringLiteral("Unbalanced change bracket"));
    if (--m_changeCount == 0 && m_modified) CallAfterChange();
}

void TCustomSysObject::DoBeforeStatusChange() {
    if (m_statusChangeCount++ == 0 && m_list && m_list->Observer())
        m_list->Observer()->ObjectStatusBeforeChange(this);
}

void TCustomSysObject::DoAfterStatusChange() {
    if (m_statusChangeCount <= 0) throw EBugCheckError(QStringLiteral("Unbalanced status bracket"));
    if (--m_statusChangeCount == 0) CallAfterStatusChange();
}

void TCustomSysObject::CallAfterChange() {
    if (m_store) {
        // A copy stands for the stored object: storing it is its change; the stored object tells
        // its own listeners when the service reports it back.
        m_store->StoreSysObject(this, SysObjectAction::Changed);
        TBufferProtocol state;
        WriteObject(state);
        m_storedState = std::make_unique<QByteArray>(state.Data());
        m_modified = false;
        return;
    }
    m_modified = false;
    NotifyListeners(SysObjectAction::Changed);
    if (m_list && m_list->Observer()) m_list->Observer()->ObjectChanged(this, SysObjectAction::Changed);
}

void TCustomSysObject::CallAfterStatusChange() {
    NotifyStatusListeners(SysObjectAction::Changed);
    if (m_list && m_list->Observer()) m_list->Observer()->ObjectStatusAfterChange(this);
}

void TCustomSysObject::CancelChanges() {
    m_changeCount = 0;
    if (m_store && m_storedState && !m_storedState->isEmpty()) {
        // Restoring runs through the setters; the counter keeps that from counting as a change.
        TBufferProtocol state(*m_storedState);
        ++m_changeCount;
        try {
            ReadObject(state);
        } catch (...) {
            m_changeCount = 0;
            throw;
        }
        m_changeCount = 0;
    }
    m_modified = false;
}

void TCustomSysObject::AddListener(ISysObjectListener* listener) {
    AddUnique(m_listeners, listener);
}
void TCustomSysObject::RemoveListener(ISysObjectListener* listener) {
    RemoveOne(m_listeners, listener);
}
void TCustomSysObject::AddStatusListener(ISysObjectListener* listener) {
    AddUnique(m_statusListeners, listener);
}
void TCustomSysObject::RemoveStatusListener(ISysObjectListener* listener) {
    RemoveOne(m_statusListeners, listener);
}

void TCustomSysObject::NotifyListeners(int action) {
    Broadcast(this, m_listeners, action);
}
void TCustomSysObject::NotifyStatusListeners(int action) {
    Broadcast(this, m_statusListeners, action);
}
void TCustomSysObject::Notify(QObject*, int) {}

void TCustomSysObject::WriteParams(TBufferProtocol&) const {}
void TCustomSysObject::ReadParams(TBufferProtocol&) {}

void TCustomSysObject::WriteObject(TBufferProtocol& protocol) const {
    protocol.WriteInt(m_id);
    protocol.WriteString(m_name);
    protocol.WriteBoolean(m_enabled);
    protocol.WriteVariant(m_description);
    protocol.WriteByte(m_componentId);
    TBufferProtocol params;
    WriteParams(params);
    protocol.WriteStream(params);
}

void TCustomSysObject::ReadObject(TBufferProtocol& protocol) {
    const int id = protocol.ReadInt();
    const QString name = protocol.ReadString();
    const bool enabled = protocol.ReadBoolean();
    const Variant description = protocol.ReadVariant();
    const quint8 component = protocol.ReadByte();
    TBufferProtocol params;
    protocol.ReadStream(params);
    if (m_id != id) SetId(id);
    m_componentId = component;
    BeginChanges();
    try {
        SetName(name);
        SetEnabled(enabled);
        SetDescription(description);
        ReadParams(params);
    } catch (...) {
        EndChanges();
        throw;
    }
    EndChanges();
}

std::unique_ptr<TCustomSysObject> TCustomSysObject::CreateWorkingCopy(ISysObjectStore* store) const {
    if (!store) throw EBugCheckError(QStringLiteral("A working copy needs a store"));
    std::unique_ptr<TCustomSysObject> copy = CreateInstance();
    if (!copy) throw EBugCheckError(QStringLiteral("Class cannot create a working copy"));
    TBufferProtocol state;
    WriteObject(state);
    state.Rewind();
    copy->ReadObject(state);
    copy->m_store = store;
    copy->m_storedState = std::make_unique<QByteArray>(state.Data());
    copy->m_modified = false;
    return copy;
}

TGenericSysObject::TGenericSysObject(const QString& objectType, const QString& typeName, quint8 componentId) {
    SetTypeNames(objectType, typeName);
    SetComponentId(componentId);
}

std::unique_ptr<TCustomSysObject> TGenericSysObject::CreateInstance() const {
    auto copy = std::make_unique<TGenericSysObject>(ObjectType(), ObjectTypeName(), ComponentId());
    return copy;
}
