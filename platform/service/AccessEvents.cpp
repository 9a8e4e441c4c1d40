/*
 * Builds activity log events from a code and an argument, and gathers from the site's store the
 * facts needed to judge a card at a door. The event half looks the text up by code and fills the
 * argument in. The situation half reads the holidays, then the card with its user, then the door
 * privilege, then the groups, and stops early when no usable card is found. It passes no verdict:
 * the caller gets the facts as a TCardSituation.
 */
#include "AccessEvents.h"

#include "model/AccessCommands.h"
#include "model/SoyalConst.h"

#include <QSet>
#include <algorithm>
#include <cmath>

namespace AccessEvents {

// The list is built on the first call and not changed afterwards, so the pointers TextOf returns
// into it stay valid. Each template holds exactly one "%s", and the flag is true in the rows whose
// argument is a card.
const QList<TEventText>& Texts() {
    static const QList<TEventText> texts = {
        {201, "Kaart %s: läbipääs lubatud", true},
        {202, "Kaart %s: läbipääs keelatud, väljaspool lubatud aega", true},
        {203, "Kaart %s: läbipääs keelatud, uks ei ole lubatud", true},
        {204, "Kaart %s: läbipääs keelatud, kaart või kasutaja ei kehti", true},
        {205, "Kaart %s: läbipääs lubatud grupiväliselt", true},
        {206, "Kaart %s: tundmatu kaart", true},
        {207, "Kaart %s: läbipääs keelatud, vale PIN-kood", true},
        {208, "Kaart %s: läbipääs keelatud, tagasipääsu keeld", true},
        {209, "Kaart %s: läbipääs lubatud kaardi ja PIN-koodiga", true},
        {210, "Kaart %s: valvuri ringkäik", true},
        {211, "Kaart %s: sundkood", true},
        {212, "Kaart %s: läbipääs lubatud, uks jäi avamata", true},
        {213, "Uks %s avati väljumisnupust", false},
        {214, "Uks avati jõuga: %s", false},
        {215, "Uks %s jäi liiga kauaks lahti", false},
        {216, "Uks %s: valve sisse lülitatud", false},
        {217, "Kaart %s: valve välja lülitatud", true},
        {218, "Uks %s avati tarkvarast", false},
        {229, "Kaart %s: lifti korrus lubatud", true},
        {266, "Võrgu viga: %s", false},
    };
    return texts;
}

const TEventText* TextOf(quint16 code) {
    const QList<TEventText>& texts = Texts();
    const auto it =
        std::find_if(texts.cbegin(), texts.cend(), [code](const TEventText& t) { return t.Code == code; });
    return it == texts.cend() ? nullptr : &*it;
}

// Any value other than Out reads as "Sisse".
QString DirectionText(quint8 direction) {
    return direction == CardDirection::Out ? QStringLiteral("Välja") : QStringLiteral("Sisse");
}

Link::TLogEvent Event(quint16 code, qint32 objectId, const QString& argument) {
    Link::TLogEvent e;
    e.ComponentId = SoyalComponentId;
    e.EventCode = code;
    e.ObjectId = objectId;
    const TEventText* text = TextOf(code);
    // A code without a text falls back to the bare "%s", so the event shows just its argument.
    // Code 201 with "123" gives "Kaart 123: läbipääs lubatud".
    e.TextTemplate = text ? QString::fromUtf8(text->Template) : QStringLiteral("%s");
    e.TextArgument = argument;
    // The template's one "%s" as the plug-ins fill it.
    e.Text = QString(e.TextTemplate).replace(QLatin1StringView("%s"), argument);
    return e;
}

namespace {

// Keeps a missing date apart from the date 0.
std::optional<TDateTime> DateOf(const QVariant& v) {
    if (v.isNull()) return std::nullopt;
    return v.toDouble();
}

} // namespace

TCardSituation ReadSituation(TSiteStore& store, const TSiteObjects& objects, qint32 doorId,
                             const QString& card, TDateTime at) {
    TCardSituation s;
    // The whole part of the moment is its day: 45000.75 gives 45000, and a holiday matches from
    // 45000 up to but not including 45001.
    const double day = std::floor(at);
    {
        QSqlQuery h = store.Exec(QStringLiteral("SELECT 1 FROM holidays WHERE day >= ? AND day < ? LIMIT 1"),
                                 {day, day + 1});
        s.Holiday = h.next();
    }
    QSqlQuery c =
        store.Exec(QStringLiteral("SELECT c.id, c.user_id, c.access_mode, c.inception, c.expiration,"
                                  " u.enabled, u.valid_from, u.valid_to FROM cards c"
                                  " JOIN users u ON u.id = c.user_id WHERE c.card_number = ?"
                                  // A run under review opens no door until it is kept.
                                  " AND u.batch IS NULL"),
                   {card});
    // A number not on the site and a card of an unconfirmed run end here alike, with CardFound not
    // set and Holiday already read.
    if (!c.next()) return s;
    s.CardFound = true;
    const qint64 cardId = c.value(0).toLongLong();
    s.UserId = c.value(1).toLongLong();
    // Clamped before the cast, which would otherwise wrap: 256 would become 0 instead of 255.
    s.AccessMode = quint8(std::clamp(c.value(2).toInt(), 0, 255));
    s.Inception = DateOf(c.value(3));
    s.Expiration = DateOf(c.value(4));
    s.UserEnabled = c.value(5).toInt() != 0;
    s.UserValidFrom = DateOf(c.value(6));
    s.UserValidTo = DateOf(c.value(7));
    c.finish();

    // The card's own privilege on the door, else one its user groups allow.
    QSqlQuery o =
        store.Exec(QStringLiteral("SELECT mode FROM card_overrides WHERE card_id = ? AND door_id = ?"),
                   {cardId, doorId});
    // The card's own row settles the matter even when it denies, so a user group cannot overturn
    // it. The groups are asked only when there is no such row, and they can only allow.
    if (o.next()) {
        s.DoorOverride = quint8(o.value(0).toInt() != 0 ? 1 : 0);
    } else {
        o.finish();
        QSqlQuery u =
            store.Exec(QStringLiteral("SELECT 1 FROM user_group_overrides x JOIN user_group_members m"
                                      " ON m.user_group_id = x.user_group_id WHERE m.user_id = ?"
                                      " AND x.door_id = ? AND x.mode = 1 LIMIT 1"),
                       {s.UserId, doorId});
        if (u.next()) s.DoorOverride = quint8(1);
    }

    // The groups the card holds: its own checked ones, and its user groups' unless it keeps a row
    // of its own for them that does not follow them.
    QSqlQuery g =
        store.Exec(QStringLiteral("SELECT group_id FROM card_groups WHERE card_id = ? AND checked = 1"
                                  " AND by_group = 0 UNION SELECT g.group_id FROM user_group_members m"
                                  " JOIN user_group_groups g ON g.user_group_id = m.user_group_id"
                                  " LEFT JOIN card_groups own ON own.card_id = ? AND own.group_id ="
                                  " g.group_id WHERE m.user_id = ? AND (own.card_id IS NULL OR"
                                  " own.by_group = 1) ORDER BY 1"),
                   {cardId, cardId, s.UserId});
    // UNION drops a group reached both ways. A card's own row with checked = 0 and by_group = 0
    // fails both halves, so it takes away a group the user groups would give. An id with no loaded
    // group is skipped.
    while (g.next()) {
        const TCustomGroup* group = objects.Group(g.value(0).toInt());
        if (!group) continue;
        for (int i = 0; i < group->DoorCount(); ++i)
            if (group->Door(i).DoorId == doorId) s.Groups.append(group->Door(i));
    }
    return s;
}

} // namespace AccessEvents
