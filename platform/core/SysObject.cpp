/*
 * Gives system objects their change brackets, listener broadcasts, serialised state and working
 * copies. Setters open and close a bracket around a new value, and the close of the outermost one
 * reports the change. An object in a list reports to its listeners and the list's observer; a
 * working copy hands itself to its store instead and keeps its written state, to which a cancel
 * returns. Status changes have a bracket and listeners of their own. WriteObject and ReadObject
 * carry the state for copying, storing and restoring. Type texts are shared across objects through
 * a locked registry with a small cache per thread.
 */
#include "SysObject.h"

#include "Exceptions.h"
#include "SysObjectList.h"

#include <QVarLengthArray>
#include <algorithm>
#include <array>
#include <mutex>
#include <unordered_set>

ISysObjectListener::~ISysObjectListener() = default;
ISysObjectObserver::~ISysObjectObserver() = default;
ISysObjectStore::~ISysObjectStore() = default;

// A store that takes several new objects at once must override this; the default raises rather
// than drop the list unnoticed.
void ISysObjectStore::StoreNewSysObjects(const QList<TCustomSysObject*>&) {
    throw EBugCheckError(QStringLiteral("This store keeps no batch of new objects"));
}

namespace {

// Null and repeated listeners are ignored, so a listener stands in a list at most once and a
// single RemoveOne takes it out.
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
    // One listener needs no snapshot: nothing of the list is read after the call, so it may
    // unregister itself or even destroy the sender.
    if (live.size() == 1) {
        live.front()->SysObjectNotify(sender, action);
        return;
    }
    // A channel has a listener per node; the snapshot stays on the stack for that many.
    // A listener still in its place is live without a search: a channel's status reaches every
    // node of it, and searching the list for each made that the square of its nodes.
    const QVarLengthArray<ISysObjectListener*, 64> snapshot(live.begin(), live.end());
    // With A, B, C registered, A removing itself leaves B, C: B is no longer at index 1, so the
    // search finds it and it is still told. Had A removed B instead, the search would fail and B
    // would be skipped. Listeners added during the walk are not in the snapshot and hear only
    // later broadcasts.
    for (qsizetype i = 0; i < snapshot.size(); ++i) {
        ISysObjectListener* l = snapshot[i];
        const bool inPlace = std::size_t(i) < live.size() && live[std::size_t(i)] == l;
        if (inPlace || std::find(live.begin(), live.end(), l) != live.end())
            l->SysObjectNotify(sender, action);
    }
}

// The type texts of the program. Objects are made on several threads at once (a service decodes
// its site so), and each asks for its texts: a thread finds the few it uses in a cache of its own.
class TTypeTexts {
public:
    // Caps the shared texts, which are never given back. A 257th distinct text gets nullptr from
    // Add, and the TTypeText then keeps a copy of its own. The empty text takes no place.
    static constexpr std::size_t Room = 256;
    // Neither is ever freed: an object may still name its type while the program's statics go.
    static const QString* Empty() {
        static const QString* empty = new QString;
        return empty;
    }
    static const QString* Find(const QString& text) {
        if (text.isEmpty()) return Empty();
        // The four places are overwritten in turn and read without the mutex. Their pointers stay
        // valid because the registry is never freed and erases nothing.
        thread_local std::array<const QString*, 4> recent{};
        thread_local std::size_t next = 0;
        for (const QString* known : recent)
            if (known && *known == text) return known;
        const QString* found = Registry().Add(text);
        // A refusal is not cached, so a text beyond the room takes the lock on each lookup.
        if (found) recent[next++ % recent.size()] = found;
        return found;
    }

private:
    static TTypeTexts& Registry() {
        static TTypeTexts* registry = new TTypeTexts;
        return *registry;
    }
    const QString* Add(const QString& text) {
        const std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_texts.find(text);
        if (it == m_texts.end()) {
            if (m_texts.size() >= Room) return nullptr;
            it = m_texts.insert(text).first;
        }
        return &*it;
    }
    std::mutex m_mutex;
    std::unordered_set<QString> m_texts; // its elements stay where they are made
};

} // namespace

// The low bit of m_bits is set for a shared text and clear for one the object made itself. A
// QString's alignment leaves that bit of its address free.
TTypeText::TTypeText() : m_bits(reinterpret_cast<std::uintptr_t>(TTypeTexts::Empty()) | 1) {}

TTypeText& TTypeText::operator=(const QString& text) {
    if (Get() == text) return *this;
    if (const QString* shared = TTypeTexts::Find(text)) {
        Release();
        m_bits = reinterpret_cast<std::uintptr_t>(shared) | 1;
    } else {
        // The copy is made before Release, so a failed allocation leaves the old text in place.
        const std::uintptr_t own = reinterpret_cast<std::uintptr_t>(new QString(text));
        Release();
        m_bits = own;
    }
    return *this;
}

TCustomSysObject::TCustomSysObject() = default;

TCustomSysObject::~TCustomSysObject() {
    // Derived parts are already destroyed here, so virtual calls a listener makes on the sender
    // end in this class.
    NotifyDestroying();
}

void TCustomSysObject::NotifyDestroying() {
    if (!m_listenerLists) return;
    Broadcast(this, m_listenerLists->Changes, SysObjectAction::Deleting);
    Broadcast(this, m_listenerLists->Status, SysObjectAction::Deleting);
    // Emptied so that a second call, such as the destructor's after an earlier explicit one, tells
    // nobody again.
    m_listenerLists->Changes.clear();
    m_listenerLists->Status.clear();
}

const std::vector<ISysObjectListener*>& TCustomSysObject::NoListeners() {
    static const std::vector<ISysObjectListener*> none;
    return none;
}

// The lists are made by the first listener added; removing and notifying leave an object without
// them as it is.
TCustomSysObject::TListenerLists& TCustomSysObject::ListenerLists() {
    if (!m_listenerLists) m_listenerLists = std::make_unique<TListenerLists>();
    return *m_listenerLists;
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
    // Only the step from 0 to 1 tells the observer. A setter inside an open bracket goes from 1 to
    // 2 and back to 1, so several setters make one change.
    if (m_changeCount++ == 0 && m_list && m_list->Observer()) m_list->Observer()->ObjectBeforeChange(this);
}

void TCustomSysObject::DoAfterChange() {
    if (m_changeCount <= 0) throw EBugCheckError(QStringLiteral("Unbalanced change bracket"));
    m_modified = true;
    if (--m_changeCount == 0) CallAfterChange();
}

void TCustomSysObject::EndChanges() {
    if (m_changeCount <= 0) throw EBugCheckError(QStringLiteral("Unbalanced change bracket"));
    // Unlike DoAfterChange this does not mark the object modified: a bracket in which no value
    // changed ends silently.
    if (--m_changeCount == 0 && m_modified) CallAfterChange();
}

void TCustomSysObject::DoBeforeStatusChange() {
    if (m_statusChangeCount++ == 0 && m_list && m_list->Observer())
        m_list->Observer()->ObjectStatusBeforeChange(this);
}

void TCustomSysObject::DoAfterStatusChange() {
    if (m_statusChangeCount <= 0) throw EBugCheckError(QStringLiteral("Unbalanced status bracket"));
    // There is no modified mark for status, so closing the outermost bracket reports even if no
    // value differs.
    if (--m_statusChangeCount == 0) CallAfterStatusChange();
}

void TCustomSysObject::CallAfterChange() {
    if (m_store) {
        // A copy stands for the stored object: storing it is its change; the stored object tells
        // its own listeners when the service reports it back.
        m_store->StoreSysObject(this, SysObjectAction::Changed);
        // Taken only after the store accepted the object. If storing throws, the previous state
        // and the modified mark remain, and CancelChanges can still go back.
        TBufferProtocol state;
        WriteObject(state);
        m_storedState = std::make_unique<QByteArray>(state.Data());
        m_modified = false;
        return;
    }
    // Cleared before anyone is told, so that a listener opening a new bracket on this object keeps
    // the mark it sets.
    m_modified = false;
    NotifyListeners(SysObjectAction::Changed);
    if (m_list && m_list->Observer()) m_list->Observer()->ObjectChanged(this, SysObjectAction::Changed);
}

void TCustomSysObject::CallAfterStatusChange() {
    NotifyStatusListeners(SysObjectAction::Changed);
    if (m_list && m_list->Observer()) m_list->Observer()->ObjectStatusAfterChange(this);
}

// Drops open brackets, so a closing call that still follows raises as unbalanced. Without a stored
// state the new values stay; only the count and the mark are reset.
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
    if (listener) AddUnique(ListenerLists().Changes, listener);
}
void TCustomSysObject::RemoveListener(ISysObjectListener* listener) {
    if (m_listenerLists) RemoveOne(m_listenerLists->Changes, listener);
}
void TCustomSysObject::AddStatusListener(ISysObjectListener* listener) {
    if (listener) AddUnique(ListenerLists().Status, listener);
}
void TCustomSysObject::RemoveStatusListener(ISysObjectListener* listener) {
    if (m_listenerLists) RemoveOne(m_listenerLists->Status, listener);
}

void TCustomSysObject::NotifyListeners(int action) {
    if (m_listenerLists) Broadcast(this, m_listenerLists->Changes, action);
}
void TCustomSysObject::NotifyStatusListeners(int action) {
    if (m_listenerLists) Broadcast(this, m_listenerLists->Status, action);
}
void TCustomSysObject::Notify(QObject*, int) {}

void TCustomSysObject::WriteParams(TBufferProtocol&) const {}
void TCustomSysObject::ReadParams(TBufferProtocol&) {}

// The order must match ReadObject. Type names are not part of the state, so CreateInstance has to
// supply them.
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
    // All fields are read before the first is set, so a read that throws above leaves the object
    // untouched. An object in a list can reread its state only under the same id; another one
    // makes SetId raise.
    if (m_id != id) SetId(id);
    m_componentId = component;
    BeginChanges();
    try {
        SetName(name);
        SetEnabled(enabled);
        SetDescription(description);
        ReadParams(params);
    } catch (...) {
        // The bracket is closed on failure too, or later changes would never bring the count to 0.
        // Values set before the fault stay and are reported.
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
    // Set only after ReadObject: with a store in place, filling the copy would itself be stored as
    // a change.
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
