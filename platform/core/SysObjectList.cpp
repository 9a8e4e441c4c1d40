#include "SysObjectList.h"

#include "Exceptions.h"

#include <algorithm>

TSysObjectList::TSysObjectList() = default;

TSysObjectList::~TSysObjectList() {
    Clear();
}

TCustomSysObject* TSysObjectList::Add(std::unique_ptr<TCustomSysObject> object) {
    if (!object) throw EBugCheckError(QStringLiteral("Cannot add an empty object"));
    const int id = object->Id();
    if (FindById(id)) throw EBugCheckError(QStringLiteral("Object id %1 is already in the list").arg(id));
    TCustomSysObject* raw = object.get();
    if (raw->ObjectType().isEmpty()) raw->m_objectType = raw->ClassObjectType();
    // The index grows with the list, so ids far beyond what the list holds stay in the hash.
    if (id >= 0 && (std::size_t(id) < m_dense.size() || std::size_t(id) < 2 * m_items.size() + 1024)) {
        if (std::size_t(id) >= m_dense.size()) GrowDense(std::size_t(id) + 1);
        m_dense[std::size_t(id)] = raw;
    } else {
        m_sparse.insert(id, raw);
    }
    m_items.push_back(std::move(object));
    raw->m_list = this;
    return raw;
}

void TSysObjectList::GrowDense(std::size_t size) {
    const std::size_t from = m_dense.size();
    m_dense.resize(size, nullptr);
    if (m_sparse.isEmpty()) return;
    // Ids below the old size cannot be in the hash, as Add puts those in the index. FindById looks
    // in one place only, so entries must move.
    for (std::size_t id = from; id < size; ++id) {
        const auto it = m_sparse.constFind(int(id));
        if (it == m_sparse.cend()) continue;
        m_dense[id] = *it;
        m_sparse.erase(it);
    }
}

void TSysObjectList::Reserve(int count) {
    if (count <= 0) return;
    m_items.reserve(std::size_t(count));
    // One slot more than count, as ids 1 to count also need slot 0 below them.
    m_dense.reserve(std::size_t(count) + 1);
}

std::unique_ptr<TCustomSysObject> TSysObjectList::Remove(TCustomSysObject* object) {
    const int index = IndexOf(object);
    if (index < 0) return nullptr;
    // The object is still indexed here, so a listener can look it up by id.
    object->NotifyDestroying();
    std::unique_ptr<TCustomSysObject> owned = std::move(m_items[size_t(index)]);
    m_items.erase(m_items.begin() + index);
    // A negative id wraps to a huge unsigned value and so goes to the hash, as in FindById.
    if (std::size_t(owned->Id()) < m_dense.size())
        m_dense[std::size_t(owned->Id())] = nullptr;
    else
        m_sparse.remove(owned->Id());
    if (m_items.empty()) {
        m_dense.clear();
        m_sparse.clear();
    }
    owned->m_list = nullptr;
    return owned;
}

void TSysObjectList::Clear() {
    // From the end, so objects that point at earlier ones (nodes at their channel) go first.
    while (!m_items.empty())
        Remove(m_items.back().get());
}

TCustomSysObject* TSysObjectList::FindByName(const QString& name, const QString& objectType) const {
    for (const auto& item : m_items)
        if (item->Name() == name && (objectType.isEmpty() || item->ObjectType() == objectType))
            return item.get();
    return nullptr;
}

int TSysObjectList::IndexOf(const TCustomSysObject* object) const {
    // The back pointer rules out objects of other lists without a scan.
    if (!object || object->m_list != this) return -1;
    // Removals mostly hit the end (orphan walks run backwards, clearing too).
    for (size_t i = m_items.size(); i-- > 0;)
        if (m_items[i].get() == object) return int(i);
    return -1;
}

int TSysObjectList::GenId() const {
    // One above the highest id, and at least 1: ids 3 and 7 give 8, an empty list gives 1. Gaps
    // are not reused.
    int id = 1;
    for (const auto& item : m_items)
        id = std::max(id, item->Id() + 1);
    return id;
}
