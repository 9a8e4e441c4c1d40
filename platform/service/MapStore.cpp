/*
 * Answers the hosts' map commands from the maps table of the site's store. Execute picks a handler
 * by command name and runs it inside one transaction, so what the handler checks and what it then
 * writes belong together; the handler decodes the payload, works through SQL and returns the
 * encoded reply. Beside the table stands an in-memory index of the objects each map links to,
 * built when first asked for. Storing and deleting keep it in step, and a failed commit throws it
 * away, so code that changes map data must also look after the index.
 */
#include "MapStore.h"

#include "core/DateTime.h"
#include "core/Exceptions.h"
#include "core/MapFile.h"
#include "core/MapSchema.h"
#include "core/WireNames.h"
#include "model/MapDoorClass.h"

#include <QSet>
#include <algorithm>

namespace {

// The classes a workstation's map kit knows: the plug-in's, and for a test's own controls those
// named in ACCESS_SERVICE_MAP_CLASSES as "Class:Prop=kind,Prop=kind;Class2:..." (kinds by
// MapSchema::KindName, the kit's own properties implied).
const MapSchema::TSchema& Schema() {
    // Built once, at the first call: a later change of the environment variable has no effect in
    // the running process. An entry without a colon, such as "Lamp", still gives a class, with no
    // properties of its own.
    static const MapSchema::TSchema schema = [] {
        MapSchema::TSchema s = MapDoorClass::SiteSchema();
        const QString extra = qEnvironmentVariable("ACCESS_SERVICE_MAP_CLASSES");
        for (const QString& entry : extra.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const QString name = entry.section(QLatin1Char(':'), 0, 0);
            QList<MapSchema::TPropSpec> own;
            // A property is added only when its kind equals the name of some kind from 0 to
            // Picture, so one with an unknown or absent kind is left out without a word. Picture
            // has to stay the last kind, else those after it would never match.
            for (const QString& prop :
                 entry.section(QLatin1Char(':'), 1).split(QLatin1Char(','), Qt::SkipEmptyParts))
                for (quint8 k = 0; k <= quint8(MapSchema::TPropKind::Picture); ++k)
                    if (MapSchema::KindName(MapSchema::TPropKind(k)) == prop.section(QLatin1Char('='), 1))
                        own.append({prop.section(QLatin1Char('='), 0, 0), MapSchema::TPropKind(k)});
            s.append(MapSchema::KitClass(name, own));
        }
        return s;
    }();
    return schema;
}

} // namespace

// The one place where a command name is tied to its handler: Names, Has and Execute all read it,
// so a new command needs just its row here. The array is static because the span only points at
// it.
std::span<const TMapStore::TRow> TMapStore::Rows() {
    namespace C = WireNames::Command;
    static const TRow rows[] = {
        {C::MapList, &TMapStore::List},      {C::MapLoad, &TMapStore::Load},
        {C::MapStore, &TMapStore::StoreMap}, {C::MapRename, &TMapStore::Rename},
        {C::MapDelete, &TMapStore::Delete},  {C::MapLinks, &TMapStore::Links},
    };
    return rows;
}

QStringList TMapStore::Names() {
    QStringList names;
    for (const TRow& row : Rows())
        names.append(row.Name);
    return names;
}

bool TMapStore::Has(const QString& name) {
    const std::span<const TRow> rows = Rows();
    return std::any_of(rows.begin(), rows.end(), [&](const TRow& r) { return r.Name == name; });
}

QByteArray TMapStore::Execute(const QString& name, const QByteArray& payload, const TLog& log) {
    const std::span<const TRow> rows = Rows();
    const auto row = std::find_if(rows.begin(), rows.end(), [&](const TRow& r) { return r.Name == name; });
    if (row == rows.end()) throw EVeskoraReplyError(QStringLiteral("Unknown command %1").arg(name));
    TBufferProtocol in(payload);
    // Begun before the handler runs, so that the name and revision checks and the write they guard
    // share a transaction. A handler that throws never reaches Commit.
    TSiteStore::TTransaction transaction(m_store);
    QByteArray reply;
    try {
        reply = (this->*row->Handler)(in, log);
    } catch (const EReadError& e) {
        throw EVeskoraReplyError(QStringLiteral("Malformed payload of %1: %2").arg(name, e.Message()));
    } catch (const EConvertError& e) {
        throw EVeskoraReplyError(QStringLiteral("Malformed payload of %1: %2").arg(name, e.Message()));
    }
    try {
        transaction.Commit();
    } catch (...) {
        // The index may hold a change the file did not take: it is read again when next asked.
        m_linksRead = false;
        m_links.clear();
        throw;
    }
    return reply;
}

// Gives the map's present name, which Rename and Delete need for their log text; Store calls it
// only for the refusal when the id is unknown.
QString TMapStore::RequireMap(qint32 id) {
    QSqlQuery q = m_store.Exec(QStringLiteral("SELECT name FROM maps WHERE id = ?"), {id});
    if (!q.next()) throw EVeskoraReplyError(QStringLiteral("Kaarti id-ga %1 ei ole").arg(id));
    return q.value(0).toString();
}

// Returns the trimmed name, and callers must store that one, since it is what was checked: "  Hall
// " is compared and kept as "Hall". The map with id except may keep its own name; a new map passes
// 0. A name of exactly MaxNameLength UTF-16 units still passes.
QString TMapStore::CheckName(const QString& name, qint32 except) {
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) throw EVeskoraReplyError(QStringLiteral("Kaardi nimi puudub"));
    if (trimmed.size() > MaxNameLength)
        throw EVeskoraReplyError(
            QStringLiteral("Kaardi nimi on liiga pikk (lubatud kuni %1 märki)").arg(MaxNameLength));
    QSqlQuery q =
        m_store.Exec(QStringLiteral("SELECT id FROM maps WHERE name = ? AND id <> ?"), {trimmed, except});
    if (q.next()) throw EVeskoraReplyError(QStringLiteral("Kaart nimega „%1“ on juba olemas").arg(trimmed));
    return trimmed;
}

QByteArray TMapStore::List(TBufferProtocol&, const TLog&) {
    MapWire::TMapListReply reply;
    QSqlQuery q = m_store.Exec(QStringLiteral("SELECT id, name FROM maps ORDER BY name, id"));
    while (q.next())
        reply.Rows.append({q.value(0).toInt(), q.value(1).toString()});
    TBufferProtocol out;
    reply.Write(out);
    return out.Data();
}

// The bytes go out as stored, without being parsed. The revision goes with them because the host
// has to hand it back when it stores a change.
QByteArray TMapStore::Load(TBufferProtocol& in, const TLog&) {
    const MapWire::TMapIdRequest request = MapWire::TMapIdRequest::Read(in);
    QSqlQuery q = m_store.Exec(QStringLiteral("SELECT data, revision FROM maps WHERE id = ?"), {request.Id});
    if (!q.next()) throw EVeskoraReplyError(QStringLiteral("Kaarti id-ga %1 ei ole").arg(request.Id));
    MapWire::TMapLoadReply reply{q.value(0).toByteArray(), q.value(1).toInt()};
    TBufferProtocol out;
    reply.Write(out);
    return out.Data();
}

// Id 0 adds a map and ignores revision; any other id replaces that map's name and data. Everything
// is checked before the first write.
qint32 TMapStore::Store(qint32 id, const QString& name, const QByteArray& bytes, const TLog& log,
                        qint32 revision) {
    // Without this a deleted map would be reported as stale, since the UPDATE below matches no row
    // in either case.
    if (id != 0) RequireMap(id);
    const QString checked = CheckName(name, id);
    // A map no host could open is refused here, not found out when someone opens it.
    const auto refuse = [&](const QString& why) {
        throw EVeskoraReplyError(QStringLiteral("Kaart „%1“ ei ole loetav kaardifail: %2").arg(checked, why));
    };
    TLinks links;
    try {
        const TMapDocument doc = TMapDocument::FromBytes(bytes);
        if (const QString fault = MapSchema::DocumentFault(doc, Schema()); !fault.isEmpty()) refuse(fault);
        links = MapWire::LinksOf(doc);
    } catch (const EReadError& e) {
        refuse(e.Message());
    } catch (const EConvertError& e) {
        refuse(e.Message());
    }
    const TDateTime now = DateTimeUtil::Now();
    if (id == 0) {
        QSqlQuery q = m_store.Exec(QStringLiteral("INSERT INTO maps (name, data, changed) VALUES (?, ?, ?)"),
                                   {checked, bytes, now});
        // Read before log is called: an insert made there on the same connection would change the
        // last id.
        id = q.lastInsertId().toInt();
        log(QStringLiteral("MapStore: uus kaart „%1“").arg(checked));
    } else {
        // The revision in the WHERE clause settles two hosts editing one map. With 4 stored, the
        // first to send 4 makes it 5; the second, still sending 4, matches no row and is refused.
        const QSqlQuery q =
            m_store.Exec(QStringLiteral("UPDATE maps SET name = ?, data = ?, changed = ?,"
                                        " revision = revision + 1 WHERE id = ? AND revision = ?"),
                         {checked, bytes, now, id, revision});
        if (q.numRowsAffected() != 1) throw EVeskoraReplyError(TSiteStore::StaleText(checked));
        log(QStringLiteral("MapStore: kaart „%1“").arg(checked));
    }
    // An index not yet built is left alone, as LinkIndex will read this map from the table with
    // the others.
    if (m_linksRead) m_links.insert(id, links);
    return id;
}

QByteArray TMapStore::StoreMap(TBufferProtocol& in, const TLog& log) {
    const MapWire::TMapStoreRequest request = MapWire::TMapStoreRequest::Read(in);
    const qint32 id = Store(request.Id, request.Name, request.Bytes, log, request.Revision);
    // The new revision is worked out, not read back. The INSERT names no revision, so the column's
    // default has to be 1; an update got through only if the stored revision equalled the
    // request's, so 4 becomes 5.
    const MapWire::TMapStoreReply reply{id, request.Id == 0 ? 1 : request.Revision + 1};
    TBufferProtocol out;
    reply.Write(out);
    return out.Data();
}

QByteArray TMapStore::Rename(TBufferProtocol& in, const TLog& log) {
    const MapWire::TMapRenameRequest request = MapWire::TMapRenameRequest::Read(in);
    const QString before = RequireMap(request.Id);
    const QString name = CheckName(request.Name, request.Id);
    // The revision stays the same, so a host that loaded the map earlier can still store it, and
    // the name it sends then replaces this one. The index holds nothing of the map's name and
    // needs no change.
    m_store.Exec(QStringLiteral("UPDATE maps SET name = ?, changed = ? WHERE id = ?"),
                 {name, DateTimeUtil::Now(), request.Id});
    log(QStringLiteral("MapRename: „%1“ → „%2“").arg(before, name));
    return {};
}

QByteArray TMapStore::Delete(TBufferProtocol& in, const TLog& log) {
    const MapWire::TMapIdRequest request = MapWire::TMapIdRequest::Read(in);
    const QString name = RequireMap(request.Id);
    m_store.Exec(QStringLiteral("DELETE FROM maps WHERE id = ?"), {request.Id});
    m_links.remove(request.Id);
    log(QStringLiteral("MapDelete: „%1“").arg(name));
    return {};
}

// Puts every stored map through the same parse and schema check as Store and gives one line for
// each that fails. The schema depends on this process's environment, so a map accepted earlier can
// fail here.
QStringList TMapStore::Unreadable() {
    QStringList faults;
    QSqlQuery q = m_store.Exec(QStringLiteral("SELECT id, name, data FROM maps ORDER BY name, id"));
    while (q.next()) {
        QString fault;
        try {
            fault = MapSchema::DocumentFault(TMapDocument::FromBytes(q.value(2).toByteArray()), Schema());
        } catch (const EReadError& e) {
            fault = e.Message();
        } catch (const EConvertError& e) {
            fault = e.Message();
        }
        if (!fault.isEmpty())
            faults.append(QStringLiteral("map %1 \"%2\" cannot be opened: %3")
                              .arg(q.value(0).toInt())
                              .arg(q.value(1).toString(), fault));
    }
    return faults;
}

const QHash<qint32, TMapStore::TLinks>& TMapStore::LinkIndex() {
    if (m_linksRead) return m_links;
    m_links.clear();
    QSqlQuery q = m_store.Exec(QStringLiteral("SELECT id, data FROM maps"));
    while (q.next()) {
        // Every stored map read when it was stored; one that no longer does links nothing.
        try {
            m_links.insert(q.value(0).toInt(),
                           MapWire::LinksOf(TMapDocument::FromBytes(q.value(1).toByteArray())));
        } catch (const EReadError&) {
        } catch (const EConvertError&) {
        }
    }
    // Set only after the whole table was read: if the query throws, the next call starts again
    // from an empty index.
    m_linksRead = true;
    return m_links;
}

QByteArray TMapStore::Links(TBufferProtocol& in, const TLog&) {
    const MapWire::TMapLinksRequest request = MapWire::TMapLinksRequest::Read(in);
    if (request.ObjectIds.size() > MapWire::TMapLinksRequest::MaxLinkIds)
        throw EVeskoraReplyError(QStringLiteral("Liiga palju objekte ühes päringus (lubatud kuni %1)")
                                     .arg(MapWire::TMapLinksRequest::MaxLinkIds));
    // The limit above counts ids as sent; here repeats fall together. For 7, 7, 9 and a map 3 that
    // links 7 once and 12 once, the reply has a single row, object 7 on map 3.
    const QSet<qint32> wanted(request.ObjectIds.begin(), request.ObjectIds.end());
    const QHash<qint32, TLinks>& index = LinkIndex();
    MapWire::TMapLinksReply reply;
    // The order of the reply comes from this query, as a QHash has none to rely on. A map absent
    // from the index yields an empty list and so no rows.
    QSqlQuery q = m_store.Exec(QStringLiteral("SELECT id FROM maps ORDER BY name, id"));
    while (q.next()) {
        const qint32 mapId = q.value(0).toInt();
        for (const auto& [objectId, name] : index.value(mapId))
            if (wanted.contains(objectId)) reply.Rows.append({objectId, mapId, name});
    }
    TBufferProtocol out;
    reply.Write(out);
    return out.Data();
}
