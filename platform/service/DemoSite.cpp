/*
 * Writes a ready-made site into an empty store: channels, nodes and door groups as object records,
 * the rest as rows put in by SQL. The order matters. A channel comes before its nodes, and the
 * nodes before the groups, which take in the doors collected so far; the objects are then read
 * back by name to tie links, rights, maps and schedule to their ids. The accounts are made before
 * the schedule rows that belong to one of them. Some rows count on ids that start at 1, so the
 * store must be new.
 */
#include "DemoSite.h"

#include "Accounts.h"
#include "DemoMaps.h"
#include "model/AccessCommon.h"

namespace {

class TDemoBuilder {
public:
    explicit TDemoBuilder(TSiteStore& store) : m_store(store) {}

    // The object writes its own settings into one blob, which the record carries as Params beside
    // the common fields. Returns the id the store gave; Channel and Node pass it on, so that other
    // objects can be hung on this one.
    qint32 Store(TCustomSysObject& object, const QString& name, bool enabled = true) {
        Link::TObjectRecord r;
        r.ObjectType = object.ClassObjectType();
        r.TypeName = object.ObjectTypeName();
        r.ComponentId = SoyalComponentId;
        r.Name = name;
        r.Enabled = enabled;
        r.Description = Variant::Null();
        TBufferProtocol params;
        object.WriteParams(params);
        r.Params = params.Data();
        return m_store.InsertObject(r);
    }

    // Door numbers start over here, so the nodes of one channel must be added before the next
    // channel: a door added later to an earlier one would carry on the newer channel's count.
    qint32 Channel(const QString& name, quint8 type, const QString& address) {
        TCustomChannel channel;
        channel.SetChannelType(type);
        channel.SetAddress(address);
        m_doorNumber = 0;
        return Store(channel, name);
    }

    // A node without a master gets a null master, not 0. The number is counted up just for nodes
    // whose properties are those of a door, so a node of another kind leaves no gap: the first
    // door of a channel is 1, the next 2.
    qint32 Node(qint32 channelId, const QString& name, const QString& type, quint8 index,
                std::optional<qint32> masterId = std::nullopt, bool external = false) {
        TTypedNode node;
        node.SetChannelId(channelId);
        node.SetNodeType(type);
        node.SetIndex(index);
        node.SetMasterId(masterId ? Variant(*masterId) : Variant::Null());
        // Each door of a channel has its own number there.
        if (auto* door = dynamic_cast<TDoorProperties*>(node.Properties())) {
            door->SetDoorNumber(quint8(++m_doorNumber));
            door->SetExternalDoor(external);
        }
        const qint32 id = Store(node, name);
        if (node.IsDoorNode()) m_doors[channelId].append(id);
        return id;
    }

    // The doors the channel has by now get the same hours on the days 0 to days - 1. A day fills
    // the slots 2 * day and 2 * day + 1: with days = 5 the slots 0 to 9 are set, and later ones
    // keep what a new TGroupDoor holds. A channel without doors gives an empty group.
    void Group(qint32 channelId, const QString& name, quint8 index, bool isDefault, TDateTime from,
               TDateTime to, int days) {
        TCustomGroup group;
        group.SetChannelId(channelId);
        group.SetIndex(index);
        group.SetIsDefault(isDefault);
        for (qint32 doorId : m_doors.value(channelId)) {
            TGroupDoor door;
            door.DoorId = doorId;
            for (int day = 0; day < days; ++day) {
                door.Intervals[size_t(2 * day)] = from;
                door.Intervals[size_t(2 * day + 1)] = to;
            }
            group.UpdateDoor(door);
        }
        Store(group, name);
    }

private:
    TSiteStore& m_store;
    int m_doorNumber = 0;
    QHash<qint32, QList<qint32>> m_doors;
};

} // namespace

QList<std::pair<QString, QString>> FillDemoSite(TSiteStore& store) {
    using namespace DateTimeUtil;
    TDemoBuilder b(store);

    const qint32 serial = b.Channel(QStringLiteral("Peamaja COM1"), 0, QStringLiteral("1/9600-8-N-1"));
    // Indexes count separately behind a master: this controller has index 1 on the line, and so
    // has the first door behind it.
    const qint32 c716a = b.Node(serial, QStringLiteral("Peamaja kontroller"), QStringLiteral("AR716E"), 1);
    b.Node(serial, QStringLiteral("Fuajee uks"), QStringLiteral("AR721H"), 1, c716a);
    b.Node(serial, QStringLiteral("Trepikoja uks"), QStringLiteral("AR721H"), 2, c716a);
    b.Node(serial, QStringLiteral("Peauks"), QStringLiteral("AR725E"), 2, std::nullopt, true);
    const qint32 ioMain = b.Node(serial, QStringLiteral("Peamaja IO moodul"), QStringLiteral("AR401DI"), 3);

    const qint32 store2 = b.Channel(QStringLiteral("Ladu"), 1, QStringLiteral("192.0.2.10:1621"));
    const qint32 c716b = b.Node(store2, QStringLiteral("Lao kontroller"), QStringLiteral("AR716E"), 1);
    b.Node(store2, QStringLiteral("Lao kontori uks"), QStringLiteral("AR721H"), 1, c716b);
    b.Node(store2, QStringLiteral("Lao sisevärav"), QStringLiteral("AR725H"), 2, c716b);
    b.Node(store2, QStringLiteral("Laadimisvärav"), QStringLiteral("AR829E"), 2, std::nullopt, true);
    b.Node(store2, QStringLiteral("Lao IO moodul"), QStringLiteral("AR401DI"), 3);

    const qint32 office = b.Channel(QStringLiteral("Kontor"), 1, QStringLiteral("198.51.100.20:1621"));
    b.Node(office, QStringLiteral("Kontori peauks"), QStringLiteral("AR725E"), 1, std::nullopt, true);
    b.Node(office, QStringLiteral("Serveriruum"), QStringLiteral("AR829E"), 2);
    const qint32 c716c = b.Node(office, QStringLiteral("Kontori kontroller"), QStringLiteral("AR716E"), 3);
    b.Node(office, QStringLiteral("Nõupidamisruum"), QStringLiteral("AR721H-Mifare"), 1, c716c);

    const std::pair<qint32, QString> groupChannels[] = {{serial, QStringLiteral("peamaja")},
                                                        {store2, QStringLiteral("ladu")},
                                                        {office, QStringLiteral("kontor")}};
    // Two groups for a channel: index 1, the default one, runs from 0:00 to 23:59 on seven days,
    // and index 2 from 8:00 to 18:00 on the first five.
    for (const auto& [channel, label] : groupChannels) {
        b.Group(channel, QStringLiteral("Kõik uksed, %1").arg(label), 1, true, EncodeTime(0, 0),
                EncodeTime(23, 59), 7);
        b.Group(channel, QStringLiteral("Tööaeg, %1").arg(label), 2, false, EncodeTime(8, 0),
                EncodeTime(18, 0), 5);
    }

    const struct {
        int Month, Day;
        const char* Name;
    } holidays[] = {{1, 1, "Uusaasta"}, {2, 24, "Iseseisvuspäev"}, {6, 24, "Jaanipäev"}, {12, 25, "Jõulud"}};
    // The holidays are entered for the running year, so a site made next year gets next year's
    // dates.
    const int year = QDate::currentDate().year();
    for (const auto& h : holidays)
        store.Exec(QStringLiteral("INSERT INTO holidays (day, name) VALUES (?, ?)"),
                   {EncodeDate(year, h.Month, h.Day), QString::fromUtf8(h.Name)});

    store.Exec(QStringLiteral("INSERT INTO user_groups (id, name, description) VALUES (1, ?, ?), (2, ?, ?)"),
               {QStringLiteral("Töötajad"), QStringLiteral("Kõik töötajad"), QStringLiteral("Külalised"),
                QVariant()});
    // The departments in the order of their names, as an upgraded site has them.
    store.Exec(QStringLiteral("INSERT INTO departments (id, name) VALUES (1, ?), (2, ?), (3, ?)"),
               {QStringLiteral("Haldus"), QStringLiteral("Kontor"), QStringLiteral("Ladu")});
    const struct {
        const char* FirstName;
        const char* LastName;
        int Group;
        int Department; // 0: none
        const char* Occupation;
        // 1 and 1001 become the card number 101001, and 2 and 1 become 200001, since the number is
        // padded to five digits.
        int Site, Number;
    } users[] = {
        {"Mari", "Tamm", 1, 1, "Juhataja", 1, 1001},      {"Jaan", "Kask", 1, 3, "Laotööline", 1, 1002},
        {"Kati", "Saar", 1, 2, "Raamatupidaja", 1, 1003}, {"Peeter", "Mets", 1, 3, "Laojuhataja", 1, 1004},
        {"Külaline", "1", 2, 0, nullptr, 2, 1},           {"Külaline", "2", 2, 0, nullptr, 2, 2}};
    // Runs on over the users and does not start over with a group, which gives the positions 1 to
    // 6 and the PINs 1001 to 1006.
    int position = 0;
    for (const auto& u : users) {
        QSqlQuery q = store.Exec(
            QStringLiteral(
                "INSERT INTO users (first_name, last_name, user_group_id, department_id, occupation,"
                " employee_number, enabled) VALUES (?, ?, ?, ?, ?, ?, 1)"),
            {QString::fromUtf8(u.FirstName), QString::fromUtf8(u.LastName), u.Group,
             u.Department ? QVariant(u.Department) : QVariant(),
             u.Occupation ? QVariant(QString::fromUtf8(u.Occupation)) : QVariant(),
             u.Group == 1 ? QVariant(QStringLiteral("T%1").arg(u.Number)) : QVariant()});
        const qint64 userId = q.lastInsertId().toLongLong();
        store.Exec(QStringLiteral("INSERT INTO user_group_members (user_id, user_group_id) VALUES (?, ?)"),
                   {userId, u.Group});
        ++position;
        // As the cards page holds it under card format 0: the site, then the number in five digits.
        store.Exec(
            QStringLiteral(
                "INSERT INTO cards (user_id, card_number, pos, pin, access_mode) VALUES (?, ?, ?, ?, ?)"),
            {userId, QStringLiteral("%1%2").arg(u.Site).arg(u.Number, 5, 10, QLatin1Char('0')), position,
             1000 + position, u.Group == 1 ? 4 : 1});
    }

    // Read after the last object is stored: the lookup below searches this copy and would not find
    // an object added later.
    const QList<Link::TObjectRecord> objects = store.LoadObjects();
    // The first object of that name wins, so the names used here must be unique in the site. An
    // unknown name gives an invalid QVariant, which binds as NULL in the statements and turns into
    // 0 for the maps, where it is refused.
    const auto idOf = [&](const QString& name) {
        for (const Link::TObjectRecord& r : objects)
            if (r.Name == name) return QVariant(r.Id);
        return QVariant();
    };
    // Three links in one statement, the values taken in pairs of controller and door; the third
    // link is stored switched off.
    store.Exec(QStringLiteral(
                   "INSERT INTO io_links (controller_id, io_number, door_id, enabled, io_status, door_cmd)"
                   " VALUES (?, 1, ?, 1, 1, 0), (?, 2, ?, 1, 1, 2), (?, 1, ?, 0, 3, 1)"),
               {ioMain, idOf(QStringLiteral("Peauks")), ioMain, idOf(QStringLiteral("Fuajee uks")),
                idOf(QStringLiteral("Lao IO moodul")), idOf(QStringLiteral("Laadimisvärav"))});

    // The staff work by the working hours of the main house and the office; the first card has the
    // whole office of its own.
    store.Exec(
        QStringLiteral("INSERT INTO user_group_groups (user_group_id, group_id) VALUES (1, ?), (1, ?)"),
        {idOf(QStringLiteral("Tööaeg, peamaja")), idOf(QStringLiteral("Tööaeg, kontor"))});
    // Card 1 is the card of the first user above, which holds as long as the cards table was empty
    // before.
    store.Exec(
        QStringLiteral("INSERT INTO card_groups (card_id, group_id, checked, by_group) VALUES (1, ?, 1, 0)"),
        {idOf(QStringLiteral("Kõik uksed, kontor"))});

    AddDemoMaps(store, [&](const QString& name) { return idOf(name).toInt(); });
    store.MarkDemo();

    QList<std::pair<QString, QString>> tokens;
    const struct {
        const char* Name;
        quint8 Class;
    } accounts[] = {{"viewer", 1}, {"operator", 2}, {"engineer", 3}, {"admin", 4}};
    for (const auto& a : accounts) {
        const QString password = TAccounts::NewPassword();
        // Must run before the schedule rows below, which look the operator up by name: without the
        // account their SELECT finds nothing, and they insert no row and raise no error.
        store.AddAccount(TAccounts::MakeAccount(QString::fromLatin1(a.Name), a.Class, password));
        tokens.append({QString::fromLatin1(a.Name), password});
    }
    // The main door opens for an open day and stays closed on New Year's Day, as the operator set.
    const auto at = [](int month, int day, int hour, int minute) {
        // The date and the time of day add up to one value: at(1, 9, 10, 0) is ten in the morning
        // on 9 January 2027.
        return DateTimeUtil::EncodeDate(2027, month, day) + DateTimeUtil::EncodeTime(hour, minute);
    };
    store.Exec(
        QStringLiteral("INSERT INTO schedule (user_id, door_id, zone_type, start_time, end_time, description)"
                       " SELECT id, ?, ?, ?, ?, ? FROM accounts WHERE name = 'operator'"),
        {idOf(QStringLiteral("Peauks")), 4, at(1, 1, 0, 0), at(1, 1, 23, 59), QStringLiteral("Uusaasta")});
    store.Exec(
        QStringLiteral("INSERT INTO schedule (user_id, door_id, zone_type, start_time, end_time, description)"
                       " SELECT id, ?, ?, ?, ?, ? FROM accounts WHERE name = 'operator'"),
        {idOf(QStringLiteral("Peauks")), 3, at(1, 9, 10, 0), at(1, 9, 16, 0),
         QStringLiteral("Lahtiste uste päev")});
    return tokens;
}
