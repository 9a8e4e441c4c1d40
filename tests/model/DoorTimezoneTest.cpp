#include "model/DoorTimezone.h"
#include "core/Exceptions.h"
#include "model/AccessCommon.h"
#include "model/ParamsRecords.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

QByteArray StdRecord(TDateTime from, TDateTime to) {
    TMemoryStream s;
    TStdTimezone::EveryDay(from, to).Write(s);
    return s.Data();
}

// The flags as the property editors read them back from the block.
std::pair<bool, bool> Flags(TTypedNode& node) {
    // Properties() must not be null here; the caller asserts that before asking for the flags.
    TNodeProperties& p = *node.Properties();
    switch (PropertyEditorOf(node.NodeType())) {
    case TPropertyEditorKind::H721: {
        TParams721 r;
        Read721Params(p, r);
        return {r.AutoOpenEnabled(), r.OpenAfterFirstCard()};
    }
    case TPropertyEditorKind::E829: {
        TParams829 r;
        Read829Params(p, r);
        return {r.AutoOpenEnabled(), r.OpenAfterFirstCard()};
    }
    default: {
        auto& ar = dynamic_cast<TAr725EProperties&>(p);
        // The AR725E stores the opposite sense: opening at once by timezone means not waiting for
        // the first card, hence the negation.
        return {ar.AutoOpenEnabled(), !ar.OpenByTimezoneAtOnce()};
    }
    }
}

} // namespace

TEST(DoorTimezoneTest, EachFamilyTakesItsRecordAndBothFlagsInEveryCombination) {
    const QByteArray stdRecord = StdRecord(0.25, 0.75);
    QByteArray table(384, '\0');
    // Two non-zero bytes make the table differ from the all-zero one a new block holds, so a
    // command that never stored it would fail.
    table[0] = 1;
    table[16] = 0x7F;
    for (const char* model : {"AR721H", "AR727H-Mifare", "AR829E", "AR725E"}) {
        for (bool autoOpen : {false, true})
            for (bool firstCard : {false, true}) {
                TTypedNode node;
                node.SetNodeType(QString::fromLatin1(model));
                ASSERT_NE(node.Properties(), nullptr) << model;
                // The record size doubles as the family test, choosing both what is sent and how
                // it is read back.
                const bool ar725 = DoorTimezoneRecordSize(node.NodeType()) == 384;
                const TDoorTimezoneCommand command{7, autoOpen, firstCard, true, ar725 ? table : stdRecord};
                ApplyDoorTimezone(*node.Properties(), node.NodeType(), command);
                EXPECT_EQ(Flags(node), std::make_pair(autoOpen, firstCard)) << model;
                if (ar725) {
                    const auto& got = dynamic_cast<TAr725EProperties*>(node.Properties())->GetTimezoneTable();
                    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(got.data()), 384), table) << model;
                } else {
                    TMemoryStream written;
                    dynamic_cast<TDoorProperties*>(node.Properties())->GetAutoOpenTimezone().Write(written);
                    EXPECT_EQ(written.Data(), stdRecord) << model;
                }
            }
    }
}

TEST(DoorTimezoneTest, ARecordOfAnotherSizeOrAModelWithoutTimezoneIsRefused) {
    // 384 is the right size for the other family, and 111 is one byte short of a standard record.
    const struct {
        const char* Model;
        int Size;
    } cases[] = {{"AR721H", 384}, {"AR721H", 111}, {"AR829E", 0}, {"AR725E", 112}, {"AR716E", 112}};
    for (const auto& c : cases) {
        TTypedNode node;
        node.SetNodeType(QString::fromLatin1(c.Model));
        TNodeProperties* properties = node.Properties();
        // A model without a settings block has nothing to apply to, so its case is skipped; the
        // size check after the loop still covers AR716E.
        if (!properties) continue;
        const TDoorTimezoneCommand command{1, true, true, false, QByteArray(c.Size, '\x01')};
        EXPECT_THROW(ApplyDoorTimezone(*properties, node.NodeType(), command), EConvertError)
            << c.Model << c.Size;
    }
    EXPECT_EQ(DoorTimezoneRecordSize(QStringLiteral("AR716E")), 0);
}

TEST(DoorTimezoneTest, ThePayloadReadsBackAsTheClientWritesIt) {
    const TDoorTimezoneCommand sent{21, true, false, true, StdRecord(0.5, 0.5)};
    TBufferProtocol b;
    sent.Write(b);
    // 21 is 0x15 and goes out as a little-endian 32-bit number, followed by one byte per flag: 1,
    // 0, 1.
    EXPECT_EQ(b.Data().left(7), QByteArray::fromHex("15000000010001"));
    b.Rewind();
    const TDoorTimezoneCommand got = TDoorTimezoneCommand::Read(b);
    EXPECT_EQ(got.NodeId, 21);
    EXPECT_TRUE(got.AutoOpen);
    EXPECT_FALSE(got.FirstCard);
    EXPECT_TRUE(got.Upload);
    EXPECT_EQ(got.Record, sent.Record);
    // Six bytes end after the second flag, so reading the third must fail.
    TBufferProtocol tooShort(QByteArray::fromHex("150000000100"));
    EXPECT_THROW(TDoorTimezoneCommand::Read(tooShort), EReadError);
}

TEST(DoorTimezoneTest, ATimeThatIsNoTimeOfADayIsRefusedAndTheBlockKept) {
    const double inf = std::numeric_limits<double>::infinity();
    for (const char* model : {"AR721H", "AR829E"}) {
        for (const double bad : {std::nan(""), inf, -inf, 1e300, -0.25, 1.5}) {
            SCOPED_TRACE(testing::Message() << model << ' ' << bad);
            TTypedNode node;
            node.SetNodeType(QString::fromLatin1(model));
            auto* door = dynamic_cast<TDoorProperties*>(node.Properties());
            ASSERT_TRUE(door);
            const TStdTimezone before = door->GetAutoOpenTimezone();
            TStdTimezone timezone = TStdTimezone::EveryDay(0.25, 0.75);
            timezone.SetDay(5, bad, 0.75);
            TMemoryStream record;
            timezone.Write(record);
            try {
                ApplyDoorTimezone(*door, node.NodeType(), {7, true, false, false, record.Data()});
                ADD_FAILURE() << "taken";
            } catch (const EConvertError& e) {
                EXPECT_TRUE(e.Message().contains(QLatin1String("kellaaeg"))) << qPrintable(e.Message());
            }
            EXPECT_TRUE(door->GetAutoOpenTimezone() == before);
        }
        // The whole day, from midnight to midnight, is a time of a day.
        TTypedNode node;
        node.SetNodeType(QString::fromLatin1(model));
        EXPECT_NO_THROW(ApplyDoorTimezone(*node.Properties(), node.NodeType(),
                                          {7, true, false, false, StdRecord(0.0, 1.0)}));
    }
}
