#include "SysObjectList.h"

#include "Exceptions.h"

#include <algorithm>

TSysObjectList::TSysObjectList() = default;

TSysObjectList::~TSysObjectList() {
    Clear();
}

TCustomSysObject* TSysObjectList::Add(std::unique_ptr<TCustomSysObject> object) {
    if (!object) throw EBugCheckError(QStringLiteral("Cannot add an empty object"));
    if (m_byId.contains(object->Id()))
        throw EBugCheckError(QStringLiteral("Object id %1 is already in the list").arg(object->Id()));
    TCustomSysObject* raw = object.get();
    if (raw->m_objectType.isEmpty()) raw->m_objectType = raw->ClassObjectType();
    raw->m_list = this;
    m_byId.insert(raw->Id(), raw);
    const int id = raw->Id();
    if (id >= 0 && std::size_t(id) < 2 * m_items.size() + 1024) {
        if (std::size_t(id) >= m_dense.size()) m_dense.resize(std::size_t(id) + 1, nullptr);
        m_dense[std::size_t(id)] = raw;
    }
    m_items.push_back(std::move(object));
    return raw;
}

std::unique_ptr<TCustomSysObject> TSysObjectList::Remove(TCustomSysObject* object) {
    const int index = IndexOf(object);
    if (index < 0) return nullptr;
    object->NotifyDestroying();
    std::unique_ptr<TCustomSysObject> owned = std::move(m_items[size_t(index)]);
    m_items.erase(m_items.begin() + index);
    m_byId.remove(owned->Id());
    if (std::size_t(owned->Id()) < m_dense.size()) m_dense[std::size_t(owned->Id())] = nullptr;
    if (m_items.empty()) m_dense.clear();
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
    if (!object || object->m_list != this) return -1;
    // Removals mostly hit the end (orphan walks run backwards, clearing too).
    for (size_t i = m_items.size(); i-- > 0;)
        if (m_items[i].get() == object) return int(i);
    return -1;
}

int TSysObjectList::GenId() const {
    int id = 1;
    for (const auto& item : m_items)
        id = std::max(id, item->Id() + 1);
    return id;
}
