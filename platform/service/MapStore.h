#pragma once

#include "SiteStore.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <functional>
#include <span>

// The host's maps in the site file: each a map file as the host stored it, under a name of its own.
// What is stored must read as a map file, so a host never loads one it cannot show.
class TMapStore {
public:
    // What a change tells the activity log. Map ids are not object ids, so the text names the map.
    using TLog = std::function<void(const QString& text)>;
    // The longest name a map may have.
    static constexpr int MaxNameLength = 100;

    explicit TMapStore(TSiteStore& store) : m_store(store) {}

    // The map commands, all of the host's component.
    static QStringList Names();
    static bool Has(const QString& name);
    // Reads the payload, does the command and gives its reply; a refusal raises EVeskoraReplyError.
    QByteArray Execute(const QString& name, const QByteArray& payload, const TLog& log);

    // The same as the commands do it, for the service's own use (the demo site's maps). A change of
    // a map (id not 0) is stored only at the revision the map has, which it raises.
    qint32 Store(qint32 id, const QString& name, const QByteArray& bytes, const TLog& log,
                 qint32 revision = 0);

    // The stored maps a workstation cannot open (stored by an older service, or changed in the file),
    // each named with its id and why; they stay as they are, to be stored again or deleted.
    QStringList Unreadable();

private:
    struct TRow {
        QLatin1StringView Name;
        QByteArray (TMapStore::*Handler)(TBufferProtocol& in, const TLog& log);
    };
    static std::span<const TRow> Rows();

    QByteArray List(TBufferProtocol& in, const TLog& log);
    QByteArray Load(TBufferProtocol& in, const TLog& log);
    QByteArray StoreMap(TBufferProtocol& in, const TLog& log);
    QByteArray Rename(TBufferProtocol& in, const TLog& log);
    QByteArray Delete(TBufferProtocol& in, const TLog& log);
    QByteArray Links(TBufferProtocol& in, const TLog& log);

    // Which objects each stored map links, read from every map once and then kept in step with
    // the changes, so that a host finding an alarm's map costs no reading of maps.
    using TLinks = QList<QPair<qint32, QString>>;
    const QHash<qint32, TLinks>& LinkIndex();

    // The name of the map with the id; a missing map is refused.
    QString RequireMap(qint32 id);
    // The trimmed name; an empty, overlong or taken one (by another map than except) is refused.
    QString CheckName(const QString& name, qint32 except);

    TSiteStore& m_store;
    QHash<qint32, TLinks> m_links;
    bool m_linksRead = false;
};
