#pragma once

#include "BufferProtocol.h"
#include "CommonValue.h"
#include "CoreExport.h"
#include "Variant.h"

#include <QList>
#include <QObject>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

class TCustomSysObject;
class TSysObjectList;

// Listener action codes. Codes the host does not define here are passed through unchanged.
namespace SysObjectAction {
constexpr int Changed = 1;
constexpr int Added = 4;
constexpr int Deleting = 6;
} // namespace SysObjectAction

class VESKORA_CORE_EXPORT ISysObjectListener {
public:
    virtual ~ISysObjectListener();
    virtual void SysObjectNotify(TCustomSysObject* sender, int action) = 0;
};

// Told by every object of a list when its brackets open and close, so the host can pass the
// events on to its plug-ins' hooks.
class VESKORA_CORE_EXPORT ISysObjectObserver {
public:
    virtual ~ISysObjectObserver();
    virtual void ObjectBeforeChange(TCustomSysObject*) {}
    virtual void ObjectChanged(TCustomSysObject*, int /*action*/) {}
    virtual void ObjectStatusBeforeChange(TCustomSysObject*) {}
    virtual void ObjectStatusAfterChange(TCustomSysObject*) {}
};

// Where a working copy goes when its outermost change bracket closes with changes: the host sends
// it to the service. The action is Changed for a copy, Added for a new object, Deleting to delete.
class VESKORA_CORE_EXPORT ISysObjectStore {
public:
    virtual ~ISysObjectStore();
    virtual void StoreSysObject(TCustomSysObject* object, int action) = 0;
    // New objects stored together, all or none, in one request. Each object's id is a place
    // holder, negative and its own among them; a node's master naming an earlier object's place
    // holder becomes that object's stored id. Afterwards each object carries the id it was stored
    // with. A store that cannot raises EBugCheckError.
    virtual void StoreNewSysObjects(const QList<TCustomSysObject*>& objects);
};

// An object's kind or type name: a few texts that a site's tens of thousands of objects share,
// kept once in a registry of the program and named by a pointer. Once the registry is full (a
// service may name any number of kinds), a new text is the object's own.
class VESKORA_CORE_EXPORT TTypeText {
public:
    TTypeText();
    TTypeText(const TTypeText&) = delete;
    TTypeText& operator=(const TTypeText&) = delete;
    ~TTypeText() { Release(); }
    TTypeText& operator=(const QString& text);
    const QString& Get() const { return *reinterpret_cast<const QString*>(m_bits & ~std::uintptr_t(1)); }

private:
    // The low bit marks a text of the registry.
    void Release() {
        if ((m_bits & 1) == 0) delete reinterpret_cast<QString*>(m_bits);
    }
    std::uintptr_t m_bits;
};

class VESKORA_CORE_EXPORT TCustomSysObject {
public:
    TCustomSysObject();
    virtual ~TCustomSysObject();
    // Tells every listener that the object is going away (action 6) and forgets them. The list
    // calls it while the object is still whole; the destructor calls it for any object left.
    void NotifyDestroying();
    TCustomSysObject(const TCustomSysObject&) = delete;
    TCustomSysObject& operator=(const TCustomSysObject&) = delete;

    int Id() const { return m_id; }
    // Only before the object joins a list: the list indexes objects by id.
    void SetId(int id);
    const QString& Name() const { return m_name; }
    void SetName(const QString& name);
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool enabled);
    const Variant& Description() const { return m_description.Get(); }
    void SetDescription(const Variant& description);
    const QString& ObjectType() const { return m_objectType.Get(); }
    const QString& ObjectTypeName() const { return m_objectTypeName.Get(); }
    quint8 ComponentId() const { return m_componentId; }
    void SetComponentId(quint8 id) { m_componentId = id; }

    // The configuration and live-state brackets. Listeners are told once, when the outermost
    // bracket of a kind closes.
    void DoBeforeChange();
    void DoAfterChange();
    void DoBeforeStatusChange();
    void DoAfterStatusChange();
    int ChangeCount() const { return m_changeCount; }
    int StatusChangeCount() const { return m_statusChangeCount; }
    // The editing bracket: shares the change counter, but closing it tells the listeners (or
    // stores a working copy) only when a change happened inside it.
    void BeginChanges() { DoBeforeChange(); }
    void EndChanges();
    // Closes every open change bracket without telling anyone; a working copy is put back as it
    // was when it was made or last stored.
    void CancelChanges();

    void AddListener(ISysObjectListener* listener);
    void RemoveListener(ISysObjectListener* listener);
    void AddStatusListener(ISysObjectListener* listener);
    void RemoveStatusListener(ISysObjectListener* listener);
    const std::vector<ISysObjectListener*>& Listeners() const {
        return m_listenerLists ? m_listenerLists->Changes : NoListeners();
    }
    const std::vector<ISysObjectListener*>& StatusListeners() const {
        return m_listenerLists ? m_listenerLists->Status : NoListeners();
    }
    virtual void NotifyListeners(int action = SysObjectAction::Changed);
    virtual void NotifyStatusListeners(int action = SysObjectAction::Changed);
    // A host-wide notification with a code, from the host or a plug-in object.
    virtual void Notify(QObject* sender, int code);

    virtual void WriteParams(TBufferProtocol& protocol) const;
    virtual void ReadParams(TBufferProtocol& protocol);
    // True for classes whose params blob the host must carry.
    virtual bool HasParams() const { return false; }
    // A new, empty object of the same class; the host makes working copies with it.
    virtual std::unique_ptr<TCustomSysObject> CreateInstance() const = 0;
    // The type tag of the class ("Channel", "Node", ...).
    virtual QString ClassObjectType() const = 0;
    virtual void InitStatusProps() {}
    virtual void WriteStatus(TBufferProtocol&) const {}
    virtual void ReadStatus(TBufferProtocol&, int /*version*/) {}
    // Fetches towards the cache what reading a status record reaches beyond the object, such as
    // the row that shows it; a batch of records calls it a few records ahead (DeliverStatusBatch).
    virtual void PrefetchStatusTargets() const {}
    // Fetches towards the cache the fields of its own that WriteStatus reads; a sender of many
    // records calls it a few records ahead, once the object's first line is at hand.
    virtual void PrefetchStatusFields() const {}

    // True while the host has announced the object but not yet read its params.
    bool LoadPending() const { return m_loadPending; }
    void SetLoadPending(bool pending) { m_loadPending = pending; }

    // Base fields and params, as the host carries an object.
    void WriteObject(TBufferProtocol& protocol) const;
    void ReadObject(TBufferProtocol& protocol);
    // A copy of the same class through its base fields and params. Its EndChanges hands it to the
    // store when anything changed; CancelChanges drops the changes.
    std::unique_ptr<TCustomSysObject> CreateWorkingCopy(ISysObjectStore* store) const;
    bool IsWorkingCopy() const { return m_store != nullptr; }
    bool Modified() const { return m_modified; }

    TSysObjectList* OwnerList() const { return m_list; }

protected:
    void SetObjectType(const QString& type) { m_objectType = type; }
    void SetObjectTypeName(const QString& name) { m_objectTypeName = name; }
    // Run when the outermost bracket closes; overridden to act after the listeners were told.
    virtual void CallAfterChange();
    virtual void CallAfterStatusChange();

private:
    friend class TSysObjectList;

    // What a change or a status change reads and writes comes first, on the object's first line
    // with the class's own fields: a storm touches tens of thousands of objects once each, and
    // every line is a wait.
    int m_id = 0;
    int m_changeCount = 0;
    int m_statusChangeCount = 0;
    quint8 m_componentId = 0;
    bool m_enabled = true;
    bool m_loadPending = false;
    bool m_modified = false;
    TSysObjectList* m_list = nullptr;
    ISysObjectStore* m_store = nullptr;
    // Most objects of a site have no listener: the lists are made with the first and kept until
    // the object goes, as a notification may walk them while a listener leaves.
    struct TListenerLists {
        std::vector<ISysObjectListener*> Status;
        std::vector<ISysObjectListener*> Changes;
    };
    std::unique_ptr<TListenerLists> m_listenerLists;
    static const std::vector<ISysObjectListener*>& NoListeners();
    TListenerLists& ListenerLists();
    QString m_name;
    // Most objects have none: Null or never set.
    TCommonValue<Variant, TEmptyVariants> m_description;
    TTypeText m_objectType;
    TTypeText m_objectTypeName;
    // Only a working copy has one.
    std::unique_ptr<QByteArray> m_storedState;
};

// An object of a class the host does not know: it keeps the params blob as it came, so the host
// can carry objects of any component. Plug-ins get one to decide which class to make instead.
class VESKORA_CORE_EXPORT TGenericSysObject : public TCustomSysObject {
public:
    TGenericSysObject() = default;
    TGenericSysObject(const QString& objectType, const QString& typeName, quint8 componentId);
    std::unique_ptr<TCustomSysObject> CreateInstance() const override;
    QString ClassObjectType() const override { return ObjectType(); }
    bool HasParams() const override { return true; }
    void WriteParams(TBufferProtocol& protocol) const override { protocol.WriteBytes(m_params); }
    void ReadParams(TBufferProtocol& protocol) override {
        m_params = protocol.ReadBytes(protocol.Remaining());
    }
    void SetTypeNames(const QString& objectType, const QString& typeName) {
        SetObjectType(objectType);
        SetObjectTypeName(typeName);
    }

private:
    QByteArray m_params;
};
