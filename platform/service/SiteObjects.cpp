/*
 * Holds the site's channels, nodes and groups in memory, each entry pairing a stored record with
 * the object decoded from it. Check judges a record against the entries without changing them;
 * Put, Remove and the two Load methods change them. Each change drops the catalog, door list and
 * id index, which hold raw pointers into the entries and are built again at the next lookup. A
 * settings block that the object writes back unchanged is left out of the held record and written
 * anew when a record is asked for. Records for readers without the right to secrets are cleaned
 * copies, made once and kept with the entry.
 */
#include "SiteObjects.h"

#include "model/DoorTimezone.h"

#include "ServiceLog.h"
#include "core/Exceptions.h"
#include "model/ParamsRecords.h"
#include "model/SoyalConst.h"
#include "model/SoyalDefaults.h"

#include <QSet>
#include <QStringList>
#include <algorithm>
#include <cstring>
#include <deque>
#include <future>
#include <iterator>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

namespace {

// Worded as a database words a broken key, with the constraint and the table named, and raised as
// the reply's error. It does not return, so the checks need no result after it.
[[noreturn]] void Violation(const char* constraint, const QString& view) {
    throw EVeskoraReplyError(
        QStringLiteral("violation of PRIMARY or UNIQUE KEY constraint \"%1\" on table \"%2\"")
            .arg(QLatin1String(constraint), view));
}

[[noreturn]] void MissingReference(const char* constraint, const QString& what) {
    throw EVeskoraReplyError(QStringLiteral("violation of FOREIGN KEY constraint \"%1\": %2")
                                 .arg(QLatin1String(constraint), what));
}

// The table name that goes into the message about a name already taken; a type outside the three
// falls back to the general table.
QString ViewOf(const QString& objectType) {
    if (objectType == QLatin1String("Channel")) return QStringLiteral("VW_ACCESS_CHANNELS");
    if (objectType == QLatin1String("Node")) return QStringLiteral("VW_ACCESS_NODES");
    if (objectType == QLatin1String("Group")) return QStringLiteral("VW_ACCESS_GROUPS");
    return QStringLiteral("SYS_OBJECTS");
}

// Door numbers count only for nodes whose block carries one.
int DoorNumberOf(const TCustomNode& node) {
    // The result -1 stands for no door number, which CheckNode reads as nothing to compare.
    if (!node.IsDoorNode()) return -1;
    const auto* door = dynamic_cast<const TDoorProperties*>(node.Properties());
    return door ? int(door->GetDoorNumber()) : -1;
}

// The id of the node's master; none for a node on its channel, and for a master id that names no
// node (a file may hold one that no store would take).
std::optional<qint32> MasterIdOf(const TCustomNode& node) {
    if (!node.HasMasterId()) return std::nullopt;
    try {
        return node.MasterId().ToInt();
    } catch (const Exception&) {
        return std::nullopt;
    }
}

// HasMasterId is compared too: a master id that does not convert also gives none, and would
// otherwise look like a node sitting directly on its channel.
bool SameMaster(const TCustomNode& a, const TCustomNode& b) {
    return a.HasMasterId() == b.HasMasterId() && MasterIdOf(a) == MasterIdOf(b);
}

void CheckLength(const char* field, const QString& text, int limit) {
    // The limit itself is allowed. The size is in UTF-16 units, so a character outside the basic
    // plane counts as two.
    if (text.size() > limit)
        throw EVeskoraReplyError(QStringLiteral("%1 on liiga pikk: %2 märki, lubatud on kuni %3.")
                                     .arg(QString::fromUtf8(field))
                                     .arg(text.size())
                                     .arg(limit));
}

// Only a text is measured; a Variant of another type, or one that holds nothing, passes.
void CheckLength(const char* field, const Variant& value, int limit) {
    if (value.VarType() == Variant::Type::String) CheckLength(field, value.ToString(), limit);
}

} // namespace

// Gives the object, a null pointer for a type outside the three, or an error when the settings are
// empty or do not decode. The test for empty settings comes first, so it holds for an unknown type
// as well. Callers must tell null from failure: Add keeps both kinds of record, but names only the
// failure in the log.
std::unique_ptr<TCustomSysObject> TSiteObjects::Decode(const Link::TObjectRecord& record) {
    if (record.Params.isEmpty())
        throw EVeskoraReplyError(
            QStringLiteral("Objekti \"%1\" seaded puuduvad: tühja seadete plokiga objekti ei salvestata.")
                .arg(record.Name));
    std::unique_ptr<TCustomSysObject> object;
    if (record.ObjectType == QLatin1String("Channel"))
        object = std::make_unique<TCustomChannel>();
    else if (record.ObjectType == QLatin1String("Node"))
        object = std::make_unique<TTypedNode>();
    else if (record.ObjectType == QLatin1String("Group"))
        object = std::make_unique<TCustomGroup>();
    else
        return nullptr;
    try {
        TBufferProtocol params(record.Params);
        object->ReadParams(params);
        // Bytes left over mean the block has another layout than the one just read, so the values
        // taken from it cannot be relied on.
        if (!params.AtEnd())
            throw EReadError(
                QStringLiteral("%1 bytes after the end of the settings").arg(params.Remaining()));
    } catch (const Exception& e) {
        throw EVeskoraReplyError(QStringLiteral("The settings of %1 \"%2\" do not decode: %3")
                                     .arg(record.ObjectType, record.Name, e.Message()));
    }
    // Id, name, enabled flag and description come from the record's own fields and are laid on
    // after the settings are read.
    object->SetId(record.Id);
    object->SetName(record.Name);
    object->SetEnabled(record.Enabled);
    object->SetDescription(record.Description);
    return object;
}

// Judged by the type alone, which costs no decoding; WithoutSecrets then looks at the node's
// model.
bool TSiteObjects::MayHoldSecrets(const Link::TObjectRecord& record) {
    return record.ObjectType == QLatin1String("Node");
}

// Decodes the record into an object of its own, sets the codes to 0 there and writes the settings
// out again, so neither the given record nor a held object is touched. A record with nothing to
// remove comes back as it was.
Link::TObjectRecord TSiteObjects::WithoutSecrets(const Link::TObjectRecord& record) {
    if (!MayHoldSecrets(record)) return record;
    Link::TObjectRecord stripped = record;
    std::unique_ptr<TCustomSysObject> object;
    try {
        object = Decode(record);
    } catch (const Exception&) {
        // What cannot be read cannot be cleaned: the settings stay with those who may edit them.
        stripped.Params.clear();
        return stripped;
    }
    auto* node = dynamic_cast<TTypedNode*>(object.get());
    if (!node) return record;
    const TPropertyEditorKind editor = PropertyEditorOf(node->NodeType());
    // Only models edited by these three editors go on to the clearing below; the settings of the
    // others are returned byte for byte.
    if (editor != TPropertyEditorKind::H721 && editor != TPropertyEditorKind::E725 &&
        editor != TPropertyEditorKind::E829)
        return record;
    TNodeProperties* properties = node ? node->Properties() : nullptr;
    if (!properties) return record;
    if (auto* ar725 = dynamic_cast<TAr725EProperties*>(properties)) {
        ar725->SetMasterPassword(0);
        ar725->SetArmingPassword(0);
        ar725->SetDuressCode(0);
    } else if (editor == TPropertyEditorKind::H721) {
        // Here the codes sit inside the properties' packed buffer: it is unpacked into a struct,
        // changed and packed again.
        TParams721 params;
        if (Read721Params(*properties, params)) {
            params.SetMasterPassword(0);
            params.SetArmingPassword(0);
            params.SetDuressCode(0);
            Write721Params(*properties, params);
        } else {
            // A buffer that does not unpack may still hold the codes in some form, so it is
            // emptied whole rather than passed on.
            properties->SetBuffer(QByteArray());
        }
    } else if (editor == TPropertyEditorKind::E829) {
        TParams829 params;
        if (Read829Params(*properties, params)) {
            params.SetMasterPassword(0);
            params.SetArmingPassword(0);
            Write829Params(*properties, params);
        } else {
            properties->SetBuffer(QByteArray());
        }
    }
    // The codes were changed in the object only; the record gets them when its settings are
    // written again.
    TBufferProtocol params;
    object->WriteParams(params);
    stripped.Params = params.Data();
    return stripped;
}

void TSiteObjects::Load(const QList<Link::TObjectRecord>& records) {
    Clear();
    for (const Link::TObjectRecord& r : records)
        Add(r);
}

void TSiteObjects::Clear() {
    m_entries.clear();
    Changed();
}

// Must follow every change of m_entries: the three lookups point at entries and objects that the
// change may have destroyed. Dropping them is cheap, and the next reader pays for building them.
void TSiteObjects::Changed() {
    m_catalog.reset();
    m_doors.reset();
    m_index.reset();
}

// The casts are made once per object and the answer is kept in the entry, so the lookups can use a
// static cast later. A null object, from an unknown type or a failed decode, gives Other.
TSiteObjects::TKind TSiteObjects::KindOf(const TCustomSysObject* object) {
    if (dynamic_cast<const TCustomChannel*>(object)) return TKind::Channel;
    if (dynamic_cast<const TTypedNode*>(object)) return TKind::Node;
    if (dynamic_cast<const TCustomGroup*>(object)) return TKind::Group;
    return TKind::Other;
}

void TSiteObjects::DropParamsRewritten(Link::TObjectRecord& record, const TCustomSysObject* object,
                                       TBufferProtocol& scratch) {
    if (!object) return;
    scratch.Clear();
    object->WriteParams(scratch);
    const qint64 size = scratch.Size();
    // Only an exact match lets the block go. If 120 bytes were stored and the object writes 124,
    // the sizes differ and the record keeps its 120, so it is served as it was stored. Comparing
    // sizes first also keeps memcmp inside both buffers.
    if (size == record.Params.size() &&
        std::memcmp(scratch.Data().constData(), record.Params.constData(), size_t(size)) == 0)
        record.Params = QByteArray();
}

// A record that does not decode is kept all the same, without an object: it still appears among
// the records and holds its id and name, while Channel, Node and Group do not find it.
void TSiteObjects::Add(Link::TObjectRecord r) {
    std::unique_ptr<TCustomSysObject> object;
    QString failure;
    try {
        object = Decode(r);
    } catch (const Exception& e) {
        failure = e.Message();
    }
    TBufferProtocol scratch;
    DropParamsRewritten(r, object.get(), scratch);
    // Taken before the call below, because the object is moved from there and the order in which
    // arguments are evaluated is not fixed.
    const TKind kind = KindOf(object.get());
    AddDecoded(std::move(r), std::move(object), failure, kind);
}

const TSiteObjects::TEntry& TSiteObjects::AddDecoded(Link::TObjectRecord r,
                                                     std::unique_ptr<TCustomSysObject> object,
                                                     const QString& failure, TKind kind) {
    TEntryNode node = MakeNode(std::move(r), std::move(object), kind);
    // Read from the finished entry while it is still at hand; Insert takes the node away.
    const QString note = TimezoneNote(node.mapped());
    return Insert(std::move(node), failure, note);
}

TSiteObjects::TEntryNode TSiteObjects::MakeNode(Link::TObjectRecord r,
                                                std::unique_ptr<TCustomSysObject> object, TKind kind) {
    // A map node can only be had by taking it out of a map, so a map of one is made for it. The
    // allocation thus falls on the calling thread, and Insert merely links the node in.
    std::map<qint32, TEntry> one;
    // Read before the record is moved into the entry.
    const qint32 id = r.Id;
    one.emplace(id, TEntry{std::move(r), std::move(object), nullptr, kind});
    return one.extract(one.begin());
}

QString TSiteObjects::TimezoneNote(const TEntry& e) {
    // A timezone stored before its times were checked is served as it is, and named.
    if (const auto* node = dynamic_cast<const TTypedNode*>(e.Object.get()); node && node->Properties())
        if (const QString fault = DoorTimezonesFault(*node->Properties()); !fault.isEmpty())
            return QStringLiteral("object %1 %2 holds a timezone no controller can keep: %3")
                .arg(e.Record.Id)
                .arg(e.Record.Name, fault);
    // An empty text means nothing to log; an entry without an object ends here too.
    return {};
}

const TSiteObjects::TEntry& TSiteObjects::Insert(TEntryNode node, const QString& failure,
                                                 const QString& note) {
    const qint32 id = node.key();
    if (!failure.isEmpty())
        qCWarning(lcSite).noquote()
            << QStringLiteral("object %1 kept without its model: %2").arg(id).arg(failure);
    if (!note.isEmpty()) qCWarning(lcSite).noquote() << note;
    Changed();
    // A site is read in id order: each entry goes at the end without a search.
    const auto at = !m_entries.empty() && std::prev(m_entries.end())->first < id ? m_entries.end()
                                                                                 : m_entries.lower_bound(id);
    // A later record with the same id replaces the earlier one's content. With 3, 5 and 9 held, id
    // 12 goes straight to the end, id 7 is placed before 9, and a second 5 lands here.
    if (at != m_entries.end() && at->first == id) {
        at->second = std::move(node.mapped());
        return at->second;
    }
    return m_entries.insert(at, std::move(node))->second;
}

namespace {

// A part of a site read and decoded, not yet added: its entries made on the thread that read
// them, so that adding one only links it in.
struct TDecodedPart {
    // Failures and TimezoneNotes run parallel to Entries, with an empty text where there is
    // nothing to tell. Records is filled by the reading and emptied once the entries are made from
    // it.
    std::vector<Link::TObjectRecord> Records;
    std::vector<TSiteObjects::TEntryNode> Entries;
    QStringList Failures;
    // What the entry's timezones tell, when they are not times of a day.
    QStringList TimezoneNotes;
    // A line to log before the record at the position.
    std::vector<std::pair<std::size_t, QString>> Notes;
};

} // namespace

// Replaces the site with what read delivers part by part. Parts are read and decoded on worker
// threads, but added on the calling thread in the order of their numbers, so m_entries is touched
// by one thread only. The given read may run for several parts at once and has to allow that. An
// error it raises comes out of this call, with the parts added before it still held.
void TSiteObjects::Load(int parts,
                        const std::function<void(int, const TRecordSink&, const TNoteSink&)>& read) {
    Clear();
    const auto readPart = [&read](int part) {
        TDecodedPart p;
        // Both sinks write to this part's own lists, so the threads share nothing here. A note
        // that comes after three records gets position 3 and is logged just before the fourth.
        read(
            part, [&p](Link::TObjectRecord&& r) { p.Records.push_back(std::move(r)); },
            [&p](const QString& note) { p.Notes.emplace_back(p.Records.size(), note); });
        p.Entries.reserve(p.Records.size());
        p.Failures.resize(qsizetype(p.Records.size()));
        p.TimezoneNotes.resize(qsizetype(p.Records.size()));
        TBufferProtocol scratch(2048);
        for (std::size_t i = 0; i < p.Records.size(); ++i) {
            std::unique_ptr<TCustomSysObject> object;
            try {
                object = Decode(p.Records[i]);
            } catch (const Exception& e) {
                // One bad record does not stop the part; its message waits at the same position as
                // its entry.
                p.Failures[qsizetype(i)] = e.Message();
            }
            // The blob is half of what an object costs the service; its object writes it again.
            DropParamsRewritten(p.Records[i], object.get(), scratch);
            const TKind kind = KindOf(object.get());
            p.Entries.push_back(MakeNode(std::move(p.Records[i]), std::move(object), kind));
            p.TimezoneNotes[qsizetype(i)] = TimezoneNote(p.Entries.back().mapped());
        }
        p.Records.clear();
        return p;
    };
    // The lookups are made as the entries come, while they are at hand: in id order, they are
    // what a walk over the entries would make.
    TCatalog catalog;
    // The addresses stay good while more entries come, since a std::map does not move its nodes.
    std::vector<std::pair<qint32, const TEntry*>> added;
    bool inOrder = true;
    const auto add = [&](TDecodedPart p) {
        auto note = p.Notes.cbegin();
        for (std::size_t i = 0; i < p.Entries.size(); ++i) {
            for (; note != p.Notes.cend() && note->first == i; ++note)
                qCWarning(lcSite).noquote() << note->second;
            const qint32 id = p.Entries[i].key();
            // Ids must rise strictly. After 4 and 9, a 7 or a second 9 turns this off for the rest
            // of the load: the lists would be in another order than a walk gives, or would point
            // to an object since replaced.
            inOrder = inOrder && (added.empty() || added.back().first < id);
            const TEntry& entry = Insert(std::move(p.Entries[i]), p.Failures.at(qsizetype(i)),
                                         p.TimezoneNotes.at(qsizetype(i)));
            added.emplace_back(id, &entry);
            if (inOrder) AddToCatalog(catalog, entry);
        }
        // Notes that came after the part's last record.
        for (; note != p.Notes.cend(); ++note)
            qCWarning(lcSite).noquote() << note->second;
    };
    const auto finish = [&] {
        // Out of order, the lookups stay empty and the first reader builds them from m_entries. In
        // order, they are set only now, because each Insert calls Changed, which would have
        // dropped them.
        if (!inOrder) return;
        m_catalog = std::move(catalog);
        m_index = IndexOf(added);
    };
    // Reading and decoding a site's rows takes most of a start: a few parts are read at a time,
    // each on its own thread and connection, while the parts before them are added here.
    const int workers = int(std::min(5u, std::max(1u, std::thread::hardware_concurrency()) - 1));
    // One thread is left for the adding, and five are the most: 8 hardware threads give 5 workers
    // and 4 give 3, while 1, or a count the system does not tell, gives 0 and the parts are read
    // here in turn.
    if (workers == 0) {
        for (int part = 0; part < parts; ++part)
            add(readPart(part));
        finish();
        return;
    }
    // The defaults a new block takes are read once, lazily: read here, before other threads want them.
    DefaultMasterCode();
    DefaultArmingPassword();
    DefaultDuressCode();
    // A part that gets no thread of its own is read here when its turn comes.
    const auto start = [&readPart](int part) {
        // std::async raises system_error when no thread can be started. A deferred part runs
        // inside get() on the calling thread, so the result is the same, only later.
        try {
            return std::async(std::launch::async, readPart, part);
        } catch (const std::system_error&) {
            return std::async(std::launch::deferred, readPart, part);
        }
    };
    // Kept in the order of the part numbers: the front is the lowest part not yet added, whichever
    // finishes first.
    std::deque<std::future<TDecodedPart>> pending;
    int next = 0;
    while (next < parts || !pending.empty()) {
        while (next < parts && int(pending.size()) < workers)
            pending.push_back(start(next++));
        // Waits for the oldest part and raises here what its thread raised. With 3 workers and 6
        // parts, 0, 1 and 2 start together; once 0 is fetched, part 3 starts and 0 is added while
        // 1, 2 and 3 go on.
        TDecodedPart p = pending.front().get();
        pending.pop_front();
        // The next part starts before this one is added.
        if (next < parts) pending.push_back(start(next++));
        add(std::move(p));
    }
    finish();
}

// To be called before Put, while the entries still show the old state. It returns quietly when the
// record may be stored and raises the reason when not. A deletion is not judged here at all.
void TSiteObjects::Check(int action, const Link::TObjectRecord& record,
                         const TCustomSysObject* decoded) const {
    if (action == SysObjectAction::Deleting) return;
    CheckTexts(record, decoded);
    // Names are unique within one object type, with case counting: a channel and a group may both
    // be called Main, two groups may not. The record's own id is passed over, so an object can be
    // saved under the name it has.
    for (const auto& [id, e] : m_entries)
        if (e.Record.Id != record.Id && e.Record.ObjectType == record.ObjectType &&
            e.Record.Name == record.Name)
            Violation("UNQ_SYS_OBJECTS_NAME", ViewOf(record.ObjectType));
    // A type that has no model is held to the text limits and the name alone.
    if (!decoded) return;
    if (const auto* channel = dynamic_cast<const TCustomChannel*>(decoded))
        CheckChannel(*channel);
    else if (const auto* node = dynamic_cast<const TTypedNode*>(decoded))
        CheckNode(action, *node);
    else if (const auto* group = dynamic_cast<const TCustomGroup*>(decoded))
        CheckGroup(*group);
}

void TSiteObjects::CheckTexts(const Link::TObjectRecord& record, const TCustomSysObject* decoded) {
    using namespace StoreLimits;
    CheckLength("Objekti tüüp", record.ObjectType, TypeNameLength);
    CheckLength("Tüübi nimi", record.TypeName, TypeNameLength);
    CheckLength("Nimi", record.Name, NameLength);
    CheckLength("Kirjeldus", record.Description, DescriptionLength);
    // Counted in bytes, unlike the texts above.
    if (record.Params.size() > ParamsBytes)
        throw EVeskoraReplyError(QStringLiteral("Seaded on liiga suured: %1 baiti, lubatud on kuni %2.")
                                     .arg(record.Params.size())
                                     .arg(ParamsBytes));
    if (const auto* channel = dynamic_cast<const TCustomChannel*>(decoded))
        CheckLength("Aadress", channel->Address(), AddressLength);
    if (const auto* node = dynamic_cast<const TCustomNode*>(decoded)) {
        CheckLength("Identifikaator", node->Identifier(), ValueLength);
        // As the node editor names them.
        CheckLength("Pikkuskraad", node->Latitude(), ValueLength);
        CheckLength("Laiuskraad", node->Longitude(), ValueLength);
    }
}

void TSiteObjects::CheckChannel(const TCustomChannel& channel) const {
    // Addresses are compared without regard to case: COM3 and com3 are one line, which two
    // channels cannot share.
    for (const TCustomChannel* other : Channels())
        if (other->Id() != channel.Id() &&
            other->Address().compare(channel.Address(), Qt::CaseInsensitive) == 0)
            Violation("UNQ_ACCESS_CHANNELS_1", QStringLiteral("ACCESS_CHANNELS"));
}

void TSiteObjects::CheckNode(int action, const TTypedNode& node) const {
    // Comes first because the master, index and door checks below all look within this channel.
    if (!Channel(node.ChannelId()))
        MissingReference("FK_ACCESS_NODES_CHANNEL", QStringLiteral("no channel %1").arg(node.ChannelId()));
    if (!AllModelNames().contains(node.NodeType()))
        throw EVeskoraReplyError(
            QStringLiteral("Sõlme mudel \"%1\" ei ole tuntud mudelite hulgas.").arg(node.NodeType()));
    if (node.HasMasterId()) {
        const Variant::Type type = node.MasterId().VarType();
        const std::optional<qint32> masterId = MasterIdOf(node);
        // Only a whole-number type is taken, even if a value of another type would convert.
        if ((type != Variant::Type::Int && type != Variant::Type::Int64) || !masterId)
            throw EVeskoraReplyError(
                QStringLiteral("Sõlme \"%1\" kontroller ei ole sõlme number.").arg(node.Name()));
        const TTypedNode* master = Node(*masterId);
        // The master must exist, sit on the same channel and be another node.
        if (!master || master->ChannelId() != node.ChannelId() || master->Id() == node.Id())
            MissingReference("FK_ACCESS_NODES_MASTER", QStringLiteral("no master node %1 on channel %2")
                                                           .arg(node.MasterId().ToString())
                                                           .arg(node.ChannelId()));
        // A chain back to the node would make it a sub-node of itself. The chain may hold a cycle
        // of its own that a file brought; the walk ends there.
        QSet<qint32> seen{node.Id()};
        // Follows the masters upwards from the new one. If 5 is under 8 and 8 under 9, putting 9
        // under 5 walks 5, 8, 9 and is refused on reaching 9. Each master is looked up as it is
        // held now; a missing one ends the walk.
        for (const TTypedNode* m = master; m; m = MasterIdOf(*m) ? Node(*MasterIdOf(*m)) : nullptr) {
            if (m->Id() == node.Id())
                throw EVeskoraReplyError(
                    QStringLiteral(
                        "Sõlme \"%1\" ei saa panna kontrolleri \"%2\" alla: kontrollerite ahel jõuab "
                        "sealt tagasi sõlme \"%1\" juurde.")
                        .arg(node.Name(), master->Name()));
            if (seen.contains(m->Id())) break;
            seen.insert(m->Id());
        }
    }
    // An index is unique under one master only: two controllers on a channel may each have a
    // sub-node with index 1, and a node directly on the channel may have it as well.
    for (const TTypedNode* other : NodesOf(node.ChannelId()))
        if (other->Id() != node.Id() && other->Index() == node.Index() && SameMaster(*other, node))
            Violation("UNQ_ACCESS_NODES_1", QStringLiteral("ACCESS_NODES"));
    // The timezones come in the block as they come with SetDoorTimezone, and are held to the same.
    if (node.Properties())
        if (const QString fault = DoorTimezonesFault(*node.Properties()); !fault.isEmpty())
            throw EVeskoraReplyError(QStringLiteral("Sõlme \"%1\" seaded: %2").arg(node.Name(), fault));

    // Door numbers are checked when an existing door moves to a number or a channel, not when a
    // node is added: a new door starts on the block's default number until the engineer sets it.
    const int doorNumber = DoorNumberOf(node);
    // Still the old version, as the new one is not yet put; it tells whether the door really
    // moves.
    const TTypedNode* stored = Node(node.Id());
    if (action != SysObjectAction::Changed || doorNumber < 0 || !stored) return;
    // A door that keeps its number and channel passes even if another already shares the number.
    // With two doors 4 on a channel, either can still be renamed, but moving door 5 to 4 is
    // refused.
    if (DoorNumberOf(*stored) == doorNumber && stored->ChannelId() == node.ChannelId()) return;
    for (const TTypedNode* other : NodesOf(node.ChannelId()))
        if (other->Id() != node.Id() && DoorNumberOf(*other) == doorNumber)
            Violation("ACCESS_DOORS_CHNL_DOOR_NR", QStringLiteral("ACCESS_DOORS"));
}

void TSiteObjects::CheckGroup(const TCustomGroup& group) const {
    // Whatever client stores it: a group without a name is a blank row in every tree.
    if (group.Name().trimmed().isEmpty())
        throw EVeskoraReplyError(QStringLiteral("Grupi nimetus puudub: nimetuseta gruppi ei salvestata."));
    if (!Channel(group.ChannelId()))
        MissingReference("FK_ACCESS_GROUPS_CHANNEL", QStringLiteral("no channel %1").arg(group.ChannelId()));
    // The index is unique among the groups of one channel; groups of other channels may use it
    // too.
    for (const TCustomGroup* other : Groups())
        if (other->Id() != group.Id() && other->ChannelId() == group.ChannelId() &&
            other->Index() == group.Index())
            Violation("UNQ_ACCESS_GROUPS_INDEX", QStringLiteral("ACCESS_GROUPS"));
}

// Stores the record and its object, replacing an entry with the same id, and checks nothing
// itself. Pointers got earlier from Channel, Node or Group for this id end with the old object.
void TSiteObjects::Put(const Link::TObjectRecord& record, std::unique_ptr<TCustomSysObject> object) {
    auto it = m_entries.find(record.Id);
    if (it != m_entries.end() && it->second.Object && object &&
        it->second.Object->ClassObjectType() == object->ClassObjectType()) {
        // The live status is not part of the settings, so it is carried over from the old object;
        // otherwise each save would reset it. This has to happen before the entry is replaced, and
        // only between objects of one type, since they read and write the same status. Rewind
        // takes the buffer back to the start for reading.
        TBufferProtocol status;
        it->second.Object->WriteStatus(status);
        status.Rewind();
        object->ReadStatus(status, 23);
    }
    const TKind kind = KindOf(object.get());
    // A copy, because the settings may be dropped from it while the caller's record stays whole.
    Link::TObjectRecord held = record;
    TBufferProtocol scratch;
    DropParamsRewritten(held, object.get(), scratch);
    m_entries.insert_or_assign(record.Id, TEntry{std::move(held), std::move(object), nullptr, kind});
    Changed();
}

void TSiteObjects::Remove(qint32 id) {
    // Only this entry goes. Objects under it stay, so Dependents has to be asked first: it finds
    // nothing for an id no longer held.
    m_entries.erase(id);
    Changed();
}

// The ids that hang on the object, without its own, in an order fit for deleting from front to
// back: a channel's groups come first, then its nodes, sub-nodes before their master. A group, an
// unknown id or an entry without an object has none.
QList<qint32> TSiteObjects::Dependents(qint32 id) const {
    QList<qint32> result;
    const TEntry* entry = FindHeld(id);
    if (!entry || !entry->Object) return result;
    // Built once for the whole walk, so that finding a node's sub-nodes does not take a pass over
    // all nodes each time.
    std::unordered_map<qint32, QList<qint32>> subNodesOf;
    for (const TTypedNode* n : Nodes())
        if (const std::optional<qint32> master = MasterIdOf(*n)) subNodesOf[*master].append(n->Id());
    // Every node once, also when the masters of a file go round in a cycle; a node's sub-nodes come
    // before it. The walk keeps its own stack: a chain of masters can be as long as a file makes it.
    QSet<qint32> seen{id};
    // Each stack item holds a node and the position of its next sub-node. If 1 has sub-nodes 2 and
    // 3, and 2 has 4, the walk from 1 gives 4, 2, 3.
    const auto addSubNodes = [&](qint32 root) {
        std::vector<std::pair<qint32, qsizetype>> stack{{root, 0}};
        while (!stack.empty()) {
            const qint32 current = stack.back().first;
            const auto it = subNodesOf.find(current);
            // The position moves on before a sub-node is pushed, since the push may move the
            // stack's items in memory.
            const qsizetype next = stack.back().second++;
            if (it != subNodesOf.end() && next < it->second.size()) {
                const qint32 child = it->second.at(next);
                if (!seen.contains(child)) {
                    seen.insert(child);
                    stack.emplace_back(child, 0);
                }
                continue;
            }
            stack.pop_back();
            // A node is added once its sub-nodes are done. The root is left to the caller: a node
            // asked about is not its own dependent.
            if (current != root) result.append(current);
        }
    };
    const auto addWithSubNodes = [&](qint32 nodeId) {
        if (seen.contains(nodeId)) return;
        seen.insert(nodeId);
        addSubNodes(nodeId);
        result.append(nodeId);
    };
    if (dynamic_cast<const TCustomChannel*>(entry->Object.get())) {
        for (const TCustomGroup* g : Groups())
            if (g->ChannelId() == id) result.append(g->Id());
        for (const TTypedNode* n : NodesOf(id))
            if (!n->HasMasterId()) addWithSubNodes(n->Id());
        // Nodes whose master is missing, or whose masters go round, still belong to the channel.
        for (const TTypedNode* n : NodesOf(id))
            addWithSubNodes(n->Id());
    } else if (dynamic_cast<const TTypedNode*>(entry->Object.get())) {
        // The id is already in seen, so a cycle of masters that leads back to it does not list it.
        addSubNodes(id);
    }
    return result;
}

// Appends at the end, so entries must come in id order for the lists to be in it. The static casts
// rest on Kind, which KindOf took from this same object.
void TSiteObjects::AddToCatalog(TCatalog& c, const TEntry& entry) {
    switch (entry.Kind) {
    case TKind::Channel:
        c.Channels.append(static_cast<TCustomChannel*>(entry.Object.get()));
        break;
    case TKind::Node: {
        auto* node = static_cast<TTypedNode*>(entry.Object.get());
        c.Nodes.append(node);
        c.NodesByChannel[node->ChannelId()].append(node);
        break;
    }
    case TKind::Group:
        c.Groups.append(static_cast<TCustomGroup*>(entry.Object.get()));
        break;
    // Entries without a model are in none of the lists, though Find and Records still give them.
    case TKind::Other:
        break;
    }
}

const TSiteObjects::TCatalog& TSiteObjects::Catalog() const {
    if (m_catalog) return *m_catalog;
    // Filled in place on first use; the reference given out holds until the next Changed.
    TCatalog& c = m_catalog.emplace();
    for (const auto& [key, entry] : m_entries)
        AddToCatalog(c, entry);
    return c;
}

TSiteObjects::TIndex TSiteObjects::IndexOf(const std::vector<std::pair<qint32, const TEntry*>>& entries) {
    TIndex index;
    // Bounds the memory of the direct table. Three entries give a limit of 1030: with ids 3, 900
    // and 5000, Dense gets 901 slots and 5000 goes to Sparse. Negative ids are sparse as well, and
    // with no dense id the table is empty.
    const qint64 denseLimit = 2 * qint64(entries.size()) + 1024;
    qint64 highest = -1;
    for (const auto& [key, entry] : entries)
        if (key < denseLimit) highest = std::max<qint64>(highest, key);
    index.Dense.resize(std::size_t(highest + 1));
    for (const auto& [key, entry] : entries)
        if (key >= 0 && key < denseLimit)
            index.Dense[std::size_t(key)] = entry;
        else
            index.Sparse.emplace(key, entry);
    return index;
}

// For callers that need the whole record. Settings left out are written from the object into the
// entry and stay there from then on, so lookups that need only the object go through FindHeld and
// keep the memory saved.
const TSiteObjects::TEntry* TSiteObjects::Find(qint32 id) const {
    const TEntry* entry = FindHeld(id);
    if (entry && ParamsLeftOut(*entry)) {
        TBufferProtocol params;
        entry->Object->WriteParams(params);
        entry->Record.Params = params.Data();
    }
    return entry;
}

const TSiteObjects::TEntry* TSiteObjects::FindHeld(qint32 id) const {
    if (!m_index) {
        std::vector<std::pair<qint32, const TEntry*>> entries;
        entries.reserve(m_entries.size());
        for (const auto& [key, entry] : m_entries)
            entries.emplace_back(key, &entry);
        m_index = IndexOf(entries);
    }
    // A gap in the table holds null, which is the answer: an id within its range is not kept in
    // Sparse.
    if (id >= 0 && std::size_t(id) < m_index->Dense.size()) return m_index->Dense[std::size_t(id)];
    const auto it = m_index->Sparse.find(id);
    return it == m_index->Sparse.end() ? nullptr : it->second;
}

QList<Link::TObjectRecord> TSiteObjects::Records(bool withSecrets) const {
    QList<Link::TObjectRecord> records;
    records.reserve(qsizetype(m_entries.size()));
    const auto next = RecordWalk(withSecrets);
    // Each record is copied, because the walk may give out the same scratch record at every step.
    while (const Link::TObjectRecord* r = next())
        records.append(*r);
    return records;
}

namespace {

// The entry's record with its params, written again from its object when they were left out.
const Link::TObjectRecord& WholeRecord(const TSiteObjects::TEntry& e, bool leftOut,
                                       Link::TObjectRecord& scratch) {
    // Unlike Find, this leaves the entry without its settings. The result may refer to scratch and
    // then lasts only until scratch is filled again.
    if (!leftOut) return e.Record;
    scratch = e.Record;
    TBufferProtocol params;
    e.Object->WriteParams(params);
    scratch.Params = params.Data();
    return scratch;
}

} // namespace

// Gives the records one by one in id order, then null. A record is to be used before the next
// call, which may overwrite it. The walk holds a place in m_entries, so no entry should be
// removed, nor the site loaded anew, while it runs.
std::function<const Link::TObjectRecord*()> TSiteObjects::RecordWalk(bool withSecrets) const {
    return [this, it = m_entries.cbegin(), withSecrets,
            scratch = Link::TObjectRecord()]() mutable -> const Link::TObjectRecord* {
        if (it == m_entries.cend()) return nullptr;
        const TEntry& e = (it++)->second;
        if (!withSecrets && MayHoldSecrets(e.Record)) {
            // Cleaning needs a full decode, so the result is kept with the entry for later walks;
            // Put makes a new entry without it.
            if (!e.Public)
                e.Public = std::make_unique<const Link::TObjectRecord>(
                    WithoutSecrets(WholeRecord(e, ParamsLeftOut(e), scratch)));
            return e.Public.get();
        }
        return &WholeRecord(e, ParamsLeftOut(e), scratch);
    };
}

// The same walk as RecordWalk, but writing one record a call straight into the buffer; false means
// the end, with nothing written.
std::function<bool(TBufferProtocol&)> TSiteObjects::RecordWriter(bool withSecrets) const {
    return [this, it = m_entries.cbegin(), withSecrets,
            scratch = Link::TObjectRecord()](TBufferProtocol& b) mutable {
        if (it == m_entries.cend()) return false;
        const TEntry& e = (it++)->second;
        if (!withSecrets && MayHoldSecrets(e.Record)) {
            if (!e.Public)
                e.Public = std::make_unique<const Link::TObjectRecord>(
                    WithoutSecrets(WholeRecord(e, ParamsLeftOut(e), scratch)));
            e.Public->Write(b);
        } else if (ParamsLeftOut(e)) {
            // The object writes its settings directly into the target buffer, which saves building
            // the block and copying the record.
            e.Record.Write(b, [&e](TBufferProtocol& params) { e.Object->WriteParams(params); });
        } else {
            e.Record.Write(b);
        }
        return true;
    };
}

TCustomChannel* TSiteObjects::Channel(qint32 id) const {
    const TEntry* e = FindHeld(id);
    // Null for an unknown id, another kind, or an entry without its model. The object belongs to
    // the entry, and changing it through this pointer changes what is held.
    return e && e->Kind == TKind::Channel ? static_cast<TCustomChannel*>(e->Object.get()) : nullptr;
}

TTypedNode* TSiteObjects::Node(qint32 id) const {
    const TEntry* e = FindHeld(id);
    return e && e->Kind == TKind::Node ? static_cast<TTypedNode*>(e->Object.get()) : nullptr;
}

TCustomGroup* TSiteObjects::Group(qint32 id) const {
    const TEntry* e = FindHeld(id);
    return e && e->Kind == TKind::Group ? static_cast<TCustomGroup*>(e->Object.get()) : nullptr;
}

const QList<TTypedNode*> TSiteObjects::NodesOf(qint32 channelId) const {
    const TCatalog& c = Catalog();
    const auto it = c.NodesByChannel.find(channelId);
    // A channel without nodes gives an empty list. The list is returned by value, so a caller can
    // go on through it after the catalog is dropped, as long as the nodes themselves stay.
    return it == c.NodesByChannel.end() ? QList<TTypedNode*>() : it->second;
}

const std::vector<TSiteObjects::TDoor>& TSiteObjects::Doors() const {
    if (!m_doors) {
        m_doors.emplace();
        for (TTypedNode* n : Catalog().Nodes)
            if (n->IsDoorNode()) {
                // The external flag is read when the list is built and stays as it was until the
                // next Changed; a door whose properties carry no door block counts as not
                // external.
                const auto* door = dynamic_cast<const TDoorProperties*>(n->Properties());
                m_doors->push_back({n, door && door->ExternalDoor()});
            }
    }
    return *m_doors;
}
