/*
 * Checks, stores and announces the named values of a map control. A stored value enters through
 * SetValue, which raises EReadError for a wrong type and otherwise hands over to the plain setter;
 * the setter compares, stores and calls Changed, which tells the owning control. A link keeps its
 * id apart from the object found for it, so the id outlasts the object. A picture property relays
 * the change signal of the picture it holds.
 */
#include "ui/map/FlexProps.h"

#include "core/Exceptions.h"
#include "core/SysObjectList.h"
#include "ui/VeskoraClient.h"
#include "ui/map/FlexControl.h"
#include "ui/map/FlexPicture.h"

#include <QPainter>

namespace {

[[noreturn]] void WrongKind(const TFlexProp& prop, const QVariant& value) {
    // An invalid QVariant has no type name, so "none" stands in for the null pointer.
    throw EReadError(
        QStringLiteral("Property \"%1\" cannot take a value of type %2")
            .arg(prop.Name(), QString::fromLatin1(value.typeName() ? value.typeName() : "none")));
}

// Tests the type held, not whether it converts: a string "12", a bool or a double is refused
// although QVariant could turn it into a number.
bool IsInteger(const QVariant& v) {
    const int t = v.typeId();
    return t == QMetaType::Int || t == QMetaType::LongLong || t == QMetaType::UInt ||
           t == QMetaType::ULongLong;
}

} // namespace

TFlexProp::TFlexProp(TFlexControl* owner, QString name) : m_owner(owner), m_name(std::move(name)) {}

TFlexProp::~TFlexProp() = default;

void TFlexProp::Changed() {
    if (m_owner) m_owner->PropChangedByKit(this);
}

// --- simple kinds ---

TFlexIntProp::TFlexIntProp(TFlexControl* owner, QString name, qint32 value)
    : TFlexProp(owner, std::move(name)), m_value(value) {}

void TFlexIntProp::Set(qint32 value) {
    if (m_value == value) return;
    m_value = value;
    Changed();
}

void TFlexIntProp::SetValue(const QVariant& value) {
    if (!IsInteger(value)) WrongKind(*this, value);
    const qint64 v = value.toLongLong();
    // The value is compared as 64 bits before it is narrowed: 3000000000 held as a LongLong is
    // above 2147483647 and is refused, not wrapped to a negative number.
    if (v < std::numeric_limits<qint32>::min() || v > std::numeric_limits<qint32>::max())
        WrongKind(*this, value);
    Set(qint32(v));
}

TFlexBoolProp::TFlexBoolProp(TFlexControl* owner, QString name, bool value)
    : TFlexProp(owner, std::move(name)), m_value(value) {}

void TFlexBoolProp::Set(bool value) {
    if (m_value == value) return;
    m_value = value;
    Changed();
}

void TFlexBoolProp::SetValue(const QVariant& value) {
    if (value.typeId() != QMetaType::Bool) WrongKind(*this, value);
    Set(value.toBool());
}

TFlexStrProp::TFlexStrProp(TFlexControl* owner, QString name, QString value)
    : TFlexProp(owner, std::move(name)), m_value(std::move(value)) {}

void TFlexStrProp::Set(const QString& value) {
    if (m_value == value) return;
    m_value = value;
    Changed();
}

void TFlexStrProp::SetValue(const QVariant& value) {
    if (value.typeId() != QMetaType::QString) WrongKind(*this, value);
    Set(value.toString());
}

TFlexStateProp::TFlexStateProp(TFlexControl* owner, QString name, QStringList items, qint32 value)
    : TFlexProp(owner, std::move(name)), m_items(std::move(items)), m_value(value) {}

void TFlexStateProp::Set(qint32 value) {
    if (m_value == value) return;
    m_value = value;
    Changed();
}

void TFlexStateProp::SetValue(const QVariant& value) {
    if (!IsInteger(value)) WrongKind(*this, value);
    const qint64 v = value.toLongLong();
    // With three items 0 to 2 pass and 3 is refused. Set makes no such check, so code that calls
    // it directly answers for the range itself.
    if (v < 0 || (!m_items.isEmpty() && v >= m_items.size())) WrongKind(*this, value);
    Set(qint32(v));
}

// --- the link ---

TFlexLinkProp::TFlexLinkProp(TFlexControl* owner, QString name) : TFlexProp(owner, std::move(name)) {}

// Takes this listener off the object, which would otherwise go on notifying a destroyed property.
TFlexLinkProp::~TFlexLinkProp() {
    Attach(nullptr);
}

void TFlexLinkProp::Attach(TCustomSysObject* object) {
    // Attaching the same object again must do nothing, or the listener would be registered twice
    // and removed once.
    if (m_object == object) return;
    if (m_object) m_object->RemoveStatusListener(this);
    m_object = object;
    if (m_object) m_object->AddStatusListener(this);
}

// Keeps the id even when no object has it or Accept turns the object down; Object() is null then
// and a later Relink can still find it. The new object is attached before Changed and LinkChanged
// run, so both see the final state.
void TFlexLinkProp::SetLinkId(qint32 id) {
    if (id < 0) id = -1;
    if (m_id == id) return;
    m_id = id;
    TCustomSysObject* found = nullptr;
    if (id >= 0 && HostClient()) {
        found = HostClient()->SysObjects().FindById(id);
        if (found && Accept && !Accept(found)) found = nullptr;
    }
    Attach(found);
    Changed();
    if (LinkChanged) LinkChanged();
}

void TFlexLinkProp::Relink() {
    TCustomSysObject* found = nullptr;
    if (m_id >= 0 && HostClient()) {
        found = HostClient()->SysObjects().FindById(m_id);
        if (found && Accept && !Accept(found)) found = nullptr;
    }
    // The id is the same as before, so Changed is not called: finding the object again is no edit
    // of the map.
    if (found == m_object) return;
    Attach(found);
    if (LinkChanged) LinkChanged();
}

void TFlexLinkProp::SetValue(const QVariant& value) {
    if (!IsInteger(value)) WrongKind(*this, value);
    const qint64 v = value.toLongLong();
    // -1 is the stored form of "no link" and passes; -2 is refused here, though SetLinkId would
    // fold it to -1.
    if (v < -1 || v > std::numeric_limits<qint32>::max()) WrongKind(*this, value);
    SetLinkId(qint32(v));
}

void TFlexLinkProp::SysObjectNotify(TCustomSysObject* sender, int action) {
    if (sender != m_object) return;
    if (action == SysObjectAction::Deleting) {
        // The id stays: the object may come back with the next load.
        Attach(nullptr);
        // Changed is left out because the stored value, the id, is still the same.
        if (LinkChanged) LinkChanged();
        return;
    }
    if (UpdateState) UpdateState();
}

// --- the picture ---

TPictureProp::TPictureProp(TFlexControl* owner, QString name)
    : TFlexProp(owner, std::move(name)), m_picture(std::make_unique<TFlexPicture>()) {
    // Changes made directly through Picture() reach the owner by this connection too, so SetValue
    // does not call Changed itself.
    QObject::connect(m_picture.get(), &TFlexPicture::Changed, [this] { Changed(); });
}

TPictureProp::~TPictureProp() {
    // The owner is going away: no notification from the picture's last change.
    m_picture->disconnect();
}

bool TPictureProp::IsLoaded() const {
    return !m_picture->IsEmpty();
}

void TPictureProp::SetColumns(int columns) {
    // At least one column, because GetImgRect divides by this number; SetRows does the same for
    // rows.
    columns = qMax(1, columns);
    if (m_columns == columns) return;
    m_columns = columns;
    Changed();
}

void TPictureProp::SetRows(int rows) {
    rows = qMax(1, rows);
    if (m_rows == rows) return;
    m_rows = rows;
    Changed();
}

// Frames count from 0, left to right and then down. A 128 × 64 picture with 4 columns and 2 rows
// has 32 × 32 frames, and frame 5 is at column 1, row 1: (32, 32). A frame number outside the grid
// gives the whole picture.
QRect TPictureProp::GetImgRect(int frame) const {
    const QSize size = m_picture->Size().toSize();
    const int w = size.width() / m_columns;
    const int h = size.height() / m_rows;
    if (frame < 0 || frame >= m_columns * m_rows) return QRect(QPoint(0, 0), size);
    return QRect((frame % m_columns) * w, (frame / m_columns) * h, w, h);
}

void TPictureProp::Draw(QPainter& painter, const QRectF& target) const {
    m_picture->Paint(painter, target);
}

void TPictureProp::ClearNotify() {
    // Clearing a loaded picture already reports through its signal, while clearing an empty one is
    // silent; each branch therefore gives the owner one notification.
    if (IsLoaded())
        m_picture->Clear();
    else
        Changed();
}

QVariant TPictureProp::Value() const {
    return m_picture->Data();
}

void TPictureProp::SetValue(const QVariant& value) {
    if (value.typeId() != QMetaType::QByteArray) WrongKind(*this, value);
    try {
        m_picture->SetData(value.toByteArray());
    } catch (const EDisplayError& e) {
        // SetData raises the operator's error; readers of a map expect EReadError, so it is raised
        // again as that with the property's name in front.
        throw EReadError(QStringLiteral("Property \"%1\": %2").arg(Name(), e.Message()));
    }
}

// --- the list ---

TFlexPropList::~TFlexPropList() = default;

// Add does not check for duplicates: with two properties of one name, the one added first is
// found. The list keeps ownership of the result.
TFlexProp* TFlexPropList::Find(const QString& name) const {
    for (const auto& p : m_props)
        if (p->Name() == name) return p.get();
    return nullptr;
}

int TFlexPropList::IndexOf(const TFlexProp* prop) const {
    for (size_t i = 0; i < m_props.size(); ++i)
        if (m_props[i].get() == prop) return int(i);
    return -1;
}
