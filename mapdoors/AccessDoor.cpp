/*
 * Shows a node's state as a door control on a map panel. The link property calls back on a status
 * record or a new link, UpdateState works out the state from the node, its channel and the plugin,
 * and setting the State property leads through PropChanged to the frame, the blinking and the
 * hint. Paint then draws the frame that the frame index names, from the door's own picture, the
 * panel's icons or the default strip. Created doors stand in one static list, which the default
 * picture's handler walks to refresh those without their own picture.
 */
#include "mapdoors/AccessDoor.h"

#include "mapdoors/DoorImages.h"
#include "mapdoors/DoorState.h"
#include "plugin/ClientObjects.h"
#include "plugin/SoyalAccess.h"
#include "ui/map/VeskoraFlexPanel.h"

#include <QHash>
#include <QPainter>

static_assert(DoorStates::Count == MapDoorClass::StateCount, "the door's State items are the stored states");

namespace {

QList<TAccessDoor*>& Doors() {
    static QList<TAccessDoor*> doors;
    return doors;
}

// The position in the list is the state's number, so the order must stay that of the DoorStates
// constants.
QStringList StateItems() {
    QStringList items;
    for (int i = 0; i < DoorStates::Count; ++i)
        items << DoorStateText(i);
    return items;
}

} // namespace

const QList<TAccessDoor*>& AccessDoors() {
    return Doors();
}

// GetLinkList dereferences the objects held here, so an entry has to be removed before its object
// is deleted.
TDoorChoiceList& DoorChoiceList() {
    static TDoorChoiceList list;
    return list;
}

void RegisterAccessDoor() {
    TFlexControlRegistry::Register(QString::fromLatin1(TAccessDoor::ClassNameText),
                                   [](TVeskoraFlexPanel* panel) { return new TAccessDoor(panel); });
}

void UnregisterAccessDoor() {
    TFlexControlRegistry::Unregister(QString::fromLatin1(TAccessDoor::ClassNameText));
}

bool IsDoorListener(const ISysObjectListener* listener) {
    // A listener that is null, is no link property or belongs to another kind of control ends as
    // false, since both casts give null.
    const auto* link = dynamic_cast<const TFlexLinkProp*>(listener);
    return link && qobject_cast<const TAccessDoor*>(link->Owner());
}

void TDoorImageHandler::DefaultPictureChanged() {
    // A copy: a repaint must not see the list change under it.
    const QList<TAccessDoor*> doors = Doors();
    for (TAccessDoor* door : doors)
        if (!door->HasOwnPicture()) door->PictureProp()->ClearNotify();
}

// --- TPictureProp2 ---------------------------------------------------------------------------

QImage TPictureProp2::GetFrameBitmap(const TFlexPicture* graphic, int frame) const {
    // The rectangle comes from this property's own layout and the pixels from the graphic passed
    // in, so both must agree on the frames.
    if (!graphic || graphic->IsEmpty()) return {};
    return FrameBitmap(*graphic, GetImgRect(frame));
}

void TPictureProp2::Draw2(QPainter& painter, const QRect& r, bool excludeTransparent, int frame) const {
    DrawFrame(painter, Picture(), r, Columns(), Rows(), frame, excludeTransparent,
              [this](int i) { return GetImgRect(i); });
}

// --- TAccessDoor -----------------------------------------------------------------------------

TAccessDoor::TAccessDoor(TVeskoraFlexPanel* panel) : TFlexControl(panel) {
    LayerProp->Set(QString::fromLatin1(LayerName));
}

TAccessDoor::~TAccessDoor() {
    // Covers a door deleted without ControlDestroy; removing one that is no longer listed does
    // nothing.
    Doors().removeOne(this);
}

void TAccessDoor::CreateProperties() {
    TFlexControl::CreateProperties();
    m_picture = Props().Add<TPictureProp2>(this, QStringLiteral("Picture"));
    m_frameIndex = Props().Add<TFlexIntProp>(this, QStringLiteral("FrameIndex"));
    // The frame follows from the state and the blinking, so it is not kept with the map.
    m_frameIndex->SetStored(false);
    m_link = Props().Add<TFlexLinkProp>(this, QStringLiteral("Link"));
    // Node casts the linked object statically on the strength of this test; widening what is
    // accepted would break that cast.
    m_link->Accept = [](TCustomSysObject* object) { return dynamic_cast<TClientNode*>(object) != nullptr; };
    m_link->UpdateState = [this] { StatusChanged(); };
    m_link->LinkChanged = [this] { LinkChanged(); };
    // State is added last on purpose of order: PropChanged returns while m_state is null, so
    // changes made during the set-up do not reach code that needs the other properties.
    m_state = Props().Add<TFlexStateProp>(this, QStringLiteral("State"), StateItems());
}

void TAccessDoor::ControlCreate() {
    WidthProp->Set(1);
    HeightProp->Set(1);
    // A negative id means no link, as LinkIndex also reads it.
    m_link->SetLinkId(-1);
    ShowHintProp->Set(true);
    Doors().append(this);
    TFlexControl::ControlCreate();
    const bool design = DesignMode();
    // At run time the door stays hidden until UpdateState finds a node; in design mode it must be
    // visible to be edited.
    SetControlVisible(design);
    if (design) {
        m_picture->MaskColor = 0xFFFFFF;
        m_picture->Masked = true;
    }
    m_picture->SetColumns(8);
    m_picture->SetRows(1);
}

void TAccessDoor::ControlDestroy() {
    // Blinking stops before the base class tears the control down, while the panel and the
    // properties can still be used.
    StopBlinking();
    Doors().removeOne(this);
    TFlexControl::ControlDestroy();
}

bool TAccessDoor::DesignMode() const {
    return Panel() && Panel()->DesignMode();
}

TClientNode* TAccessDoor::Node() const {
    // The link takes only nodes (its Accept), and this runs for every status record.
    return m_link ? static_cast<TClientNode*>(m_link->Object()) : nullptr;
}

bool TAccessDoor::HasOwnPicture() const {
    return m_picture && m_picture->IsLoaded();
}

void TAccessDoor::GetLinkList(QList<TFlexLinkChoice>& choices) {
    choices.clear();
    // The first pass counts the names, the second adds the channel to those that repeat. Two nodes
    // "Gate" on channels "North" and "South" become "Gate (North)" and "Gate (South)"; a node
    // without a channel keeps its bare name.
    const TDoorChoiceList& list = DoorChoiceList();
    QHash<QString, int> uses;
    for (const auto& [name, object] : list)
        ++uses[name];
    for (const auto& [name, object] : list) {
        QString text = name;
        if (uses.value(name) > 1)
            if (auto* node = dynamic_cast<TClientNode*>(object); node && node->Channel())
                text = tr("%1 (%2)").arg(name, node->Channel()->Name());
        choices.append({text, object ? qint32(object->Id()) : -1});
    }
}

int TAccessDoor::LinkIndex(const QList<TFlexLinkChoice>& choices) {
    // By id: names repeat, and an id's text is no name.
    const qint32 id = m_link->LinkId();
    // Entries without an object carry the id -1, so an unlinked door must leave here or it would
    // match one of them.
    if (id < 0) return -1;
    for (int i = 0; i < choices.size(); ++i)
        if (choices[i].Id == id) return i;
    return -1;
}

void TAccessDoor::UpdateState() {
    TClientNode* node = Node();
    const bool design = DesignMode();
    // Design mode changes only the visibility; the state there is set by LinkChanged.
    SetControlVisible(design || node);
    if (design) return;
    TDoorStateInputs in;
    TSoyalAccess* plugin = SoyalAccess();
    in.PluginOnline = plugin && plugin->Online();
    in.Linked = node != nullptr;
    if (node) {
        in.NodeFlags = node->Flags();
        // The node holds its channel (it listens to it); a lookup per status record would cost more.
        if (auto* channel = static_cast<TClientChannel*>(node->Channel())) {
            in.ChannelExists = true;
            in.ChannelEnabled = channel->Enabled();
            in.ChannelActive = channel->Active();
        }
    }
    const int state = RunTimeDoorState(in);
    // A status record that changes nothing stops here. That also makes the call below happen once
    // per alarm: two alarm records in a row bring the door into view only at the first.
    if (state == m_state->Get()) return;
    m_state->Set(state);
    if (state == DoorStates::Alarm && plugin) plugin->Client()->ShowMapObject(this, true);
}

void TAccessDoor::StatusChanged() {
    // The batch is opened before the state changes, so that the hint can wait for BracketEnded.
    if (TVeskoraFlexPanel* panel = Panel()) panel->BeginBatch();
    UpdateState();
}

QString TAccessDoor::HintText(int state) {
    if (state < 0 || state >= DoorStates::Count)
        return QStringLiteral("%1 (%2)").arg(Name(), m_state->Text());
    // A null string marks a text not made yet. The text is taken from the current State property,
    // not from the argument, so callers must pass m_state->Get() or the wrong text is kept in the
    // slot.
    QString& hint = m_hints[size_t(state)];
    if (hint.isNull()) hint = QStringLiteral("%1 (%2)").arg(Name(), m_state->Text());
    return hint;
}

void TAccessDoor::UpdateHint() {
    m_hintPending = false;
    HintProp->Set(HintText(m_state->Get()));
}

void TAccessDoor::BracketEnded() {
    // A door that went through several states within the batch gets one hint, for the last of
    // them.
    if (m_hintPending) UpdateHint();
}

void TAccessDoor::LinkChanged() {
    if (DesignMode()) {
        // UpdateState leaves the state alone in design mode, so a newly linked door is put back to
        // closed here.
        m_state->Set(DoorStates::Closed);
        SetHighlight(false);
    }
    UpdateState();
}

QPainterPath TAccessDoor::HoverRegion(const QRectF& rect) {
    auto s = [this](double units) { return Panel() ? Panel()->ScaleValue(units) : units / 1000.0; };
    QPainterPath path;
    // Without a panel 1000 units count as 1: a 20 × 20 rectangle at the origin gives a region from
    // (0.9, 0.6) to (19, 19.4) with corners of radius 1.5.
    path.addRoundedRect(rect.adjusted(s(900), s(600), -s(1000), -s(600)), s(3000) / 2, s(3000) / 2);
    return path;
}

int TAccessDoor::Cursor() {
    return !DesignMode() && Node() ? FlexCursor::Hand : FlexCursor::Default;
}

void TAccessDoor::SetHighlight(bool highlight) {
    // The change below is relative, so a repeated call must not pass. From transparency 10,
    // highlighting gives 30 and its end gives 10 again; a second highlight let through would give
    // 50.
    if (highlight == m_highlight) return;
    m_highlight = highlight;
    TransparencyProp->Set(TransparencyProp->Get() + (highlight ? 20 : -20));
}

void TAccessDoor::PropChanged(TFlexProp* prop) {
    TFlexControl::PropChanged(prop);
    if (!m_state) return; // the kit's own properties are being set up
    // A door without its own picture is kept square: whichever side changes, the other follows.
    if ((prop == WidthProp || prop == HeightProp) && !HasOwnPicture()) {
        if (prop == WidthProp)
            HeightProp->Set(WidthProp->Get());
        else
            WidthProp->Set(HeightProp->Get());
    }
    // The kept texts contain the name, so they are dropped before the hint is made again below.
    if (prop == NameProp) m_hints.fill(QString());
    if (prop == m_state || prop == NameProp) {
        m_hintPending = true;
        if (!DeferToBracketEnd()) UpdateHint();
    }
    if (prop == m_picture) {
        m_picture->SetColumns(HasOwnPicture() ? 8 : 1);
        m_picture->SetRows(1);
    }
    if (prop == m_state) {
        // Stopping the blink would show the state beneath the alarm; the new state's frame follows
        // at once, so only the last frame is set.
        if (Panel() && Panel()->Blinker().IsRegistered(this)) Panel()->Blinker().Unregister(this);
        // State numbers double as frame numbers in the strip. The alarm frame is set before the
        // blinker starts, so the first beat switches to the state beneath.
        m_frameIndex->Set(m_state->Get());
        if (m_state->Get() == DoorStates::Alarm && !DesignMode() && Panel())
            Panel()->Blinker().Register(this, BlinkInterval);
    }
    // The kit repaints the control after a property change; inside the host's batch once at its end.
}

void TAccessDoor::StopBlinking() {
    if (Panel() && Panel()->Blinker().IsRegistered(this)) Panel()->Blinker().Unregister(this);
    // The properties may not exist yet. Otherwise the frame goes back to the node's state without
    // the alarm, or to 0 when no node is linked.
    if (!m_frameIndex) return;
    TClientNode* node = Node();
    m_frameIndex->Set(node ? DoorState(node->Flags(), false) : 0);
}

void TAccessDoor::Blink() {
    TClientNode* node = Node();
    if (!node) return;
    // Only the frame alternates; the State property stays at alarm, so a beat neither remakes the
    // hint nor brings the door into view again.
    m_frameIndex->Set(m_frameIndex->Get() == DoorStates::Alarm ? DoorState(node->Flags(), false)
                                                               : DoorStates::Alarm);
}

bool TAccessDoor::PropStored(TFlexProp* prop) const {
    if (prop == m_frameIndex) return false;
    // The constructor sets this layer, so only a different one needs storing.
    if (prop == LayerProp) return LayerProp->Get() != QLatin1String(LayerName);
    // The kit's property after the layer is the operator's reference text, which a door has none of.
    if (prop == ReferenceProp) return false;
    return TFlexControl::PropStored(prop);
}

void TAccessDoor::Paint(QPainter& painter, const QRectF& rect) {
    const QRect r = rect.toAlignedRect();
    if (HasOwnPicture()) {
        m_picture->Draw2(painter, r, m_picture->Masked, m_frameIndex->Get());
        return;
    }
    const TFlexPicture* icons =
        Panel() ? qobject_cast<TFlexPicture*>(Panel()->UserData(QStringLiteral("DOORS"))) : nullptr;
    // The panel's own icons under "DOORS" come first, and the default strip stands in when they
    // are absent or empty.
    if (!icons || icons->IsEmpty()) icons = &DefaultDoorPicture();
    const int frame = m_frameIndex->Get();
    DrawFrame(painter, *icons, r, 8, 1, frame, false,
              [icons](int i) { return StripFrameRect(icons->Size().toSize(), i); });
}

QPoint TAccessDoor::DefaultLinkPoint(int index) const {
    const int w = WidthProp->Get() - 1000;
    const int h = HeightProp->Get() - 1000;
    const int mx = w / 2;
    const int my = h / 2;
    // Points 0 to 7 run around the edge from the origin corner, and 8 is the centre. For a door of
    // 5000 × 5000, w is 4000, so point 4 is (4000, 4000) and point 8 is (2000, 2000).
    switch (index) {
    case 0:
        return {0, 0};
    case 1:
        return {mx, 0};
    case 2:
        return {w, 0};
    case 3:
        return {w, my};
    case 4:
        return {w, h};
    case 5:
        return {mx, h};
    case 6:
        return {0, h};
    case 7:
        return {0, my};
    case 8:
        return {mx, my};
    default:
        return TFlexControl::DefaultLinkPoint(index);
    }
}
