#include "model/NodeProperties.h"
#include "core/Exceptions.h"
#include "core/SysObject.h"
#include "model/SoyalDefaults.h"

#include "ChangeCounting.h"
#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QtEndian>
#include <bit>
#include <cstring>
#include <functional>

#include <gtest/gtest.h>

namespace {

// The defaults come from the user's settings; every test of this binary gets an empty set.
class TIsolatedSettings : public ::testing::Environment {
public:
    void SetUp() override {
        m_dir = std::make_unique<QTemporaryDir>();
        QCoreApplication::setOrganizationName(QStringLiteral("SoyalPropertiesTest"));
        QCoreApplication::setApplicationName(QStringLiteral("test_properties"));
        // The paths must be set before a QSettings object is opened, since objects that already
        // exist keep their old location. The reload comes last, so that it reads from the new,
        // empty directory.
        for (auto format : {QSettings::NativeFormat, QSettings::IniFormat})
            for (auto scope : {QSettings::UserScope, QSettings::SystemScope})
                QSettings::setPath(format, scope, m_dir->path());
        ReloadSoyalDefaults();
    }

private:
    // Lives as long as the environment object, because the directory is deleted together with it
    // and the tests still write settings there.
    std::unique_ptr<QTemporaryDir> m_dir;
};
// Registration happens during static initialisation, ahead of RUN_ALL_TESTS. Google Test takes
// ownership of the object, so it must not be deleted here.
[[maybe_unused]] ::testing::Environment* const g_settings =
    ::testing::AddGlobalTestEnvironment(new TIsolatedSettings);

QByteArray Saved(TNodeProperties& p) {
    TMemoryStream s;
    p.SaveToStream(s);
    return s.Data();
}

void Load(TNodeProperties& p, const QByteArray& bytes) {
    TMemoryStream s(bytes);
    p.LoadFromStream(s);
}

// Spells out the stream's size field by hand, independent of the machine's byte order.
QByteArray LE32(qint32 v) {
    QByteArray out(4, 0);
    qToLittleEndian(v, out.data());
    return out;
}

// Builds the 112 bytes of a timezone (7 days * 2 times * 8 bytes) without calling
// TStdTimezone::Write, so the expected data does not depend on the code being tested. The bit cast
// keeps the exact pattern of the double.
QByteArray TimezoneBytes(TDateTime from, TDateTime to) {
    QByteArray out;
    for (int day = 0; day < 7; ++day)
        for (TDateTime t : {from, to}) {
            QByteArray d(8, 0);
            qToLittleEndian(std::bit_cast<quint64>(t), d.data());
            out += d;
        }
    return out;
}

// Times are fractions of a day, so 8 * 60 * Minute is 08:00 and 1439 * Minute is 23:59.
constexpr TDateTime Minute = 1.0 / 1440.0;

// Days 0 to 4 run from 08:00 to 17:00; days 5 and 6 keep the empty 0 to 0 range.
TStdTimezone Workdays() {
    TStdTimezone tz = TStdTimezone::EveryDay(0.0, 0.0);
    for (int day = 0; day < 5; ++day)
        tz.SetDay(day, 8 * 60 * Minute, 17 * 60 * Minute);
    return tz;
}

// A door block with every field away from its default.
void EditDoor(TDoorProperties& d) {
    d.SetDoorNumber(9);
    d.SetInside(true);
    d.SetExternalDoor(true);
    d.SetAutoOpenTimezone(Workdays());
    d.SetOutsideGroupTimezone(TStdTimezone::EveryDay(6 * 60 * Minute, 22 * 60 * Minute));
    // This flag and automatic arming start as true, so moving them away from the default means
    // switching them off.
    d.SetExtraReaderNoPin(false);
    d.SetPinFreeTimezone(TStdTimezone::EveryDay(7 * 60 * Minute, 9 * 60 * Minute));
    d.SetAutoArming(false);
    d.SetAutoArmingTimezone(TStdTimezone::EveryDay(20 * 60 * Minute, 23 * 60 * Minute));
    d.SetExtraReaderSameSide(true);
}

void EditAr725E(TAr725EProperties& p) {
    EditDoor(p);
    p.SetMasterPassword(111222);
    p.SetAlwaysPin(true);
    p.SetDoorRelayTime(700);
    p.SetAntiPassbackExtra(true);
    p.SetAccessWithPinOnly(true);
    TAr725EProperties::TTimezoneTable table{};
    // The product wraps at 256, so entry 3 holds 21 and entry 37 holds 3. The varied bytes would
    // expose a table that was shifted or cut short.
    for (size_t i = 0; i < table.size(); ++i)
        table[i] = quint8(i * 7);
    p.SetTimezoneTable(table);
}

void Edit(TNodeProperties& p) {
    // The AR725E block is also a door block, so it has to be tried first; the other way round its
    // own fields would never be edited.
    if (auto* a = dynamic_cast<TAr725EProperties*>(&p))
        EditAr725E(*a);
    else if (auto* d = dynamic_cast<TDoorProperties*>(&p))
        EditDoor(*d);
    else
        p.SetBuffer(QByteArray::fromHex("040000000101"));
}

class NodePropertiesTest : public ::testing::Test {
protected:
    void SetUp() override { owner.AddListener(&counter); }

    // The owner keeps a pointer to the counter. Members are destroyed in reverse order, so
    // declaring the counter first lets it outlive the owner.
    TChangeCounter counter;
    TTestOwner owner;
};

const TPropertiesKind AllKinds[] = {TPropertiesKind::Node, TPropertiesKind::Door, TPropertiesKind::Ar725E};

// ---------------------------------------------------------------------------------------------

TEST(SoyalDefaultsTest, SettingsGiveTheCodesUntilTheServiceReportsTheMasterCode) {
    // The settings and cached codes are shared by the whole process. Restoring them in a
    // destructor works even if an exception ends the test early, and the removal is synced before
    // the defaults are read again.
    struct TCleanup {
        ~TCleanup() {
            QSettings s;
            s.remove(QStringLiteral("Soyal"));
            s.sync();
            ClearDefaultMasterCode();
            ReloadSoyalDefaults();
        }
    } cleanup;

    EXPECT_EQ(DefaultMasterCode(), 123456u);
    EXPECT_EQ(DefaultArmingPassword(), 4826);
    EXPECT_EQ(DefaultDuressCode(), 5284);
    {
        QSettings s;
        s.setValue(QStringLiteral("Soyal/DefaultMasterCode"), 222333);
        s.setValue(QStringLiteral("Soyal/DefaultArmingPassword"), 1111);
        s.setValue(QStringLiteral("Soyal/DefaultDuressCode"), 2222);
    }
    EXPECT_EQ(DefaultArmingPassword(), 4826) << "read once and kept until reloaded";
    ReloadSoyalDefaults();
    EXPECT_EQ(DefaultMasterCode(), 222333u);
    EXPECT_EQ(DefaultArmingPassword(), 1111);
    EXPECT_EQ(DefaultDuressCode(), 2222);

    // A block takes its codes from the defaults when it is constructed, which is why new ones are
    // made after each change.
    TAr725EProperties block(nullptr);
    EXPECT_EQ(block.MasterPassword(), 222333u);
    EXPECT_EQ(block.ArmingPassword(), 1111);
    EXPECT_EQ(block.DuressCode(), 2222);

    // A code set by the service outranks the stored 222333 and survives a reload. Clearing it
    // brings the stored code back without another reload.
    SetDefaultMasterCode(654321);
    ReloadSoyalDefaults();
    EXPECT_EQ(DefaultMasterCode(), 654321u);
    EXPECT_EQ(TAr725EProperties(nullptr).MasterPassword(), 654321u);
    ClearDefaultMasterCode();
    EXPECT_EQ(DefaultMasterCode(), 222333u);
}

TEST_F(NodePropertiesTest, NewAr725EBlockWritesItsDefaultsInOrder) {
    TAr725EProperties p(&owner);
    const quint32 master = DefaultMasterCode();
    // Numbers are big-endian: 0x12 0xDA is 4826, 0x01 0xF4 is 500 and 0x05 0xDC is 1500. The door
    // number is at offset 0, the master code at 2 to 5 and the four option bytes at 30 to 33.
    const quint8 block[48] = {1,
                              2,
                              quint8(master >> 24),
                              quint8(master >> 16),
                              quint8(master >> 8),
                              quint8(master),
                              0,
                              0,
                              0,
                              0,
                              0,
                              0,
                              0,
                              0,
                              0x12,
                              0xDA, // 4826
                              0x14,
                              0xA4, // 5284
                              0,
                              0,
                              0,
                              0,
                              0x01,
                              0xF4,
                              0x01,
                              0xF4,
                              0x01,
                              0xF4, // 500, 500, 500
                              0x05,
                              0xDC, // 1500
                              0x5B,
                              0x5B,
                              0x81,
                              0x91,
                              30,
                              30,
                              0,
                              8,
                              0,
                              1,
                              1,
                              0,
                              28,
                              0,
                              5,
                              0,
                              0,
                              0};

    QByteArray expected;
    // The marker byte 0xAA tells this layout from the old one. It is followed by the buffer size
    // and then the buffer: one version byte plus the 48 bytes of the device block, 49 in all. The
    // size is little-endian although the numbers inside the block are big-endian.
    expected += char(0xAA);
    expected += LE32(49);
    expected += char(1);
    expected += QByteArray(reinterpret_cast<const char*>(block), 48);
    expected += char(1); // door number
    expected += char(0); // inside
    expected += char(0); // external door
    expected += TimezoneBytes(0.0, 0.0);
    expected += TimezoneBytes(0.0, 1439 * Minute);
    expected += char(1); // extra reader without PIN
    expected += TimezoneBytes(0.0, 0.0);
    expected += char(1); // automatic arming
    expected += TimezoneBytes(0.0, 0.0);
    expected += char(0); // extra reader on the same side
    expected += char(0); // access with PIN only
    expected += QByteArray(384, 0);

    EXPECT_EQ(Saved(p).toHex(), expected.toHex());
    EXPECT_EQ(counter.Changes, 0);
    // Option byte A is 0x5B, with bits 3 and 6 set, yet both of these getters return false because
    // their bits are inverted. Bit 3 of option byte B is read directly and gives true.
    EXPECT_FALSE(p.GetInside());
    EXPECT_FALSE(p.GetAlwaysPin());
    EXPECT_TRUE(p.GetExtraReaderNoPin());
}

TEST_F(NodePropertiesTest, EveryKindComesBackFromItsStream) {
    for (TPropertiesKind kind : AllKinds) {
        SCOPED_TRACE(PropertiesClassName(kind));
        // A null owner is allowed; such a block simply has no one to notify.
        auto source = CreateNodeProperties(kind, nullptr);
        ASSERT_EQ(source->Kind(), kind);
        const QByteArray fresh = Saved(*source);
        Edit(*source);
        const QByteArray bytes = Saved(*source);
        // Guards the test itself: if the edit had changed nothing, the comparisons below would
        // pass without proving that anything was loaded.
        ASSERT_NE(bytes, fresh);

        auto target = CreateNodeProperties(kind, &owner);
        Load(*target, bytes);
        EXPECT_FALSE(target->OldFormat());
        // Saving the loaded block again must give the same bytes, which covers the fields that
        // have no check of their own below.
        EXPECT_EQ(Saved(*target).toHex(), bytes.toHex());
        EXPECT_EQ(target->Buffer().Data(), source->Buffer().Data());
        if (auto* d = dynamic_cast<TDoorProperties*>(target.get())) {
            EXPECT_EQ(d->GetDoorNumber(), 9);
            EXPECT_TRUE(d->GetInside());
            EXPECT_TRUE(d->GetAutoOpenTimezone() == Workdays());
            EXPECT_FALSE(d->AutoArming());
            EXPECT_TRUE(d->ExtraReaderSameSide());
        }
        if (auto* a = dynamic_cast<TAr725EProperties*>(target.get())) {
            EXPECT_EQ(a->MasterPassword(), 111222u);
            EXPECT_TRUE(a->GetAlwaysPin());
            EXPECT_TRUE(a->AccessWithPinOnly());
            EXPECT_EQ(a->GetTimezoneTable()[3], 21);
        }
    }
}

TEST_F(NodePropertiesTest, StreamWithoutMarkerBecomesTheRawBuffer) {
    for (TPropertiesKind kind : AllKinds) {
        SCOPED_TRACE(PropertiesClassName(kind));
        auto p = CreateNodeProperties(kind, &owner);
        const QByteArray before = Saved(*p);

        Load(*p, QByteArray());
        EXPECT_FALSE(p->OldFormat());
        EXPECT_EQ(Saved(*p), before) << "an empty stream loads nothing";

        // The first byte is 2, not the marker 0xAA, so the whole stream including that byte
        // becomes the buffer. Five bytes are too few for a device block, so even the AR725E keeps
        // door number 1.
        const QByteArray old = QByteArray::fromHex("0203040506");
        Load(*p, old);
        EXPECT_TRUE(p->OldFormat());
        EXPECT_EQ(p->Buffer().Data(), old);
        if (auto* d = dynamic_cast<TDoorProperties*>(p.get())) {
            EXPECT_EQ(d->GetDoorNumber(), 1);
        }

        // The old-format flag describes the latest load, so a stream with the marker clears it
        // again.
        Load(*p, before);
        EXPECT_FALSE(p->OldFormat());
    }
}

TEST_F(NodePropertiesTest, OldAr725EStreamIsTheDeviceBlockItself) {
    TAr725EProperties p(&owner);
    QByteArray old(49, 0);
    // The version byte comes first, so each field sits one place later than its block offset: the
    // door number at 1 and the master code at 3.
    old[0] = 1;
    old[1] = 4; // the door number
    qToBigEndian<quint32>(765432, old.data() + 3);

    Load(p, old);
    EXPECT_TRUE(p.OldFormat());
    EXPECT_EQ(p.GetDoorNumber(), 4);
    EXPECT_EQ(p.MasterPassword(), 765432u);
    // Door number and master code both changed, but they arrived in a single buffer, which counts
    // as one change.
    EXPECT_EQ(counter.Changes, 1);
}

TEST_F(NodePropertiesTest, DoorStreamEndingAfterOutsideGroupTimezoneKeepsLaterDefaults) {
    TDoorProperties source(nullptr);
    EditDoor(source);
    // marker, size and an empty buffer, door number, two flags, two timezones
    const int mandatoryEnd = 1 + 4 + 0 + 1 + 1 + 1 + 112 + 112;
    const QByteArray stream = Saved(source).left(mandatoryEnd);

    TDoorProperties p(&owner);
    Load(p, stream);
    EXPECT_EQ(p.GetDoorNumber(), 9);
    EXPECT_TRUE(p.ExternalDoor());
    EXPECT_TRUE(p.OutsideGroupTimezone() == source.OutsideGroupTimezone());
    EXPECT_TRUE(p.GetExtraReaderNoPin());
    EXPECT_TRUE(p.AutoArming());
    EXPECT_TRUE(p.PinFreeTimezone() == TStdTimezone::EveryDay(0.0, 0.0));
    EXPECT_TRUE(p.GetAutoArmingTimezone() == TStdTimezone::EveryDay(0.0, 0.0));
    EXPECT_FALSE(p.ExtraReaderSameSide());
}

TEST_F(NodePropertiesTest, MalformedStreamRaisesAndLeavesTheBlockAlone) {
    // Offsets in the stream of an edited door block with a three-byte buffer.
    const int head = 1 + 4 + 3;
    // For the three-byte buffer, head is 8 and item9 is 8 + 3 + 224 = 235, the place of the flag
    // for the extra reader without PIN. The PIN-free timezone follows one byte later, so a cut at
    // item9 + 60 leaves 59 of its 112 bytes.
    const int item9 = head + 3 + 2 * 112;
    struct TCut {
        const char* What;
        TPropertiesKind Kind;
        int Length;
    };
    const int a725Head = 1 + 4 + 49;
    // 54 + 3 + 448 + 3 = 508: the buffer, three one-byte fields, four timezones and three later
    // flags. What follows is the AR725E's own tail, one flag and the 384-byte table, which may not
    // be missing.
    const int a725Item14 = a725Head + 3 + 4 * 112 + 3;
    const TCut cuts[] = {
        {"marker only", TPropertiesKind::Node, 1},
        {"half a size", TPropertiesKind::Node, 3},
        {"short buffer", TPropertiesKind::Node, head - 1},
        {"no door number", TPropertiesKind::Door, head},
        {"inside the first timezone", TPropertiesKind::Door, head + 3 + 50},
        {"inside the second timezone", TPropertiesKind::Door, item9 - 1},
        {"inside the PIN-free timezone", TPropertiesKind::Door, item9 + 60},
        {"inside the arming timezone", TPropertiesKind::Door, item9 + 113 + 60},
        {"no access-with-PIN flag", TPropertiesKind::Ar725E, a725Item14},
        {"no timezone table", TPropertiesKind::Ar725E, a725Item14 + 1},
        {"table one byte short", TPropertiesKind::Ar725E, a725Item14 + 1 + 383},
    };
    for (const TCut& cut : cuts) {
        SCOPED_TRACE(cut.What);
        auto source = CreateNodeProperties(cut.Kind, nullptr);
        Edit(*source);
        // The door offsets above assume exactly three buffer bytes, so the buffer is set to that
        // length after the edit.
        if (cut.Kind == TPropertiesKind::Door) source->SetBuffer(QByteArray("abc"));
        const QByteArray full = Saved(*source);
        ASSERT_LT(cut.Length, full.size());

        auto target = CreateNodeProperties(cut.Kind, &owner);
        const QByteArray before = Saved(*target);
        counter.Changes = 0;
        // The load must fail before it applies anything. Fields that were read completely ahead of
        // the cut may not be kept, which the unchanged saved bytes and the zero counter confirm
        // together.
        EXPECT_THROW(Load(*target, full.left(cut.Length)), EReadError);
        EXPECT_EQ(counter.Changes, 0);
        EXPECT_EQ(Saved(*target), before);
    }

    // The first stream gives a size of -1. The second claims 0x3E8 = 1000 bytes but has just two.
    const QByteArray badSizes[] = {QByteArray::fromHex("aaffffffff00"),
                                   QByteArray::fromHex("aae80300000102")};
    for (const QByteArray& bad : badSizes) {
        SCOPED_TRACE(bad.toHex().constData());
        TDoorProperties target(&owner);
        counter.Changes = 0;
        EXPECT_THROW(Load(target, bad), EReadError);
        EXPECT_EQ(counter.Changes, 0);
        EXPECT_TRUE(target.Buffer().Data().isEmpty());
    }
}

TEST_F(NodePropertiesTest, LoadingNotifiesOncePerChangedItem) {
    TAr725EProperties p(&owner);
    EditAr725E(p);
    const QByteArray own = Saved(p);
    counter.Changes = 0;

    // Loading a block's own bytes changes no item, so listeners hear nothing.
    Load(p, own);
    EXPECT_EQ(counter.Changes, 0);

    TAr725EProperties other(nullptr);
    EditAr725E(other);
    // The two blocks are otherwise equal, so the external door flag and the PIN-free timezone
    // account for the two notifications.
    other.SetExternalDoor(false);
    other.SetPinFreeTimezone(Workdays());
    Load(p, Saved(other));
    EXPECT_EQ(counter.Changes, 2);
    EXPECT_FALSE(p.ExternalDoor());
}

TEST_F(NodePropertiesTest, ReloadingTheStoredStreamUndoesEditsOfTheDeviceBlock) {
    TAr725EProperties p(&owner);
    const QByteArray stored = Saved(p);
    const quint32 master = p.MasterPassword();
    p.SetMasterPassword(master + 1);
    p.SetInside(true);

    // The edits went into the device block and its copy in the buffer, so loading has to parse the
    // stored buffer again, not just put its bytes back.
    Load(p, stored);
    EXPECT_EQ(p.MasterPassword(), master);
    EXPECT_FALSE(p.GetInside());
}

// Same writes the current value back and Other writes a different one. Both work from whatever
// state the block is in, so the cases can run one after another on the same object.
template <typename P> struct TSetterCase {
    const char* Name;
    std::function<void(P&)> Same;
    std::function<void(P&)> Other;
};

template <typename P>
void ExpectNotifiesOnlyOnChange(const TSetterCase<P>& c, P& p, TChangeCounter& counter) {
    SCOPED_TRACE(c.Name);
    counter.Changes = 0;
    c.Same(p);
    EXPECT_EQ(counter.Changes, 0);
    // The counter is not reset in between, so the total of 1 also shows that Other announced its
    // change once and not twice.
    c.Other(p);
    EXPECT_EQ(counter.Changes, 1);
}

// The entry has to be 0.0 beforehand, as in a default 0 to 0 timezone. Then the sign bit is the
// single difference, which a comparison with == would miss.
TStdTimezone WithNegativeZero(TStdTimezone tz) {
    tz.Times[5] = -0.0; // equal as a number, not as the bytes the controller gets
    return tz;
}

TEST_F(NodePropertiesTest, SettersNotifyOnlyWhenTheBytesChange) {
    using D = TDoorProperties;
    // The timezone cases pass a copy for the unchanged value, so a setter has to compare contents
    // and not addresses. The outside group uses Workdays because its default runs to 23:59 and is
    // not all zeros.
    const TSetterCase<D> doorCases[] = {
        {"door number", [](D& d) { d.SetDoorNumber(d.GetDoorNumber()); },
         [](D& d) { d.SetDoorNumber(quint8(d.GetDoorNumber() + 1)); }},
        {"inside", [](D& d) { d.SetInside(d.GetInside()); }, [](D& d) { d.SetInside(!d.GetInside()); }},
        {"external door", [](D& d) { d.SetExternalDoor(d.ExternalDoor()); },
         [](D& d) { d.SetExternalDoor(!d.ExternalDoor()); }},
        {"automatic opening", [](D& d) { d.SetAutoOpenTimezone(TStdTimezone(d.GetAutoOpenTimezone())); },
         [](D& d) { d.SetAutoOpenTimezone(WithNegativeZero(d.GetAutoOpenTimezone())); }},
        {"outside group", [](D& d) { d.SetOutsideGroupTimezone(TStdTimezone(d.OutsideGroupTimezone())); },
         [](D& d) { d.SetOutsideGroupTimezone(Workdays()); }},
        {"PIN-free", [](D& d) { d.SetPinFreeTimezone(TStdTimezone(d.PinFreeTimezone())); },
         [](D& d) { d.SetPinFreeTimezone(WithNegativeZero(d.PinFreeTimezone())); }},
        {"extra reader without PIN", [](D& d) { d.SetExtraReaderNoPin(d.GetExtraReaderNoPin()); },
         [](D& d) { d.SetExtraReaderNoPin(!d.GetExtraReaderNoPin()); }},
        {"automatic arming", [](D& d) { d.SetAutoArming(d.AutoArming()); },
         [](D& d) { d.SetAutoArming(!d.AutoArming()); }},
        {"arming timezone", [](D& d) { d.SetAutoArmingTimezone(TStdTimezone(d.GetAutoArmingTimezone())); },
         [](D& d) { d.SetAutoArmingTimezone(Workdays()); }},
        {"same side", [](D& d) { d.SetExtraReaderSameSide(d.ExtraReaderSameSide()); },
         [](D& d) { d.SetExtraReaderSameSide(!d.ExtraReaderSameSide()); }},
        {"buffer", [](D& d) { d.SetBuffer(QByteArray(d.Buffer().Data())); },
         [](D& d) { d.SetBuffer(d.Buffer().Data() + "x"); }},
    };
    // Both blocks are kept across the whole table. The last door case leaves one byte after the
    // device block in the buffer, and the AR725E cases further down run on that longer buffer.
    TDoorProperties door(&owner);
    TAr725EProperties a725(&owner);
    for (const auto& c : doorCases) {
        ExpectNotifiesOnlyOnChange(c, door, counter);
        // The template argument must be named: the case is written for the base class and the
        // object is of the derived one, so deduction would give two conflicting types.
        ExpectNotifiesOnlyOnChange<D>(c, a725, counter);
    }

    using A = TAr725EProperties;
    const TSetterCase<A> blockCases[] = {
        {"always PIN", [](A& a) { a.SetAlwaysPin(a.GetAlwaysPin()); },
         [](A& a) { a.SetAlwaysPin(!a.GetAlwaysPin()); }},
        {"access with PIN only", [](A& a) { a.SetAccessWithPinOnly(a.AccessWithPinOnly()); },
         [](A& a) { a.SetAccessWithPinOnly(!a.AccessWithPinOnly()); }},
        {"timezone table", [](A& a) { a.SetTimezoneTable(A::TTimezoneTable(a.GetTimezoneTable())); },
         [](A& a) {
             A::TTimezoneTable t = a.GetTimezoneTable();
             // Changing one bit in the last byte proves that the comparison reaches the end of the
             // table.
             t[383] ^= 1;
             a.SetTimezoneTable(t);
         }},
        {"master password", [](A& a) { a.SetMasterPassword(a.MasterPassword()); },
         [](A& a) { a.SetMasterPassword(a.MasterPassword() + 1); }},
        {"option bit", [](A& a) { a.SetOptionBit(A::OptionC, 3, a.GetOptionBit(A::OptionC, 3)); },
         [](A& a) { a.SetOptionBit(A::OptionC, 3, !a.GetOptionBit(A::OptionC, 3)); }},
        {"option byte", [](A& a) { a.SetOptionByte(A::OptionD, a.OptionByte(A::OptionD)); },
         [](A& a) { a.SetOptionByte(A::OptionD, quint8(a.OptionByte(A::OptionD) + 1)); }},
    };
    for (const auto& c : blockCases)
        ExpectNotifiesOnlyOnChange(c, a725, counter);
}

TEST(Ar725EPropertiesTest, NamedOptionsOwnExactlyTheirBit) {
    using A = TAr725EProperties;
    struct TOption {
        const char* Name;
        bool (A::*Get)() const;
        void (A::*Set)(bool);
        int Option;
        int Bit;
        // False for the options whose getter is true while the bit is clear. With option byte A at
        // 0x5B, SetInside(true) clears bit 6 and leaves 0x1B.
        bool BitFollowsValue;
    };
    const TOption options[] = {
        {"A1", &A::LockOnClose, &A::SetLockOnClose, A::OptionA, 1, true},
        {"A2", &A::AutoOpenEnabled, &A::SetAutoOpenEnabled, A::OptionA, 2, true},
        {"A3", &A::GetAlwaysPin, &A::SetAlwaysPin, A::OptionA, 3, false},
        {"A4", &A::EgressButton, &A::SetEgressButton, A::OptionA, 4, true},
        {"A5", &A::AlarmOpenWithoutCard, &A::SetAlarmOpenWithoutCard, A::OptionA, 5, true},
        {"A6", &A::GetInside, &A::SetInside, A::OptionA, 6, false},
        {"A7", &A::AntiPassbackMain, &A::SetAntiPassbackMain, A::OptionA, 7, true},
        {"B3", &A::GetExtraReaderNoPin, &A::SetExtraReaderNoPin, A::OptionB, 3, true},
        {"B7", &A::AntiPassbackExtra, &A::SetAntiPassbackExtra, A::OptionB, 7, true},
        {"C0", &A::ExitButtonBeep, &A::SetExitButtonBeep, A::OptionC, 0, true},
        {"C5", &A::AllCardsAccepted, &A::SetAllCardsAccepted, A::OptionC, 5, true},
        {"C6", &A::DoorCloseEndsAlarm, &A::SetDoorCloseEndsAlarm, A::OptionC, 6, true},
        {"C7", &A::OpenByTimezoneAtOnce, &A::SetOpenByTimezoneAtOnce, A::OptionC, 7, true},
        {"D4", &A::ExtraReaderUsesMainRelay, &A::SetExtraReaderUsesMainRelay, A::OptionD, 4, true},
    };
    for (const TOption& o : options) {
        SCOPED_TRACE(o.Name);
        A p(nullptr);
        const A::TDeviceBlock before = p.DeviceBlock();
        // Starting from the opposite of the default guarantees that the setter has something to
        // change.
        const bool value = !(p.*o.Get)();
        (p.*o.Set)(value);
        EXPECT_EQ((p.*o.Get)(), value);
        A::TDeviceBlock expected = before;
        // Option bytes A to D occupy offsets 30 to 33. One bit is flipped in a copy of the old
        // block and the whole block is compared, so a setter that touched a neighbouring bit would
        // fail.
        expected[size_t(30 + o.Option)] ^= quint8(1u << o.Bit);
        EXPECT_EQ(p.DeviceBlock(), expected);
        EXPECT_EQ(p.GetOptionBit(o.Option, o.Bit), o.BitFollowsValue ? value : !value);

        // The door accessors and the raw bit are one value, also when the bit is set directly.
        p.SetOptionBit(o.Option, o.Bit, !p.GetOptionBit(o.Option, o.Bit));
        // Flipping the raw bit once more must bring the getter back to its first value, which
        // fails if the option is kept in a second place that the raw access does not update.
        EXPECT_EQ((p.*o.Get)(), !value);
    }
}

TEST(Ar725EPropertiesTest, NumbersOfTheDeviceBlockAreBigEndian) {
    using A = TAr725EProperties;
    struct TField {
        const char* Name;
        std::function<void(A&)> Set;
        int Offset;
        QByteArray Bytes;
    };
    // Multi-byte values use different digits in each byte, such as 0x0A0B0C0D, so a swapped order
    // cannot pass unnoticed. Offsets count from the start of the device block, without the version
    // byte.
    const TField fields[] = {
        {"master password", [](A& a) { a.SetMasterPassword(0x0A0B0C0D); }, 2,
         QByteArray::fromHex("0a0b0c0d")},
        {"arming password", [](A& a) { a.SetArmingPassword(0x1234); }, 14, QByteArray::fromHex("1234")},
        {"duress code", [](A& a) { a.SetDuressCode(0x2345); }, 16, QByteArray::fromHex("2345")},
        {"door relay", [](A& a) { a.SetDoorRelayTime(0x0102); }, 24, QByteArray::fromHex("0102")},
        {"extra door relay", [](A& a) { a.SetExtraDoorRelayTime(0x0304); }, 26, QByteArray::fromHex("0304")},
        {"alarm relay", [](A& a) { a.SetAlarmRelayTime(0x0506); }, 28, QByteArray::fromHex("0506")},
        {"option A", [](A& a) { a.SetOptionByte(A::OptionA, 0xE1); }, 30, QByteArray::fromHex("e1")},
        {"option D", [](A& a) { a.SetOptionByte(A::OptionD, 0xE4); }, 33, QByteArray::fromHex("e4")},
        {"door close", [](A& a) { a.SetDoorCloseTime(77); }, 34, QByteArray::fromHex("4d")},
        {"extra door close", [](A& a) { a.SetExtraDoorCloseTime(78); }, 35, QByteArray::fromHex("4e")},
        {"arming delay", [](A& a) { a.SetArmingDelay(9); }, 39, QByteArray::fromHex("09")},
        {"alarm delay", [](A& a) { a.SetAlarmDelay(11); }, 40, QByteArray::fromHex("0b")},
        {"door number", [](A& a) { a.SetDoorNumber(200); }, 0, QByteArray::fromHex("c8")},
    };
    for (const TField& f : fields) {
        SCOPED_TRACE(f.Name);
        A p(nullptr);
        const A::TDeviceBlock before = p.DeviceBlock();
        f.Set(p);
        A::TDeviceBlock expected = before;
        // Only the field's own bytes are laid over the old block, so a setter writing too many
        // bytes or at the wrong offset fails the comparison.
        std::memcpy(expected.data() + f.Offset, f.Bytes.constData(), size_t(f.Bytes.size()));
        EXPECT_EQ(p.DeviceBlock(), expected);
        // mid(1) skips the version byte that precedes the device block in the buffer.
        EXPECT_EQ(p.Buffer().Data().mid(1), QByteArray(reinterpret_cast<const char*>(expected.data()), 48))
            << "the settings buffer carries the edit at once";
    }
}

TEST_F(NodePropertiesTest, Ar725EParsesOnlyAWholeVersionOneBlock) {
    struct TBufferCase {
        const char* What;
        QByteArray Bytes;
        bool Parsed;
    };
    QByteArray block(49, 0);
    block[0] = 1;
    block[1] = 6; // door number; the option bytes are all clear, so the door is inside
    QByteArray otherVersion = block;
    otherVersion[0] = 2;
    // Parsing needs at least 49 bytes and a version byte of 1. Bytes beyond the block do not
    // prevent it.
    const TBufferCase cases[] = {
        {"whole block", block, true},
        {"one byte short", block.left(48), false},
        {"other version", otherVersion, false},
        {"longer buffer", block + "tail", true},
    };
    for (const TBufferCase& c : cases) {
        SCOPED_TRACE(c.What);
        TAr725EProperties p(&owner);
        const TAr725EProperties::TDeviceBlock defaults = p.DeviceBlock();
        counter.Changes = 0;
        p.SetBuffer(c.Bytes);
        // A buffer that cannot be parsed is still stored exactly as given and announced once; just
        // the device block stays as it was.
        EXPECT_EQ(counter.Changes, 1);
        EXPECT_EQ(p.Buffer().Data(), c.Bytes);
        if (c.Parsed) {
            EXPECT_EQ(p.GetDoorNumber(), 6);
            EXPECT_TRUE(p.GetInside());
            // The master code bytes are zero in the test buffer, so a 0 here shows that the
            // default code was replaced.
            EXPECT_EQ(p.MasterPassword(), 0u);
        } else {
            EXPECT_EQ(p.DeviceBlock(), defaults);
        }
    }
}

// Unlike the setters, SetDefaults changes the block without any notification, so a caller that
// needs listeners to know has to tell them itself.
TEST_F(NodePropertiesTest, SetDefaultsKeepsTheDoorNumberAndTellsNobody) {
    TAr725EProperties p(&owner);
    EditAr725E(p);
    p.SetDoorNumber(5);
    counter.Changes = 0;

    p.SetDefaults();
    EXPECT_EQ(counter.Changes, 0);
    EXPECT_EQ(p.GetDoorNumber(), 5);

    // A new block given the same door number serves as the reference. Comparing the saved streams
    // as well covers the timezones and flags that lie outside the device block.
    TAr725EProperties fresh(nullptr);
    fresh.SetDoorNumber(5);
    EXPECT_EQ(p.DeviceBlock(), fresh.DeviceBlock());
    EXPECT_EQ(Saved(p), Saved(fresh));
}

// In a plain door block both the setter and the getter raise an error, so code that handles doors
// in general must know it has an AR725E before using this switch.
TEST(DoorPropertiesTest, OnlyTheAr725EKnowsTheMainReaderPinSwitch) {
    TDoorProperties door(nullptr);
    EXPECT_THROW(door.SetAlwaysPin(true), EBugCheckError);
    EXPECT_THROW((void)door.GetAlwaysPin(), EBugCheckError);
}

} // namespace
