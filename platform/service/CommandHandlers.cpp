#include "CommandHandlers.h"

#include "core/Exceptions.h"
#include "core/StatusDelivery.h"
#include "core/WireNames.h"
#include "model/AccessCommands.h"
#include "model/DoorTimezone.h"

#include <QMap>
#include <algorithm>

#include <QRandomGenerator>
#include <QScopeGuard>

namespace {

// How many doors ahead a command to every door asks for a door's memory: its few lines take
// longer to come than the work on a door.
constexpr std::size_t DoorsAhead = 16;
// The parts of a command to every door: the first small, each next as large as all before it, up
// to the size of a status frame.
constexpr std::size_t FirstDoorsPart = 1024;
constexpr std::size_t MaxDoorsPart = 8192;

using THandler = QByteArray (TCommandHandlers::*)(TBufferProtocol&, const TCommandHandlers::TLog&);

// Uploads take one step per few records, and never fewer than a handful, so progress shows.
constexpr int MinSteps = 3;

int StepsFor(qint64 records, int perStep) {
    return int(std::max<qint64>(MinSteps, (records + perStep - 1) / perStep));
}

QString DoorCodeText(quint8 code) {
    static const char* const Texts[] = {"open", "close", "unlock", "lock", "arm", "disarm", "dismiss alarm"};
    return code < std::size(Texts) ? QString::fromLatin1(Texts[code]) : QString::number(code);
}

int PeriodSeconds(const Variant& period) {
    if (period.IsEmpty()) return 0;
    const int seconds = period.ToInt();
    if (seconds < 0 || seconds > 24 * 3600)
        throw EVeskoraReplyError(QStringLiteral("Open period of %1 s is out of range").arg(seconds));
    return seconds;
}

quint8 DoorCode(quint8 code) {
    if (code > TSimulatedControllers::DismissAlarm)
        throw EVeskoraReplyError(QStringLiteral("Unknown door state code %1").arg(code));
    return code;
}

QByteArray NoReply() {
    return {};
}

} // namespace

std::span<const TCommandHandlers::TRow> TCommandHandlers::Rows() {
    namespace C = WireNames::Command;
    static const TRow rows[] = {
        {C::UploadSettings, &TCommandHandlers::UploadSettings},
        {C::UploadGroups, &TCommandHandlers::UploadGroups},
        {C::UploadHolidays, &TCommandHandlers::UploadHolidays},
        {C::UploadUser, &TCommandHandlers::UploadUser},
        {C::UploadUsers, &TCommandHandlers::UploadUsers},
        {C::UploadCancel, &TCommandHandlers::UploadCancel},
        {C::SearchNet, &TCommandHandlers::SearchNet},
        {C::SetDoorState, &TCommandHandlers::SetDoorState},
        {C::SetAllDoorsState, &TCommandHandlers::SetAllDoorsState},
        {C::GeneratePin, &TCommandHandlers::GeneratePin},
        {C::NodeUtilities, &TCommandHandlers::NodeUtilities},
        {C::SetDoorTimezone, &TCommandHandlers::SetDoorTimezone},
        {C::GetUserInfo, &TCommandHandlers::GetUserInfo},
        {C::SetUserInfo, &TCommandHandlers::SetUserInfo},
        {C::PresentCard, &TCommandHandlers::PresentCard},
    };
    return rows;
}

QStringList TCommandHandlers::Names() {
    QStringList names;
    for (const TRow& row : Rows())
        names.append(row.Name);
    return names;
}

QByteArray TCommandHandlers::Execute(const QString& name, const QByteArray& payload, const TLog& log,
                                     bool seesPins) {
    const std::span<const TRow> rows = Rows();
    const auto row = std::find_if(rows.begin(), rows.end(), [&](const TRow& r) { return r.Name == name; });
    if (row == rows.end()) throw EVeskoraReplyError(QStringLiteral("Unknown command %1").arg(name));
    const THandler handler = row->Handler;
    TBufferProtocol in(payload);
    m_seesPins = seesPins;
    // A command on every channel leaves an entry per channel: one commit for them all. What a
    // command refused on the way logged stays, as the work it did.
    TSiteStore::TTransaction transaction(m_store);
    QByteArray reply;
    m_afterReply = {};
    // A command that fails leaves nothing to be done after its refusal.
    auto dropAfterReply = qScopeGuard([this] { m_afterReply = {}; });
    try {
        reply = (this->*handler)(in, log);
    } catch (const EReadError& e) {
        transaction.Commit();
        throw EVeskoraReplyError(QStringLiteral("Malformed payload of %1: %2").arg(name, e.Message()));
    } catch (const EConvertError& e) {
        transaction.Commit();
        throw EVeskoraReplyError(QStringLiteral("Malformed payload of %1: %2").arg(name, e.Message()));
    } catch (...) {
        transaction.Commit();
        throw;
    }
    transaction.Commit();
    dropAfterReply.dismiss();
    return reply;
}

QList<TCustomChannel*> TCommandHandlers::ChannelsOf(qint32 channelId) const {
    // A line being searched answers nothing else until the search ends.
    if (channelId == -1) {
        QList<TCustomChannel*> enabled;
        for (TCustomChannel* c : m_objects.Channels())
            if (c->Enabled() && !m_controllers.Searching(c->Id())) enabled.append(c);
        return enabled;
    }
    TCustomChannel* channel = m_objects.Channel(channelId);
    if (!channel) throw EVeskoraReplyError(QStringLiteral("No channel with id %1").arg(channelId));
    if (!channel->Enabled())
        throw EVeskoraReplyError(QStringLiteral("Channel \"%1\" is disabled").arg(channel->Name()));
    if (m_controllers.Searching(channelId))
        throw EVeskoraReplyError(QStringLiteral("Kanalil \"%1\" käib otsing").arg(channel->Name()));
    return {channel};
}

TTypedNode* TCommandHandlers::RequireNode(qint32 nodeId) const {
    TTypedNode* node = m_objects.Node(nodeId);
    if (!node) throw EVeskoraReplyError(QStringLiteral("No node with id %1").arg(nodeId));
    return node;
}

qint64 TCommandHandlers::Count(const QString& sql) const {
    QSqlQuery q = m_store.Exec(sql);
    return q.next() ? q.value(0).toLongLong() : 0;
}

QByteArray TCommandHandlers::UploadSettings(TBufferProtocol& in, const TLog& log) {
    const auto [nodeId, channelId] = TUploadSettingsCommand::Read(in);
    if (nodeId != -1) {
        TTypedNode* node = RequireNode(nodeId);
        ChannelsOf(node->ChannelId());
        int nodes = 1;
        for (const TTypedNode* n : m_objects.NodesOf(node->ChannelId()))
            if (n->HasMasterId() && n->MasterId().ToInt() == nodeId) ++nodes;
        m_controllers.StartUpload(node->ChannelId(), StepsFor(nodes, 1));
        log(nodeId, QStringLiteral("UploadSettings: %1").arg(node->Name()));
        return NoReply();
    }
    for (TCustomChannel* c : ChannelsOf(channelId)) {
        m_controllers.StartUpload(c->Id(), StepsFor(m_objects.NodesOf(c->Id()).size(), 1));
        log(c->Id(), QStringLiteral("UploadSettings: %1").arg(c->Name()));
    }
    return NoReply();
}

QByteArray TCommandHandlers::UploadGroups(TBufferProtocol& in, const TLog& log) {
    const auto [channelId, groupId] = TUploadGroupsCommand::Read(in);
    if (groupId != -1) {
        const TCustomGroup* group = m_objects.Group(groupId);
        if (!group) throw EVeskoraReplyError(QStringLiteral("No group with id %1").arg(groupId));
        if (channelId != -1 && group->ChannelId() != channelId)
            throw EVeskoraReplyError(
                QStringLiteral("Group %1 is not on channel %2").arg(groupId).arg(channelId));
        ChannelsOf(group->ChannelId());
        m_controllers.StartUpload(group->ChannelId(), StepsFor(group->DoorCount(), 2));
        log(groupId, QStringLiteral("UploadGroups: %1").arg(group->Name()));
        return NoReply();
    }
    for (TCustomChannel* c : ChannelsOf(channelId)) {
        int groups = 0;
        for (const TCustomGroup* g : m_objects.Groups())
            if (g->ChannelId() == c->Id()) ++groups;
        m_controllers.StartUpload(c->Id(), StepsFor(groups, 1));
        log(c->Id(), QStringLiteral("UploadGroups: %1").arg(c->Name()));
    }
    return NoReply();
}

QByteArray TCommandHandlers::UploadHolidays(TBufferProtocol& in, const TLog& log) {
    const qint32 channelId = TChannelCommand::Read(in).ChannelId;
    const int steps = StepsFor(Count(QStringLiteral("SELECT COUNT(*) FROM holidays")), 4);
    for (TCustomChannel* c : ChannelsOf(channelId)) {
        m_controllers.StartUpload(c->Id(), steps);
        log(c->Id(), QStringLiteral("UploadHolidays: %1").arg(c->Name()));
    }
    return NoReply();
}

QStringList TCommandHandlers::UnreachableDoors(const QList<TUserInfoService::TCardDoors>& cards,
                                               const QSet<qint32>& channels, QSet<qint32>* reachable) const {
    QMap<qint32, QStringList> cardsOfDoor; // door id order, so the text reads the same every time
    for (const TUserInfoService::TCardDoors& card : cards)
        for (qint32 doorId : card.Doors) {
            const TTypedNode* door = m_objects.Node(doorId);
            if (!door || (!channels.isEmpty() && !channels.contains(door->ChannelId()))) continue;
            if (door->Flags() & NodeFlags::Online) {
                if (reachable) reachable->insert(door->ChannelId());
                continue;
            }
            cardsOfDoor[doorId].append(card.Number);
        }
    QStringList texts;
    for (auto it = cardsOfDoor.cbegin(); it != cardsOfDoor.cend(); ++it) {
        const TTypedNode* door = m_objects.Node(it.key());
        const TCustomChannel* channel = m_objects.Channel(door->ChannelId());
        QStringList numbers = it.value();
        numbers.removeDuplicates();
        texts.append(QStringLiteral("Kaarte %1 ei saa laadida: uks „%2“ kanalil „%3“ ei vasta")
                         .arg(numbers.join(QStringLiteral(", ")), door->Name(),
                              channel ? channel->Name() : QString::number(door->ChannelId())));
    }
    return texts;
}

QByteArray TCommandHandlers::UploadUser(TBufferProtocol& in, const TLog& log) {
    const auto [userId, force] = TUploadUserCommand::Read(in);
    QSqlQuery q = m_store.Exec(QStringLiteral("SELECT name FROM users WHERE id = ?"), {userId});
    if (!q.next()) throw EVeskoraReplyError(QStringLiteral("No user with id %1").arg(userId));
    const QString name = q.value(0).toString();
    q.finish();
    QSet<qint32> reachable;
    const QStringList unreachable = UnreachableDoors(m_userInfo.CardDoors(userId), {}, &reachable);
    // Asked again with force, the doors that answer get the cards and the others are left out.
    if (unreachable.isEmpty() || force) {
        for (qint32 channelId : reachable)
            m_controllers.StartUpload(channelId, MinSteps);
        log(0, QStringLiteral("UploadUser: %1").arg(name));
    }
    TBufferProtocol reply;
    TUploadUserReply{unreachable.isEmpty(), !unreachable.isEmpty(), unreachable.join(QStringLiteral("\r\n"))}
        .Write(reply);
    return reply.Data();
}

QByteArray TCommandHandlers::UploadUsers(TBufferProtocol& in, const TLog& log) {
    const auto [channelId, force, nodeId] = TUploadUsersCommand::Read(in);
    const int steps = StepsFor(Count(QStringLiteral("SELECT COUNT(*) FROM cards")), 4);
    // The doors of the channels to be uploaded that do not answer are told first, without force.
    QSet<qint32> channels;
    if (nodeId != 0)
        channels.insert(RequireNode(nodeId)->ChannelId());
    else
        for (const TCustomChannel* c : ChannelsOf(channelId))
            channels.insert(c->Id());
    if (!force) {
        const QStringList unreachable = UnreachableDoors(m_userInfo.CardDoors(std::nullopt), channels);
        if (!unreachable.isEmpty()) {
            TBufferProtocol refused;
            TUploadUsersReply{false, unreachable.join(QStringLiteral("\r\n"))}.Write(refused);
            return refused.Data();
        }
    }
    if (nodeId != 0) {
        TTypedNode* node = RequireNode(nodeId);
        ChannelsOf(node->ChannelId());
        m_controllers.StartUpload(node->ChannelId(), steps);
        log(nodeId, QStringLiteral("UploadUsers: %1").arg(node->Name()));
    } else {
        for (TCustomChannel* c : ChannelsOf(channelId)) {
            // Skipping a channel is asked for when all channels get all cards.
            if (channelId == -1 && c->SkipFullUsersUpload()) continue;
            m_controllers.StartUpload(c->Id(), steps);
            log(c->Id(), QStringLiteral("UploadUsers: %1").arg(c->Name()));
        }
    }
    TBufferProtocol reply;
    TUploadUsersReply{true, {}}.Write(reply);
    return reply.Data();
}

QByteArray TCommandHandlers::UploadCancel(TBufferProtocol& in, const TLog& log) {
    const qint32 channelId = TChannelCommand::Read(in).ChannelId;
    if (channelId != -1 && !m_objects.Channel(channelId))
        throw EVeskoraReplyError(QStringLiteral("No channel with id %1").arg(channelId));
    for (const TCustomChannel* c : m_objects.Channels()) {
        if (channelId != -1 && c->Id() != channelId) continue;
        if (m_controllers.Uploading(c->Id())) {
            m_controllers.CancelUpload(c->Id());
            log(c->Id(), QStringLiteral("UploadCancel: %1").arg(c->Name()));
        }
        if (m_controllers.Searching(c->Id())) {
            m_controllers.CancelSearch(c->Id());
            log(c->Id(), QStringLiteral("UploadCancel: search of %1").arg(c->Name()));
        }
    }
    return NoReply();
}

QByteArray TCommandHandlers::SearchNet(TBufferProtocol& in, const TLog& log) {
    const TSearchNetCommand command = TSearchNetCommand::Read(in);
    TCustomChannel* channel = m_objects.Channel(command.ChannelId);
    if (!channel) throw EVeskoraReplyError(QStringLiteral("No channel with id %1").arg(command.ChannelId));
    TBufferProtocol reply;
    if (!command.Start) {
        if (command.First != 0 || command.Last != 0)
            throw EVeskoraReplyError(QStringLiteral("A search's results are fetched with addresses 0 and 0"));
        const QList<TSearchNetRecord>* found = m_controllers.SearchResults(channel->Id());
        TSearchNetReply{found == nullptr, found ? *found : QList<TSearchNetRecord>()}.Write(reply);
        return reply.Data();
    }
    if (!command.UntilFirstTimeout() &&
        (command.First < 1 || command.Last > TSearchNetCommand::HighestAddress ||
         command.First > command.Last))
        throw EVeskoraReplyError(QStringLiteral("Addresses %1 to %2 are no search range (1 to %3)")
                                     .arg(command.First)
                                     .arg(command.Last)
                                     .arg(TSearchNetCommand::HighestAddress));
    if (!channel->Enabled())
        throw EVeskoraReplyError(
            QStringLiteral("Kanal \"%1\" on välja lülitatud: seda ei saa otsida").arg(channel->Name()));
    if (m_controllers.Uploading(channel->Id()))
        throw EVeskoraReplyError(
            QStringLiteral("Kanal \"%1\" on hõivatud: sinna saadetakse andmeid").arg(channel->Name()));
    if (m_controllers.Searching(channel->Id()))
        throw EVeskoraReplyError(QStringLiteral("Kanalil \"%1\" käib juba otsing").arg(channel->Name()));
    m_controllers.StartSearch(channel->Id(), command.First, command.Last);
    log(channel->Id(), command.UntilFirstTimeout()
                           ? QStringLiteral("SearchNet: %1 until the first time-out").arg(channel->Name())
                           : QStringLiteral("SearchNet: %1, addresses %2 to %3")
                                 .arg(channel->Name())
                                 .arg(command.First)
                                 .arg(command.Last));
    TSearchNetReply{true, {}}.Write(reply);
    return reply.Data();
}

QByteArray TCommandHandlers::SetDoorState(TBufferProtocol& in, const TLog& log) {
    const TSetDoorStateCommand command = TSetDoorStateCommand::Read(in);
    const qint32 nodeId = command.NodeId;
    const quint8 code = DoorCode(command.State);
    const int period = PeriodSeconds(command.OpenPeriod);
    TTypedNode* node = RequireNode(nodeId);
    if (!node->IsDoorNode()) throw EVeskoraReplyError(QStringLiteral("\"%1\" is no door").arg(node->Name()));
    if ((node->Flags() & NodeFlags::Online) == 0)
        throw EVeskoraReplyError(QStringLiteral("\"%1\" does not answer").arg(node->Name()));
    m_controllers.SetDoorState(*node, code, period, DateTimeUtil::Now());
    log(nodeId, QStringLiteral("SetDoorState %1: %2").arg(DoorCodeText(code), node->Name()));
    return NoReply();
}

QByteArray TCommandHandlers::SetAllDoorsState(TBufferProtocol& in, const TLog& log) {
    const TSetAllDoorsStateCommand command = TSetAllDoorsStateCommand::Read(in);
    const quint8 code = DoorCode(command.State);
    const int period = PeriodSeconds(command.OpenPeriod);
    const bool exteriorOnly = command.ExteriorOnly;
    log(-1, QStringLiteral("SetAllDoorsState %1%2")
                .arg(DoorCodeText(code), exteriorOnly ? QStringLiteral(" (exterior)") : QString()));
    // Nothing can fail once the payload reads: the doors change once the reply is out.
    m_afterReply = [this, code, period, exteriorOnly] { SetEveryDoorState(code, period, exteriorOnly); };
    return NoReply();
}

void TCommandHandlers::SetEveryDoorState(quint8 code, int period, bool exteriorOnly) {
    const TDateTime now = DateTimeUtil::Now();
    const std::vector<TSiteObjects::TDoor>& doors = m_objects.Doors();
    // In parts that grow from a small first one, each part's status sent when it is done: the
    // hosts apply one part while the next doors change.
    std::size_t partEnd = std::min(doors.size(), FirstDoorsPart);
    for (std::size_t i = 0; i < doors.size(); ++i) {
        // A site's doors lie all over the heap: each is asked for some doors ahead.
        if (i + DoorsAhead < doors.size()) doors[i + DoorsAhead].Node->PrefetchFlagFields();
        const TSiteObjects::TDoor& door = doors[i];
        if ((door.Node->Flags() & NodeFlags::Online) != 0 && (!exteriorOnly || door.Exterior))
            m_controllers.SetDoorState(*door.Node, code, period, now);
        if (i + 1 == partEnd && partEnd < doors.size()) {
            if (m_streamStatus) m_streamStatus();
            partEnd = std::min(doors.size(), partEnd + std::min(partEnd, MaxDoorsPart));
        }
    }
}

QByteArray TCommandHandlers::GeneratePin(TBufferProtocol&, const TLog&) {
    TBufferProtocol reply;
    TGeneratePinReply{qint16(QRandomGenerator::system()->bounded(10000))}.Write(reply);
    return reply.Data();
}

QByteArray TCommandHandlers::NodeUtilities(TBufferProtocol& in, const TLog& log) {
    const auto [objectId, sub] = TNodeUtilitiesCommand::Read(in);
    switch (sub) {
    case NodeUtility::ClearEvents: {
        TTypedNode* node = RequireNode(objectId);
        log(objectId, QStringLiteral("NodeUtilities: event log of %1 cleared").arg(node->Name()));
        break;
    }
    case NodeUtility::Restart:
    case NodeUtility::FactoryReset: {
        TTypedNode* node = RequireNode(objectId);
        m_controllers.Restart(objectId, sub == NodeUtility::FactoryReset);
        log(objectId, QStringLiteral("NodeUtilities: %1 %2")
                          .arg(sub == NodeUtility::FactoryReset ? QStringLiteral("factory reset of")
                                                                : QStringLiteral("restart of"),
                               node->Name()));
        break;
    }
    case NodeUtility::DesfireSetup: {
        if (objectId == -1) throw EVeskoraReplyError(QStringLiteral("DESFire setup is for one channel"));
        TCustomChannel* channel = ChannelsOf(objectId).constFirst();
        m_controllers.StartUpload(channel->Id(), MinSteps);
        log(channel->Id(), QStringLiteral("NodeUtilities: DESFire setup on %1").arg(channel->Name()));
        break;
    }
    case NodeUtility::ChangePasswords:
        for (TCustomChannel* c : ChannelsOf(objectId)) {
            m_controllers.StartUpload(c->Id(), MinSteps);
            log(c->Id(), QStringLiteral("NodeUtilities: passwords changed on %1").arg(c->Name()));
        }
        break;
    default:
        throw EVeskoraReplyError(QStringLiteral("Unknown NodeUtilities sub-command %1").arg(sub));
    }
    return NoReply();
}

QByteArray TCommandHandlers::SetDoorTimezone(TBufferProtocol& in, const TLog& log) {
    const TDoorTimezoneCommand command = TDoorTimezoneCommand::Read(in);
    TTypedNode* node = RequireNode(command.NodeId);
    const QString name = node->Name();
    const qint32 channelId = node->ChannelId();
    const int size = DoorTimezoneRecordSize(node->NodeType());
    if (!node->IsDoorNode() || size == 0)
        throw EVeskoraReplyError(QStringLiteral("Sõlmel \"%1\" ei ole ukse ajatsooni").arg(name));
    if (command.Record.size() != size)
        throw EVeskoraReplyError(
            QStringLiteral("Ukse \"%1\" ajatsooni kirje peab olema %2 baiti, saadeti %3 baiti")
                .arg(name)
                .arg(size)
                .arg(command.Record.size()));
    // An upload needs a working line: refused before anything is stored.
    if (command.Upload) ChannelsOf(channelId);

    const TSiteObjects::TEntry* entry = m_objects.Find(command.NodeId);
    Link::TObjectRecord record = entry->Record;
    std::unique_ptr<TCustomSysObject> edited = TSiteObjects::Decode(record);
    auto* editedNode = dynamic_cast<TTypedNode*>(edited.get());
    if (!editedNode || !editedNode->Properties())
        throw EVeskoraReplyError(QStringLiteral("Sõlme \"%1\" seadete plokk puudub").arg(name));
    try {
        ApplyDoorTimezone(*editedNode->Properties(), editedNode->NodeType(), command);
    } catch (const EConvertError& e) {
        throw EVeskoraReplyError(e.Message());
    }
    TBufferProtocol params;
    editedNode->WriteParams(params);
    record.Params = params.Data();
    if (!m_storeChanged) throw EBugCheckError(QStringLiteral("SetDoorTimezone without an object store"));
    m_storeChanged(record);
    log(command.NodeId, QStringLiteral("SetDoorTimezone: %1").arg(name));
    if (command.Upload) m_controllers.StartUpload(channelId, MinSteps);
    return NoReply();
}

QByteArray TCommandHandlers::GetUserInfo(TBufferProtocol& in, const TLog&) {
    return m_userInfo.Get(in, m_seesPins);
}

QByteArray TCommandHandlers::SetUserInfo(TBufferProtocol& in, const TLog& log) {
    return m_userInfo.Set(in, m_cardFormat, log);
}

// For the simulation: a reader of the door reads the card. The card is judged by the site as it
// stands, and the event goes to the activity log; the command itself leaves no entry of its own.
QByteArray TCommandHandlers::PresentCard(TBufferProtocol& in, const TLog&) {
    const TPresentCardCommand command = TPresentCardCommand::Read(in);
    TTypedNode* door = RequireNode(command.DoorId);
    if (!door->IsDoorNode())
        throw EVeskoraReplyError(QStringLiteral("Sõlm \"%1\" ei ole uks").arg(door->Name()));
    if (command.Direction > CardDirection::Last)
        throw EVeskoraReplyError(QStringLiteral("Tundmatu suund %1").arg(command.Direction));
    const QString card = TUserInfoService::ComparableCard(command.CardNumber);
    // A reader gives digits of a 32-bit value at most: ten.
    if (!TUserInfoService::IsStoredCardNumber(card) || card.size() > 10)
        throw EVeskoraReplyError(
            QStringLiteral("\"%1\" ei ole kaardi number").arg(command.CardNumber.left(20)));
    if (!m_cardPresented) throw EVeskoraReplyError(QStringLiteral("Kaardilugejad ei ole kättesaadavad"));
    TBufferProtocol out;
    m_cardPresented(*door, card, command.Direction).Write(out);
    return out.Data();
}
