#pragma once

#include "core/LinkProtocol.h"
#include "model/AccessCommon.h"

#include <QList>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

// The longest texts a store takes, in characters, and the largest settings blob, in bytes. A store
// over one is refused; a file that already holds more is loaded as it is.
namespace StoreLimits {
constexpr int NameLength = 100;
constexpr int DescriptionLength = 1000;
// The object's kind and its type name.
constexpr int TypeNameLength = 100;
// A channel's address: a host name of up to 253 characters with its port, or a serial port.
constexpr int AddressLength = 260;
// A node's identifier, latitude and longitude, when they come as text.
constexpr int ValueLength = 100;
// A door group of some 8,000 doors.
constexpr int ParamsBytes = 1024 * 1024;
// A card's notes.
constexpr int NotesLength = 1000;
// The dates a stored time may fall on, as days since 1899-12-30: 1 January of year 1 up to the
// end of 31 December 9999, which every reader of a time stamp can show.
constexpr double FirstDay = -693593.0;
constexpr double EndOfLastDay = 2958466.0;
inline bool IsStorableTime(double t) {
    return t >= FirstDay && t < EndOfLastDay;
}
} // namespace StoreLimits

// The system objects as the service holds them while it runs: the stored record and, for the
// access objects, the model object decoded from its params, which also carries the live status.
class TSiteObjects {
public:
    // Which of the access classes the object is, found once when the entry is made: the lookups
    // by kind run once per object and more at every start.
    enum class TKind : quint8 { Other, Channel, Node, Group };
    struct TEntry {
        // Of an access object whose params blob is what the object writes, as nearly every one's
        // is, the params are empty: the blob is written again from the object when it is wanted
        // (Find, the record walks), and an entry found through Find keeps it until it is replaced.
        // Another blob is kept as it came. A decoded object's blob is never empty in the store.
        mutable Link::TObjectRecord Record;
        std::unique_ptr<TCustomSysObject> Object; // none for objects of other components
        // The record without its codes, made when an account that may not see them first asks.
        // Apart, as most entries never need one.
        mutable std::unique_ptr<const Link::TObjectRecord> Public;
        TKind Kind = TKind::Other;
    };
    using TEntryNode = std::map<qint32, TEntry>::node_type;

    // The model object of an access record with its base fields, or none for a kind the model does
    // not know. An empty blob, one that does not decode, or has bytes left over, raises
    // EVeskoraReplyError.
    static std::unique_ptr<TCustomSysObject> Decode(const Link::TObjectRecord& record);

    // The record with the controller's master password, arming password and duress code set to 0,
    // for the accounts that may not edit nodes; records that carry none come back as they are.
    static Link::TObjectRecord WithoutSecrets(const Link::TObjectRecord& record);
    // Only a node's settings may hold codes: WithoutSecrets gives every other record as it is, and
    // the walks for those who may not see codes keep no copy of it.
    static bool MayHoldSecrets(const Link::TObjectRecord& record);

    // Stored objects that no longer decode are reported on stderr and kept as opaque records.
    void Load(const QList<Link::TObjectRecord>& records);
    // The same one record at a time: Clear, then Add each.
    void Clear();
    void Add(Link::TObjectRecord record);
    // Clear, then the records of every part, the parts in order, as Add takes them. read(part,
    // each, note) hands the part's records to each in order, and to note a line to log before the
    // record that comes next. Parts are read and decoded on other threads, a few at once, while
    // the parts before them are added here; the lines are logged here, in the order of the records.
    using TRecordSink = std::function<void(Link::TObjectRecord&&)>;
    using TNoteSink = std::function<void(const QString&)>;
    void Load(int parts, const std::function<void(int, const TRecordSink&, const TNoteSink&)>& read);

    // Raises EVeskoraReplyError naming the violated constraint when storing the record with the
    // action (1 changed, 4 added, 6 deleted) would break one, or saying which text is over its limit,
    // which model is unknown or which master chain comes back to the node. The record of an
    // addition has no id yet.
    void Check(int action, const Link::TObjectRecord& record, const TCustomSysObject* decoded) const;

    // Adds or replaces; a replaced access object hands its live status to the new one.
    void Put(const Link::TObjectRecord& record, std::unique_ptr<TCustomSysObject> object);
    void Remove(qint32 id);
    // What goes with the object when it is deleted: a channel's groups and nodes, a node's
    // sub-nodes, deepest first; each once, and never the object itself.
    QList<qint32> Dependents(qint32 id) const;

    // The entry with its whole record, params included.
    const TEntry* Find(qint32 id) const;
    // The entry as it is held, its params perhaps left out (see TEntry), for the lookups that want
    // only the object: they leave the entry as small as it is.
    const TEntry* FindHeld(qint32 id) const;
    // withSecrets false: every record as WithoutSecrets gives it.
    QList<Link::TObjectRecord> Records(bool withSecrets = true) const;
    // The same records one per call in id order, then none, without a copy of the list; valid while
    // the objects do not change, a record until the next call.
    std::function<const Link::TObjectRecord*()> RecordWalk(bool withSecrets = true) const;
    // The same records written one per call as TObjectRecord::Write writes them, then false: the
    // params left out of an entry go from its object straight into the buffer.
    std::function<bool(TBufferProtocol&)> RecordWriter(bool withSecrets = true) const;

    TCustomChannel* Channel(qint32 id) const;
    TTypedNode* Node(qint32 id) const;
    TCustomGroup* Group(qint32 id) const;
    // In id order. Shared copies of lists kept until the objects change, const so that a walk over
    // one does not copy it.
    const QList<TCustomChannel*> Channels() const { return Catalog().Channels; }
    const QList<TTypedNode*> Nodes() const { return Catalog().Nodes; }
    const QList<TCustomGroup*> Groups() const { return Catalog().Groups; }
    const QList<TTypedNode*> NodesOf(qint32 channelId) const;
    // A node that drives a door, as the commands on every door walk them.
    struct TDoor {
        TTypedNode* Node;
        bool Exterior;
    };
    // In id order; built once per change of the objects, asking the catalogue once per node.
    const std::vector<TDoor>& Doors() const;

private:
    // The objects by kind, made in one walk over them once per change of them: a walk over a
    // site's entries costs more in cache misses than what is done with each.
    struct TCatalog {
        QList<TCustomChannel*> Channels;
        QList<TTypedNode*> Nodes;
        QList<TCustomGroup*> Groups;
        // Whole-network commands ask for every channel's nodes.
        std::unordered_map<qint32, QList<TTypedNode*>> NodesByChannel;
    };
    const TCatalog& Catalog() const;
    static void AddToCatalog(TCatalog& catalog, const TEntry& entry);
    // Add with the record decoded already; failure: why it did not decode, empty when it did.
    const TEntry& AddDecoded(Link::TObjectRecord record, std::unique_ptr<TCustomSysObject> object,
                             const QString& failure, TKind kind);
    // An entry made apart from the objects, on any thread, and linked in by Insert, which logs
    // failure and note first and replaces an entry of the same id.
    static TEntryNode MakeNode(Link::TObjectRecord record, std::unique_ptr<TCustomSysObject> object,
                               TKind kind);
    const TEntry& Insert(TEntryNode node, const QString& failure, const QString& note);
    // The line to log for an entry whose timezones are no times of a day; empty for the others.
    static QString TimezoneNote(const TEntry& entry);
    void Changed();
    static TKind KindOf(const TCustomSysObject* object);
    // Empties the record's params when the object writes them as they are; scratch keeps its room
    // from one call to the next.
    static void DropParamsRewritten(Link::TObjectRecord& record, const TCustomSysObject* object,
                                    TBufferProtocol& scratch);
    static bool ParamsLeftOut(const TEntry& entry) { return entry.Object && entry.Record.Params.isEmpty(); }
    static void CheckTexts(const Link::TObjectRecord& record, const TCustomSysObject* decoded);
    void CheckChannel(const TCustomChannel& channel) const;
    void CheckNode(int action, const TTypedNode& node) const;
    void CheckGroup(const TCustomGroup& group) const;

    std::map<qint32, TEntry> m_entries; // by id, so every walk is in id order
    mutable std::optional<TCatalog> m_catalog;
    mutable std::optional<std::vector<TDoor>> m_doors;
    // Find by index for the ids the service gives (from 1 up, so nearly dense), by hash for
    // others: the status of every door is looked up once per flush.
    struct TIndex {
        std::vector<const TEntry*> Dense;
        std::unordered_map<qint32, const TEntry*> Sparse;
    };
    mutable std::optional<TIndex> m_index;
    static TIndex IndexOf(const std::vector<std::pair<qint32, const TEntry*>>& entries);
};
