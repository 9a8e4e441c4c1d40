/*
 * Pins down text checks, date-time conversions and a store of typed settings with worked inputs,
 * many of them at the edge of what is accepted. Several tests walk a table of cases under a scoped
 * trace, so a failure names its case and the remaining ones still run. The date tests take a day
 * count held in a double to a pair of whole numbers, to Qt's date-time and to text. The registry
 * test depends on order: one object writes a temporary file and is gone before a second one reads
 * it.
 */
#include "core/Utils.h"
#include "core/DateTime.h"
#include "core/Exceptions.h"
#include "core/Registry.h"
#include "core/Variant.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <limits>

TEST(Utils, CheckComAddressByChannelType) {
    struct Case {
        int type;
        const char* address;
        bool ok;
    } cases[] = {
        {0, "1", true},
        {0, "255", true},
        {0, "1/9600-8-N-1", true},
        {0, "3/115200-7-E-2", true},
        {0, "0", false},
        {0, "256", false},
        {0, "1/9600", false},
        {0, "1/9600-9-N-1", false},
        {0, "COM1", false},
        {0, "", false},
        {1, "192.0.2.10:1621", true},
        {1, "door-gw.example:1", true},
        {1, "192.0.2.10:65535", true},
        {1, "192.0.2.10", false},
        {1, "192.0.2.10:0", false},
        {1, "192.0.2.10:65536", false},
        {1, "192.0.2.300:1621", false},
        {1, "192.0.2:1621", false},
        {1, ":1621", false},
        {1, "bad host:1621", false},
        {1, " 192.0.2.10:1621", false},
        {2, "1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " " + c.address);
        EXPECT_EQ(CheckComAddress(c.type, QString::fromUtf8(c.address)), c.ok);
    }
}

TEST(Utils, SmallHelpers) {
    EXPECT_TRUE(StrToVar(QString()).IsNull());
    EXPECT_TRUE(StrToVar(QStringLiteral("x")) == Variant("x"));
    EXPECT_TRUE(AcceptNumber(QLatin1Char('7')));
    // Character 8 is Backspace, which has to pass along with the digits.
    EXPECT_TRUE(AcceptNumber(QChar(8)));
    EXPECT_FALSE(AcceptNumber(QLatin1Char('a')));
    TMemoryStream a(QByteArray("abc")), b(QByteArray("abc"));
    // Moving b's position must not matter: a comparison that began there would set "c" against
    // "abc" and call equal contents different.
    b.SetPosition(2);
    EXPECT_TRUE(CompareBuffers(a, b));
    b.WriteByte('d');
    EXPECT_FALSE(CompareBuffers(a, b));
}

TEST(DateTime, TimeStampHalvesRoundTrip) {
    // 22 December 2026 is day 46378 counted from 30 December 1899. The stamp counts from
    // 0001-01-01 as day 1, which adds 693594 and gives 739972. The time half is in milliseconds:
    // 1439 minutes times 60000 is 86340000.
    const TDateTime t = DateTimeUtil::EncodeDate(2026, 12, 22) + DateTimeUtil::EncodeTime(23, 59);
    const TTimeStamp s = DateTimeUtil::ToTimeStamp(t);
    EXPECT_EQ(s.Time, (23 * 60 + 59) * 60000);
    EXPECT_EQ(s.Date, 739972); // 2026-12-22 counted from 0001-01-01 as day 1
    EXPECT_DOUBLE_EQ(DateTimeUtil::FromTimeStamp(s), t);
    EXPECT_EQ(DateTimeUtil::ToQDateTime(t), QDateTime(QDate(2026, 12, 22), QTime(23, 59)));
    EXPECT_EQ(DateTimeUtil::DateToVersion(46084.5736605208), QStringLiteral("2026.03.03.1346"));
    // Before the epoch the days count backwards and the time of day forwards: -700.5 is noon.
    const QDateTime early = DateTimeUtil::ToQDateTime(-700.5);
    EXPECT_EQ(early.time(), QTime(12, 0));
    EXPECT_DOUBLE_EQ(DateTimeUtil::FromQDateTime(early), -700.5);
}

// The expected texts are worked out from the day count (day 0 is 30 December 1899, the fraction is
// the time of day, and before day 0 the days count back while the time still counts forward).
// A date-time from the link may be any double: one beyond the range of a time stamp's date is a
// conversion refused, never a value cast out of its type's range.
TEST(DateTime, ValuesBeyondTheTimeStampsRangeAreRefused) {
    // The value itself still fits a qint32, but adding DateDelta takes the stamp's date past the
    // maximum. On the other side, -days - DateDelta - 2 comes to -2147483649 after the same
    // addition, one below the smallest qint32.
    const double days = double(std::numeric_limits<qint32>::max()); // past the last date
    for (const double value :
         {2.68173e154, -2.68173e154, days, -days - DateTimeUtil::DateDelta - 2,
          std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
        // The refusal has two forms: the time stamp and the variant's text throw, while
        // ToQDateTime hands back an invalid value. NaN is in the list because it compares false
        // with both bounds, so a check that merely looks for values outside them would let it
        // through.
        EXPECT_THROW(DateTimeUtil::ToTimeStamp(value), EConvertError) << value;
        EXPECT_FALSE(DateTimeUtil::ToQDateTime(value).isValid()) << value;
        EXPECT_THROW(Variant::FromDateTime(value).ToString(), EConvertError) << value;
    }
    // The far ends that still fit stay dates.
    const double last = days - DateTimeUtil::DateDelta - 1;
    // Adding DateDelta to last gives days - 1, hence the maximum less one.
    EXPECT_EQ(DateTimeUtil::ToTimeStamp(last).Date, std::numeric_limits<qint32>::max() - 1);
    // This count gives date 0 in the stamp, the day before 0001-01-01, and still has to convert.
    EXPECT_TRUE(DateTimeUtil::ToQDateTime(-double(DateTimeUtil::DateDelta)).isValid());
}

// For -1.75 the whole part goes back one day to 29 December and the .75 counts forward to 18:00.
// Plain subtraction from day 0 would land on 28 December at 06:00 instead.
TEST(DateTime, VersionTextIsDateAndMinuteOfTheDayCount) {
    const struct {
        TDateTime Value;
        const char* Text;
    } cases[] = {
        {0.0, "1899.12.30.0000"},
        {1.25, "1899.12.31.0600"},
        {36526.999, "2000.01.01.2358"}, // 23:58:33.6, the seconds are not shown
        {45000.5, "2023.03.15.1200"},
        {-1.75, "1899.12.29.1800"},
        {46084.5736605208, "2026.03.03.1346"}, // 13:46:04
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Value);
        EXPECT_EQ(DateTimeUtil::DateToVersion(c.Value), QString::fromLatin1(c.Text));
    }
}

TEST(Registry, KeysAndTypedValues) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("settings.ini"));
    {
        TRegistry reg(file);
        // Without the create flag a missing key is reported and not made. A leading backslash
        // starts at the root, whereas the plain "Trees" below is taken from the key already open.
        EXPECT_FALSE(reg.OpenKey(QStringLiteral("\\Base\\Settings\\Soyal"), false));
        ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Base\\Settings\\Soyal"), true));
        reg.WriteBool(QStringLiteral("Show doors"), false);
        reg.WriteInteger(QStringLiteral("Group column width"), 120);
        reg.WriteFloat(QStringLiteral("Override doors relative size"), 0.25);
        ASSERT_TRUE(reg.OpenKey(QStringLiteral("Trees"), true)); // below the open key
        EXPECT_EQ(reg.CurrentPath(), QStringLiteral("Base/Settings/Soyal/Trees"));
        reg.CloseKey();
    }
    // A second object on the same file shows that the values were stored and not just held in
    // memory. "Trees" received no value, so its presence here proves that an empty key is kept as
    // well.
    TRegistry reg(file);
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Base\\Settings\\Soyal"), false));
    EXPECT_TRUE(reg.KeyExists(QStringLiteral("Trees")));
    EXPECT_FALSE(reg.KeyExists(QStringLiteral("Grids")));
    EXPECT_TRUE(reg.ValueExists(QStringLiteral("Show doors")));
    EXPECT_FALSE(reg.ReadBool(QStringLiteral("Show doors")));
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("Group column width")), 120);
    EXPECT_DOUBLE_EQ(reg.ReadFloat(QStringLiteral("Override doors relative size")), 0.25);
    // A value that was never written makes the read throw instead of yielding false, so a caller
    // with a default has to ask ValueExists first.
    EXPECT_FALSE(reg.ValueExists(QStringLiteral("Groups expanded")));
    EXPECT_THROW(reg.ReadBool(QStringLiteral("Groups expanded")), EConvertError);
    EXPECT_EQ(reg.GetKeyNames(), QStringList{QStringLiteral("Trees")});
    EXPECT_TRUE(reg.DeleteKey(QStringLiteral("Trees")));
    EXPECT_FALSE(reg.KeyExists(QStringLiteral("Trees")));
}

// Each case is one change of the control's text: what it held after the keystroke or the paste,
// where the caret stood, and what the field makes of it. n is 8 (an application id) or 47 (a key).
TEST(Utils, HexPairsAreNormalisedWithTheCaretKeptFromTheEnd) {
    // Length counts characters with separators: 16 pairs are 32 digits and 15 dashes, 47 in all,
    // and 3 pairs make 8.
    const QString key32 = QStringLiteral("00112233445566778899aabbccddeeff");
    const QString key47 = QStringLiteral("00-11-22-33-44-55-66-77-88-99-AA-BB-CC-DD-EE-FF");
    const struct {
        const char* name;
        QString text;
        int caret;
        int length;
        QString last;
        QString result;
        int resultCaret;
        bool complete;
    } cases[] = {
        {"typed lower case, whole", QStringLiteral("0a1b2c"), 6, 8, {}, QStringLiteral("0A-1B-2C"), 8, true},
        {"one digit short", QStringLiteral("0a1b2"), 5, 8, {}, QStringLiteral("0A-1B-2"), 7, false},
        {"a digit typed after a pair", QStringLiteral("0A-1B2"), 6, 8, QStringLiteral("0A-1B"),
         QStringLiteral("0A-1B-2"), 7, false},
        {"a digit typed in the middle", QStringLiteral("0A-F1B"), 4, 8, QStringLiteral("0A-1B"),
         QStringLiteral("0A-F1-B"), 5, false},
        {"a separator deleted", QStringLiteral("0A1B-2C"), 2, 8, QStringLiteral("0A-1B-2C"),
         QStringLiteral("0A-1B-2C"), 3, true},
        {"other characters dropped",
         QStringLiteral("0x A:1g b"),
         9,
         8,
         {},
         QStringLiteral("0A-1B"),
         5,
         false},
        {"the text given back", QStringLiteral("0A-1B"), 5, 8, QStringLiteral("0A-1B"),
         QStringLiteral("0A-1B"), 5, false},
        {"pasted without separators", key32, 32, 47, {}, key47, 47, true},
        {"pasted with blanks",
         QStringLiteral("00 11 22 33 44 55 66 77 88 99 aa bb cc dd ee ff"),
         47,
         47,
         {},
         key47,
         47,
         true},
        {"pasted before the end", key32 + QStringLiteral("0"), 32, 47, {}, key47, 46, true},
        {"emptied", QString(), 0, 8, QStringLiteral("0A"), QString(), 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QString last = c.last;
        // The caret keeps its distance in characters from the end of the text. In "0A-F1B" with
        // the caret at 4, two characters follow it; the result "0A-F1-B" has 7, so the caret goes
        // to 5. The last argument is read and written: it brings the previous text in and must
        // leave holding the new one, ready for the next change.
        const TDigitFieldResult r = NormaliseHexPairs(c.text, c.caret, c.length, last);
        EXPECT_EQ(r.Text, c.result);
        EXPECT_EQ(r.Caret, c.resultCaret);
        EXPECT_EQ(r.Complete, c.complete);
        EXPECT_EQ(last, c.result);
    }
}

// The reader takes just what the normaliser produces when complete: upper case, dashes, and
// exactly the number of pairs asked for. "+A" is listed because a general number parser may accept
// a sign, which is no hex digit.
TEST(Utils, HexPairBytesReadOnlyTheWholeForm) {
    EXPECT_EQ(HexPairBytes(QStringLiteral("0A-1B-2C"), 3), QByteArray::fromHex("0a1b2c"));
    EXPECT_EQ(HexPairBytes(QStringLiteral("FF-00-7F"), 3), QByteArray::fromHex("ff007f"));
    for (const char* refused :
         {"0A-1B", "0A-1B-2C-3D", "0a-1b-2c", "0A1B2C", "0A-1B-2G", "0A 1B 2C", "+A-1B-2C", ""}) {
        SCOPED_TRACE(refused);
        EXPECT_FALSE(HexPairBytes(QString::fromLatin1(refused), 3).has_value());
    }
}
