#include "model/AccessCommon.h"
#include "core/Exceptions.h"
#include "core/SysObjectList.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// SysObjectNotify is told the object and the action but not which list the call came through. A
// counter is therefore registered in one list only, and statusList says which of its two numbers
// to raise.
struct TCounter : ISysObjectListener {
    int changes = 0;
    int status = 0;
    bool statusList = false;
    void SysObjectNotify(TCustomSysObject*, int action) override {
        // Other actions are ignored, so the numbers stand for changes alone.
        if (action != SysObjectAction::Changed) return;
        ++(statusList ? status : changes);
    }
};

// Counts the two kinds of notification of one object.
struct TWatch {
    // Only a reference is kept, so the watched object has to outlive the watch; declaring the
    // watch after the object ensures that. Read the results as changes.changes for parameters and
    // status.status for status.
    TCustomSysObject& object;
    TCounter changes, status;
    explicit TWatch(TCustomSysObject& o) : object(o) {
        status.statusList = true;
        // The object is given the addresses of this watch's own members, so a watch must stay
        // where it was made and must unregister both in its destructor.
        o.AddListener(&changes);
        o.AddStatusListener(&status);
    }
    ~TWatch() {
        object.RemoveListener(&changes);
        object.RemoveStatusListener(&status);
    }
};

// A snapshot of the parameters, or of the status when the flag is set. It is rewound so that it
// can go straight into ReadParams or ReadStatus; once read, it needs another Rewind before it can
// be used again.
TBufferProtocol Written(const TCustomSysObject& o, bool status = false) {
    TBufferProtocol b;
    status ? o.WriteStatus(b) : o.WriteParams(b);
    b.Rewind();
    return b;
}

TGroupDoor Door(int doorId, qint64 floors) {
    TGroupDoor d;
    // Deliberately not -1, so that the tests can see UpdateDoor replace it with the -1 of a new
    // record.
    d.EntryId = 77;
    d.DoorId = doorId;
    d.Floors = floors;
    d.ValidOnHolidays = true;
    for (int i = 0; i < 14; ++i)
        d.Intervals[size_t(i)] = i / 100.0;
    return d;
}

} // namespace

TEST(Channel, NewChannelParamsAndDefaults) {
    TCustomChannel c;
    EXPECT_FALSE(c.Enabled());
    EXPECT_EQ(c.ObjectType(), QStringLiteral("Channel"));
    EXPECT_EQ(c.ObjectTypeName(), QStringLiteral("Kanal"));
    EXPECT_EQ(c.ComponentId(), SoyalComponentId);
    EXPECT_EQ(c.Status(), 1);
    // The record is written by hand, field by field, so this pins the byte layout and not only the
    // default values. Comparing two channels with each other would miss a change of layout.
    TBufferProtocol expected;
    expected.WriteInt(0);
    expected.WriteString(QStringLiteral("1/9600-8-N-1"));
    for (bool b : {true, false, false, false})
        expected.WriteBoolean(b);
    EXPECT_EQ(Written(c).Data(), expected.Data());
}

TEST(Channel, ParamsRoundTripThroughSettersAndMalformedBlobChangesNothing) {
    TCustomChannel a;
    a.SetChannelType(1);
    a.SetAddress(QStringLiteral("192.0.2.10:1621"));
    a.SetPollEvents(false);
    a.SetUnsupervised(true);
    TCustomChannel b;
    TWatch w(b);
    TBufferProtocol blob = Written(a);
    b.ReadParams(blob);
    EXPECT_EQ(b.ChannelType(), 1);
    EXPECT_EQ(b.Address(), QStringLiteral("192.0.2.10:1621"));
    EXPECT_FALSE(b.PollEvents());
    EXPECT_TRUE(b.Unsupervised());
    EXPECT_EQ(w.changes.changes, 4); // one per field that differed

    // Only the last byte is gone, so the type and the address can still be decoded before the read
    // fails. That the address keeps its default shows that nothing is applied until the whole blob
    // has been read.
    TBufferProtocol cut(blob.Data().left(blob.Data().size() - 1));
    TCustomChannel c;
    TWatch wc(c);
    EXPECT_THROW(c.ReadParams(cut), EReadError);
    EXPECT_EQ(c.Address(), QStringLiteral("1/9600-8-N-1"));
    EXPECT_EQ(wc.changes.changes, 0);
}

TEST(Channel, StatusRecordAndInitialStatus) {
    TCustomChannel a;
    a.SetStatus(5);
    a.SetStatusText(QStringLiteral("laeb"));
    a.SetProgress(30);
    a.SetProgressMax(120);
    a.SetStatusFlags(0x21);
    a.SetStatusCode(-3);
    // 30 of 120 is 25 percent. The last line of the test covers a maximum of 0, which must give 0
    // and not a division by zero.
    EXPECT_EQ(a.ProgressPercent(), 25);
    TCustomChannel b;
    TWatch w(b);
    TBufferProtocol rec = Written(a, true);
    b.ReadStatus(rec, 23);
    EXPECT_EQ(Written(b, true).Data(), rec.Data());
    // Each of the six fields differs from its default, so one record gives six notifications, all
    // on the status list.
    EXPECT_EQ(w.status.status, 6);
    EXPECT_EQ(w.changes.changes, 0);

    b.InitStatusProps();
    EXPECT_EQ(b.Status(), 1);
    EXPECT_TRUE(b.StatusText().isEmpty());
    EXPECT_EQ(b.Progress(), 0);
    EXPECT_EQ(b.ProgressMax(), 0);
    EXPECT_EQ(b.StatusFlags(), 0x21); // flags and code are the service's to reset
    EXPECT_EQ(b.StatusCode(), -3);
    // InitStatusProps resets four fields but notifies once, taking the count from 6 to 7.
    EXPECT_EQ(w.status.status, 7);
    EXPECT_EQ(TCustomChannel().ProgressPercent(), 0);
}

TEST(Channel, EveryStatusFieldIsSeenAloneAndItsRepeatIsSilent) {
    const auto base = [](TCustomChannel& c) {
        c.SetStatus(5);
        c.SetStatusText(QStringLiteral("laeb"));
        c.SetProgress(30);
        c.SetProgressMax(120);
        c.SetStatusFlags(0x21);
        c.SetStatusCode(-3);
    };
    // Each case changes one field, several of them by as little as possible. "laec" differs in its
    // last letter, "laeb " has the old text as its beginning, 0xA1 differs from 0x21 in one bit,
    // and 0x7FFFFFFD differs from -3 (0xFFFFFFFD) only in the top bit. A comparison that looks at
    // part of a field would miss one of them.
    const std::pair<const char*, std::function<void(TCustomChannel&)>> cases[] = {
        {"status", [](TCustomChannel& c) { c.SetStatus(6); }},
        {"text", [](TCustomChannel& c) { c.SetStatusText(QStringLiteral("laec")); }},
        {"longer text", [](TCustomChannel& c) { c.SetStatusText(QStringLiteral("laeb ")); }},
        {"no text", [](TCustomChannel& c) { c.SetStatusText(QString()); }},
        {"text of another script", [](TCustomChannel& c) { c.SetStatusText(QStringLiteral("Töötab")); }},
        {"progress", [](TCustomChannel& c) { c.SetProgress(31); }},
        {"progress max", [](TCustomChannel& c) { c.SetProgressMax(-120); }},
        {"flags", [](TCustomChannel& c) { c.SetStatusFlags(0xA1); }},
        {"code", [](TCustomChannel& c) { c.SetStatusCode(0x7FFFFFFD); }},
    };
    for (const auto& [name, change] : cases) {
        SCOPED_TRACE(name);
        TCustomChannel source;
        base(source);
        TCustomChannel c;
        TBufferProtocol first = Written(source, true);
        c.ReadStatus(first, 23);
        // Attached after the first record, so that filling the channel is not counted.
        TWatch w(c);
        change(source);
        const QByteArray changed = Written(source, true).Data();
        // The same bytes are read twice: the first read must notify once and the second not at
        // all, which leaves the count at 1.
        for (int repeat = 0; repeat < 2; ++repeat) {
            TBufferProtocol p(changed);
            c.ReadStatus(p, 23);
            // A record that repeats the current status must still be consumed to its end,
            // otherwise whatever follows it in a stream would be read from the wrong place.
            EXPECT_TRUE(p.AtEnd());
        }
        EXPECT_EQ(w.status.status, 1);
        EXPECT_EQ(Written(c, true).Data(), changed);
        EXPECT_EQ(w.changes.changes, 0);
    }
}

TEST(Channel, ShortOrUndecodableStatusChangesNothing) {
    TCustomChannel a;
    a.SetStatus(5);
    a.SetStatusText(QStringLiteral("Töötab"));
    a.SetProgress(30);
    const QByteArray record = Written(a, true).Data();
    std::vector<QByteArray> bad;
    // Every proper beginning of the record, from no bytes up to one byte short.
    for (int n = 0; n < record.size(); ++n)
        bad.push_back(record.left(n));
    TBufferProtocol negative;
    negative.WriteByte(5);
    negative.WriteInt(-1);
    // Zero bytes in place of the fields after the text, so that the length of -1 is what is wrong
    // with the record and not a missing tail.
    negative.WriteBuffer(QByteArray(13, 0).constData(), 13);
    bad.push_back(negative.Data());
    // The character the channel has, but in Latin-1 rather than UTF-8: no repeat, a refusal.
    TCustomChannel latin;
    latin.SetStatusText(QStringLiteral("\u00e9"));
    TBufferProtocol notUtf8;
    notUtf8.WriteByte(latin.Status());
    notUtf8.WriteInt(1);
    // As UTF-8 the character would be the two bytes C3 A9; a lone E9 opens a longer sequence that
    // never comes.
    notUtf8.WriteByte(0xE9);
    notUtf8.WriteBuffer(QByteArray(13, 0).constData(), 13);
    bad.push_back(notUtf8.Data());

    // Both channels already hold what the bad records resemble: a has the values of the cut ones,
    // latin the character of the last one. A shortcut that recognises repeats must not accept them
    // on that ground.
    for (TCustomChannel* c : {&a, &latin}) {
        const QByteArray before = Written(*c, true).Data();
        TWatch w(*c);
        for (const QByteArray& b : bad) {
            SCOPED_TRACE(b.toHex().toStdString());
            TBufferProtocol p(b);
            EXPECT_THROW(c->ReadStatus(p, 23), EReadError);
        }
        EXPECT_EQ(w.status.status, 0);
        EXPECT_EQ(Written(*c, true).Data(), before);
    }
}

TEST(Group, BlobReplacesDoorListAndDropsEntryIds) {
    TCustomGroup a;
    a.SetChannelId(4);
    a.SetIndex(2);
    a.SetIsDefault(true);
    a.UpdateDoor(Door(10, 1));
    a.UpdateDoor(Door(11, 2));
    // Door() sets 77, so the -1 comes from UpdateDoor.
    EXPECT_EQ(a.Door(0).EntryId, -1); // records made here are new to the service

    TCustomGroup b;
    b.UpdateDoor(Door(99, 0));
    TWatch w(b);
    TBufferProtocol blob = Written(a);
    // The service's own entry ids travel in the blob but are not taken over.
    TBufferProtocol withIds(blob.Data());
    // Skips the channel id (4), the index (1), the default flag (1) and the door count (4) to
    // reach the entry id of the first door at offset 10.
    withIds.SetPosition(4 + 1 + 1 + 4);
    withIds.WriteInt(1234);
    withIds.Rewind();
    b.ReadParams(withIds);
    // Channel, index, default flag and door list all differ, yet a group reports the whole read as
    // one change, unlike a channel, which reports each field.
    EXPECT_EQ(w.changes.changes, 1);
    ASSERT_EQ(b.DoorCount(), 2);
    EXPECT_EQ(b.FindDoor(99), -1);
    EXPECT_EQ(b.Door(0).DoorId, 10);
    EXPECT_EQ(b.Door(0).EntryId, -1);
    EXPECT_TRUE(b.Door(1).ValidOnHolidays);
    EXPECT_EQ(b.Door(1).Intervals, Door(11, 2).Intervals);
    // Matches the blob as it was before 1234 was written into it, because b holds -1 for that door
    // again.
    EXPECT_EQ(Written(b).Data(), blob.Data());
}

TEST(Group, UpdateDoorOverwritesInPlace) {
    TCustomGroup g;
    g.UpdateDoor(Door(10, 1));
    g.UpdateDoor(Door(11, 1));
    TGroupDoor changed = Door(10, 0xF0);
    // Doors are matched by DoorId, and the result is the position of the record, here 0. The
    // second door keeps its place.
    EXPECT_EQ(g.UpdateDoor(changed), 0);
    EXPECT_EQ(g.DoorCount(), 2);
    EXPECT_EQ(g.Door(0).Floors, 0xF0);
    EXPECT_EQ(g.Door(0).EntryId, -1);
}

TEST(Group, MalformedBlobLeavesGroupAsItWas) {
    TCustomGroup a;
    a.UpdateDoor(Door(10, 1));
    const QByteArray blob = Written(a).Data();
    TCustomGroup b;
    b.UpdateDoor(Door(5, 5));
    TWatch w(b);
    // The first blob lacks its last three bytes. The second has six zero bytes and then a door
    // count of ff ff ff 7f, which is 2147483647 in little-endian order, with no door behind it.
    // Both must be refused before the existing door is touched.
    for (const QByteArray& bad : {blob.left(blob.size() - 3), QByteArray::fromHex("000000000000ffffff7f")}) {
        TBufferProtocol p(bad);
        EXPECT_THROW(b.ReadParams(p), EReadError);
    }
    EXPECT_EQ(w.changes.changes, 0);
    ASSERT_EQ(b.DoorCount(), 1);
    EXPECT_EQ(b.Door(0).DoorId, 5);
}

TEST(Node, StatusRecordByVersion) {
    TCustomNode full;
    full.SetFlags(0x0013);
    full.SetExtStatus(0x0102);
    full.SetFirmwareVersion(0x4A);
    TNodeSchedule s;
    s.Active = true;
    s.From = {1000, 739972};
    s.To = {86340000, 739972};
    full.SetSchedule(s);
    const QByteArray record = Written(full, true).Data();
    // Flags, extended status and firmware take two bytes each, the bits of the schedule one, and
    // its two times and two dates four bytes each: 23 in all.
    EXPECT_EQ(record.size(), 2 + 2 + 2 + 1 + 16);

    // The record grew with the protocol version: 4 bytes at version 4, 6 from version 5 with the
    // firmware, 23 from version 23 with the schedule. Versions 22 and 23 stand on either side of
    // the last step, and 30 shows that later versions keep the layout.
    struct Case {
        int version;
        int bytes;
        quint8 firmware;
        bool schedule;
    } cases[] = {{4, 4, 0, false},
                 {5, 6, 0x4A, false},
                 {22, 6, 0x4A, false},
                 {23, 23, 0x4A, true},
                 {30, 23, 0x4A, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        TCustomNode n;
        TBufferProtocol p(record.left(c.bytes));
        n.ReadStatus(p, c.version);
        // The read has to take exactly the bytes its version defines, neither fewer nor more.
        EXPECT_TRUE(p.AtEnd());
        EXPECT_EQ(n.Flags(), 0x0013);
        EXPECT_EQ(n.ExtStatus(), 0x0102);
        EXPECT_EQ(n.FirmwareVersion(), c.firmware);
        EXPECT_EQ(n.Schedule() == s, c.schedule);
    }
    TCustomNode n;
    // One byte short for version 23. The flags at its start are complete, yet they must not be
    // taken over.
    TBufferProtocol shortRecord(record.left(22));
    EXPECT_THROW(n.ReadStatus(shortRecord, 23), EReadError);
    EXPECT_EQ(n.Flags(), 0);
}

TEST(Node, RepeatedScheduleIsSilentAndOneBitIsOneNotification) {
    TCustomNode a;
    TNodeSchedule s;
    s.From = {5, 6};
    a.SetSchedule(s);
    const QByteArray same = Written(a, true).Data();
    TCustomNode n;
    TBufferProtocol first(same);
    n.ReadStatus(first, 23);
    TWatch w(n);
    TBufferProtocol again(same);
    n.ReadStatus(again, 23);
    EXPECT_EQ(w.status.status, 0);
    // From here on the two records differ in a single bit of the schedule, which must count as one
    // change.
    s.KindBit = true;
    a.SetSchedule(s);
    TBufferProtocol oneBit = Written(a, true);
    n.ReadStatus(oneBit, 23);
    EXPECT_EQ(w.status.status, 1);
    EXPECT_TRUE(n.Schedule().KindBit);
}

TEST(Node, EveryStatusFieldIsSeenAloneAndItsRepeatIsSilent) {
    const auto base = [](TCustomNode& n) {
        n.SetFlags(0x0013);
        n.SetExtStatus(0x0102);
        n.SetFirmwareVersion(0x4A);
        TNodeSchedule s;
        s.Active = true;
        s.From = {1000, 739972};
        s.To = {86340000, 739972};
        n.SetSchedule(s);
    };
    // A schedule is set as a whole, so a case copies the current one, edits one member and sets it
    // back.
    const auto schedule = [](TCustomNode& n, auto edit) {
        TNodeSchedule s = n.Schedule();
        edit(s);
        n.SetSchedule(s);
    };
    struct Case {
        const char* name;
        std::function<void(TCustomNode&)> change;
        // How often OnOnlineChange must run. Only the 0x02 bit of the flags matters: 0x13 to 0x11
        // clears it and gives 1, while 0x17 and 0x0813 leave it set and give 0.
        int onlineCalls;
    } cases[] = {
        {"alarm bit", [](TCustomNode& n) { n.SetFlags(0x0017); }, 0},
        {"answering bit", [](TCustomNode& n) { n.SetFlags(0x0011); }, 1},
        {"high flag byte", [](TCustomNode& n) { n.SetFlags(0x0813); }, 0},
        {"ext status", [](TCustomNode& n) { n.SetExtStatus(0x8102); }, 0},
        {"firmware", [](TCustomNode& n) { n.SetFirmwareVersion(0x4B); }, 0},
        {"active", [&](TCustomNode& n) { schedule(n, [](TNodeSchedule& s) { s.Active = false; }); }, 0},
        {"kind", [&](TCustomNode& n) { schedule(n, [](TNodeSchedule& s) { s.KindBit = true; }); }, 0},
        {"from time", [&](TCustomNode& n) { schedule(n, [](TNodeSchedule& s) { ++s.From.Time; }); }, 0},
        {"from date", [&](TCustomNode& n) { schedule(n, [](TNodeSchedule& s) { ++s.From.Date; }); }, 0},
        {"to time", [&](TCustomNode& n) { schedule(n, [](TNodeSchedule& s) { s.To.Time = -1; }); }, 0},
        {"to date", [&](TCustomNode& n) { schedule(n, [](TNodeSchedule& s) { s.To.Date += 1 << 24; }); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TCustomNode source;
        base(source);
        TCustomNode n;
        TBufferProtocol first = Written(source, true);
        n.ReadStatus(first, 23);
        int onlineCalls = 0;
        // Set after the first record, which itself turns the answering bit on and would otherwise
        // be counted.
        n.OnOnlineChange = [&](TCustomNode*) { ++onlineCalls; };
        TWatch w(n);
        c.change(source);
        const QByteArray changed = Written(source, true).Data();
        for (int repeat = 0; repeat < 2; ++repeat) {
            TBufferProtocol p(changed);
            n.ReadStatus(p, 23);
        }
        EXPECT_EQ(w.status.status, 1);
        EXPECT_EQ(onlineCalls, c.onlineCalls);
        EXPECT_EQ(Written(n, true).Data(), changed);
        EXPECT_EQ(w.changes.changes, 0);
    }
}

TEST(Node, OnlineChangeHookFollowsTheAnsweringBit) {
    TCustomNode n;
    int calls = 0;
    n.OnOnlineChange = [&](TCustomNode* node) {
        EXPECT_EQ(node, &n);
        ++calls;
    };
    n.SetFlags(0x0001);
    EXPECT_EQ(calls, 0);
    n.SetFlags(0x0003);
    EXPECT_EQ(calls, 1);
    n.SetFlags(0x0007);
    EXPECT_EQ(calls, 1);
    n.SetFlags(0x0007);
    // Takes the flags from 7 back to 3. The 0x02 bit is set before and after, so the hook stays
    // quiet.
    n.InitStatusProps();
    EXPECT_EQ(n.Flags(), 3);
    EXPECT_EQ(calls, 1);
}

TEST(Node, ParamsRoundTripKeepsVariantsAndBlock) {
    TTypedNode a;
    a.SetChannelId(3);
    a.SetIndex(7);
    a.SetNodeType(QStringLiteral("AR725E"));
    // Null and unassigned are different states of a variant and both must survive the trip: the
    // master id is set to Null here, while the longitude is never set and must come back
    // unassigned.
    a.SetMasterId(Variant::Null());
    a.SetIdentifier(QStringLiteral("Peauks"));
    a.SetLatitude(59.437);
    ASSERT_EQ(a.Properties()->Kind(), TPropertiesKind::Ar725E);
    TBufferProtocol blob = Written(a);

    TTypedNode b;
    TWatch w(b);
    b.ReadParams(blob);
    EXPECT_EQ(b.ChannelId(), 3);
    EXPECT_EQ(b.Index(), 7);
    EXPECT_EQ(b.NodeType(), QStringLiteral("AR725E"));
    EXPECT_TRUE(b.MasterId().IsNull());
    EXPECT_FALSE(b.HasMasterId());
    EXPECT_TRUE(b.Identifier() == Variant("Peauks"));
    EXPECT_TRUE(b.Longitude().IsUnassigned());
    EXPECT_EQ(b.Properties()->Kind(), TPropertiesKind::Ar725E);
    // Compares the property block as well, which the getters above check only by its kind.
    EXPECT_EQ(Written(b).Data(), blob.Data());
    EXPECT_GT(w.changes.changes, 0);
    EXPECT_EQ(b.ObjectTypeName(), QStringLiteral("Sõlm"));
    EXPECT_TRUE(b.ObjectType().isEmpty()); // the list gives it the class's tag
}

TEST(Node, MalformedBlobLeavesNodeAsItWas) {
    TTypedNode a;
    a.SetNodeType(QStringLiteral("AR725E"));
    a.SetIndex(9);
    const QByteArray blob = Written(a).Data();
    TTypedNode b;
    TWatch w(b);
    // Cut inside the property stream; a property stream that claims a longer settings buffer than
    // it holds; a nested stream that claims more than there is.
    constexpr int StreamCountAt = 4 + 1 + (4 + 6) + 4; // id, index, "AR725E", four unassigned variants
    QByteArray lyingBuffer = blob;
    lyingBuffer[StreamCountAt + 8 + 4] = char(0x7F);
    QByteArray lyingStream = blob;
    lyingStream[StreamCountAt + 6] = char(0x7F);
    // In all three the index and the node type come before the damage and can be decoded. The
    // checks below show that neither was applied and that the node kept its original property
    // block.
    for (const QByteArray& bad : {blob.left(blob.size() - 10), lyingBuffer, lyingStream}) {
        TBufferProtocol p(bad);
        EXPECT_THROW(b.ReadParams(p), EReadError);
    }
    EXPECT_EQ(w.changes.changes, 0);
    EXPECT_EQ(b.Index(), 0);
    EXPECT_TRUE(b.NodeType().isEmpty());
    EXPECT_EQ(b.Properties()->Kind(), TPropertiesKind::Node);
}

TEST(Node, SameTypeIsSilentAndKeepsTheBlock) {
    TTypedNode n;
    n.SetNodeType(QStringLiteral("AR721H"));
    // Kept to compare identity, not contents: callers may hold this pointer, so a node must not
    // replace its block unless the type really needs another kind.
    TNodeProperties* block = n.Properties();
    TWatch w(n);
    n.SetNodeType(QStringLiteral("AR721H"));
    EXPECT_EQ(w.changes.changes, 0);
    EXPECT_EQ(n.Properties(), block);
    n.SetNodeType(QStringLiteral("AR727H")); // another door model: the block and its values stay
    EXPECT_EQ(n.Properties(), block);
    n.SetNodeType(QStringLiteral("AR725E"));
    EXPECT_EQ(n.Properties()->Kind(), TPropertiesKind::Ar725E);
    EXPECT_TRUE(n.IsDoorNode());

    TCustomNode plain; // the shared class keeps the block it was made with
    plain.SetNodeType(QStringLiteral("AR725E"));
    EXPECT_EQ(plain.Properties()->Kind(), TPropertiesKind::Node);
}

// A blob of another model brings its block loaded and owned by the node: a change made through
// the block later is a change of the node.
TEST(Node, ABlobOfAnotherModelBringsItsBlockOwnedByTheNode) {
    TTypedNode a;
    a.SetNodeType(QStringLiteral("AR725E"));
    // The cast relies on the kind of block that AR725E brings. Setting a type that needs another
    // kind replaces the block, so the pointer should not be kept across such a call.
    auto* door = static_cast<TDoorProperties*>(a.Properties());
    door->SetDoorNumber(3);
    door->SetExternalDoor(true);
    TBufferProtocol blob = Written(a);

    TTypedNode b;
    // Starts from another model, so that ReadParams has to exchange the block and cannot merely
    // fill the old one.
    b.SetNodeType(QStringLiteral("AR716E"));
    b.ReadParams(blob);
    ASSERT_EQ(b.Properties()->Kind(), TPropertiesKind::Ar725E);
    EXPECT_EQ(b.Properties()->Owner(), &b);
    auto* loaded = static_cast<TDoorProperties*>(b.Properties());
    EXPECT_EQ(loaded->GetDoorNumber(), 3);
    EXPECT_TRUE(loaded->ExternalDoor());
    EXPECT_EQ(Written(b).Data(), blob.Data());
    TWatch w(b);
    loaded->SetExternalDoor(false);
    // The change is made on the block but counted on the node, which works only if the loaded
    // block knows its owner.
    EXPECT_EQ(w.changes.changes, 1);

    // Inside the caller's bracket the whole read is one change.
    TTypedNode c;
    TWatch wc(c);
    // Notifications are held back until EndChanges and then arrive as one.
    c.BeginChanges();
    // The read into b left the position at the end.
    blob.Rewind();
    c.ReadParams(blob);
    EXPECT_EQ(wc.changes.changes, 0);
    c.EndChanges();
    EXPECT_EQ(wc.changes.changes, 1);
    EXPECT_EQ(Written(c).Data(), blob.Data());
}

namespace {

// Fills the references the way the client objects do after a load.
void Link(TSysObjectList& list) {
    // Only masters of nodes and channels of groups are filled here; the channel of a node is set
    // through LinkChannel. The casts turn an id that belongs to an object of another class into a
    // null reference.
    list.ForEach<TCustomNode>([&](TCustomNode* n) {
        if (n->HasMasterId()) n->SetMaster(dynamic_cast<TCustomNode*>(list.FindById(n->MasterId().ToInt())));
    });
    list.ForEach<TCustomGroup>([&](TCustomGroup* g) {
        g->SetChannel(dynamic_cast<TCustomChannel*>(list.FindById(g->ChannelId())));
    });
}

// Lets a test set the channel of a node directly, since AssignChannel is called from within a
// derived class.
struct TLinkedNode : TCustomNode {
    void LinkChannel(TCustomChannel* c) { AssignChannel(c); }
};

// The id is set before the object joins the list. The list owns the object afterwards, so the
// returned pointer is good only while the object stays alive; after RemoveOrphans the tests use
// only those of objects that were kept.
template <typename T> T* AddObject(TSysObjectList& list, int id) {
    auto o = std::make_unique<T>();
    o->SetId(id);
    return static_cast<T*>(list.Add(std::move(o)));
}

} // namespace

TEST(Orphans, RemovesGroupsAndNodesThatLostTheirOwners) {
    TSysObjectList list;
    auto* channel = AddObject<TCustomChannel>(list, 1);
    auto* keptGroup = AddObject<TCustomGroup>(list, 2);
    keptGroup->SetChannelId(1);
    auto* lostGroup = AddObject<TCustomGroup>(list, 3);
    lostGroup->SetChannelId(50);
    auto* onChannel = AddObject<TLinkedNode>(list, 10);
    onChannel->SetMasterId(Variant::Null());
    onChannel->LinkChannel(channel);
    auto* sub = AddObject<TLinkedNode>(list, 11);
    sub->SetMasterId(10);
    sub->LinkChannel(channel);
    auto* subOfMissing = AddObject<TLinkedNode>(list, 12);
    subOfMissing->SetMasterId(99);
    subOfMissing->LinkChannel(channel);
    auto* noChannel = AddObject<TLinkedNode>(list, 13);    // a master whose channel is gone ...
    auto* subOfRemoved = AddObject<TLinkedNode>(list, 14); // ... takes its sub-node along
    subOfRemoved->SetMasterId(13);
    subOfRemoved->LinkChannel(channel);
    auto* pending = AddObject<TLinkedNode>(list, 15);
    // A node still waiting to be loaded has no channel yet and must not be taken for an orphan.
    pending->SetLoadPending(true);
    Q_UNUSED(noChannel);
    Link(list);

    RemoveOrphans(list);
    std::vector<int> ids;
    for (int i = 0; i < list.Count(); ++i)
        ids.push_back(list.Item(i)->Id());
    // Gone are group 3, whose channel 50 does not exist, node 12, whose master 99 does not exist,
    // node 13 without a channel, and node 14, which has a channel but loses its master 13. Node 15
    // stays because its load is pending.
    EXPECT_EQ(ids, (std::vector<int>{1, 2, 10, 11, 15}));
    EXPECT_EQ(sub->Master(), onChannel);
    // The lock is free again: another thread-free walk can take it.
    list.Lock();
    list.Release();
}

// A site whose objects all have their owners loses nothing, masters in a ring included; a node
// whose master has left the list is judged by that master's own owners.
TEST(Orphans, KeepsASoundSiteAndJudgesAMasterOutsideTheListByItsOwners) {
    TSysObjectList list;
    auto* channel = AddObject<TCustomChannel>(list, 1);
    auto* group = AddObject<TCustomGroup>(list, 2);
    group->SetChannelId(1);
    auto* master = AddObject<TLinkedNode>(list, 3);
    master->SetMasterId(Variant::Null());
    master->LinkChannel(channel);
    auto* sub = AddObject<TLinkedNode>(list, 4);
    sub->SetMasterId(3);
    sub->LinkChannel(channel);
    // Nodes 5 and 6 name each other as master. A walk from master to master with no memory of
    // where it has been would never end here.
    auto* ringA = AddObject<TLinkedNode>(list, 5);
    ringA->SetMasterId(6);
    ringA->LinkChannel(channel);
    auto* ringB = AddObject<TLinkedNode>(list, 6);
    ringB->SetMasterId(5);
    ringB->LinkChannel(channel);
    // It has no channel, but its pending load protects it and, through it, its sub-node 8.
    auto* pendingMaster = AddObject<TLinkedNode>(list, 7);
    pendingMaster->SetLoadPending(true);
    auto* subOfPending = AddObject<TLinkedNode>(list, 8);
    subOfPending->SetMasterId(7);
    subOfPending->LinkChannel(channel);
    Link(list);
    auto ids = [&] {
        std::vector<int> v;
        for (int i = 0; i < list.Count(); ++i)
            v.push_back(list.Item(i)->Id());
        return v;
    };
    RemoveOrphans(list);
    EXPECT_EQ(ids(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(ringA->Master(), ringB);
    EXPECT_EQ(group->Channel(), channel);

    // The master leaves the list but lives on (as a deleted object does on the host), its channel
    // still set: its sub-node stays. Without its channel it takes the sub-node along.
    std::unique_ptr<TCustomSysObject> gone = list.Remove(master);
    RemoveOrphans(list);
    EXPECT_EQ(ids(), (std::vector<int>{1, 2, 4, 5, 6, 7, 8}));
    EXPECT_EQ(sub->Master(), master);
    master->LinkChannel(nullptr);
    RemoveOrphans(list);
    // Node 4 still has its own channel; it goes because its master, outside the list, no longer
    // has one. The ring and the pending pair are untouched.
    EXPECT_EQ(ids(), (std::vector<int>{1, 2, 5, 6, 7, 8}));
}
