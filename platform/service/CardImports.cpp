/*
 * Adds users with cards in bulk, either from imported rows or as a run of consecutive numbers that
 * waits for confirmation. Both ways fill TNewUser records first and hand them to Store, which
 * writes users, cards and default groups and leaves the transaction to its caller. A run is marked
 * by the batch value on its users: CreateRun sets it, BatchRows and EditBatch work on the rows
 * that carry it, and EndBatch clears it or deletes them. Text, number and date checks return a
 * reason, empty when accepted, so that an import can report on many rows at once.
 */
#include "CardImports.h"

#include "UserInfoService.h"
#include "core/ClientMemTable.h"
#include "core/Exceptions.h"
#include "core/UserFields.h"
#include "core/WireNames.h"
#include "model/SoyalConst.h"
#include "model/UserInfo.h"

#include <QHash>
#include <QRandomGenerator>
#include <algorithm>

namespace {

// Raises the refusal with the constraint's name in front of the text, the same "NAME: text" form
// the row refusals use.
[[noreturn]] void Refuse(const char* constraint, const QString& text) {
    throw EVeskoraReplyError(QStringLiteral("%1: %2").arg(QLatin1String(constraint), text));
}

// An optional text of the row within its length: Null when empty, else the reason it is refused.
QString OptionalText(const Variant& value, const char* label, int length, QVariant& out) {
    // IsEmpty covers Unassigned and Null alike; both are stored as SQL NULL.
    if (value.IsEmpty()) {
        out = QVariant();
        return {};
    }
    // Trimmed before it is measured, so surrounding blanks do not count towards the limit. A text
    // of blanks alone passes and is stored as NULL, not as an empty text.
    const QString text = value.ToString().trimmed();
    if (text.size() > length)
        return QStringLiteral("%1 on liiga pikk: %2 märki, lubatud on kuni %3.")
            .arg(QString::fromUtf8(label))
            .arg(text.size())
            .arg(length);
    out = text.isEmpty() ? QVariant() : QVariant(text);
    return {};
}

// Gives the trimmed text in out and returns the reason for a refusal, or an empty text. out is set
// even when the text is refused, so it may be used only after an empty reply. "  " is refused as
// missing, while " Mari " gives "Mari".
QString RequiredText(const QString& value, const char* label, int length, QString& out) {
    out = value.trimmed();
    if (out.isEmpty()) return QStringLiteral("%1 puudub.").arg(QString::fromUtf8(label));
    if (out.size() > length)
        return QStringLiteral("%1 on liiga pikk: %2 märki, lubatud on kuni %3.")
            .arg(QString::fromUtf8(label))
            .arg(out.size())
            .arg(length);
    return {};
}

// A card's date: none, or a time stamp every reader can show.
QString CardDate(const Variant& v, const char* label, QVariant& out) {
    out = QVariant();
    if (v.IsEmpty()) return {};
    // The kind is checked before the conversion, so a text or a boolean is refused by name here
    // instead of being turned into a number or raising EConvertError.
    const Variant::Type type = v.VarType();
    if (type != Variant::Type::DateTime && type != Variant::Type::Double && type != Variant::Type::Int &&
        type != Variant::Type::Int64)
        return QStringLiteral("Kaardi %1 ei ole kuupäev.").arg(QString::fromUtf8(label));
    const double time = v.ToDouble();
    if (!StoreLimits::IsStorableTime(time))
        return QStringLiteral("Kaardi %1 ei ole kuupäev aastatest 1 kuni 9999.")
            .arg(QString::fromUtf8(label));
    out = QVariant(time);
    return {};
}

// The stored text of a card number as typed, or empty when it is none.
QString StoredCard(const QString& typed, quint8 cardFormat) {
    QString number;
    // CheckCardNumber reports a bad number by raising EDisplayError, which becomes the empty
    // result here so that callers can go on to the next number. Other exceptions pass through.
    try {
        number = CheckCardNumber(typed, cardFormat);
    } catch (const EDisplayError&) {
        return {};
    }
    return TUserInfoService::IsStoredCardNumber(number) ? number : QString();
}

// Every card number on the site, with the employee number it was imported with (Null for one not
// imported).
QHash<QString, QVariant> SiteCards(TSiteStore& store) {
    // Read in one query, so that a long import or run is compared in memory rather than with a
    // query per number. Cards of runs still waiting for confirmation are included, so their
    // numbers count as taken.
    QHash<QString, QVariant> cards;
    QSqlQuery q = store.Exec(QStringLiteral("SELECT card_number, sync_id FROM cards"));
    while (q.next())
        cards.insert(q.value(0).toString(), q.value(1));
    return cards;
}

// The texts of the columns of a batch's rows, as TMultiCreateCardsLoad::Columns names them.
constexpr const char* BatchSelect =
    "SELECT u.enabled, u.first_name, u.last_name, u.department_id, u.occupation, u.employee_number,"
    " u.email, u.phone_number, c.card_number, c.pin, c.access_mode, c.inception, c.expiration, c.id, u.id"
    " FROM users u JOIN cards c ON c.user_id = u.id WHERE u.batch = ? ORDER BY c.id";

// BatchSelect must list as many columns as this, in the same order. BatchRows and EditBatch
// address them by position: 0 is the enabled flag, 9 the PIN, 10 the mode, 11 and 12 the dates, 13
// the card id and 14 the user id.
constexpr int BatchColumns = int(std::size(TMultiCreateCardsLoad::Columns));
// The most of a refused card number a reply repeats.
constexpr int MaxQuotedCard = 20;
constexpr int MaxCardIndex = TUserInfoService::MaxCardIndex;

// Joins at most the first 20 numbers: of 25, twenty are shown and followed by ", …". Callers put
// the full count beside the list.
QString Listed(const QStringList& numbers) {
    // Enough for the operator to find them; the count tells the rest.
    constexpr int Shown = 20;
    QString text = numbers.mid(0, Shown).join(QStringLiteral(", "));
    if (numbers.size() > Shown) text += QStringLiteral(", …");
    return text;
}

} // namespace

// Turns one row into a TNewUser and returns the reason it is refused, or an empty text. user is
// filled as the checks proceed, so after a refusal it is incomplete and must not be stored.
// Whether the card number is already taken is not checked here: Import and CreateRun compare with
// the site, and EditBatch leaves it to the store.
QString TCardImports::CheckRow(const TImportCardRow& row, quint8 cardFormat, TNewUser& user) const {
    user.Valid = row.Valid;
    using namespace UserFields;
    // The braced list runs all six checks before the loop looks at the first answer. The operator
    // is told of the first refusal in this order, so a missing first name comes before an overlong
    // e-mail.
    for (const QString& refused :
         {RequiredText(row.FirstName, "Eesnimi", FirstNameLength, user.FirstName),
          RequiredText(row.LastName, "Perenimi", LastNameLength, user.LastName),
          OptionalText(row.Email, "E-post", EmailLength, user.Email),
          OptionalText(row.PhoneNumber, "Telefon", PhoneNumberLength, user.PhoneNumber),
          OptionalText(row.Occupation, "Amet", OccupationLength, user.Occupation),
          OptionalText(row.EmployeeNumber, "Töötaja number", EmployeeNumberLength, user.EmployeeNumber)})
        if (!refused.isEmpty()) return refused;
    user.CardNumber = StoredCard(row.CardNumber, cardFormat);
    if (user.CardNumber.isEmpty())
        // Quoted only so far as a card number goes: the text is the sender's.
        return QStringLiteral("CHK_ACCESS_CARDS_NUMBER: \"%1\" ei ole vastuvõetav kaardi number!")
            .arg(row.CardNumber.left(MaxQuotedCard));
    // The variants come from the sender and may hold a kind that does not convert. The resulting
    // EConvertError becomes this row's refusal, so one bad field does not cut short the checking
    // of the other rows.
    try {
        user.DepartmentId = QVariant();
        if (!row.DepartmentId.IsEmpty()) {
            // Department ids are the 32-bit numbers the Departments table gives.
            const qint32 department = row.DepartmentId.ToInt();
            if (!DepartmentExists(department))
                return QStringLiteral("Osakonda %1 ei ole olemas").arg(department);
            user.DepartmentId = department;
        }
        user.Pin = 0;
        if (!row.CardCode.IsEmpty()) {
            // One to four characters from 0 to 9 are accepted and kept as a number: "0042" is
            // stored as 42, while "12345" and "12a4" are refused. A code that is Unassigned or
            // Null leaves the PIN at 0, but a text of blanks is refused.
            const QString code = row.CardCode.ToString().trimmed();
            const bool digits =
                !code.isEmpty() && code.size() <= 4 &&
                std::all_of(code.cbegin(), code.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
            // The code itself is not repeated: it may be a PIN mistyped by one digit.
            if (!digits)
                return QStringLiteral("Kaardi %1 kood ei ole neljakohaline arv").arg(user.CardNumber);
            user.Pin = code.toInt();
        }
        // A row without a mode gets ByDoor. A given mode must lie between 0 and AccessMode::Last,
        // both included.
        user.Mode = AccessMode::ByDoor;
        if (!row.AccessMode.IsEmpty()) {
            const int mode = row.AccessMode.ToInt();
            if (mode < 0 || mode > AccessMode::Last)
                return QStringLiteral("Tundmatu läbipääsu viis %1").arg(mode);
            user.Mode = mode;
        }
    } catch (const EConvertError& e) {
        return e.Message();
    }
    // Both dates are converted before either answer is looked at. They are checked one by one, not
    // against each other.
    for (const QString& refused : {CardDate(row.Inception, "algus", user.Inception),
                                   CardDate(row.Expiration, "lõpp", user.Expiration)})
        if (!refused.isEmpty()) return refused;
    return {};
}

bool TCardImports::DepartmentExists(qint64 id) const {
    QSqlQuery q = m_store.Exec(QStringLiteral("SELECT 1 FROM departments WHERE id = ?"), {id});
    return q.next();
}

// Returns up to count unused card positions, lowest first. With 1, 2 and 4 taken, a request for
// three gives 3, 5 and 6. The list is shorter than asked when the site is nearly full, so the
// caller must compare the sizes.
QList<int> TCardImports::FreeCardIndexes(qsizetype count) {
    // One slot more than MaxCardIndex lets a position serve as its own index; slot 0 stays unused.
    QList<bool> taken(MaxCardIndex + 1, false);
    QSqlQuery q = m_store.Exec(QStringLiteral("SELECT pos FROM cards"));
    while (q.next()) {
        const qint64 pos = q.value(0).toLongLong();
        // A stored position outside the range is passed over, as it would index past the list.
        if (pos >= 1 && pos <= MaxCardIndex) taken[pos] = true;
    }
    QList<int> free;
    for (int pos = 1; pos <= MaxCardIndex && free.size() < count; ++pos)
        if (!taken[pos]) free.append(pos);
    return free;
}

// Writes the users, each with one card, and returns the pairs of card id and user id in the order
// given. The records must have been checked already. Several rows are written per user, so the
// caller has to hold a transaction or savepoint that can undo a failure halfway. A batch of 0
// means no run and is stored as NULL.
QList<std::pair<qint64, qint64>> TCardImports::Store(const QList<TNewUser>& users, qint64 batch) {
    const QList<int> positions = FreeCardIndexes(users.size());
    // Checked before the first insert, so a lack of positions is refused with nothing written.
    if (positions.size() < users.size())
        Refuse("EX_SOYAL_5",
               QStringLiteral("Sobilik kaardi indeks on vahemikus 1 kuni %1: vabu indekseid on %2, "
                              "kaarte %3")
                   .arg(MaxCardIndex)
                   .arg(positions.size())
                   .arg(users.size()));
    // The new cards are put in the default groups, leaving out those whose channel id is 0. The
    // list is gathered once because it is the same for each card.
    QList<qint32> defaultGroups;
    for (const TCustomGroup* group : m_objects.Groups())
        if (group->IsDefault() && group->ChannelId() != 0) defaultGroups.append(group->Id());
    // The three statements are prepared once and only bound anew for each row.
    QSqlQuery addUser = m_store.Prepare(QStringLiteral(
        "INSERT INTO users (first_name, last_name, email, phone_number, occupation, employee_number,"
        " department_id, enabled, batch) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    QSqlQuery addCard = m_store.Prepare(QStringLiteral(
        "INSERT INTO cards (user_id, pos, pin, card_number, access_mode, inception, expiration,"
        " sync_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
    QSqlQuery addGroup = m_store.Prepare(
        QStringLiteral("INSERT INTO card_groups (card_id, group_id, checked, by_group) VALUES (?, ?, 1, 0)"));
    QList<std::pair<qint64, qint64>> ids;
    ids.reserve(users.size());
    for (qsizetype i = 0; i < users.size(); ++i) {
        const TNewUser& u = users.at(i);
        // The values follow the column order of the INSERT above, since they are bound by
        // position.
        const QVariantList userValues{u.FirstName,    u.LastName,      u.Email,
                                      u.PhoneNumber,  u.Occupation,    u.EmployeeNumber,
                                      u.DepartmentId, u.Valid ? 1 : 0, batch ? QVariant(batch) : QVariant()};
        for (int v = 0; v < userValues.size(); ++v)
            addUser.bindValue(v, userValues.at(v));
        TSiteStore::Run(addUser);
        // Read straight after the insert, because the card row needs this id and the next insert
        // on the connection would replace it.
        const qint64 userId = addUser.lastInsertId().toLongLong();
        // The employee number goes into sync_id as well as into the user's row. Import compares it
        // there later to recognise a card that was already imported for the same employee.
        const QVariantList cardValues{userId, positions.at(i), u.Pin,        u.CardNumber,
                                      u.Mode, u.Inception,     u.Expiration, u.EmployeeNumber};
        for (int v = 0; v < cardValues.size(); ++v)
            addCard.bindValue(v, cardValues.at(v));
        TSiteStore::Run(addCard);
        const qint64 cardId = addCard.lastInsertId().toLongLong();
        for (const qint32 group : defaultGroups) {
            addGroup.bindValue(0, cardId);
            addGroup.bindValue(1, group);
            TSiteStore::Run(addGroup);
        }
        ids.append({cardId, userId});
    }
    return ids;
}

// Checks the whole request first and writes only when no row is refused: a single bad row among a
// hundred leaves the site unchanged, and the reply names that row. Running out of card positions
// is raised as an exception instead, since it concerns the request as a whole.
TImportCardsReply TCardImports::Import(const TImportCardsCommand& command, quint8 cardFormat,
                                       const TLog& log) {
    TImportCardsReply reply;
    QList<TNewUser> users(command.Rows.size());
    QList<QString> refusals(command.Rows.size());
    for (qsizetype i = 0; i < command.Rows.size(); ++i)
        refusals[i] = CheckRow(command.Rows.at(i), cardFormat, users[i]);

    // A number twice in the request refuses each of its rows: which one is meant is the operator's.
    QHash<QString, QList<qsizetype>> rowsOf;
    // Rows already refused are left out: their card number may be empty, and they have a reason to
    // report. So a number given by one good and one refused row does not count as doubled.
    for (qsizetype i = 0; i < users.size(); ++i)
        if (refusals.at(i).isEmpty()) rowsOf[users.at(i).CardNumber].append(i);
    const QHash<QString, QVariant> site = SiteCards(m_store);
    for (auto it = rowsOf.cbegin(); it != rowsOf.cend(); ++it) {
        const QList<qsizetype>& rows = it.value();
        if (rows.size() > 1) {
            for (const qsizetype i : rows)
                refusals[i] = QStringLiteral("UNQ_ACCESS_CARDS_NUMBER: kaardi number %1 on failis %2 korda")
                                  .arg(it.key())
                                  .arg(rows.size());
            continue;
        }
        const auto onSite = site.constFind(it.key());
        if (onSite == site.cend()) continue;
        const qsizetype i = rows.first();
        // The same card imported before for the same employee: the row was imported already.
        const QVariant employee = users.at(i).EmployeeNumber;
        // An empty employee number proves nothing about an earlier import, so both sides must have
        // one for the "already imported" answer. With card 100 on the site for employee 7, a row
        // for employee 7 gets that answer and a row for employee 8 hears that the card exists.
        if (!employee.isNull() && !onSite->isNull() && onSite->toString() == employee.toString())
            refusals[i] = QStringLiteral("UNQ_ACCESS_CARDS_SYNC_ID: kaart %1 töötajale %2 on juba imporditud")
                              .arg(it.key(), employee.toString());
        else
            refusals[i] = QStringLiteral("UNQ_ACCESS_CARDS_NUMBER: kaart %1 on juba olemas").arg(it.key());
    }
    // Collected by row index rather than while walking the hash, whose order is arbitrary, so the
    // refusals come out in the order of the rows. The index counts from 0.
    for (qsizetype i = 0; i < refusals.size(); ++i)
        if (!refusals.at(i).isEmpty()) reply.Rejected.append({qint32(i), refusals.at(i)});
    // An empty request also ends here, with an empty reply and no log entry.
    if (!reply.Rejected.isEmpty() || users.isEmpty()) return reply;

    // The caller's transaction keeps what a refusal logged; the rows go in whole or not at all.
    m_store.Exec(QStringLiteral("SAVEPOINT import_cards"));
    try {
        Store(users, 0);
    } catch (...) {
        // ROLLBACK TO undoes the inserts but leaves the savepoint itself open, so the RELEASE
        // after it is needed to close it before the exception goes on.
        m_store.Exec(QStringLiteral("ROLLBACK TO import_cards"));
        m_store.Exec(QStringLiteral("RELEASE import_cards"));
        throw;
    }
    m_store.Exec(QStringLiteral("RELEASE import_cards"));
    // Logged after the savepoint is released, so a failed import leaves no line claiming success.
    log(0, QStringLiteral("ImportCards: %1 kasutajat kaardiga lisatud").arg(users.size()));
    return reply;
}

// Makes CardCount users with consecutive card numbers under the given batch, in place of the run
// the batch held before, and returns the new rows for review. The whole range is checked before
// anything is deleted, so a refused request leaves the earlier run as it was.
TQueryResult TCardImports::CreateRun(qint64 batch, const TMultiCreateCardsLoad& load, quint8 cardFormat,
                                     const TLog& log) {
    const QString table = WireNames::Table::MultiCreateCards;
    // The count is bounded first, because the range arithmetic, the reserved list and the loop
    // below depend on it.
    if (load.CardCount < 1 || load.CardCount > TMultiCreateCardsLoad::MaxCards)
        throw EVeskoraReplyError(QStringLiteral("Kaartide arv peab olema 1 kuni %1, saadi %2")
                                     .arg(TMultiCreateCardsLoad::MaxCards)
                                     .arg(load.CardCount));
    if (load.AccessMode < 0 || load.AccessMode > AccessMode::Last)
        throw EVeskoraReplyError(QStringLiteral("Tundmatu läbipääsu viis %1").arg(load.AccessMode));
    QString prefix;
    if (const QString refused =
            RequiredText(load.NamePrefix, "Nime algus", UserFields::FirstNameLength, prefix);
        !refused.isEmpty())
        throw EVeskoraReplyError(refused);
    if (load.DepartmentId && !DepartmentExists(*load.DepartmentId))
        throw EVeskoraReplyError(QStringLiteral("Osakonda %1 ei ole olemas").arg(*load.DepartmentId));
    // The value is the site in its upper 16 bits and the number in the lower: a run stays within
    // one site, as the cards of one box do, rather than going on into the next site's numbers.
    const qint64 first = load.FirstCard;
    // The last number is included, hence the minus one. First 65530 with 10 cards ends at 65539:
    // the upper halves are 0 and 1, so the run is refused, and the message names 65530 | 0xFFFF =
    // 65535 as the last card of that site.
    const qint64 last = first + load.CardCount - 1;
    if (first < 0 || last > 0xFFFFFFFFll)
        throw EVeskoraReplyError(QStringLiteral("Kaardi number %1 ei ole vastuvõetav").arg(first));
    if ((first >> 16) != (last >> 16))
        throw EVeskoraReplyError(
            QStringLiteral("Kaardid %1 kuni %2 ei mahu ühe koha numbritesse: koha viimane kaart on %3")
                .arg(CardValueToText(QString::number(first)), CardValueToText(QString::number(last)),
                     CardValueToText(QString::number(first | 0xFFFF))));

    QList<TNewUser> users;
    users.reserve(load.CardCount);
    QStringList refused;
    QStringList taken;
    const QHash<QString, QVariant> site = SiteCards(m_store);
    // The session's earlier run goes first, so its numbers are free for this one.
    QSet<QString> ownRun;
    {
        QSqlQuery q = m_store.Exec(
            QStringLiteral(
                "SELECT c.card_number FROM cards c JOIN users u ON u.id = c.user_id WHERE u.batch = ?"),
            {batch});
        while (q.next())
            ownRun.insert(q.value(0).toString());
    }
    // The loop goes through the whole range before anything is raised, so that one message can
    // tell how many numbers are refused or taken. Unacceptable numbers are reported ahead of taken
    // ones.
    for (qint64 value = first; value <= last; ++value) {
        // The value is written out as a card text and then takes the same path as a typed number,
        // so a run follows the same card format rules as an import.
        const QString text = CardValueToText(QString::number(value));
        TNewUser u;
        u.CardNumber = StoredCard(text, cardFormat);
        if (u.CardNumber.isEmpty()) {
            refused.append(text);
            continue;
        }
        // The site was read while the earlier run was still stored, so that run's own numbers have
        // to be excepted here.
        if (site.contains(u.CardNumber) && !ownRun.contains(u.CardNumber)) taken.append(u.CardNumber);
        u.Valid = load.Valid;
        u.FirstName = prefix;
        // The users of a run share the prefix as first name; the card number as last name tells
        // them apart until they are edited.
        u.LastName = u.CardNumber;
        u.DepartmentId = load.DepartmentId ? QVariant(qint64(*load.DepartmentId)) : QVariant();
        u.Mode = load.AccessMode;
        // Each card its own code, which the review shows: a code shared by a whole run would be
        // known to every holder of one of its cards.
        u.Pin = int(QRandomGenerator::system()->bounded(10000));
        users.append(u);
    }
    if (!refused.isEmpty())
        throw EVeskoraReplyError(QStringLiteral("%1: %2 kaardi numbrit ei ole vastuvõetavad: %3")
                                     .arg(table)
                                     .arg(refused.size())
                                     .arg(Listed(refused)));
    if (!taken.isEmpty())
        throw EVeskoraReplyError(
            QStringLiteral("Vahemiku %1 kaarti on juba olemas: %2").arg(taken.size()).arg(Listed(taken)));
    // Deleting the earlier run, storing the new one and reading it back share one transaction. The
    // deletion must come before Store, which looks for free positions and inserts numbers the
    // earlier run may have held.
    TSiteStore::TTransaction transaction(m_store);
    m_store.Exec(QStringLiteral("DELETE FROM users WHERE batch = ?"), {batch});
    Store(users, batch);
    TQueryResult rows = BatchRows(batch);
    transaction.Commit();
    log(0, QStringLiteral("MultiCreateCards: %1 kaarti loodud, ootavad kinnitamist").arg(users.size()));
    return rows;
}

// Values is one flat list, row after row: column c of row r is at r * Columns + c. Each pass
// therefore has to append exactly one value per column, NULL included.
TQueryResult TCardImports::BatchRows(qint64 batch) {
    TQueryResult result;
    result.Columns = BatchColumns;
    QSqlQuery q = m_store.Exec(QString::fromLatin1(BatchSelect), {batch});
    while (q.next()) {
        for (int c = 0; c < BatchColumns; ++c) {
            const QVariant v = q.value(c);
            // Tested before the conversions, which would turn a missing date into 0 and a missing
            // flag into false.
            if (v.isNull())
                result.Values.append(Variant::Null());
            else if (c == 0)
                result.Values.append(Variant(v.toInt() != 0));
            else if (c == 11 || c == 12)
                result.Values.append(Variant::FromDateTime(v.toDouble()));
            else if (c == 13)
                result.Values.append(Variant(qint32(v.toLongLong())));
            else if (c == 9 || c == 10)
                // The code and the mode are the small numbers of the import table's fields.
                result.Values.append(Variant(v.toInt()));
            else
                result.Values.append(FromSql(v));
        }
        ++result.Rows;
    }
    return result;
}

// Applies a host's changes and deletions to the rows of its own run. The entries share one
// transaction that is committed after the last of them, so a refusal partway raises before the
// commit.
void TCardImports::EditBatch(qint64 batch, TBufferProtocol& changes, quint8 cardFormat) {
    // The count comes from the sender, so it is held against the bytes left before it is used.
    // With 15 columns an entry takes at least 16 bytes, so 100 changes need 1600. The product is
    // taken in 64 bits so that a huge count cannot overflow.
    const qint32 count = changes.ReadInt();
    // An entry takes at least its code and one variant tag per column.
    if (count < 0 || qint64(count) * (1 + BatchColumns) > changes.Remaining())
        throw EReadError(QStringLiteral("Invalid change count %1").arg(count));
    if (count > TMultiCreateCardsLoad::MaxCards)
        throw EVeskoraReplyError(QStringLiteral("Liiga palju muudatusi korraga: %1 rida, lubatud on kuni %2.")
                                     .arg(count)
                                     .arg(TMultiCreateCardsLoad::MaxCards));
    TSiteStore::TTransaction transaction(m_store);
    for (qint32 i = 0; i < count; ++i) {
        // The columns are read in full whatever the code is, a removal included, because the next
        // entry starts right after them.
        const quint8 code = changes.ReadByte();
        QList<Variant> v;
        for (int c = 0; c < BatchColumns; ++c)
            v.append(changes.ReadVariant());
        if (code == TClientMemTable::Added)
            throw EVeskoraReplyError(
                QStringLiteral("Järjestikuste kaartide hulka ei saa ridu lisada; lisa need importides"));
        qint64 cardId = 0;
        qint64 userId = 0;
        try {
            cardId = v.at(13).ToInt();
            userId = v.at(14).ToInt64();
        } catch (const EConvertError& e) {
            throw EVeskoraReplyError(
                QStringLiteral("%1: %2").arg(WireNames::Table::MultiCreateCardsUpd, e.Message()));
        }
        // The ids are the sender's word. The row is touched only if the card belongs to that user
        // and the user to this batch, which keeps other sessions' runs and confirmed users out of
        // reach.
        QSqlQuery own = m_store.Exec(QStringLiteral("SELECT 1 FROM users u JOIN cards c ON c.user_id = u.id"
                                                    " WHERE u.id = ? AND c.id = ? AND u.batch = ?"),
                                     {userId, cardId, batch});
        if (!own.next())
            throw EVeskoraReplyError(
                QStringLiteral("Kaarti %1 ei ole selle seansi loodud kaartide hulgas").arg(cardId));
        // Ends the read before the same tables are written.
        own.finish();
        if (code == TClientMemTable::Removed) {
            m_store.Exec(QStringLiteral("DELETE FROM users WHERE id = ?"), {userId});
            continue;
        }
        if (code != TClientMemTable::Changed)
            throw EReadError(QStringLiteral("Unknown change code %1").arg(code));
        TImportCardRow row;
        // An empty flag counts as enabled. The fields are then laid out as an import row, so that
        // an edited card passes through the same CheckRow as an imported one.
        row.Valid = v.at(0).IsEmpty() || v.at(0).ToBool();
        row.FirstName = v.at(1).ToString();
        row.LastName = v.at(2).ToString();
        row.DepartmentId = v.at(3);
        row.Occupation = v.at(4);
        row.EmployeeNumber = v.at(5);
        row.Email = v.at(6);
        row.PhoneNumber = v.at(7);
        row.CardNumber = v.at(8).ToString();
        row.CardCode = v.at(9);
        row.AccessMode = v.at(10);
        row.Inception = v.at(11);
        row.Expiration = v.at(12);
        TNewUser u;
        if (const QString refused = CheckRow(row, cardFormat, u); !refused.isEmpty())
            throw EVeskoraReplyError(refused);
        m_store.Exec(
            QStringLiteral("UPDATE users SET first_name = ?, last_name = ?, email = ?,"
                           " phone_number = ?, occupation = ?, employee_number = ?, department_id = ?,"
                           " enabled = ? WHERE id = ?"),
            {u.FirstName, u.LastName, u.Email, u.PhoneNumber, u.Occupation, u.EmployeeNumber, u.DepartmentId,
             u.Valid ? 1 : 0, userId});
        // A number another card holds is refused by the store under the constraint's name.
        m_store.Exec(
            QStringLiteral("UPDATE cards SET card_number = ?, pin = ?, access_mode = ?, inception = ?,"
                           " expiration = ? WHERE id = ?"),
            {u.CardNumber, u.Pin, u.Mode, u.Inception, u.Expiration, cardId});
    }
    transaction.Commit();
}

// Ends the run by clearing the mark or deleting its users, and returns how many users that
// touched. Clearing it is what lets the cards work at doors, since AccessEvents::ReadSituation
// passes over users with a batch. A batch without rows gives 0 and logs nothing.
qint32 TCardImports::EndBatch(qint64 batch, bool keep, const TLog& log) {
    QSqlQuery q = keep
                      ? m_store.Exec(QStringLiteral("UPDATE users SET batch = NULL WHERE batch = ?"), {batch})
                      : m_store.Exec(QStringLiteral("DELETE FROM users WHERE batch = ?"), {batch});
    const qint32 users = qint32(q.numRowsAffected());
    if (users > 0)
        log(0, keep ? QStringLiteral("MultiCreateCards: %1 kasutajat kaardiga lisatud").arg(users)
                    : QStringLiteral("MultiCreateCards: %1 loodud kaarti kustutatud").arg(users));
    return users;
}

// Deletes the users of each unconfirmed run, whichever session made it, so it must not be called
// while a session still has a run under review.
qint32 TCardImports::DropStaleBatches() {
    QSqlQuery q = m_store.Exec(QStringLiteral("DELETE FROM users WHERE batch IS NOT NULL"));
    return qint32(q.numRowsAffected());
}

// Returns a row just for the numbers that would be refused, so an empty result means they can all
// be added. Each row holds the number as it was typed, for the asker to find it again, and the
// constraint's name. Numbers repeated within the query are not compared with each other.
TQueryResult TCardImports::CardsOnSite(TSiteStore& store, const TCardsOnSiteQuery& query, quint8 cardFormat) {
    TQueryResult result;
    result.Columns = TCardsOnSiteQuery::ResultColumns;
    const QHash<QString, QVariant> site = SiteCards(store);
    for (const QString& typed : query.CardNumbers) {
        const QString number = StoredCard(typed, cardFormat);
        // The empty number is tested first: it stands for a text that is no card number, and
        // looking it up on the site would say nothing.
        const char* reason = number.isEmpty()        ? "CHK_ACCESS_CARDS_NUMBER"
                             : site.contains(number) ? "UNQ_ACCESS_CARDS_NUMBER"
                                                     : nullptr;
        if (!reason) continue;
        result.Values.append(Variant(typed));
        result.Values.append(Variant(QString::fromLatin1(reason)));
        ++result.Rows;
    }
    return result;
}
