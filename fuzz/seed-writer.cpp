// Writes the seeds of the link and service targets with the project's own message types, so that
// every seed is what a host or the service really sends: seed-writer SEEDS_FOLDER [TARGET...]
// (with targets named, only their folders are written)
#include "Gzip.h"
#include "core/LinkProtocol.h"
#include "core/MapFile.h"
#include "core/WireNames.h"
#include "model/AccessCommands.h"
#include "model/AccessCommon.h"
#include "model/AccessQueries.h"
#include "model/DoorTimezone.h"
#include "model/GroupDoorTemplate.h"
#include "model/ServiceInfo.h"
#include "model/UserInfo.h"

#include <QDir>
#include <QFile>
#include <cstdio>
#include <cstring>
#include <limits>

namespace {

using namespace Link;

// Keeps the low eight bits of the value, which Request relies on for the high byte of a length and
// the raw frame seed for its 0x84.
QByteArray Byte(int value) {
    return QByteArray(1, char(value));
}

// Runs the writer on a fresh buffer and returns just what it wrote. No frame, length or index is
// added, so callers put the target's selector byte in front themselves.
template <class F> QByteArray Encoded(F&& write) {
    TBufferProtocol b;
    write(b);
    return b.Data();
}

// Builds the record as it travels on the link. The type, its name and the params are asked of the
// object, so they agree with each other, while the id and the name are set in the record alone and
// the object does not learn them.
TObjectRecord Record(TCustomSysObject& object, qint32 id, const QString& name) {
    TObjectRecord r;
    r.ObjectType = object.ClassObjectType();
    r.TypeName = object.ObjectTypeName();
    r.ComponentId = SoyalComponentId;
    r.Id = id;
    r.Name = name;
    r.Description = Variant(QStringLiteral("kirjeldus"));
    r.Params = Encoded([&](TBufferProtocol& b) { object.WriteParams(b); });
    return r;
}

// The order is part of the contract: main takes the first record as a controller and the second as
// a door, and the site_objects seeds use the position as the kind byte. The node and the group are
// given channel 1, the id the first record gets here.
QList<TObjectRecord> SampleRecords() {
    TCustomChannel channel;
    channel.SetChannelType(1);
    // The address is from a block reserved for documentation, so the seed names no real device.
    channel.SetAddress(QStringLiteral("192.0.2.10:1621"));
    TTypedNode node;
    node.SetChannelId(1);
    node.SetNodeType(QStringLiteral("AR716E"));
    node.SetIndex(1);
    TCustomGroup group;
    group.SetChannelId(1);
    return {Record(channel, 1, QStringLiteral("Kanal")), Record(node, 2, QStringLiteral("Peauks")),
            Record(group, 3, QStringLiteral("Grupp"))};
}

// The status of a node on which nothing was set. The batches in main label it version 23, the same
// version with which the node_status target reads back what WriteStatus wrote.
QByteArray StatusRecord() {
    TCustomNode node;
    return Encoded([&](TBufferProtocol& b) { node.WriteStatus(b); });
}

// The commands' payloads, in the order of TCommandHandlers::Names().
QList<QByteArray> CommandPayloads() {
    // Main keeps the command names in a list of its own and looks up both lists with one index. A
    // payload put in or moved here without the same change there would be sent under another
    // command's name.
    return {
        Encoded([](TBufferProtocol& b) {
            TUploadSettingsCommand{-1, -1}.Write(b);
        }),
        Encoded([](TBufferProtocol& b) {
            TUploadGroupsCommand{-1, -1}.Write(b);
        }),
        Encoded([](TBufferProtocol& b) { TChannelCommand{-1}.Write(b); }), // UploadHolidays
        Encoded([](TBufferProtocol& b) {
            TUploadUserCommand{1, false}.Write(b);
        }),
        Encoded([](TBufferProtocol& b) {
            TUploadUsersCommand{-1, true, -1}.Write(b);
        }),
        Encoded([](TBufferProtocol& b) { TChannelCommand{-1}.Write(b); }), // UploadCancel
        Encoded([](TBufferProtocol& b) {
            TSetDoorStateCommand{2, 0, Variant(5)}.Write(b);
        }),
        Encoded([](TBufferProtocol& b) {
            TSetAllDoorsStateCommand{2, Variant(), false}.Write(b);
        }),
        QByteArray(), // GeneratePin
        Encoded([](TBufferProtocol& b) {
            // Just the header with the sub-command. Fields that a sub-command takes would follow
            // it, and the node_utilities seeds are the ones that bring them.
            TNodeUtilitiesCommand{2, NodeUtility::Restart}.Write(b);
        }),
        Encoded([](TBufferProtocol& b) {
            // The record is sized by the command's own constant, so it keeps the standard length
            // if that changes. Its content is zero bytes; the door_timezone seeds carry records
            // with times in them.
            TDoorTimezoneCommand{3, true, false, false, QByteArray(TDoorTimezoneCommand::StdRecordSize, '\0')}
                .Write(b);
        }),
        Encoded([](TBufferProtocol& b) {
            TGetUserInfoRequest{1, false, {}}.Write(b);
        }),
        Encoded([](TBufferProtocol& b) {
            TCardChange card;
            card.CardId = Variant::Null();
            card.Change = RowChange::Added;
            card.Code = QStringLiteral("1234");
            card.Number = Variant(QStringLiteral("101009"));
            card.Inception = Variant::Null();
            card.Expiration = Variant::Null();
            card.Notes = Variant::Null();
            // One group and one override, so that neither of the two privilege lists is written
            // empty.
            card.Privileges.Groups = {{17, PrivilegeState::Own}};
            card.Privileges.Overrides = {{4, RowChange::Added, TPrivilegeOverride::Allow}};
            TSetUserInfoRequest{1, {card}}.Write(b);
        }),
        Encoded([](TBufferProtocol& b) {
            TPresentCardCommand{2, QStringLiteral("101001"), CardDirection::In}.Write(b);
        }),
        Encoded([](TBufferProtocol& b) {
            TImportCardRow row;
            row.FirstName = QStringLiteral("Mari");
            row.LastName = QStringLiteral("Tamm");
            row.CardNumber = QStringLiteral("101009");
            TImportCardsCommand{{row}}.Write(b);
        }),
        Encoded([](TBufferProtocol& b) { TEndCardBatchCommand{false}.Write(b); }),
        Encoded([](TBufferProtocol& b) {
            TSearchNetCommand{1, true, 1, 10}.Write(b);
        }),
    };
}

// One change of a table row: code, then one variant per column.
QByteArray Changes(quint8 code, const QList<Variant>& row) {
    return Encoded([&](TBufferProtocol& b) {
        // The batch begins with its number of rows, which is one here. The schedule_rows seeds
        // build batches of several rows in the same layout.
        b.WriteInt(1);
        b.WriteByte(code);
        // No column count goes before the values, so the caller has to give one variant for each
        // column, in the table's order, with a null where there is nothing to say.
        for (const Variant& v : row)
            b.WriteVariant(v);
    });
}

TServiceInfo SampleInfo() {
    TServiceInfo info;
    // The dates are constants and not taken from the clock, so they do not change the seed from
    // one run to the next.
    info.ServerVersion = DateTimeUtil::EncodeDate(2025, 3, 3);
    info.DatabaseVersion = DateTimeUtil::EncodeDate(2025, 1, 1);
    return info;
}

// Writes numbered files into one current folder. Folder or Extend must come first and chooses
// where the following calls of Add go, until the next choice. When targets were named and the
// folder is not among them, Add does nothing, so main can build its seeds without asking which are
// wanted.
class TSeeds {
public:
    TSeeds(const QString& root, const QStringList& only) : m_root(root), m_only(only) {}

    void Folder(const QString& name) {
        // With no targets named, no folder is skipped. With only frame_reader named, choosing
        // link_messages sets the flag, and the Adds that follow return before they use m_folder,
        // which still holds the earlier value.
        m_skip = !m_only.isEmpty() && !m_only.contains(name);
        // Returning before the removal below is what keeps the folders of targets that were not
        // named as they are.
        if (m_skip) return;
        m_folder = m_root + QLatin1Char('/') + name;
        // Old seeds go first, since a run that writes fewer files would otherwise leave the higher
        // numbers of the last run behind. Whatever else lies in the folder goes with them, so a
        // folder with seeds from elsewhere has to be chosen with Extend.
        QDir(m_folder).removeRecursively();
        // The result is not looked at here; a folder that could not be made shows when Add fails
        // to open its first file.
        QDir().mkpath(m_folder);
        m_prefix = QStringLiteral("seed");
        m_count = 0;
    }
    // Adds to a folder whose other seeds stay (found by fuzzing, kept as they are), under names
    // of their own.
    void Extend(const QString& name, const QString& prefix) {
        // The same choice as in Folder, but nothing is removed afterwards.
        m_skip = !m_only.isEmpty() && !m_only.contains(name);
        if (m_skip) return;
        m_folder = m_root + QLatin1Char('/') + name;
        QDir().mkpath(m_folder);
        m_prefix = prefix;
        // Numbering starts again with each choice, so a second run writes over its own files,
        // nonfinite00 and on, and does not pile up new ones beside them.
        m_count = 0;
    }
    void Add(const QByteArray& data) {
        if (m_skip) return;
        // Two digits are the least width and not a limit: seed00, seed01, and after seed99 comes
        // seed100. The number moves on only for seeds that are really written, as skipped ones
        // have returned above.
        QFile f(m_folder + QStringLiteral("/%1%2").arg(m_prefix).arg(m_count++, 2, 10, QLatin1Char('0')));
        // A write that takes fewer bytes than the seed has counts as a failure too, so a cut seed
        // is not passed over in silence.
        if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(f.fileName()));
            // Ends the whole run. Folders done before this one keep their new seeds, and those
            // still to come keep whatever they had.
            std::exit(1);
        }
    }

private:
    QString m_root;
    QStringList m_only;
    QString m_folder;
    QString m_prefix;
    int m_count = 0;
    bool m_skip = false;
};

// A request as the session target takes it: Byte kind, Word length, the fields.
QByteArray Request(Kind kind, const QByteArray& fields) {
    QByteArray r = Byte(int(kind));
    // The length goes low byte first: fields of 300 bytes, 0x012C, are announced as 2C 01. Two
    // bytes hold at most 65535, so the fields of one request have to stay within that.
    r += Byte(int(fields.size() & 0xFF)) + Byte(int(fields.size() >> 8));
    return r + fields;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: seed-writer SEEDS_FOLDER [TARGET...]\n");
        return 2;
    }
    // The arguments after the folder are target names and are compared as they stand with the
    // names given to Folder and Extend. A name that matches none of them selects nothing.
    QStringList only;
    for (int i = 2; i < argc; ++i)
        only.append(QString::fromLocal8Bit(argv[i]));
    TSeeds seeds(QString::fromLocal8Bit(argv[1]), only);
    // These records are shared by several folders below, so a change in SampleRecords changes the
    // seeds of more than one target.
    const QList<TObjectRecord> records = SampleRecords();
    // The names must stand in the order of the payloads in CommandPayloads, since both are read
    // with the same index. Index 6, for example, gives SetDoorState here and the payload of
    // TSetDoorStateCommand there.
    const QStringList commands = {WireNames::Command::UploadSettings,  WireNames::Command::UploadGroups,
                                  WireNames::Command::UploadHolidays,  WireNames::Command::UploadUser,
                                  WireNames::Command::UploadUsers,     WireNames::Command::UploadCancel,
                                  WireNames::Command::SetDoorState,    WireNames::Command::SetAllDoorsState,
                                  WireNames::Command::GeneratePin,     WireNames::Command::NodeUtilities,
                                  WireNames::Command::SetDoorTimezone, WireNames::Command::GetUserInfo,
                                  WireNames::Command::SetUserInfo,     WireNames::Command::PresentCard,
                                  WireNames::Command::ImportCards,     WireNames::Command::EndCardBatch,
                                  WireNames::Command::SearchNet};
    const QList<QByteArray> payloads = CommandPayloads();
    // ID, FIRST_NAME, LAST_NAME, USER_GROUP_ID, DEPARTMENT_ID, EMAIL, PHONE_NUMBER, OCCUPATION,
    // EMPLOYEE_NUMBER, ENABLED, REVISION, FULLNAME
    const QByteArray userRow =
        Changes(2, {Variant(), Variant(QStringLiteral("Mari")), Variant(QStringLiteral("Maasikas")),
                    Variant(), Variant(1), Variant(QStringLiteral("mari@example.org")), Variant(), Variant(),
                    Variant(), Variant(true), Variant(1), Variant()});
    // Code 2 adds a row, and the null in the first column is the id that a new department does not
    // have yet.
    const QByteArray departmentRow = Changes(2, {Variant(), Variant(QStringLiteral("Valve"))});
    // Code 3 changes a row that exists, so the id is given, unlike in the new rows around it.
    const QByteArray groupRow =
        Changes(3, {Variant(1), Variant(QStringLiteral("Töötajad")), Variant::Null()});
    // Dates count in days, so adding 0.5 means noon: the period below runs from midnight to 12:00
    // on the first of January 2027.
    const TDateTime day = DateTimeUtil::EncodeDate(2027, 1, 1);
    const QByteArray scheduleRow =
        Changes(2, {Variant(qint64(2)), Variant(), Variant(5), Variant(4), Variant::FromDateTime(day),
                    Variant::FromDateTime(day + 0.5), Variant(QStringLiteral("Suletud"))});

    TAccessInfo access;
    TQueryResult rows;
    TTableReply table;
    // Columns without rows: the reply of a table that is empty but still names its fields.
    table.Columns = {QStringLiteral("ID"), QStringLiteral("NAME")};
    TLogEvent event;
    event.Time = DateTimeUtil::EncodeDate(2025, 3, 3);
    event.ComponentId = SoyalComponentId;
    event.EventCode = 100;
    event.ObjectId = 2;
    event.Text = QStringLiteral("Uks avatud");
    event.CardNumber = Variant(QStringLiteral("00012:34567"));
    event.UserId = -1;
    event.Direction = QStringLiteral("Sisse");
    // Template and argument travel beside the text and are not checked against it here. In this
    // event they even say something else than Text does, while in networkError below the three
    // agree.
    event.TextTemplate = QStringLiteral("Kaart %s: tundmatu kaart");
    event.TextArgument = QStringLiteral("00012:34567");
    // A second event that fills what the first leaves at its defaults: the record id, the error
    // code and the extra data.
    TLogEvent networkError;
    networkError.RecordId = 9;
    networkError.ComponentId = SoyalComponentId;
    networkError.EventCode = 266;
    networkError.Text = QStringLiteral("Võrgu viga: Peauks");
    // Putting the argument in place of %s gives Text as set above: "Võrgu viga: %s" with "Peauks"
    // is "Võrgu viga: Peauks".
    networkError.TextTemplate = QStringLiteral("Võrgu viga: %s");
    networkError.TextArgument = QStringLiteral("Peauks");
    networkError.ErrorCode = Variant(129);
    networkError.ExtraData = QStringLiteral("vastus 7E 04");

    // link_messages: the first byte is the index of the message in the target's table.
    const QList<QByteArray> messages = {
        Fields(TLoginRequest{QStringLiteral("admin"), QStringLiteral("parool")}),
        Fields(TCommandRequest{commands.at(6), payloads.at(6)}),
        Fields(TQueryRequest{QStringLiteral("GetUserInfo"), {Variant(1), Variant(QStringLiteral("x"))}}),
        Fields(TStoreObjectRequest{4, records.at(0)}),
        Fields(TLoadTableRequest{WireNames::Table::Users, {Variant(1)}}),
        Fields(TApplyTableRequest{WireNames::Table::Users, userRow}),
        Fields(TReply::Success(Fields(TObjectList{records}))),
        Fields(TLoginReply{4, 7, access}),
        Fields(TObjectList{records}),
        Fields(table),
        Fields(TObjectChanged{1, records.at(1)}),
        Fields(TStatusBatch{{{2, 23, StatusRecord()}, {3, 23, StatusRecord()}}}),
        Fields(TServiceStatus{
            true, commands, {WireNames::Table::Users}, {WireNames::Query::ListGroupDoorTemplates}}),
        Fields(TServiceInfoMessage{SampleInfo().Encode()}),
        Fields(event),
        SampleInfo().Encode(),
        Fields(records.at(2)),
        Encoded([&](TBufferProtocol& b) { WriteStringList(b, commands); }),
        Encoded([](TBufferProtocol& b) {
            // A number, a null and a truth value, so the list reader meets a change of type from
            // one item to the next, with the null in the middle.
            WriteVariantList(b, {Variant(1), Variant::Null(), Variant(true)});
        }),
    };
    seeds.Folder(QStringLiteral("link_messages"));
    // The position in the list becomes the selector byte, 0 for the login request up to 18 for the
    // variant list. An entry put in the middle would send the later ones to the wrong reader, so
    // further messages are added after the loop with their byte written out.
    for (int i = 0; i < messages.size(); ++i)
        seeds.Add(Byte(i) + messages.at(i));
    // Byte 6 once more, because a refusal is the same reply type as the success in the list, but
    // carries an exception's class name and its text in place of fields.
    seeds.Add(Byte(6) +
              Fields(TReply::Refusal(QStringLiteral("EVeskoraReplyError"), QStringLiteral("Keelatud"))));
    seeds.Add(Byte(21) + Fields(TApplyTableReply{{7, 8}}));
    {
        // A new controller and a sub-node under it, named by its place holder.
        TObjectRecord controller = records.at(0), door = records.at(1);
        controller.Id = -1;
        // Differs from the controller's -1, so the two new objects can be told apart within one
        // request.
        door.Id = -2;
        seeds.Add(Byte(22) + Fields(TStoreObjectsRequest{{controller, door}}));
        seeds.Add(Byte(3) + Request(Kind::StoreObjects, Fields(TStoreObjectsRequest{{controller, door}})));
    }
    seeds.Add(Byte(14) + Fields(networkError));
    seeds.Add(Byte(23) + Fields(TBackupSiteReply{
                             QStringLiteral("/srv/site.db.backups/site.db-20270105T023000Z"), 1 << 20}));

    // frame_reader: a chunk size, then a stream of frames of both directions.
    QByteArray stream;
    // The first six messages go out under one kind and one request id, whatever their fields are.
    // What varies from frame to frame is the length and the content.
    for (const QByteArray& fields : messages.mid(0, 6))
        stream += EncodeFrame(Kind::Command, 1, fields);
    // Made from the message alone, without a request id, as this is something the service sends
    // unasked.
    stream += EncodeFrame(TStatusBatch{{{2, 23, StatusRecord()}}});
    // A frame with no fields at all closes the stream, so the reader also meets a length of
    // nothing.
    stream += EncodeFrame(Kind::EventsDone, 0, {});
    seeds.Folder(QStringLiteral("frame_reader"));
    // The three seeds hold the same stream and differ only in the chunk byte, so they vary how the
    // bytes arrive and not what they say.
    for (int chunk : {0, 3, 63})
        seeds.Add(Byte(chunk) + stream);

    // The map commands: a map of the seeds' own, one cut short, and the demo's first map.
    TMapDocument map;
    map.Width = 100000;
    map.Height = 50000;
    map.Layers = {{QStringLiteral("Doors"), true, {}}};
    // The control has a text and a number among its properties. Its Link is 2, the id that
    // SampleRecords gives the node.
    map.Controls = {{QStringLiteral("TAccessDoor"),
                     {{QStringLiteral("Name"), QStringLiteral("Uks")}, {QStringLiteral("Link"), 2}}}};
    // Encoded once and used twice below, whole in the first store request and cut to half its
    // length in the second, where the request around it is still complete.
    const QByteArray mapBytes = map.ToBytes();
    // This table serves two folders: command_payloads turns the name into an index, and
    // service_session sends the name itself. MapStore may stand here twice because the index is
    // looked up by name and not taken from the position.
    const std::pair<QLatin1StringView, QByteArray> mapCommands[] = {
        {WireNames::Command::MapList, {}},
        {WireNames::Command::MapLoad,
         Encoded([](TBufferProtocol& b) { MapWire::TMapIdRequest{1}.Write(b); })},
        {WireNames::Command::MapStore, Encoded([&](TBufferProtocol& b) {
             MapWire::TMapStoreRequest{0, 0, QStringLiteral("Korrus"), mapBytes}.Write(b);
         })},
        {WireNames::Command::MapStore, Encoded([&](TBufferProtocol& b) {
             MapWire::TMapStoreRequest{1, 1, QStringLiteral("Lühike"), mapBytes.left(mapBytes.size() / 2)}
                 .Write(b);
         })},
        {WireNames::Command::MapRename, Encoded([](TBufferProtocol& b) {
             MapWire::TMapRenameRequest{1, QStringLiteral("Uus nimi")}.Write(b);
         })},
        {WireNames::Command::MapDelete,
         Encoded([](TBufferProtocol& b) { MapWire::TMapIdRequest{2}.Write(b); })},
        {WireNames::Command::MapLinks, Encoded([](TBufferProtocol& b) {
             MapWire::TMapLinksRequest{{2, 3}}.Write(b);
         })},
    };
    // command_payloads: the command's index, then its payload.
    seeds.Folder(QStringLiteral("command_payloads"));
    // The bytes 0 to 16 belong to these 17 payloads, and the map commands below go on from 17.
    for (int i = 0; i < payloads.size(); ++i)
        seeds.Add(Byte(i) + payloads.at(i));
    // The map commands follow the access component's, in the order of TMapStore::Names().
    const QStringList mapNames = {WireNames::Command::MapList,   WireNames::Command::MapLoad,
                                  WireNames::Command::MapStore,  WireNames::Command::MapRename,
                                  WireNames::Command::MapDelete, WireNames::Command::MapLinks};
    // MapList gets 17 + 0, MapLoad 18, both MapStore entries 19 and MapLinks 22. A command added
    // to mapCommands has to be added to mapNames as well: indexOf would give -1 for it, and 17 - 1
    // = 16 is the byte of SearchNet.
    for (const auto& [name, payload] : mapCommands)
        seeds.Add(Byte(int(payloads.size() + mapNames.indexOf(QString(name)))) + payload);

    // service_session: an account class, then requests; or raw frames with the top bit set.
    QByteArray session;
    // A request without fields is three bytes long, the kind and a length of zero, and the next
    // request follows directly behind it.
    session += Request(Kind::LoadObjects, {});
    for (const QLatin1StringView t :
         {WireNames::Table::Users, WireNames::Table::UserGroups, WireNames::Table::Departments,
          WireNames::Table::IOLinks, WireNames::Table::Schedule})
        session += Request(Kind::LoadTable, Fields(TLoadTableRequest{t, {}}));
    seeds.Folder(QStringLiteral("service_session"));
    // The same six requests under each of the four account classes, so the seeds differ in their
    // first byte only.
    for (int accountClass = 1; accountClass <= 4; ++accountClass)
        seeds.Add(Byte(accountClass) + session);
    // One command to a seed, so each gets a session of its own and none depends on what an earlier
    // command did.
    for (int i = 0; i < payloads.size(); ++i)
        seeds.Add(Byte(4) + Request(Kind::Command, Fields(TCommandRequest{commands.at(i), payloads.at(i)})));
    for (const TObjectRecord& r : records) {
        // Each record is stored twice, with 4 and then with 1 as the request's first field, while
        // the record itself stays the same.
        seeds.Add(Byte(3) + Request(Kind::StoreObject, Fields(TStoreObjectRequest{4, r})));
        seeds.Add(Byte(3) + Request(Kind::StoreObject, Fields(TStoreObjectRequest{1, r})));
    }
    for (const auto& [name, payload] : mapCommands)
        seeds.Add(Byte(3) + Request(Kind::Command, Fields(TCommandRequest{QString(name), payload})));
    seeds.Add(Byte(4) +
              Request(Kind::ApplyTable, Fields(TApplyTableRequest{WireNames::Table::Users, userRow})));
    seeds.Add(Byte(4) +
              Request(Kind::ApplyTable, Fields(TApplyTableRequest{WireNames::Table::UserGroups, groupRow})));
    seeds.Add(Byte(3) + Request(Kind::ApplyTable,
                                Fields(TApplyTableRequest{WireNames::Table::Departments, departmentRow})));
    seeds.Add(Byte(2) +
              Request(Kind::ApplyTable, Fields(TApplyTableRequest{WireNames::Table::Schedule, scheduleRow})));
    seeds.Add(Byte(2) +
              Request(Kind::Query, Fields(TQueryRequest{QStringLiteral("GetUserInfo"), {Variant(1)}})));
    seeds.Add(Byte(1) + Request(Kind::Logout, {}));
    // The only seed of this folder that starts with 0 and the only one that sends a Login; the
    // others leave that request out and name an account class from 1 to 4.
    seeds.Add(Byte(0) +
              Request(Kind::Login, Fields(TLoginRequest{QStringLiteral("fuzz4"), QStringLiteral("vale")})));
    // 0x84 is the top bit, which announces raw frames, together with a 4 in the low bits. What
    // follows comes from EncodeFrame with request ids of its own, 2 and 3, and not in the short
    // form that Request writes.
    seeds.Add(Byte(0x84) + Byte(7) + EncodeFrame(Kind::LoadObjects, 2, {}) +
              EncodeFrame(TLoadTableRequest{WireNames::Table::Users, {}}, 3));

    // site_objects: kind (0 channel, 1 node, 2 group), component, description length, the
    // description, the params.
    seeds.Folder(QStringLiteral("site_objects"));
    // The index serves as the kind byte because SampleRecords returns the channel, the node and
    // the group in just that order.
    for (int i = 0; i < records.size(); ++i) {
        for (const Variant& description : {Variant::Null(), Variant(QStringLiteral("kirjeldus"))}) {
            // Encoded on its own first, since its length has to stand in front of it.
            const QByteArray d = Encoded([&](TBufferProtocol& b) { b.WriteVariant(description); });
            // The length takes two bytes, low one first, and the high one is fixed at 0. A
            // description must therefore encode to fewer than 256 bytes, which the null and the
            // short word here do.
            seeds.Add(Byte(i) + Byte(SoyalComponentId) + Byte(int(d.size())) + Byte(0) + d +
                      records.at(i).Params);
        }
    }

    // user_info: the payload's index (section, changes, request, card, cards reply, "SetUserInfo"),
    // then the payload.
    {
        // Two groups and two door overrides with differing flags. The ids 7, 9, 21 and 22 come
        // back in the changes below, which alter just what this section shows.
        const TPrivilegeSection section{{{7, true, true, true}, {9, false, false, true}},
                                        {{21, TPrivilegeOverride::Deny, false, false, true},
                                         {22, TPrivilegeOverride::Allow, true, true, false}}};
        const TPrivilegeChanges changes{{{7, PrivilegeState::NowOwn}, {9, PrivilegeState::Removed}},
                                        {{21, RowChange::Changed, 1}, {22, RowChange::Removed, 0}}};
        TUserCard card;
        card.Id = 1;
        card.Code = QStringLiteral("1234");
        card.Number = Variant(QStringLiteral("101001"));
        card.Inception = Variant::FromDateTime(DateTimeUtil::EncodeDate(2025, 1, 1));
        card.Expiration = Variant::Null();
        card.Notes = Variant(QStringLiteral("märkus"));
        card.Privileges = section;
        // Copied after the privileges are set, so the two cards of the reply differ only in id and
        // code. Fields set on card below this line would not reach the copy.
        TUserCard hidden = card;
        hidden.Id = 2;
        hidden.Code = HiddenCardCode;
        TCardChange added;
        added.CardId = Variant::Null();
        added.Change = RowChange::Added;
        added.Code = QStringLiteral("5860");
        added.Number = Variant(QStringLiteral("101009"));
        added.Inception = Variant::Null();
        added.Expiration = Variant::Null();
        added.Notes = Variant::Null();
        added.Privileges = changes;
        // A removal names the card and nothing more; the other fields stay as the type sets them.
        TCardChange removed;
        removed.CardId = Variant(2);
        removed.Change = RowChange::Removed;
        // The kind of change is left at its default here, and only the card's id and the
        // privileges are given.
        TCardChange privilegesOnly;
        privilegesOnly.CardId = Variant(1);
        privilegesOnly.Privileges = changes;
        seeds.Folder(QStringLiteral("user_info"));
        seeds.Add(Byte(0) + Encoded([&](TBufferProtocol& b) { section.Write(b); }));
        seeds.Add(Byte(1) + Encoded([&](TBufferProtocol& b) { changes.Write(b); }));
        seeds.Add(Byte(2) + Encoded([](TBufferProtocol& b) { TGetUserInfoRequest{1, false, {}}.Write(b); }));
        // The second form of the request, with the flag set and a list: 1 and 2 are also the ids
        // of the two cards above.
        seeds.Add(Byte(2) + Encoded([](TBufferProtocol& b) {
                      TGetUserInfoRequest{1, true, {1, 2}}.Write(b);
                  }));
        seeds.Add(Byte(3) + Encoded([&](TBufferProtocol& b) { card.Write(b); }));
        seeds.Add(Byte(4) + Encoded([&](TBufferProtocol& b) { TUserCardsReply{{card, hidden}}.Write(b); }));
        // A new card, a removed one and one with other privileges in a single request, so three
        // differently filled changes are read one after another.
        seeds.Add(Byte(5) + Encoded([&](TBufferProtocol& b) {
                      TSetUserInfoRequest{1, {added, removed, privilegesOnly}}.Write(b);
                  }));
    }
    {
        // access_commands: the type's index (as fuzz/access_commands.cpp lists them), then its bytes.
        seeds.Folder(QStringLiteral("access_commands"));
        // The index names the message type and not the seed, which is why some numbers come twice
        // below, with a success and a failure or with optional values given and left out. It must
        // match the type passed beside it, as nothing here checks the pair.
        const auto add = [&](int index, const auto& message) {
            seeds.Add(Byte(index) + Encoded([&](TBufferProtocol& b) { message.Write(b); }));
        };
        add(0, TUploadSettingsCommand{2, 1});
        add(1, TUploadGroupsCommand{1, 3});
        add(2, TChannelCommand{-1});
        add(3, TUploadUserCommand{1, true});
        add(4, TUploadUserReply{true, false, {}});
        add(4, TUploadUserReply{false, true, QStringLiteral("Kaarte 101001 ei saa laadida")});
        add(5, TUploadUsersCommand{1, false, 2});
        add(6, TUploadUsersReply{true, {}});
        add(6, TUploadUsersReply{false, QStringLiteral("uks ei vasta")});
        add(7, TGeneratePinReply{1234});
        add(8, TSetDoorStateCommand{2, 0, Variant(5)});
        add(8, TSetDoorStateCommand{2, 3, Variant()});
        add(9, TSetAllDoorsStateCommand{4, Variant(0), true});
        // Runs over the sub-commands by value, both ends included. One numbered after
        // ChangePasswords gets a seed only when the upper end is moved.
        for (quint8 sub = NodeUtility::ClearEvents; sub <= NodeUtility::ChangePasswords; ++sub)
            add(10, TNodeUtilitiesCommand{2, sub});
        add(11, TPresentCardCommand{2, QStringLiteral("101002"), CardDirection::Out});
        add(12, TPresentCardReply{41, 202});
        add(13, TDesfireSetupFields{QStringLiteral("0A-1B-2C"),
                                    QStringLiteral("00-11-22-33-44-55-66-77-88-99-AA-BB-CC-DD-EE-FF")});
        add(13, TDesfireSetupFields{});
        // The ChangeBit shares a field with the number it applies to. The three fields show the
        // bit with a number, a plain zero and the bit with zero, so a zero occurs both with and
        // without it.
        add(14, TChangePasswordsFields{TChangePasswordsFields::ChangeBit | 123456u, 0,
                                       TChangePasswordsFields::ChangeBit});
        add(15, TChannelResult{1, false, 0, QStringLiteral("kanal ei vasta")});
        add(16, TChangePasswordsReply{
                    {{1, true, 3, {}}, {2, false, 0, QStringLiteral("kanal on välja lülitatud")}}});
        add(17, TSearchNetCommand{1, true, 0, 0});
        add(17, TSearchNetCommand{1, false, 0, 0});
        add(18, TSearchNetReply{true, {}});
        add(18, TSearchNetReply{false, {{1, 0, 3}, {1, 1, 33}, {1, 9, 51}, {2, 0, 134}}});
    }
    {
        // node_utilities: the channel (0: all), the sub-command (even 3, odd 4), then its fields.
        seeds.Folder(QStringLiteral("node_utilities"));
        // The target writes the command's header itself, so a seed holds only the fields after it.
        // Only the parity of sub counts there: 0 leads to the DESFire setup and 1 to the password
        // change, and the type of the fields has to suit it.
        const auto add = [&](int channel, int sub, const auto& fields) {
            seeds.Add(Byte(channel) + Byte(sub) + Encoded([&](TBufferProtocol& b) { fields.Write(b); }));
        };
        // The channel byte is a position and not an id, since the target takes it modulo the
        // number of channels. On a site with two channels, 1 picks the second, 2 the first and 3
        // the second again.
        add(1, 0,
            TDesfireSetupFields{QStringLiteral("0A-1B-2C"),
                                QStringLiteral("00-11-22-33-44-55-66-77-88-99-AA-BB-CC-DD-EE-FF")});
        add(2, 0, TDesfireSetupFields{});
        // Zero is the exception to that rule: the target turns it into channel -1, which stands
        // for all of them.
        add(0, 1, TChangePasswordsFields{TChangePasswordsFields::ChangeBit | 654321u, 0, 0});
        add(3, 1,
            TChangePasswordsFields{0, TChangePasswordsFields::ChangeBit | 1234u,
                                   TChangePasswordsFields::ChangeBit | 9});
    }
    {
        // import_cards: the type's index (as fuzz/import_cards.cpp lists them), then its bytes.
        seeds.Folder(QStringLiteral("import_cards"));
        TImportCardRow row;
        row.FirstName = QStringLiteral("Mari");
        row.LastName = QStringLiteral("Tamm");
        row.Email = Variant(QStringLiteral("mari@example.org"));
        row.DepartmentId = Variant(3);
        row.PhoneNumber = Variant::Null();
        row.Occupation = Variant(QStringLiteral("Valvur"));
        row.EmployeeNumber = Variant(QStringLiteral("E-17"));
        row.CardNumber = QStringLiteral("101001");
        row.CardCode = Variant(5860);
        row.Inception = Variant::FromDateTime(DateTimeUtil::EncodeDate(2025, 1, 1));
        row.Expiration = Variant::Null();
        row.AccessMode = Variant(4);
        // Taken once the first row is complete, so the second differs only in being marked as not
        // valid and in a card number written with a colon.
        TImportCardRow second = row;
        second.Valid = false;
        second.CardNumber = QStringLiteral("00101:00002");
        seeds.Add(Byte(0) + Encoded([&](TBufferProtocol& b) {
                      TImportCardsCommand{{row, second}}.Write(b);
                  }));
        seeds.Add(Byte(1) + Encoded([](TBufferProtocol& b) {
                      TImportCardsReply{{{0, QStringLiteral("UNQ_ACCESS_CARDS_NUMBER")},
                                         {1, QStringLiteral("CHK_ACCESS_CARDS_NUMBER")}}}
                          .Write(b);
                  }));
        // The command's payload in command_payloads carries false, so between the two folders both
        // values are seen.
        seeds.Add(Byte(2) + Encoded([](TBufferProtocol& b) { TEndCardBatchCommand{true}.Write(b); }));
        seeds.Add(Byte(3) + Encoded([](TBufferProtocol& b) { TEndCardBatchReply{1000}.Write(b); }));
    }
    {
        // service_query: a query request with each form of parameters.
        seeds.Folder(QStringLiteral("service_query"));
        // Nothing is put in front of the fields here, unlike in the folders above, so the first
        // byte of a seed already belongs to the request.
        const auto add = [&](QLatin1StringView name, const QList<Variant>& params) {
            seeds.Add(Fields(TQueryRequest{QString(name), params}));
        };
        // One template serves both requests: its whole content is sent to be added, and its name
        // alone to be removed.
        TGroupDoorTemplate office;
        office.Name = QStringLiteral("Kontor");
        office.Floors = 3;
        office.Times.fill(DateTimeUtil::EncodeTime(8, 0));
        add(WireNames::Query::ListGroupDoorTemplates, TListGroupDoorTemplatesQuery{}.Params());
        add(WireNames::Query::AddGroupDoorTemplate, office.AddParams());
        add(WireNames::Query::RemoveGroupDoorTemplate, TRemoveGroupDoorTemplateQuery{office.Name}.Params());
        add(WireNames::Query::FindUserByCard, TFindUserByCardQuery{QStringLiteral("101001")}.Params());
        add(WireNames::Query::ChannelCardCounts, TChannelCardCountsQuery{}.Params());
        // The same query as the line before, now with a channel named, so the parameter is seen
        // both left out and given.
        add(WireNames::Query::ChannelCardCounts, TChannelCardCountsQuery{1}.Params());
        add(WireNames::Query::AnalyzeCardEvent, TLogRecordQuery{41}.Params());
        TCardEventFacts refused;
        refused.UserValid = true;
        refused.CardPermission = Variant(4);
        refused.GroupPermission = Variant(1);
        refused.GroupTimezone = Variant(0);
        // Column names and row are both taken from TCardEventFacts, which keeps them in the same
        // order when a fact is added.
        seeds.Add(Fields(TQueryResult{1, TCardEventFacts::Columns, refused.Row()}));
    }
    {
        // map_file: the reader's index (file, sections, store request, list reply, links request,
        // links reply), then its bytes.
        TMapDocument map;
        // This map belongs to the block and hides the one the command seeds were made from, so
        // changes here leave those alone.
        map.Width = 800000;
        map.Height = 600000;
        map.Layers = {{QStringLiteral("Kiht 1"), true, {{QStringLiteral("Selectable"), 1}}},
                      {QStringLiteral("Doors"), true, {{QStringLiteral("Protected"), 1}}}};
        // The four properties hold a text, a number, a truth value and bytes, one for each form of
        // value the reader has to tell apart.
        map.Controls = {{QStringLiteral("TAccessDoor"),
                         {{QStringLiteral("Name"), QStringLiteral("D1")},
                          {QStringLiteral("Left"), 12000},
                          {QStringLiteral("Visible"), true},
                          {QStringLiteral("Picture"), QByteArray("<svg/>")}}}};
        TMemoryStream sections;
        TMemoryStream body;
        // The target reads one byte of a found section and then asks for a picture of the size
        // less one. This is that byte, and without it the picture would start one byte too early.
        body.WriteByte(1);
        InjectPicture(body, QByteArray("<svg/>"));
        // The header states the size of the body, so the body is finished first. The target looks
        // for sections 0, 37, 74 and so on in steps of 37; a section with a number between those
        // steps would not be found.
        WriteSectionHeader(sections, 37, body.Size());
        sections.WriteBytes(body.Data());
        map.PluginSections = sections.Data();
        seeds.Folder(QStringLiteral("map_file"));
        seeds.Add(Byte(0) + map.ToBytes());
        seeds.Add(Byte(1) + sections.Data());
        seeds.Add(Byte(2) + Encoded([&](TBufferProtocol& b) {
                      MapWire::TMapStoreRequest{0, 0, QStringLiteral("Peamaja"), map.ToBytes()}.Write(b);
                  }));
        // The target has no case for 3, so this reply reaches its reader through the default
        // branch.
        seeds.Add(
            Byte(3) + Encoded([](TBufferProtocol& b) {
                MapWire::TMapListReply{{{1, QStringLiteral("Peamaja")}, {2, QStringLiteral("Ladu")}}}.Write(
                    b);
            }));
        seeds.Add(Byte(4) + Encoded([](TBufferProtocol& b) {
                      MapWire::TMapLinksRequest{{3, 4, 9}}.Write(b);
                  }));
        seeds.Add(
            Byte(5) + Encoded([](TBufferProtocol& b) {
                MapWire::TMapLinksReply{{{3, 1, QStringLiteral("Fuajee uks")}, {9, 2, QString()}}}.Write(b);
            }));
        // The check of a stored map: a door on a layer the map lacks, a state past its items, a
        // property of the wrong kind, a class no one registers; then pictures for the decoder.
        TMapDocument noLayer = map;
        // Removes "Doors", which stands last, and leaves the other layer and the door itself. A
        // layer added behind it would change which one goes here.
        noLayer.Layers.removeLast();
        seeds.Add(Byte(0) + noLayer.ToBytes());
        TMapDocument kinds = map;
        kinds.Controls[0].Props.append({QStringLiteral("State"), 8});
        // The Link is text here, where the map of the command seeds gives a number.
        kinds.Controls[0].Props.append({QStringLiteral("Link"), QStringLiteral("7")});
        seeds.Add(Byte(0) + kinds.ToBytes());
        TMapDocument foreign = map;
        // Only the class name changes; the properties stay those of a door.
        foreign.Controls[0].ClassName = QStringLiteral("TWall");
        seeds.Add(Byte(0) + foreign.ToBytes());
        TMapDocument pictured = map;
        pictured.Background = QByteArray::fromBase64("iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAFklEQVR"
                                                     "4nGNgYPj/n4GB4f9/BgYGBgAl+wT8ot8RhwAAAABJRU5ErkJggg==");
        seeds.Add(Byte(0) + pictured.ToBytes());
        // The same picture without a map around it, so it is tried both as a map's background and
        // by the picture check directly.
        seeds.Add(Byte(6) + pictured.Background);
        seeds.Add(Byte(6) +
                  QByteArray("<?xml version=\"1.0\"?><svg xmlns=\"http://www.w3.org/2000/svg\"><g/></svg>"));
        // The length is given because the bytes contain zeros, and a QByteArray made from the bare
        // literal would end at the first of them. The 20 bytes are the start of a JPEG file, with
        // no image data behind it.
        seeds.Add(Byte(6) +
                  QByteArray("\xff\xd8\xff\xe0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 20));
        // The signature of a bitmap file and then only zeros, 54 bytes in all, so the header can
        // be recognised but gives a picture of no width and no height.
        seeds.Add(Byte(6) + QByteArray("BM") + QByteArray(52, '\0'));
    }
    {
        // door_timezone: the times no day has, beside the seeds found by fuzzing.
        seeds.Extend(QStringLiteral("door_timezone"), QStringLiteral("nonfinite"));
        const double odd[] = {std::numeric_limits<double>::quiet_NaN(),
                              std::numeric_limits<double>::infinity(),
                              -std::numeric_limits<double>::infinity(),
                              1e300,
                              -0.25,
                              -1e300};
        for (const double t : odd) {
            // Each value starts from a sound week of 06:00 to 18:00, a quarter and three quarters
            // of a day. Only the start of one day is then replaced, so nothing else in the record
            // can be the reason for a refusal.
            TStdTimezone zone = TStdTimezone::EveryDay(0.25, 0.75);
            zone.SetDay(3, t, 0.75);
            TMemoryStream record;
            zone.Write(record);
            // Two seeds for each of the six values, 12 in all. They differ in the node and in the
            // flag after the first one, which is set for node 4 alone.
            for (const qint32 node : {3, 4}) {
                TBufferProtocol b;
                TDoorTimezoneCommand{node, true, node == 4, true, record.Data()}.Write(b);
                seeds.Add(b.Data());
            }
        }
        // A record of the AR725E's size of not-a-number throughout.
        QByteArray nan(TDoorTimezoneCommand::Ar725ERecordSize, '\0');
        const double n = std::numeric_limits<double>::quiet_NaN();
        // Copies eight bytes at a time and stops before a piece that would not fit, so a size that
        // is no multiple of eight would keep zeros at its end. Copying also avoids writing doubles
        // to a place that may not be aligned for them.
        for (qsizetype at = 0; at + 8 <= nan.size(); at += 8)
            std::memcpy(nan.data() + at, &n, 8);
        TBufferProtocol b;
        TDoorTimezoneCommand{5, true, false, true, nan}.Write(b);
        seeds.Add(b.Data());
    }
    {
        // schedule_rows: the account byte, then a change batch of the Schedule table: USER_ID, ID,
        // DOOR_ID, ZONE_TYPE, START_TIME, END_TIME, DESCRIPTION.
        seeds.Folder(QStringLiteral("schedule_rows"));
        const TDateTime day = DateTimeUtil::EncodeDate(2027, 1, 1);
        // The layout of Changes with any number of rows, each with its own code: the count, then
        // code and values row by row. The count is taken from the list, so it cannot disagree with
        // what follows.
        const auto batch = [](const QList<QPair<quint8, QList<Variant>>>& rows) {
            return Encoded([&](TBufferProtocol& b) {
                b.WriteInt(qint32(rows.size()));
                for (const auto& [code, row] : rows) {
                    b.WriteByte(code);
                    for (const Variant& v : row)
                        b.WriteVariant(v);
                }
            });
        };
        // Puts the columns in the table's order and fixes USER_ID at 2, so a seed names only what
        // it varies.
        const auto period = [&](Variant id, Variant door, Variant zone, Variant from, Variant to,
                                Variant text) {
            return QList<Variant>{Variant(qint64(2)), id, door, zone, from, to, text};
        };
        // A quarter and three quarters of the day, from 06:00 to 18:00; most seeds below use this
        // sound pair, so the one odd value stands out.
        const Variant from = Variant::FromDateTime(day + 0.25);
        const Variant to = Variant::FromDateTime(day + 0.75);
        const Variant text(QStringLiteral("Suletud"));
        // The same codes stand as bare numbers in the calls of Changes above: 2 for the new user,
        // department and period, 3 for the changed group.
        const quint8 added = 2;
        const quint8 changed = 3;
        const quint8 removed = 1;
        seeds.Add(Byte(2) + batch({{added, period(Variant(), Variant(5), Variant(4), from, to, text)}}));
        // Sent by account 3 while both rows still name user 2, so sender and owner differ. The
        // second row also leaves the description null.
        seeds.Add(Byte(3) + batch({{added, period(Variant(), Variant(5), Variant(3), from, to, text)},
                                   {added, period(Variant(), Variant(6), Variant(4), from, to, Variant())}}));
        seeds.Add(Byte(2) + batch({{changed, period(Variant(1), Variant(5), Variant(4), from, to, text)}}));
        // Only the id matters to a removal, but the other columns are still written as nulls,
        // because the batch has no column count by which a shorter row could be known.
        seeds.Add(Byte(2) + batch({{removed, period(Variant(1), Variant(), Variant(), Variant(), Variant(),
                                                    Variant())}}));
        // What the attacks stored: a door id beyond 32 bits, a chosen id at the top, times of no
        // day, a description past its limit.
        seeds.Add(Byte(2) + batch({{added, period(Variant(), Variant((qint64(1) << 32) + 5), Variant(4), from,
                                                  to, text)}}));
        // The largest id the target's own check allows: it counts a row as bad only above
        // 2147483647. Stored as asked, it would leave no 32-bit id above it.
        seeds.Add(Byte(2) +
                  batch({{added, period(Variant(2147483647), Variant(5), Variant(4), from, to, text)}}));
        seeds.Add(
            Byte(2) +
            batch({{added, period(Variant(), Variant(5), Variant(4),
                                  Variant::FromDateTime(std::numeric_limits<double>::infinity()),
                                  Variant::FromDateTime(-std::numeric_limits<double>::infinity()), text)}}));
        // Not-a-number compares false with everything, so a test that only asks whether a time is
        // too small or too large does not catch it. The end is an ordinary time, which leaves the
        // start as the one odd value.
        seeds.Add(Byte(2) +
                  batch({{added, period(Variant(), Variant(5), Variant(4),
                                        Variant::FromDateTime(std::numeric_limits<double>::quiet_NaN()), to,
                                        text)}}));
        // The 201 is written out and not taken from TServerTables::ScheduleDescriptionLength, so
        // it has to be raised along with that limit to stay beyond it.
        seeds.Add(Byte(2) + batch({{added, period(Variant(), Variant(5), Variant(4), from, to,
                                                  Variant(QString(201, QLatin1Char('x'))))}}));
        // Door 5 again, but as text. After a batch is stored, the target asks for the type of
        // door_id as well as its range.
        seeds.Add(Byte(2) + batch({{added, period(Variant(), Variant(QStringLiteral("5")), Variant(4), from,
                                                  to, text)}}));
    }
    {
        // floor_plan: plans within the budget (gradients, a shape used again, a raster picture
        // inline), compressed and not, and plans at its edges: references beyond the drawing, an
        // inflation beyond the budget, stops taken over from another gradient.
        const QByteArray head =
            R"s(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" )s"
            R"s(width="120" height="80" viewBox="0 0 120 80">)s";
        const QByteArray png = QByteArray::fromBase64("iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAEElEQV"
                                                      "R4nGP4z8AARAwQCgAf7gP9i18U1AAAAABJRU5ErkJggg==");
        // The raw strings need a delimiter of their own, because the drawing contains a closing
        // bracket followed by a quote, as in url(#g)", and that would end a plain raw string.
        const QByteArray plan =
            head +
            R"s(<defs><linearGradient id="g"><stop offset="0" stop-color="#0f0"/><stop offset="1" stop-color="#00f"/>)s"
            R"s(</linearGradient><radialGradient id="h" xlink:href="#g"/><rect id="r" width="40" height="40"/></defs>)s"
            R"s(<use href="#r" fill="url(#g)"/><use x="40" xlink:href="#r" style="fill:url(#h)"/>)s"
            R"s(<style>rect{stroke:#333}</style><path d="M10 70L110 70" stroke="#000"/>)s"
            R"s(<image x="80" width="40" height="40" href="data:image/png;base64,)s" +
            png.toBase64() + "\"/></svg>";
        seeds.Folder(QStringLiteral("floor_plan"));
        seeds.Add(plan);
        // The same plan as the seed before, so the compressed and the plain form should lead to
        // the same drawing.
        seeds.Add(Gzip(plan));
        seeds.Add(head + R"s(<image width="9" height="9" href="file:///etc/hostname"/></svg>)s");
        seeds.Add(
            head +
            R"s(<rect width="9" height="9" fill="url(other.svg#g)"/><style>@import url(x.css);</style></svg>)s");
        // The comment holds 102400 spaces, which compress to very little: a small seed that opens
        // out to more than 100 KB, nearly none of it drawing.
        seeds.Add(Gzip(head + "<!--" + QByteArray(100 * 1024, ' ') + "--></svg>"));
        QByteArray stops = head + R"s(<linearGradient id="s">)s";
        for (int i = 0; i < 30; ++i)
            stops += R"s(<stop offset="0.5"/>)s";
        // The second gradient has no stops and refers to the first, and the third refers to the
        // second. If each takes over the 30 stops, the short text stands for 90.
        stops +=
            R"s(</linearGradient><linearGradient id="t" xlink:href="#s"/><linearGradient xlink:href="#t"/></svg>)s";
        seeds.Add(stops);
        // The spaces push the markup back, so a look at the first 600 bytes finds nothing of the
        // drawing.
        seeds.Add(QByteArray(600, ' ') + plan);
        // A raster picture with no drawing around it, the same bytes that the plan carries inline.
        seeds.Add(png);
    }
    {
        // link_caps: what a service sends while a load waits, for the link's first request (id 1).
        QList<TObjectRecord> few = records.mid(0, 3);
        // The end of the list says how many objects were sent, so the 3 has to match the records
        // in few. It answers request 1, as the object lists below do, while the status and the
        // event carry no request id.
        const QByteArray end =
            Link::EncodeFrame(Link::TReply::Success(Link::Fields(Link::TObjectListEnd{3})), 1);
        Link::TLogEvent log;
        log.RecordId = 7;
        log.EventCode = 5;
        log.ObjectId = few.value(0).Id;
        log.Text = QStringLiteral("Uks avati");
        const QByteArray status =
            Link::EncodeFrame(Link::TStatusBatch{{{few.value(0).Id, 23, QByteArray("\x01\x02", 2)}}});
        seeds.Folder(QStringLiteral("link_caps"));
        seeds.Add(Link::EncodeFrame(Link::TObjectList{few}, 1) + end);
        // The list comes in two parts, two records and then one, which make up the three that the
        // end announces. A status, an event and the end of the events come in between, so the load
        // has to go on across frames that are not its answer.
        seeds.Add(Link::EncodeFrame(Link::TObjectList{few.mid(0, 2)}, 1) + status + Link::EncodeFrame(log) +
                  Link::EncodeFrame(Link::TObjectList{few.mid(2)}, 1) +
                  Link::EncodeFrame(Link::Kind::EventsDone, 0, {}) + end);
        // Forty statuses arrive before the first part of the answer, so they gather while the load
        // is still waiting.
        QByteArray flood;
        for (int i = 0; i < 40; ++i)
            flood += status;
        seeds.Add(flood + Link::EncodeFrame(Link::TObjectList{few}, 1) + end);
        // Thirty lists of three records, 90 in all, and no end behind them, so the load is never
        // told that it is complete.
        QByteArray endless;
        for (int i = 0; i < 30; ++i)
            endless += Link::EncodeFrame(Link::TObjectList{few}, 1);
        seeds.Add(endless);
    }
    // Add ends the program when a file cannot be written, so this line is reached only if none
    // failed.
    std::printf("seeds written to %s\n", argv[1]);
    return 0;
}
