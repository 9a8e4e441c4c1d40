#include "core/Exceptions.h"
#include "model/SoyalConst.h"

#include <gtest/gtest.h>
#include <optional>
#include <ostream>

// Google Test finds this function by argument-dependent lookup, so it has to stay in the global
// namespace with QString. Inside the unnamed namespace below it would not be found.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

struct TConversion {
    const char* From;
    const char* To;
};

TEST(CardValueToText, SplitsSiteAndNumber) {
    // 786777 is 12 * 65536 + 345, so the text is 12 followed by 00345. A site of 0 is left out
    // together with the padding: 65535 stays as it is, while 65536 becomes 1 followed by 00000.
    const TConversion cases[] = {
        {"345", "345"},
        {"786777", "1200345"},
        {"0", "0"},
        {"65535", "65535"},
        {"65536", "100000"},
        {"65537", "100001"},
        {"4294967295", "6553565535"},
        {"+786777", "1200345"},
        // Only the low 32 bits are a card; negatives are their two's complement.
        {"4294967296", "0"},
        {"4295754073", "1200345"},
        {"-1", "6553565535"},
    };
    for (const TConversion& c : cases) {
        SCOPED_TRACE(c.From);
        EXPECT_EQ(CardValueToText(QString::fromLatin1(c.From)), QString::fromLatin1(c.To));
    }
}

TEST(CardTextToValue, JoinsSiteAndNumber) {
    // The last five characters are the number and what precedes them is the site. For
    // 12345678901234 the site 123456789 keeps 52501 in 16 bits, and 52501 * 65536 + 1234 is the
    // result. In -100345 the sign belongs to the site alone: -1 becomes 65535 while the number
    // stays 345.
    const TConversion cases[] = {
        {"1200345", "786777"},
        {"345", "345"},
        {"100000", "65536"},
        {"6553565535", "4294967295"},
        // Each part is kept to 16 bits.
        {"65536", "0"},
        {"99999", "34463"},
        {"12345678901234", "3440706770"},
        {"-1", "65535"},
        {"-100345", "4294902105"},
    };
    for (const TConversion& c : cases) {
        SCOPED_TRACE(c.From);
        EXPECT_EQ(CardTextToValue(QString::fromLatin1(c.From)), QString::fromLatin1(c.To));
    }
}

TEST(CardConversion, RoundTrips) {
    for (const char* value : {"0", "1", "65535", "65536", "786777", "123456789", "4294967295"}) {
        SCOPED_TRACE(value);
        EXPECT_EQ(CardTextToValue(CardValueToText(QString::fromLatin1(value))), QString::fromLatin1(value));
    }
    // Text survives the trip only when both parts fit in 16 bits. 99999 could not be listed here,
    // as it would come back as 34463.
    for (const char* text : {"7", "345", "65535", "100000", "1200345", "6553565535"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(CardValueToText(CardTextToValue(QString::fromLatin1(text))), QString::fromLatin1(text));
    }
}

TEST(CardConversion, ConvertPicksDirectionAndPassesEmptyText) {
    EXPECT_EQ(ConvertCardNumber(QString(), true), QString());
    EXPECT_EQ(ConvertCardNumber(QString(), false), QString());
    EXPECT_EQ(ConvertCardNumber(QStringLiteral("1200345"), true), QStringLiteral("786777"));
    EXPECT_EQ(ConvertCardNumber(QStringLiteral("786777"), false), QStringLiteral("1200345"));
}

TEST(CardConversion, NonNumbersRaiseTheIntegerParserError) {
    // In the last entry the final five digits would parse, but the twenty nines before them
    // overflow 64 bits.
    for (const char* text : {"", "abc", "+", "-", " 123", "123 ", "12a45", "1234567x", "12x4567", "0x1F",
                             "9999999999999999999900000"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(CardValueToText(QString::fromLatin1(text)), EConvertError);
        EXPECT_THROW(CardTextToValue(QString::fromLatin1(text)), EConvertError);
        // An empty text is no card at all rather than a wrong one.
        if (*text) {
            EXPECT_THROW(ConvertCardNumber(QString::fromLatin1(text), true), EConvertError);
        }
    }
    try {
        CardValueToText(QStringLiteral("abc"));
        FAIL() << "no error raised";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("'abc' is not a valid integer value"));
    }
}

TEST(CardConversion, Int64LimitsParse) {
    // The low 32 bits are all ones in the largest value and all zeros in the smallest. One step
    // beyond either limit is a parse error, not a wrap.
    EXPECT_EQ(CardValueToText(QStringLiteral("9223372036854775807")), QStringLiteral("6553565535"));
    EXPECT_EQ(CardValueToText(QStringLiteral("-9223372036854775808")), QStringLiteral("0"));
    EXPECT_THROW(CardValueToText(QStringLiteral("9223372036854775808")), EConvertError);
    EXPECT_THROW(CardValueToText(QStringLiteral("-9223372036854775809")), EConvertError);
}

// The refusal's text, or nothing when the card is accepted and its cleaned text is in result.
std::optional<QString> Refusal(const QString& text, quint8 format, QString* result) {
    // On a refusal the caller's result keeps its old content. An exception that is not an
    // EDisplayError passes through and fails the test.
    try {
        *result = CheckCardNumber(text, format);
        return std::nullopt;
    } catch (const EDisplayError& e) {
        return e.Message();
    }
}

struct TCardCheck {
    const char* Text;
    // Null when the format refuses it.
    const char* Wiegand;
    const char* Aba;
    // The text the refusal quotes.
    const char* Quoted;
};

const TCardCheck CardChecks[] = {
    // Cleaned, but 76054 cannot be the number part of a Wiegand card.
    {"98:76 54", nullptr, "9876054", "9876054"},
    {"12:3 45", "123045", "123045", nullptr},
    {"0000", "0", "0", nullptr},
    {" 12 34 ", "12034", "12034", nullptr},
    {"00:12", "12", "12", nullptr},
    {"12 :", "12", "12", nullptr},
    {"0 0 5", "5", "5", nullptr},
    {"6553565535", "6553565535", "6553565535", nullptr},
    {"6553665535", nullptr, "6553665535", "6553665535"},
    {"6553599999000", nullptr, "6553599999000", "6553599999000"},
    // Digits after the tenth are not range checked.
    {"6553565535999", "6553565535999", "6553565535999", nullptr},
    {"4294967295", nullptr, "4294967295", "4294967295"},
    {"9223372036854775807", nullptr, "9223372036854775807", "9223372036854775807"},
    // A card number has no sign, in either format: "+101001" would be a second text of 101001.
    {"-5", nullptr, nullptr, "-5"},
    {"-9223372036854775808", nullptr, nullptr, "-9223372036854775808"},
    {"+101001", nullptr, nullptr, "+101001"},
    {"+0101001", nullptr, nullptr, "+0101001"},
    {"0+5", nullptr, nullptr, "+5"},
    {"-0", nullptr, nullptr, "-0"},
    {"+0", nullptr, nullptr, "+0"},
    {"", nullptr, nullptr, ""},
    {"   ", nullptr, nullptr, "   "},
    {":::", nullptr, nullptr, ""},
    {"abc", nullptr, nullptr, "abc"},
    {"0a:b", nullptr, nullptr, "ab"},
    {"12:3 4x", nullptr, nullptr, "12304x"},
    {"99999999999999999999", nullptr, nullptr, "99999999999999999999"},
};

TEST(CheckCardNumber, CleansOrRefusesPerFormat) {
    for (const TCardCheck& c : CardChecks) {
        for (const quint8 format : {quint8(0), quint8(1)}) {
            // Without the cast to int the format would be printed as a character.
            SCOPED_TRACE(testing::Message() << '"' << c.Text << "\" format " << int(format));
            const char* expected = format == 0 ? c.Wiegand : c.Aba;
            QString result;
            const std::optional<QString> refusal = Refusal(QString::fromLatin1(c.Text), format, &result);
            if (expected) {
                EXPECT_FALSE(refusal.has_value()) << refusal.value_or(QString()).toStdString();
                EXPECT_EQ(result, QString::fromLatin1(expected));
            } else {
                // An assertion rather than an expectation, because the next check dereferences the
                // optional.
                ASSERT_TRUE(refusal.has_value());
                EXPECT_EQ(*refusal, QString::fromUtf8("\"%1\" ei ole vastuvõetav kaardi number!")
                                        .arg(QString::fromLatin1(c.Quoted)));
            }
        }
    }
}

TEST(CheckCardNumber, RefusalIsTheDisplayText) {
    try {
        CheckCardNumber(QStringLiteral("12x"), 0);
        FAIL() << "no error raised";
    } catch (const EDisplayError& e) {
        EXPECT_EQ(e.Message(), QString::fromUtf8("\"12x\" ei ole vastuvõetav kaardi number!"));
    }
}

TEST(CheckCardNumber, OnlyWiegandIsRangeChecked) {
    for (const int format : {1, 2, 255}) {
        SCOPED_TRACE(format);
        EXPECT_EQ(CheckCardNumber(QStringLiteral("6553665535"), quint8(format)),
                  QStringLiteral("6553665535"));
    }
}

} // namespace
