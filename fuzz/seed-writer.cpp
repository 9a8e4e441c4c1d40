// Writes the seeds of the link and service targets with the project's own message types, so that
// every seed is what a host or the service really sends: seed-writer SEEDS_FOLDER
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

namespace {

using namespace Link;

QByteArray Byte(int value) {
    return QByteArray(1, char(value));
}

template <class F> QByteArray Encoded(F&& write) {
    TBufferProtocol b;
    write(b);
    return b.Data();
}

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

QList<TObjectRecord> SampleRecords() {
    TCustomChannel channel;
    channel.SetChannelType(1);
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

QByteArray StatusRecord() {
    TCustomNode node;
    return Encoded([&](TBufferProtocol& b) { node.WriteStatus(b); });
}

// The commands' payloads, in the order of TCommandHandlers::Names().
QList<QByteArray> CommandPayloads() {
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
            TNodeUtilitiesCommand{2, NodeUtility::Restart}.Write(b);
        }),
        Encoded([](TBufferProtocol& b) {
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
            card.Privileges.Groups = {{17, PrivilegeState::Own}};
            card.Privileges.Overrides = {{4, RowChange::Added, TPrivilegeOverride::Allow}};
            TSetUserInfoRequest{1, {card}}.Write(b);
        }),
    };
}

// One change of a table row: code, then one variant per column.
QByteArray Changes(quint8 code, const QList<Variant>& row) {
    return Encoded([&](TBufferProtocol& b) {
        b.WriteInt(1);
        b.WriteByte(code);
        for (const Variant& v : row)
            b.WriteVariant(v);
    });
}

TServiceInfo SampleInfo() {
    TServiceInfo info;
    info.ServerVersion = DateTimeUtil::EncodeDate(2025, 3, 3);
    info.DatabaseVersion = DateTimeUtil::EncodeDate(2025, 1, 1);
    return info;
}

class TSeeds {
public:
    explicit TSeeds(const QString& root) : m_root(root) {}

    void Folder(const QString& name) {
        m_folder = m_root + QLatin1Char('/') + name;
        QDir(m_folder).removeRecursively();
        QDir().mkpath(m_folder);
        m_count = 0;
    }
    void Add(const QByteArray& data) {
        QFile f(m_folder + QStringLiteral("/seed%1").arg(m_count++, 2, 10, QLatin1Char('0')));
        if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(f.fileName()));
            std::exit(1);
        }
    }

private:
    QString m_root;
    QString m_folder;
    int m_count = 0;
};

// A request as the session target takes it: Byte kind, Word length, the fields.
QByteArray Request(Kind kind, const QByteArray& fields) {
    QByteArray r = Byte(int(kind));
    r += Byte(int(fields.size() & 0xFF)) + Byte(int(fields.size() >> 8));
    return r + fields;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: seed-writer SEEDS_FOLDER\n");
        return 2;
    }
    TSeeds seeds(QString::fromLocal8Bit(argv[1]));
    const QList<TObjectRecord> records = SampleRecords();
    const QStringList commands = {WireNames::Command::UploadSettings,  WireNames::Command::UploadGroups,
                                  WireNames::Command::UploadHolidays,  WireNames::Command::UploadUser,
                                  WireNames::Command::UploadUsers,     WireNames::Command::UploadCancel,
                                  WireNames::Command::SetDoorState,    WireNames::Command::SetAllDoorsState,
                                  WireNames::Command::GeneratePin,     WireNames::Command::NodeUtilities,
                                  WireNames::Command::SetDoorTimezone, WireNames::Command::GetUserInfo,
                                  WireNames::Command::SetUserInfo};
    const QList<QByteArray> payloads = CommandPayloads();
    const QByteArray userRow = Changes(2, {Variant(), Variant(QStringLiteral("Mari Maasikas")), Variant(),
                                           Variant(QStringLiteral("Ladu")), Variant(true), Variant(1)});
    const QByteArray groupRow =
        Changes(3, {Variant(1), Variant(QStringLiteral("Töötajad")), Variant::Null()});
    const TDateTime day = DateTimeUtil::EncodeDate(2027, 1, 1);
    const QByteArray scheduleRow =
        Changes(2, {Variant(qint64(2)), Variant(), Variant(5), Variant(4), Variant::FromDateTime(day),
                    Variant::FromDateTime(day + 0.5), Variant(QStringLiteral("Suletud"))});

    TAccessInfo access;
    TQueryResult rows;
    TTableReply table;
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
    event.TextTemplate = QStringLiteral("Kaart %s: tundmatu kaart");
    event.TextArgument = QStringLiteral("00012:34567");
    TLogEvent networkError;
    networkError.RecordId = 9;
    networkError.ComponentId = SoyalComponentId;
    networkError.EventCode = 266;
    networkError.Text = QStringLiteral("Võrgu viga: Peauks");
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
            WriteVariantList(b, {Variant(1), Variant::Null(), Variant(true)});
        }),
    };
    seeds.Folder(QStringLiteral("link_messages"));
    for (int i = 0; i < messages.size(); ++i)
        seeds.Add(Byte(i) + messages.at(i));
    seeds.Add(Byte(6) +
              Fields(TReply::Refusal(QStringLiteral("EVeskoraReplyError"), QStringLiteral("Keelatud"))));
    seeds.Add(Byte(21) + Fields(TApplyTableReply{{7, 8}}));
    seeds.Add(Byte(14) + Fields(networkError));

    // frame_reader: a chunk size, then a stream of frames of both directions.
    QByteArray stream;
    for (const QByteArray& fields : messages.mid(0, 6))
        stream += EncodeFrame(Kind::Command, 1, fields);
    stream += EncodeFrame(TStatusBatch{{{2, 23, StatusRecord()}}});
    stream += EncodeFrame(Kind::EventsDone, 0, {});
    seeds.Folder(QStringLiteral("frame_reader"));
    for (int chunk : {0, 3, 63})
        seeds.Add(Byte(chunk) + stream);

    // The map commands: a map of the seeds' own, one cut short, and the demo's first map.
    TMapDocument map;
    map.Width = 100000;
    map.Height = 50000;
    map.Layers = {{QStringLiteral("Doors"), true, {}}};
    map.Controls = {{QStringLiteral("TAccessDoor"),
                     {{QStringLiteral("Name"), QStringLiteral("Uks")}, {QStringLiteral("Link"), 2}}}};
    const QByteArray mapBytes = map.ToBytes();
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
    for (int i = 0; i < payloads.size(); ++i)
        seeds.Add(Byte(i) + payloads.at(i));
    // The map commands follow the access component's, in the order of TMapStore::Names().
    const QStringList mapNames = {WireNames::Command::MapList,   WireNames::Command::MapLoad,
                                  WireNames::Command::MapStore,  WireNames::Command::MapRename,
                                  WireNames::Command::MapDelete, WireNames::Command::MapLinks};
    for (const auto& [name, payload] : mapCommands)
        seeds.Add(Byte(int(payloads.size() + mapNames.indexOf(QString(name)))) + payload);

    // service_session: an account class, then requests; or raw frames with the top bit set.
    QByteArray session;
    session += Request(Kind::LoadObjects, {});
    for (const QLatin1StringView t : {WireNames::Table::Users, WireNames::Table::UserGroups,
                                      WireNames::Table::IOLinks, WireNames::Table::Schedule})
        session += Request(Kind::LoadTable, Fields(TLoadTableRequest{t, {}}));
    seeds.Folder(QStringLiteral("service_session"));
    for (int accountClass = 1; accountClass <= 4; ++accountClass)
        seeds.Add(Byte(accountClass) + session);
    for (int i = 0; i < payloads.size(); ++i)
        seeds.Add(Byte(4) + Request(Kind::Command, Fields(TCommandRequest{commands.at(i), payloads.at(i)})));
    for (const TObjectRecord& r : records) {
        seeds.Add(Byte(3) + Request(Kind::StoreObject, Fields(TStoreObjectRequest{4, r})));
        seeds.Add(Byte(3) + Request(Kind::StoreObject, Fields(TStoreObjectRequest{1, r})));
    }
    for (const auto& [name, payload] : mapCommands)
        seeds.Add(Byte(3) + Request(Kind::Command, Fields(TCommandRequest{QString(name), payload})));
    seeds.Add(Byte(4) +
              Request(Kind::ApplyTable, Fields(TApplyTableRequest{WireNames::Table::Users, userRow})));
    seeds.Add(Byte(4) +
              Request(Kind::ApplyTable, Fields(TApplyTableRequest{WireNames::Table::UserGroups, groupRow})));
    seeds.Add(Byte(2) +
              Request(Kind::ApplyTable, Fields(TApplyTableRequest{WireNames::Table::Schedule, scheduleRow})));
    seeds.Add(Byte(2) +
              Request(Kind::Query, Fields(TQueryRequest{QStringLiteral("GetUserInfo"), {Variant(1)}})));
    seeds.Add(Byte(1) + Request(Kind::Logout, {}));
    seeds.Add(Byte(0) +
              Request(Kind::Login, Fields(TLoginRequest{QStringLiteral("fuzz4"), QStringLiteral("vale")})));
    seeds.Add(Byte(0x84) + Byte(7) + EncodeFrame(Kind::LoadObjects, 2, {}) +
              EncodeFrame(TLoadTableRequest{WireNames::Table::Users, {}}, 3));

    // site_objects: kind (0 channel, 1 node, 2 group), component, description length, the
    // description, the params.
    seeds.Folder(QStringLiteral("site_objects"));
    for (int i = 0; i < records.size(); ++i) {
        for (const Variant& description : {Variant::Null(), Variant(QStringLiteral("kirjeldus"))}) {
            const QByteArray d = Encoded([&](TBufferProtocol& b) { b.WriteVariant(description); });
            seeds.Add(Byte(i) + Byte(SoyalComponentId) + Byte(int(d.size())) + Byte(0) + d +
                      records.at(i).Params);
        }
    }

    // user_info: the payload's index (section, changes, request, card, cards reply, "SetUserInfo"),
    // then the payload.
    {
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
        TCardChange removed;
        removed.CardId = Variant(2);
        removed.Change = RowChange::Removed;
        TCardChange privilegesOnly;
        privilegesOnly.CardId = Variant(1);
        privilegesOnly.Privileges = changes;
        seeds.Folder(QStringLiteral("user_info"));
        seeds.Add(Byte(0) + Encoded([&](TBufferProtocol& b) { section.Write(b); }));
        seeds.Add(Byte(1) + Encoded([&](TBufferProtocol& b) { changes.Write(b); }));
        seeds.Add(Byte(2) + Encoded([](TBufferProtocol& b) { TGetUserInfoRequest{1, false, {}}.Write(b); }));
        seeds.Add(Byte(2) + Encoded([](TBufferProtocol& b) {
                      TGetUserInfoRequest{1, true, {1, 2}}.Write(b);
                  }));
        seeds.Add(Byte(3) + Encoded([&](TBufferProtocol& b) { card.Write(b); }));
        seeds.Add(Byte(4) + Encoded([&](TBufferProtocol& b) { TUserCardsReply{{card, hidden}}.Write(b); }));
        seeds.Add(Byte(5) + Encoded([&](TBufferProtocol& b) {
                      TSetUserInfoRequest{1, {added, removed, privilegesOnly}}.Write(b);
                  }));
    }
    {
        // access_commands: the type's index (as fuzz/access_commands.cpp lists them), then its bytes.
        seeds.Folder(QStringLiteral("access_commands"));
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
        for (quint8 sub = NodeUtility::ClearEvents; sub <= NodeUtility::ChangePasswords; ++sub)
            add(10, TNodeUtilitiesCommand{2, sub});
        add(11, TPresentCardCommand{2, QStringLiteral("101002"), CardDirection::Out});
        add(12, TPresentCardReply{41, 202});
    }
    {
        // service_query: a query request with each form of parameters.
        seeds.Folder(QStringLiteral("service_query"));
        const auto add = [&](QLatin1StringView name, const QList<Variant>& params) {
            seeds.Add(Fields(TQueryRequest{QString(name), params}));
        };
        TGroupDoorTemplate office;
        office.Name = QStringLiteral("Kontor");
        office.Floors = 3;
        office.Times.fill(DateTimeUtil::EncodeTime(8, 0));
        add(WireNames::Query::ListGroupDoorTemplates, TListGroupDoorTemplatesQuery{}.Params());
        add(WireNames::Query::AddGroupDoorTemplate, office.AddParams());
        add(WireNames::Query::RemoveGroupDoorTemplate, TRemoveGroupDoorTemplateQuery{office.Name}.Params());
        add(WireNames::Query::FindUserByCard, TFindUserByCardQuery{QStringLiteral("101001")}.Params());
        add(WireNames::Query::ChannelCardCounts, TChannelCardCountsQuery{}.Params());
        add(WireNames::Query::ChannelCardCounts, TChannelCardCountsQuery{1}.Params());
        add(WireNames::Query::AnalyzeCardEvent, TLogRecordQuery{41}.Params());
        TCardEventFacts refused;
        refused.UserValid = true;
        refused.CardPermission = Variant(4);
        refused.GroupPermission = Variant(1);
        refused.GroupTimezone = Variant(0);
        seeds.Add(Fields(TQueryResult{1, TCardEventFacts::Columns, refused.Row()}));
    }
    {
        // map_file: the reader's index (file, sections, store request, list reply, links request,
        // links reply), then its bytes.
        TMapDocument map;
        map.Width = 800000;
        map.Height = 600000;
        map.Layers = {{QStringLiteral("Kiht 1"), true, {{QStringLiteral("Selectable"), 1}}},
                      {QStringLiteral("Doors"), true, {{QStringLiteral("Protected"), 1}}}};
        map.Controls = {{QStringLiteral("TAccessDoor"),
                         {{QStringLiteral("Name"), QStringLiteral("D1")},
                          {QStringLiteral("Left"), 12000},
                          {QStringLiteral("Visible"), true},
                          {QStringLiteral("Picture"), QByteArray("<svg/>")}}}};
        TMemoryStream sections;
        TMemoryStream body;
        body.WriteByte(1);
        InjectPicture(body, QByteArray("<svg/>"));
        WriteSectionHeader(sections, 37, body.Size());
        sections.WriteBytes(body.Data());
        map.PluginSections = sections.Data();
        seeds.Folder(QStringLiteral("map_file"));
        seeds.Add(Byte(0) + map.ToBytes());
        seeds.Add(Byte(1) + sections.Data());
        seeds.Add(Byte(2) + Encoded([&](TBufferProtocol& b) {
                      MapWire::TMapStoreRequest{0, 0, QStringLiteral("Peamaja"), map.ToBytes()}.Write(b);
                  }));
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
    }
    std::printf("seeds written to %s\n", argv[1]);
    return 0;
}
