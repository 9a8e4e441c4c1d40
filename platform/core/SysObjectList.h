#pragma once

#include "CoreExport.h"
#include "SysObject.h"

#include <QHash>
#include <QRecursiveMutex>
#include <memory>
#include <typeinfo>
#include <vector>

// Finds the objects of class T among a list's objects. A dynamic_cast that fails walks the whole
// class tree of the object, and a site's walks ask it of every object over and over; objects of one
// class come in runs, so the answer is kept for the class last seen and asked again only when the
// class changes. An object of a class seen before is the same kind of object, so the kept answer
// is exact.
template <typename T> class TSysObjectFilter {
public:
    T* operator()(TCustomSysObject* object) {
        if (!object) return nullptr;
        const std::type_info* type = &typeid(*object);
        if (type != m_type) {
            m_type = type;
            m_match = dynamic_cast<T*>(object) != nullptr;
        }
        return m_match ? static_cast<T*>(object) : nullptr;
    }

private:
    const std::type_info* m_type = nullptr;
    bool m_match = false;
};

// The host's list of system objects. It owns them; everything else points at them.
class VESKORA_CORE_EXPORT TSysObjectList {
public:
    TSysObjectList();
    ~TSysObjectList();
    TSysObjectList(const TSysObjectList&) = delete;
    TSysObjectList& operator=(const TSysObjectList&) = delete;

    // Takes the object; an id already in the list is refused with EBugCheckError.
    TCustomSysObject* Add(std::unique_ptr<TCustomSysObject> object);
    // Takes the object out of the list; the caller owns it (dropping the result frees it). The
    // listeners are told the object is going away while it is still whole.
    std::unique_ptr<TCustomSysObject> Remove(TCustomSysObject* object);
    void Clear();
    // Room for count objects in all, ahead of a load.
    void Reserve(int count);

    int Count() const { return int(m_items.size()); }
    TCustomSysObject* Item(int index) const { return m_items.at(size_t(index)).get(); }
    TCustomSysObject* FindById(int id) const {
        if (std::size_t(id) < m_dense.size()) return m_dense[std::size_t(id)];
        return m_sparse.value(id, nullptr);
    }
    // By name, optionally of one object type; the first in list order.
    TCustomSysObject* FindByName(const QString& name, const QString& objectType = QString()) const;
    int IndexOf(const TCustomSysObject* object) const;
    // An id that no object in the list has.
    int GenId() const;

    // Calls f for every object of class T, in list order.
    template <typename T, typename F> void ForEach(F&& f) const {
        TSysObjectFilter<T> filter;
        for (const auto& item : m_items)
            if (T* object = filter(item.get())) f(object);
    }

    // Recursive, so a whole-list walk can call code that locks again.
    void Lock() { m_mutex.lock(); }
    void Release() { m_mutex.unlock(); }

    ISysObjectObserver* Observer() const { return m_observer; }
    void SetObserver(ISysObjectObserver* observer) { m_observer = observer; }

private:
    // Makes the index cover the ids below size, taking over those the hash held.
    void GrowDense(std::size_t size);

    std::vector<std::unique_ptr<TCustomSysObject>> m_items;
    // The service numbers objects from 1 on: those ids are found by index (a status record per
    // object and frame looks one up), null where no object has the id. An id beyond the index (or
    // below 0) is in the hash; none is in both.
    std::vector<TCustomSysObject*> m_dense;
    QHash<int, TCustomSysObject*> m_sparse;
    QRecursiveMutex m_mutex;
    ISysObjectObserver* m_observer = nullptr;
};

// Holds the list's lock for a scope, released also when the walk fails.
class TSysObjectListLock {
public:
    explicit TSysObjectListLock(TSysObjectList& list) : m_list(list) { m_list.Lock(); }
    ~TSysObjectListLock() { m_list.Release(); }
    TSysObjectListLock(const TSysObjectListLock&) = delete;
    TSysObjectListLock& operator=(const TSysObjectListLock&) = delete;

private:
    TSysObjectList& m_list;
};
