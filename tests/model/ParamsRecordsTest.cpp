#include "model/ParamsRecords.h"
#include "core/Exceptions.h"
#include "core/SysObject.h"
#include "model/NodeProperties.h"
#include "model/SoyalDefaults.h"

#include "ChangeCounting.h"
#include <QtEndian>

#include <gtest/gtest.h>

namespace {

QByteArray LE32(qint32 v) {
    QByteArray out(4, 0);
    qToLittleEndian(v, out.data());
    return out;
}

// Old records in the tests carry distinct bytes, so every moved byte shows where it came from.
QByteArray Pattern(int size, int first) {
    // Values run from first upwards, so a byte's source offset is its value minus first: 0x54 in
    // Pattern(32, 0x40) came from offset 20. The ranges used here stay below 256, which keeps the
    // bytes within one record distinct.
    QByteArray out(size, 0);
    for (int i = 0; i < size; ++i)
        out[i] = char(first + i);
    return out;
}

// Copies R::Size bytes straight from the record's storage b, without any version, so the result
// can be compared with or appended to a hand-made buffer.
template <typename R> QByteArray Bytes(const R& r) {
    return QByteArray(reinterpret_cast<const char*>(r.b.data()), R::Size);
}

// The four bytes must match the width of DefaultMasterCode(), because qToLittleEndian writes as
// many bytes as its argument's type has.
QByteArray MasterLE() {
    QByteArray out(4, 0);
    qToLittleEndian(DefaultMasterCode(), out.data());
    return out;
}

QByteArray WordLE(quint16 v) {
    QByteArray out(2, 0);
    qToLittleEndian(v, out.data());
    return out;
}

TEST(ParamsRecordsTest, DefaultRecordsHoldTheFactorySettings) {
    EXPECT_EQ(Bytes(Default716Record()), QByteArray(4, 0));

    // The twelve bytes both door records share at offsets 6 to 17: the 16-bit words 5, 2, 2, 2 and
    // 30, then the arming password. Low bytes come first, so 1e00 is 30.
    const QByteArray door = QByteArray::fromHex("0500020002000200") + QByteArray::fromHex("1e00") +
                            WordLE(DefaultArmingPassword());
    // Adds up to the 28 bytes of the record: 6 leading bytes, 12 shared door bytes, the duress
    // code at 18, the master code at 20 and four zeros from 24.
    QByteArray expected721 = QByteArray::fromHex("010000000000") + door + WordLE(DefaultDuressCode()) +
                             MasterLE() + QByteArray(4, 0);
    EXPECT_EQ(Bytes(Default721Record()).toHex(), expected721.toHex());

    // Same length and same place for the master code as in the 721 record, but byte 2 is 1 and the
    // two bytes at 18, where the 721 record has its duress code, are zero.
    QByteArray expected829 =
        QByteArray::fromHex("010001000000") + door + QByteArray(2, 0) + MasterLE() + QByteArray(4, 0);
    EXPECT_EQ(Bytes(Default829Record()).toHex(), expected829.toHex());
    EXPECT_TRUE(Default829Record().LockOnClose());
}

TEST(ParamsRecordsTest, RecordReaderRefusesOtherVersionsAndSizes) {
    TParams716 record;
    // A recognisable filling: the check at the end of each round proves that a refused buffer
    // leaves the caller's record untouched.
    record.b = {7, 7, 7, 7};
    struct TCase {
        const char* What;
        QByteArray Buffer;
        const char* Message;
    };
    const TCase cases[] = {
        {"older version", LE32(3) + QByteArray(4, 1), "LoadParams: Invalid stream version!"},
        {"short record", LE32(4) + QByteArray(3, 1), "LoadParams: Invalid stream size!"},
        {"trailing bytes", LE32(4) + QByteArray(5, 1), "LoadParams: Invalid stream size!"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        TBufferProtocol buffer(c.Buffer);
        try {
            // Both numbers are 4 here because this record has version 4 and four bytes. The cases
            // therefore break one condition at a time: version 3 with a fitting size, then version
            // 4 with 3 and with 5 bytes.
            ReadParamsRecord(buffer, record.b.data(), 4, 4);
            // Reached when the call returns normally, which would otherwise let the case pass
            // unnoticed.
            ADD_FAILURE() << "no exception";
        } catch (const EReadError&) {
            // Handlers are tried in order, so this one has to stand before the one for Exception
            // to tell a failed read from a deliberate refusal of the record.
            ADD_FAILURE() << "a read error instead of the record error";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), QString::fromLatin1(c.Message));
        }
        EXPECT_EQ(record.b, (std::array<quint8, 4>{7, 7, 7, 7}));
    }

    TBufferProtocol wrongVersion(LE32(2) + QByteArray(25, 0));
    EXPECT_THROW(ReadParamsRecord(wrongVersion, record.b.data(), 4, 4), Exception);
    // After the refusal the position must be back at 0, since the conversion starts by looking at
    // the same four version bytes. Peeking must not move it either, or the old-record reader would
    // begin inside the record.
    EXPECT_EQ(wrongVersion.Position(), 0) << "the converter peeks the version again";
    EXPECT_EQ(PeekParamsVersion(wrongVersion), 2);
    EXPECT_EQ(wrongVersion.Position(), 0);
}

// One stored buffer, version included, and the record bytes expected from it, without the version.
struct TConversion {
    const char* What;
    QByteArray Buffer;
    QByteArray Expected;
};

// Runs each case on a fresh node, so no buffer carries over. R is deduced from the reader passed
// in, which lets one loop serve the three record kinds.
template <typename R>
void ExpectConversions(const TConversion* begin, const TConversion* end,
                       bool (*read)(TNodeProperties&, R&, QString*)) {
    for (const TConversion* c = begin; c != end; ++c) {
        SCOPED_TRACE(c->What);
        TNodeProperties node(nullptr);
        node.SetBuffer(c->Buffer);
        R record;
        QString error;
        EXPECT_TRUE(read(node, record, &error)) << error.toStdString();
        EXPECT_EQ(Bytes(record).toHex(), c->Expected.toHex());
    }
}

// In version 2 the two surviving bytes come from different places: the pattern starts at 1, so 08
// is source offset 7 and 03 is source offset 2. Version 3 holds just two bytes, which keep their
// order.
TEST(ParamsRecordsTest, Old716RecordsAreConverted) {
    const TConversion cases[] = {
        {"version 2", LE32(2) + Pattern(25, 1), QByteArray::fromHex("08030000")},
        {"version 3", LE32(3) + QByteArray::fromHex("0100"), QByteArray::fromHex("01000000")},
        {"current", LE32(4) + QByteArray::fromHex("00010101"), QByteArray::fromHex("00010101")},
    };
    ExpectConversions(std::begin(cases), std::end(cases), Read716Params);

    // Offsets 2 and 3 are cleared, whatever the record held.
    TParams716 record;
    // Nines make the clearing visible: had the reader skipped offsets 2 and 3, the result would be
    // 05060909.
    record.b = {9, 9, 9, 9};
    TBufferProtocol buffer(LE32(3) + QByteArray::fromHex("0506"));
    ReadOld716Record(buffer, record);
    EXPECT_EQ(Bytes(record).toHex(), "05060000");
}

TEST(ParamsRecordsTest, Old721RecordsAreConverted) {
    // Fields an old version lacks keep the defaults the reader starts from.
    const QByteArray d = Bytes(Default721Record());
    // Version 1 scatters its fields: the door words at offset 6 come from source offset 20 (0x54),
    // the word at 18 from 12 (0x4c) and the master code from 16 (0x50). In version 2 source
    // offsets 4 to 17 move up by two, the bytes from 20 to 26 stay in place, and 18, 19 and 27
    // (0x22, 0x23, 0x2b) are dropped.
    const TConversion cases[] = {
        {"version 1", LE32(1) + Pattern(32, 0x40),
         QByteArray::fromHex("434547") + d.mid(3, 3) + QByteArray::fromHex("545556575859") +
             QByteArray::fromHex("5a5b5c5d5e5f") + QByteArray::fromHex("4c4d") +
             QByteArray::fromHex("50515253") + d.mid(24, 4)},
        {"version 2", LE32(2) + Pattern(28, 0x10),
         QByteArray::fromHex("10111213") + d.mid(4, 2) + QByteArray::fromHex("1415161718191a1b1c1d1e1f2021") +
             QByteArray::fromHex("24252627") + QByteArray::fromHex("28292a") + d.mid(27, 1)},
    };
    ExpectConversions(std::begin(cases), std::end(cases), Read721Params);

    // "Closing the door ends the alarm" has no place in version 2 and stays as it was.
    TParams721 record = Default721Record();
    // Differs from the record's starting state on purpose of the check below: a reader that reset
    // the record to defaults first would lose it.
    record.SetDoorCloseEndsAlarm(true);
    TBufferProtocol buffer(LE32(2) + Pattern(28, 0x10));
    ReadOld721Record(buffer, record);
    EXPECT_TRUE(record.DoorCloseEndsAlarm());
    // Source bytes 0x14 and 0x15, at offsets 4 and 5 of the old record, read low byte first.
    EXPECT_EQ(record.DoorRelayTime(), 0x1514);
    EXPECT_EQ(record.MasterPassword(), 0x27262524u);
}

TEST(ParamsRecordsTest, ConvertedRecordIsWrittenInTheCurrentVersion) {
    TNodeProperties node(nullptr);
    node.SetBuffer(LE32(2) + Pattern(28, 0x10));
    TParams721 record;
    ASSERT_TRUE(Read721Params(node, record, nullptr));
    Write721Params(node, record);
    // The version in front must change from 2 to 3 together with the layout; converted bytes under
    // the old number would be converted a second time on the next read.
    EXPECT_EQ(node.Buffer().Data().toHex(), (LE32(3) + Bytes(record)).toHex());
}

TEST(ParamsRecordsTest, Old829RecordsAreConverted) {
    const QByteArray d = Bytes(Default829Record());
    // Version 2 already has the current 28-byte layout, so the expected record is a copy whose
    // last byte, 0x3b in the pattern, becomes zero.
    QByteArray v2 = Pattern(28, 0x20);
    QByteArray v2Expected = v2;
    v2Expected[27] = 0;
    const TConversion cases[] = {
        {"version 1", LE32(1) + Pattern(40, 0x80),
         QByteArray::fromHex("848586888e") + d.mid(5, 1) + QByteArray::fromHex("909192939495969798999a9b") +
             d.mid(18, 2) + QByteArray::fromHex("9c9d9e9f") + d.mid(24, 3) + QByteArray(1, 0)},
        {"version 2", LE32(2) + v2, v2Expected},
    };
    ExpectConversions(std::begin(cases), std::end(cases), Read829Params);
}

TEST(ParamsRecordsTest, UnreadableRecordGivesTheDefaultsAndTheReason) {
    struct TCase {
        const char* What;
        QByteArray Buffer;
        const char* Message;
    };
    // The last case shows that a wrong size under the current version is reported as an unknown
    // version, not as a size error, while an old version of the wrong size keeps the size message.
    const TCase cases[] = {
        {"unknown version", LE32(9) + QByteArray(28, 1), "Unknown params stream version!"},
        {"old version of the wrong size", LE32(2) + QByteArray(27, 1), "LoadParams: Invalid stream size!"},
        {"current version of the wrong size", LE32(3) + QByteArray(29, 1), "Unknown params stream version!"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        TNodeProperties node(nullptr);
        node.SetBuffer(c.Buffer);

        TParams721 r721;
        // Filled with 0xEE so that the comparison with the defaults proves the failed read really
        // wrote them.
        r721.b.fill(0xEE);
        QString error;
        EXPECT_FALSE(Read721Params(node, r721, &error));
        EXPECT_EQ(error, QString::fromLatin1(c.Message));
        EXPECT_EQ(r721, Default721Record());

        TParams829 r829;
        r829.b.fill(0xEE);
        // The same buffers must fail for the 829 record too; passing nullptr also covers a caller
        // that does not want the reason.
        EXPECT_FALSE(Read829Params(node, r829, nullptr));
        EXPECT_EQ(r829, Default829Record());
    }

    TNodeProperties tooShort(nullptr);
    // Two bytes cannot hold the 32-bit version. The exact message is left open here; some reason
    // has to be given.
    tooShort.SetBuffer(QByteArray::fromHex("0300"));
    TParams716 r716;
    r716.b.fill(1);
    QString error;
    EXPECT_FALSE(Read716Params(tooShort, r716, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(r716, Default716Record());
}

// A node that has no buffer yet counts as a successful read with defaults, unlike the two-byte
// buffer in the test before, which fails.
TEST(ParamsRecordsTest, EmptyBufferReadsAsDefaults) {
    TNodeProperties node(nullptr);
    TParams829 record;
    record.b.fill(3);
    EXPECT_TRUE(Read829Params(node, record, nullptr));
    EXPECT_EQ(record, Default829Record());
}

TEST(ParamsRecordsTest, WritingTheStoredRecordTellsNobody) {
    // The counter is declared before the owner and the owner before the door, so destruction runs
    // the other way and nothing outlives what it points to.
    TChangeCounter counter;
    TTestOwner owner;
    owner.AddListener(&counter);
    TDoorProperties door(&owner);

    TParams829 record = Default829Record();
    record.SetOpenCloseMessages(true);
    Write829Params(door, record);
    EXPECT_EQ(counter.Changes, 1);
    EXPECT_EQ(door.Buffer().Data().toHex(), (LE32(3) + Bytes(record)).toHex());

    TParams829 read;
    ASSERT_TRUE(Read829Params(door, read, nullptr));
    // Writing back what was just read must not count as a change, so the counter stays at 1.
    Write829Params(door, read);
    EXPECT_EQ(counter.Changes, 1);

    // The default relay time is 5, so 12 makes the record differ and the next write has to be
    // reported.
    read.SetDoorRelayTime(12);
    Write829Params(door, read);
    EXPECT_EQ(counter.Changes, 2);
}

} // namespace
