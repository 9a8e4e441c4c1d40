/*
 * Runs the commands a host sends by name. Execute looks the name up in the table of Rows and calls
 * the handler inside one store transaction; the handler reads its fields from the payload, checks
 * them against the site's objects and then acts through m_controllers, m_store or a callback such
 * as m_storeChanged. A refusal is an EVeskoraReplyError whose text is the answer. What the caller
 * may see, its card batch and the work left for after the reply are members that Execute sets per
 * command, so one command must finish before the next begins.
 */
#include "CommandHandlers.h"

#include "core/Exceptions.h"
#include "core/StatusDelivery.h"
#include "core/WireNames.h"
#include "model/AccessCommands.h"
#include "model/DoorTimezone.h"
#include "model/NodeProperties.h"
#include "model/ParamsRecords.h"
#include "model/SoyalConst.h"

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
// Counted in doors walked, whether or not they are changed. With 30000 doors the parts end at
// 1024, 2048, 4096, 8192, 16384, 24576 and 30000: the size doubles until it meets this limit.
constexpr std::size_t MaxDoorsPart = 8192;

using THandler = QByteArray (TCommandHandlers::*)(TBufferProtocol&, const TCommandHandlers::TLog&);

// Uploads take one step per few records, and never fewer than a handful, so progress shows.
constexpr int MinSteps = 3;

// Rounds up, so that a last incomplete group of records still has its step. At 4 per step, 17
// records give (17 + 3) / 4 = 5 steps, while 9 give 3 and none gives 0, which MinSteps lifts to 3.
int StepsFor(qint64 records, int perStep) {
    return int(std::max<qint64>(MinSteps, (records + perStep - 1) / perStep));
}

// For the log only. The texts stand in the order of the codes, so a new code needs its text at the
// matching index; a code past the end is shown as its number.
QString DoorCodeText(quint8 code) {
    static const char* const Texts[] = {"open", "close", "unlock", "lock", "arm", "disarm", "dismiss alarm"};
    return code < std::size(Texts) ? QString::fromLatin1(Texts[code]) : QString::number(code);
}

// An empty period counts as 0. A whole day, 86400 s, is still accepted and 86401 is refused, as is
// a negative number.
int PeriodSeconds(const Variant& period) {
    if (period.IsEmpty()) return 0;
    const int seconds = period.ToInt();
    if (seconds < 0 || seconds > 24 * 3600)
        throw EVeskoraReplyError(QStringLiteral("Open period of %1 s is out of range").arg(seconds));
    return seconds;
}

// Gives the code back when it is known, so that a handler can check it while reading its fields,
// before any door is looked up or changed.
quint8 DoorCode(quint8 code) {
    if (code > TSimulatedControllers::DismissAlarm)
        throw EVeskoraReplyError(QStringLiteral("Unknown door state code %1").arg(code));
    return code;
}

// The empty answer of commands that either succeed or throw; commands with something to tell write
// their own reply record instead.
QByteArray NoReply() {
    return {};
}

} // namespace

// The one place where a command's wire name meets its handler. Execute searches it and Names lists
// it, so a handler without a row here cannot be reached by a host.
std::span<const TCommandHandlers::TRow> TCommandHandlers::Rows() {
    namespace C = WireNames::Command;
    // Static, because the span given back points into it and must outlive the call.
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
        {C::ImportCards, &TCommandHandlers::ImportCards},
        {C::EndCardBatch, &TCommandHandlers::EndCardBatch},
    };
    return rows;
}

// The names come in the order of the table.
QStringList TCommandHandlers::Names() {
    QStringList names;
    for (const TRow& row : Rows())
        names.append(row.Name);
    return names;
}

// Finds the handler, sets the members it depends on and runs it in a transaction that is committed
// on success and on failure alike. On success m_afterReply may hold work, which the caller is to
// run once the reply is out.
QByteArray TCommandHandlers::Execute(const QString& name, const QByteArray& payload, const TLog& log,
                                     bool seesPins, qint64 sessionBatch) {
    const std::span<const TRow> rows = Rows();
    const auto row = std::find_if(rows.begin(), rows.end(), [&](const TRow& r) { return r.Name == name; });
    // Refused before the transaction opens, so an unknown name has nothing to commit.
    if (row == rows.end()) throw EVeskoraReplyError(QStringLiteral("Unknown command %1").arg(name));
    const THandler handler = row->Handler;
    TBufferProtocol in(payload);
    // Kept in members because the handlers share one signature: GetUserInfo reads m_seesPins and
    // EndCardBatch reads m_sessionBatch.
    m_seesPins = seesPins;
    m_sessionBatch = sessionBatch;
    // A command on every channel leaves an entry per channel: one commit for them all. What a
    // command refused on the way logged stays, as the work it did.
    TSiteStore::TTransaction transaction(m_store);
    QByteArray reply;
    m_afterReply = {};
    // A command that fails leaves nothing to be done after its refusal.
    auto dropAfterReply = qScopeGuard([this] { m_afterReply = {}; });
    // A payload that ends early or holds a value that does not convert is reported as malformed
    // under the command's name. A handler's own refusal passes through the last branch with its
    // text unchanged. A handler that wants another text for a conversion error must catch it
    // itself, as SetDoorTimezone does.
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
    // Reached only after the commit, so work left for later is dropped also when the commit itself
    // throws.
    dropAfterReply.dismiss();
    return reply;
}

// Turns a channel id into the channels a command may work on. With -1, disabled channels and those
// being searched are left out silently and the list may be empty; a single id gives exactly one
// channel or a refusal that names the reason. Several handlers call it for that refusal alone and
// ignore the list.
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

// The result is not null, so callers use it without a check of their own.
TTypedNode* TCommandHandlers::RequireNode(qint32 nodeId) const {
    TTypedNode* node = m_objects.Node(nodeId);
    if (!node) throw EVeskoraReplyError(QStringLiteral("No node with id %1").arg(nodeId));
    return node;
}

// For queries whose first column is a count; a result without rows counts as 0.
qint64 TCommandHandlers::Count(const QString& sql) const {
    QSqlQuery q = m_store.Exec(sql);
    return q.next() ? q.value(0).toLongLong() : 0;
}

// A node id other than -1 decides alone: its own channel is used and the channel id sent along is
// not looked at. The two ids are bound by position, here the node first, while UploadGroups has
// the channel first.
QByteArray TCommandHandlers::UploadSettings(TBufferProtocol& in, const TLog& log) {
    const auto [nodeId, channelId] = TUploadSettingsCommand::Read(in);
    if (nodeId != -1) {
        TTypedNode* node = RequireNode(nodeId);
        // Called for its refusals: a disabled channel or one being searched stops the command
        // before the upload starts.
        ChannelsOf(node->ChannelId());
        // The node itself and the nodes that name it as their master. A controller with four of
        // them gives 5 steps; one that stands alone gives 1, raised to MinSteps.
        int nodes = 1;
        for (const TTypedNode* n : m_objects.NodesOf(node->ChannelId()))
            if (n->HasMasterId() && n->MasterId().ToInt() == nodeId) ++nodes;
        m_controllers.StartUpload(node->ChannelId(), StepsFor(nodes, 1));
        log(nodeId, QStringLiteral("UploadSettings: %1").arg(node->Name()));
        return NoReply();
    }
    for (TCustomChannel* c : ChannelsOf(channelId)) {
        // A channel without nodes still gets an upload of MinSteps, so the host sees progress for
        // it too.
        m_controllers.StartUpload(c->Id(), StepsFor(m_objects.NodesOf(c->Id()).size(), 1));
        log(c->Id(), QStringLiteral("UploadSettings: %1").arg(c->Name()));
    }
    return NoReply();
}

// With a group id the upload goes to the group's own channel. The channel id sent along then
// serves as a cross-check and may be -1.
QByteArray TCommandHandlers::UploadGroups(TBufferProtocol& in, const TLog& log) {
    const auto [channelId, groupId] = TUploadGroupsCommand::Read(in);
    if (groupId != -1) {
        const TCustomGroup* group = m_objects.Group(groupId);
        if (!group) throw EVeskoraReplyError(QStringLiteral("No group with id %1").arg(groupId));
        if (channelId != -1 && group->ChannelId() != channelId)
            throw EVeskoraReplyError(
                QStringLiteral("Group %1 is not on channel %2").arg(groupId).arg(channelId));
        ChannelsOf(group->ChannelId());
        // Two doors to a step: a group of 9 doors gives (9 + 1) / 2 = 5 steps.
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
    // The holidays belong to no single channel here, so the count is taken once and each channel
    // gets the same number of steps. Four go to a step: 13 holidays give 4 steps, 12 give 3.
    const int steps = StepsFor(Count(QStringLiteral("SELECT COUNT(*) FROM holidays")), 4);
    for (TCustomChannel* c : ChannelsOf(channelId)) {
        m_controllers.StartUpload(c->Id(), steps);
        log(c->Id(), QStringLiteral("UploadHolidays: %1").arg(c->Name()));
    }
    return NoReply();
}

// Gives one text per door that does not answer, naming the cards that cannot be loaded there. An
// empty set of channels means no limit by channel. When reachable is given, it collects the
// channels of the doors that do answer; a channel with doors of both sorts is in it and in the
// texts as well.
QStringList TCommandHandlers::UnreachableDoors(const QList<TUserInfoService::TCardDoors>& cards,
                                               const QSet<qint32>& channels, QSet<qint32>* reachable) const {
    QMap<qint32, QStringList> cardsOfDoor; // door id order, so the text reads the same every time
    for (const TUserInfoService::TCardDoors& card : cards)
        for (qint32 doorId : card.Doors) {
            const TTypedNode* door = m_objects.Node(doorId);
            // A card may still name a door that is no longer among the objects; such a door is
            // passed over, so the lookups below find a node for each id gathered.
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
        // The same card may have been listed more than once for a door; the text names it once.
        numbers.removeDuplicates();
        // The three values go into one arg call, so a door name that itself contains something
        // like %3 is not filled in by a later replacement.
        texts.append(QStringLiteral("Kaarte %1 ei saa laadida: uks „%2“ kanalil „%3“ ei vasta")
                         .arg(numbers.join(QStringLiteral(", ")), door->Name(),
                              channel ? channel->Name() : QString::number(door->ChannelId())));
    }
    return texts;
}

// Loads one user's cards to the channels of that user's doors. When a door does not answer and
// force is not set, nothing is started or logged and the reply lists the doors, for the host to
// ask again.
QByteArray TCommandHandlers::UploadUser(TBufferProtocol& in, const TLog& log) {
    const auto [userId, force] = TUploadUserCommand::Read(in);
    QSqlQuery q = m_store.Exec(
        QStringLiteral("SELECT %1 FROM users WHERE id = ?").arg(QLatin1String(TSiteStore::FullNameSql)),
        {userId});
    if (!q.next()) throw EVeskoraReplyError(QStringLiteral("No user with id %1").arg(userId));
    const QString name = q.value(0).toString();
    // Ends this read before UnreachableDoors and CardDoors go on with the user's cards.
    q.finish();
    QSet<qint32> reachable;
    const QStringList unreachable = UnreachableDoors(m_userInfo.CardDoors(userId), {}, &reachable);
    // Asked again with force, the doors that answer get the cards and the others are left out.
    if (unreachable.isEmpty() || force) {
        // One upload per channel, however many of the user's doors lie on it. A user without doors
        // starts none, and the command still succeeds.
        for (qint32 channelId : reachable)
            m_controllers.StartUpload(channelId, MinSteps);
        log(0, QStringLiteral("UploadUser: %1").arg(name));
    }
    TBufferProtocol reply;
    // The first flag says that every door answered, not that something was sent: after a forced
    // upload it is still false and the text still names the doors left out.
    TUploadUserReply{unreachable.isEmpty(), !unreachable.isEmpty(), unreachable.join(QStringLiteral("\r\n"))}
        .Write(reply);
    return reply.Data();
}

// Loads the cards to one node's channel, to one channel or, with -1, to the channels that take
// part. The channels are gathered first, because the doors that do not answer must be known before
// the first upload starts.
QByteArray TCommandHandlers::UploadUsers(TBufferProtocol& in, const TLog& log) {
    const auto [channelId, force, nodeId] = TUploadUsersCommand::Read(in);
    const int steps = StepsFor(Count(QStringLiteral("SELECT COUNT(*) FROM cards")), 4);
    // The doors of the channels to be uploaded that do not answer are told first, without force.
    QSet<qint32> channels;
    // Here 0 stands for no node, unlike the -1 of UploadSettings. A node stands for its whole
    // channel, in the check as in the upload.
    if (nodeId != 0)
        channels.insert(RequireNode(nodeId)->ChannelId());
    else
        for (const TCustomChannel* c : ChannelsOf(channelId))
            channels.insert(c->Id());
    // With force the doors are not looked at and the reply below carries no text about them.
    if (!force) {
        const QStringList unreachable = UnreachableDoors(m_userInfo.CardDoors(std::nullopt), channels);
        if (!unreachable.isEmpty()) {
            TBufferProtocol refused;
            // False with the list of doors means that nothing was started: the return comes before
            // any StartUpload.
            TUploadUsersReply{false, unreachable.join(QStringLiteral("\r\n"))}.Write(refused);
            return refused.Data();
        }
    }
    if (nodeId != 0) {
        TTypedNode* node = RequireNode(nodeId);
        // ChannelsOf has not yet been asked on this path, so a disabled or searched channel is
        // refused here.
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

// Does not go through ChannelsOf, which leaves out or refuses the channels being searched, and
// those are among the ones to be stopped here. A channel with nothing running is passed over
// without a log entry, so cancelling twice does no harm.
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

// Two requests in one: with Start set it begins a search, without it the host asks for the results
// of one. A host starts the search and then asks again until the results are there.
QByteArray TCommandHandlers::SearchNet(TBufferProtocol& in, const TLog& log) {
    const TSearchNetCommand command = TSearchNetCommand::Read(in);
    TCustomChannel* channel = m_objects.Channel(command.ChannelId);
    if (!channel) throw EVeskoraReplyError(QStringLiteral("No channel with id %1").arg(command.ChannelId));
    TBufferProtocol reply;
    if (!command.Start) {
        // Addresses mean something only to a start, so a fetch that carries them is refused rather
        // than having them ignored.
        if (command.First != 0 || command.Last != 0)
            throw EVeskoraReplyError(QStringLiteral("A search's results are fetched with addresses 0 and 0"));
        // Null means that there are no results yet, and the reply's first flag is then true. A
        // search that found nothing gives an empty list with the flag false, so the host can tell
        // the two apart.
        const QList<TSearchNetRecord>* found = m_controllers.SearchResults(channel->Id());
        TSearchNetReply{found == nullptr, found ? *found : QList<TSearchNetRecord>()}.Write(reply);
        return reply.Data();
    }
    // A search until the first time-out has no range to check. Otherwise both ends belong to the
    // range, so First equal to Last searches a single address.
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
    // The line can do one thing at a time. ChannelsOf does not look for a running upload, so the
    // checks are made here one by one, each with its own text.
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
    // The same answer as a fetch gets while the results are not there, so the host treats both
    // alike.
    TSearchNetReply{true, {}}.Write(reply);
    return reply.Data();
}

// The code and the period are judged before the node is looked up, so a bad field is refused
// whatever the node. A door that does not answer is refused here, while SetEveryDoorState passes
// over it.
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
    // One entry under -1 for the whole command. It is written here, inside the transaction of
    // Execute, because the doors change later, when that transaction is closed.
    log(-1, QStringLiteral("SetAllDoorsState %1%2")
                .arg(DoorCodeText(code), exteriorOnly ? QStringLiteral(" (exterior)") : QString()));
    // Nothing can fail once the payload reads: the doors change once the reply is out.
    m_afterReply = [this, code, period, exteriorOnly] { SetEveryDoorState(code, period, exteriorOnly); };
    return NoReply();
}

// The second half of SetAllDoorsState, run through m_afterReply when the reply is out. It has no
// one left to refuse to, so a door that does not answer is skipped, as is an interior one when
// exteriorOnly is set.
void TCommandHandlers::SetEveryDoorState(quint8 code, int period, bool exteriorOnly) {
    // Taken once, so that the doors of one command carry the same time however long the walk
    // takes.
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
        // No status is sent from here after the last part, nor for a site of up to 1024 doors,
        // which is a single part.
        if (i + 1 == partEnd && partEnd < doors.size()) {
            if (m_streamStatus) m_streamStatus();
            // The next part is as large as the doors done so far, at most MaxDoorsPart. After 4096
            // doors the next end is 8192, after 16384 it is 24576, and the last end is cut to the
            // number of doors.
            partEnd = std::min(doors.size(), partEnd + std::min(partEnd, MaxDoorsPart));
        }
    }
}

// The upper bound is exclusive, so the PIN lies in 0 to 9999 and fits a qint16. It travels as a
// number: 0042 is sent as 42, and the leading zeros are up to whoever shows it.
QByteArray TCommandHandlers::GeneratePin(TBufferProtocol&, const TLog&) {
    TBufferProtocol reply;
    TGeneratePinReply{qint16(QRandomGenerator::system()->bounded(10000))}.Write(reply);
    return reply.Data();
}

// The meaning of the object id depends on the sub-command: a node for clearing events, restart and
// factory reset, a channel for the DESFire setup and the passwords. The last two read further
// fields from the same payload, so those must follow the id and the sub-command.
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
    case NodeUtility::DesfireSetup:
        return DesfireSetup(objectId, TDesfireSetupFields::Read(in), log);
    case NodeUtility::ChangePasswords:
        return ChangePasswords(objectId, TChangePasswordsFields::Read(in), log);
    default:
        throw EVeskoraReplyError(QStringLiteral("Unknown NodeUtilities sub-command %1").arg(sub));
    }
    return NoReply();
}

QByteArray TCommandHandlers::DesfireSetup(qint32 channelId, const TDesfireSetupFields& fields,
                                          const TLog& log) {
    // Has to come before ChannelsOf, which takes -1 as all usable channels and would give a list
    // from which the first one were picked.
    if (channelId == -1) throw EVeskoraReplyError(QStringLiteral("DESFire setup is for one channel"));
    fields.Check();
    TCustomChannel* channel = ChannelsOf(channelId).constFirst();
    // ChannelsOf has refused a disabled or searched channel already; this adds the channel whose
    // status says that it does not answer. Nothing is stored for a channel that cannot take the
    // upload.
    if (const QString busy = ChannelFault(*channel); !busy.isEmpty())
        throw EVeskoraReplyError(QStringLiteral("Kanal \"%1\": %2").arg(channel->Name(), busy));
    const int nodes = int(m_objects.NodesOf(channelId).size());
    // The service's own: the key never goes to a host, into a reply or into a log.
    if (fields.SwitchesOff())
        m_store.ClearDesfire(channelId);
    else
        m_store.SetDesfire(channelId, fields.AppId, fields.Key);
    // Switching off needs the upload as much as a new key does, since the controllers have to be
    // told of either.
    m_controllers.StartUpload(channelId, StepsFor(nodes, 1));
    log(channelId, (fields.SwitchesOff()
                        ? QStringLiteral("NodeUtilities: DESFire function switched off on %1 (%2 nodes)")
                        : QStringLiteral("NodeUtilities: DESFire application id and read key set on "
                                         "%1 (%2 nodes)"))
                       .arg(channel->Name())
                       .arg(nodes));
    return NoReply();
}

// The reason why a channel cannot take new settings now, empty when there is none. It returns text
// instead of throwing, so that ChangePasswords can put it into one channel's result and go on with
// the others.
QString TCommandHandlers::ChannelFault(const TCustomChannel& channel) const {
    if (!channel.Enabled()) return QStringLiteral("kanal on välja lülitatud");
    switch (TChannelStatus(channel.Status())) {
    case TChannelStatus::NotAnswering:
        return QStringLiteral("kanal ei vasta");
    case TChannelStatus::Searching:
        return QStringLiteral("kanalil käib otsing");
    default:
        return {};
    }
}

namespace {

// The node's record with the codes set: the codes not given stay as they are. False when its
// settings do not read, and nothing is written then.
bool SetCodes(TTypedNode& node, std::optional<quint32> master, std::optional<quint32> arming,
              std::optional<quint32> duress) {
    TNodeProperties* properties = node.Properties();
    if (!properties) return false;
    // This type has a properties class with setters of its own, so it is tried first. The other
    // types are told apart by their property editor, and their settings are read into a structure,
    // changed and written back whole.
    if (auto* ar725 = dynamic_cast<TAr725EProperties*>(properties)) {
        if (master) ar725->SetMasterPassword(*master);
        if (arming) ar725->SetArmingPassword(quint16(*arming));
        if (duress) ar725->SetDuressCode(quint16(*duress));
        return true;
    }
    // A node type for which KeepsPasswords holds needs a branch here: the default gives false, and
    // ChangePasswords then refuses the node's whole channel.
    switch (PropertyEditorOf(node.NodeType())) {
    case TPropertyEditorKind::H721: {
        TParams721 params;
        if (!Read721Params(*properties, params)) return false;
        if (master) params.SetMasterPassword(*master);
        if (arming) params.SetArmingPassword(quint16(*arming));
        if (duress) params.SetDuressCode(quint16(*duress));
        Write721Params(*properties, params);
        return true;
    }
    // Takes no duress code, so one that is given is ignored.
    case TPropertyEditorKind::E829: {
        TParams829 params;
        if (!Read829Params(*properties, params)) return false;
        if (master) params.SetMasterPassword(*master);
        if (arming) params.SetArmingPassword(quint16(*arming));
        Write829Params(*properties, params);
        return true;
    }
    default:
        return false;
    }
}

} // namespace

// Changes the codes given on one channel or, with -1, on all. For each channel the records are
// edited as copies and checked, then stored, then uploaded. A channel that fails is reported in
// the reply when all were asked for, and ends the command when it was the only one.
QByteArray TCommandHandlers::ChangePasswords(qint32 channelId, const TChangePasswordsFields& fields,
                                             const TLog& log) {
    using F = TChangePasswordsFields;
    // The codes are decoded before any channel is touched. One that is not given comes out empty
    // and is left as it is on the controllers.
    const std::optional<quint32> master = F::Decode(fields.Master, F::MasterDigits, "master password");
    const std::optional<quint32> arming = F::Decode(fields.Arming, F::CodeDigits, "arming password");
    const std::optional<quint32> duress = F::Decode(fields.Duress, F::CodeDigits, "duress code");
    if (!master && !arming && !duress) throw EVeskoraReplyError(QStringLiteral("Ühtegi parooli ei muudeta"));
    QStringList changed;
    if (master) changed << QStringLiteral("master password");
    if (arming) changed << QStringLiteral("arming password");
    if (duress) changed << QStringLiteral("duress code");
    // Names the kinds of code for the log; the codes themselves are not in it.
    const QString what = changed.join(QStringLiteral(", "));

    QList<TCustomChannel*> channels;
    if (channelId == -1) {
        // Taken straight from the objects and not from ChannelsOf, so that disabled and searched
        // channels also get a row in the reply with their reason. Sorting by id keeps the rows in
        // a fixed order.
        channels = m_objects.Channels();
        std::sort(channels.begin(), channels.end(),
                  [](const TCustomChannel* a, const TCustomChannel* b) { return a->Id() < b->Id(); });
    } else {
        channels = ChannelsOf(channelId);
    }
    // Checked before the first change: otherwise codes could be changed and the reply telling of
    // it be too long.
    if (channels.size() > TChangePasswordsReply::MaxChannels)
        throw EVeskoraReplyError(
            QStringLiteral("More than %1 channels").arg(TChangePasswordsReply::MaxChannels));

    TChangePasswordsReply reply;
    for (TCustomChannel* channel : channels) {
        TChannelResult result{channel->Id(), false, 0, ChannelFault(*channel)};
        // The controllers' records with the codes, each read and checked before any is stored, so
        // that a channel is changed whole or not at all.
        std::vector<Link::TObjectRecord> edited;
        if (result.Reason.isEmpty()) {
            for (const TTypedNode* node : m_objects.NodesOf(channel->Id())) {
                if (!KeepsPasswords(node->NodeType())) continue;
                const TSiteObjects::TEntry* entry = m_objects.Find(node->Id());
                if (!entry) continue;
                // A decoded copy is edited, so the node in use keeps its codes until the record is
                // stored, and a failure further on leaves it untouched.
                std::unique_ptr<TCustomSysObject> copy = TSiteObjects::Decode(entry->Record);
                auto* copyNode = dynamic_cast<TTypedNode*>(copy.get());
                if (!copyNode || !SetCodes(*copyNode, master, arming,
                                           KeepsDuressCode(node->NodeType()) ? duress : std::nullopt)) {
                    result.Reason =
                        QStringLiteral("kontrolleri \"%1\" seaded ei ole loetavad").arg(node->Name());
                    break;
                }
                // Only the parameters are replaced; the rest of the record goes back as it was.
                Link::TObjectRecord record = entry->Record;
                TBufferProtocol params;
                copy->WriteParams(params);
                record.Params = params.Data();
                try {
                    // The check that may refuse a change is made for the whole channel before the
                    // first record is stored. Its refusal is caught, so that it becomes this
                    // channel's reason and the other channels still get their turn.
                    m_objects.Check(SysObjectAction::Changed, record, copy.get());
                } catch (const EVeskoraReplyError& e) {
                    result.Reason = QStringLiteral("kontrolleri \"%1\" seadeid ei saa salvestada: %2")
                                        .arg(node->Name(), e.Message());
                    break;
                }
                edited.push_back(std::move(record));
            }
            // A channel where no controller keeps passwords counts as failed, so the reply does
            // not say Done when nothing was changed.
            if (result.Reason.isEmpty() && edited.empty())
                result.Reason = QStringLiteral("kanalil ei ole paroolidega kontrollereid");
        }
        if (!result.Reason.isEmpty()) {
            // Logged before the throw below; Execute commits on a failure too, so the entry stays.
            log(channel->Id(), QStringLiteral("NodeUtilities: passwords not changed on %1: %2")
                                   .arg(channel->Name(), result.Reason));
            if (channelId != -1)
                throw EVeskoraReplyError(
                    QStringLiteral("Kanal \"%1\": %2").arg(channel->Name(), result.Reason));
            reply.Channels.append(result);
            continue;
        }
        if (!m_storeChanged) throw EBugCheckError(QStringLiteral("ChangePasswords without an object store"));
        for (const Link::TObjectRecord& record : edited)
            m_storeChanged(record);
        result.Done = true;
        result.Controllers = int(edited.size());
        // The upload follows the stored records, one step per controller: 7 controllers give 7
        // steps, 2 give 3.
        m_controllers.StartUpload(channel->Id(), StepsFor(result.Controllers, 1));
        log(channel->Id(), QStringLiteral("NodeUtilities: %1 changed on %2 (%3 controllers)")
                               .arg(what, channel->Name())
                               .arg(result.Controllers));
        reply.Channels.append(result);
    }
    // Sent to every channel, a master password is the site's: new controllers start with it.
    if (channelId == -1 && master) {
        // Does not depend on the results above: the default changes even when some channels
        // refused the code.
        if (m_masterCodeChanged) m_masterCodeChanged(*master);
        log(-1, QStringLiteral("NodeUtilities: the site's default master password changed"));
    }
    TBufferProtocol out;
    reply.Write(out);
    return out.Data();
}

// Stores a door's time zone record in the node's settings and, when asked, uploads it. The checks
// of the door, the record's size and the line come first, so a refusal leaves the settings as they
// were.
QByteArray TCommandHandlers::SetDoorTimezone(TBufferProtocol& in, const TLog& log) {
    const TDoorTimezoneCommand command = TDoorTimezoneCommand::Read(in);
    TTypedNode* node = RequireNode(command.NodeId);
    // The name and the channel id are copied, so that the log and the upload after the store do
    // not go back to the node, whose record is changed by then.
    const QString name = node->Name();
    const qint32 channelId = node->ChannelId();
    // The size depends on the node type, and 0 means that the type has no such record. The record
    // sent must match it to the byte.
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
    // Caught here so that the host gets the text of the conversion error itself; Execute would
    // report it as a malformed payload.
    try {
        ApplyDoorTimezone(*editedNode->Properties(), editedNode->NodeType(), command);
    } catch (const EConvertError& e) {
        throw EVeskoraReplyError(e.Message());
    }
    TBufferProtocol params;
    editedNode->WriteParams(params);
    record.Params = params.Data();
    if (!m_storeChanged) throw EBugCheckError(QStringLiteral("SetDoorTimezone without an object store"));
    // Stored before the upload starts, so that the upload is of the new settings.
    m_storeChanged(record);
    log(command.NodeId, QStringLiteral("SetDoorTimezone: %1").arg(name));
    if (command.Upload) m_controllers.StartUpload(channelId, MinSteps);
    return NoReply();
}

QByteArray TCommandHandlers::GetUserInfo(TBufferProtocol& in, const TLog&) {
    // Whether PINs may be shown was decided by the caller of Execute for this command, not by a
    // field of the payload.
    return m_userInfo.Get(in, m_seesPins);
}

QByteArray TCommandHandlers::SetUserInfo(TBufferProtocol& in, const TLog& log) {
    // Gets the same card format as ImportCards, so cards entered by hand and imported ones go by
    // one rule.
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
    // The number is brought to its comparable form first, and that form is both checked and
    // presented. The text as it was sent is used only in the refusal, cut to 20 characters.
    const QString card = TUserInfoService::ComparableCard(command.CardNumber);
    // A reader gives digits of a 32-bit value at most: ten.
    if (!TUserInfoService::IsStoredCardNumber(card) || card.size() > 10)
        throw EVeskoraReplyError(
            QStringLiteral("\"%1\" ei ole kaardi number").arg(command.CardNumber.left(20)));
    if (!m_cardPresented) throw EVeskoraReplyError(QStringLiteral("Kaardilugejad ei ole kättesaadavad"));
    TBufferProtocol out;
    // The answer of the callback is the command's reply, so the host learns how the card was
    // judged.
    m_cardPresented(*door, card, command.Direction).Write(out);
    return out.Data();
}

QByteArray TCommandHandlers::ImportCards(TBufferProtocol& in, const TLog& log) {
    const TImportCardsCommand command = TImportCardsCommand::Read(in);
    TBufferProtocol reply;
    // The import does its own logging; a refusal it throws reaches the host through Execute.
    m_cards.Import(command, m_cardFormat, log).Write(reply);
    return reply.Data();
}

// Ends the batch of the session that sent the command. The batch comes from Execute and not from
// the payload, so a host cannot name another session's batch. With a batch of 0 the answer is 0
// users, not a refusal.
QByteArray TCommandHandlers::EndCardBatch(TBufferProtocol& in, const TLog& log) {
    const TEndCardBatchCommand command = TEndCardBatchCommand::Read(in);
    // Without a session there is no batch of its own to end.
    const qint32 users = m_sessionBatch ? m_cards.EndBatch(m_sessionBatch, command.Keep, log) : 0;
    TBufferProtocol reply;
    TEndCardBatchReply{users}.Write(reply);
    return reply.Data();
}
