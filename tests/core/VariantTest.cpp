/*
 * Fixes how a variant tells its states apart, compares and converts. Unassigned and null both
 * count as empty yet differ from each other, and the conversions treat them differently too.
 */
#include "core/Variant.h"
#include "core/Exceptions.h"

#include <gtest/gtest.h>

TEST(Variant, UnassignedAndNullStayApart) {
    const Variant unassigned;
    const Variant null = Variant::Null();
    EXPECT_TRUE(unassigned.IsUnassigned());
    EXPECT_TRUE(null.IsNull());
    EXPECT_TRUE(unassigned.IsEmpty() && null.IsEmpty());
    EXPECT_FALSE(unassigned == null);
    EXPECT_TRUE(null == Variant::Null());
    EXPECT_FALSE(null == Variant(0));
    EXPECT_FALSE(unassigned == Variant(QString()));
}

TEST(Variant, ComparesNumbersByValueAndTextsByContent) {
    struct Case {
        Variant a, b;
        bool equal;
    } cases[] = {
        {Variant(5), Variant(qint64(5)), true},
        {Variant(5), Variant(5.0), true},
        {Variant(5), Variant(6), false},
        {Variant("5"), Variant(5), false},
        {Variant("abc"), Variant(QStringLiteral("abc")), true},
        {Variant("abc"), Variant("abd"), false},
        {Variant::FromDateTime(1.5), Variant(1.5), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.a.DebugText() + " vs " + c.b.DebugText()).toStdString());
        // Checked in both directions, since equality across types must not depend on which side
        // holds the integer. Numbers match across types, but the text "5" is not the number 5.
        EXPECT_EQ(c.a == c.b, c.equal);
        EXPECT_EQ(c.b == c.a, c.equal);
    }
}

TEST(Variant, ConversionsRefuseWhatIsNotThere) {
    // Unassigned reads as 0 while null throws, though null does give an empty text. 1 << 40
    // exceeds the 32-bit maximum of 2147483647, so ToInt throws instead of cutting it.
    EXPECT_EQ(Variant().ToInt(), 0);
    EXPECT_EQ(Variant(" 42 ").ToInt(), 42);
    EXPECT_EQ(Variant(qint64(1) << 40).ToInt64(), qint64(1) << 40);
    EXPECT_THROW(Variant(qint64(1) << 40).ToInt(), EConvertError);
    EXPECT_THROW(Variant::Null().ToInt(), EConvertError);
    EXPECT_THROW(Variant("x1").ToInt64(), EConvertError);
    EXPECT_EQ(Variant::Null().ToString(), QString());
    EXPECT_TRUE(Variant("true").ToBool());
}
