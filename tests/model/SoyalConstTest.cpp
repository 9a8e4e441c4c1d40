#include "SoyalConst.h"

#include <QMap>
#include <gtest/gtest.h>
#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

using EK = TPropertyEditorKind;

struct TModelRow {
    const char* Name;
    bool Door;
    bool SubNode;
    bool EFamily;
    int MaxIndex;
    const char* PropertiesClass;
    TPropertyEditorKind Editor;
};

// The catalogue as the operators' documentation gives it; an unknown name behaves as the last rows.
const TModelRow Catalogue[] = {
    {"AR716E", false, false, true, 254, "TNodeProperties", EK::E716},
    {"AR829E", true, false, true, 254, "TDoorProperties", EK::E829},
    {"AR829E-Mifare", true, false, true, 254, "TDoorProperties", EK::E829},
    {"AR725E", true, false, true, 254, "TAr725EProperties", EK::E725},
    {"AR725E-Mifare", true, false, false, 254, "TDoorProperties", EK::None},
    {"AR721H", true, true, false, 16, "TDoorProperties", EK::H721},
    {"AR721H-Mifare", true, true, false, 16, "TDoorProperties", EK::H721},
    {"AR727H", true, true, false, 16, "TDoorProperties", EK::H721},
    {"AR727H-Mifare", true, true, false, 16, "TDoorProperties", EK::H721},
    {"AR725H", true, true, false, 16, "TDoorProperties", EK::H721},
    {"AR725H-Mifare", true, true, false, 16, "TDoorProperties", EK::H721},
    {"AR331H", true, true, false, 16, "TDoorProperties", EK::H721},
    {"AR331H-Mifare", true, true, false, 16, "TDoorProperties", EK::H721},
    {"AR401DI", false, false, false, 254, "TNodeProperties", EK::None},
};

const TModelRow UnknownNames[] = {
    {"", false, false, false, 254, "TNodeProperties", EK::None},
    {"AR999X", false, false, false, 254, "TNodeProperties", EK::None},
    // A prefix or an extension of a known name is still a different model.
    {"AR725", false, false, false, 254, "TNodeProperties", EK::None},
    {"AR331H-Mifare2", false, false, false, 254, "TNodeProperties", EK::None},
};

void ExpectRow(const TModelRow& row) {
    const QString name = QString::fromLatin1(row.Name);
    SCOPED_TRACE(row.Name);
    EXPECT_EQ(IsDoorModel(name), row.Door);
    EXPECT_EQ(RequiresMaster(Variant(name)), row.SubNode);
    EXPECT_EQ(IsEFamilyModel(name), row.EFamily);
    EXPECT_EQ(MaxNodeIndex(name), row.MaxIndex);
    EXPECT_STREQ(PropertiesClassName(PropertiesKindOf(name)), row.PropertiesClass);
    EXPECT_EQ(PropertyEditorOf(name), row.Editor);
}

TEST(DeviceCatalogue, EveryModelHasItsFacts) {
    for (const TModelRow& row : Catalogue)
        ExpectRow(row);
}

TEST(DeviceCatalogue, UnknownNamesArePlainMasterlessNodes) {
    for (const TModelRow& row : UnknownNames)
        ExpectRow(row);
}

TEST(DeviceCatalogue, RequiresMasterRefusesEmptyAndNonTextVariants) {
    EXPECT_FALSE(RequiresMaster(Variant::Null()));
    EXPECT_FALSE(RequiresMaster(Variant()));
    EXPECT_FALSE(RequiresMaster(Variant(16)));
    EXPECT_TRUE(RequiresMaster(Variant("AR331H")));
}

TEST(DeviceCatalogue, EditorOffersElevenModelsInItsOrder) {
    const QStringList expected = {"AR716E", "AR829E",        "AR829E-Mifare", "AR725E",
                                  "AR721H", "AR721H-Mifare", "AR725H",        "AR725H-Mifare",
                                  "AR331H", "AR331H-Mifare", "AR401DI"};
    EXPECT_EQ(EditorModelNames(), expected);
}

TEST(DeviceCatalogue, AllModelNamesListsTheWholeCatalogueOnce) {
    QStringList expected;
    for (const TModelRow& row : Catalogue)
        expected << QString::fromLatin1(row.Name);
    QStringList all = AllModelNames();
    all.sort();
    expected.sort();
    EXPECT_EQ(all, expected);
}

TEST(DeviceCatalogue, EveryTypeCodeMapsToItsModelOrToTheUnknownText) {
    const QMap<int, QString> known = {
        {3, "AR716E"},         {19, "AR829E"},  {196, "AR829E"},       {20, "AR829E-Mifare"},
        {134, "AR725E"},       {146, "AR725E"}, {192, "AR725E"},       {193, "AR725E"},
        {194, "AR725E"},       {195, "AR725E"}, {198, "AR725E"},       {33, "AR721H"},
        {34, "AR721H-Mifare"}, {35, "AR727H"},  {36, "AR727H-Mifare"}, {51, "AR725H"},
        {52, "AR725H-Mifare"}, {65, "AR401DI"},
    };
    for (int code = 0; code <= 255; ++code) {
        SCOPED_TRACE(code);
        const QString expected = known.value(code, QString::fromUtf8("Tundmatu seadme tüüp (%1)").arg(code));
        EXPECT_EQ(TypeCodeToModel(quint8(code)), expected);
    }
    EXPECT_EQ(TypeCodeToModel(0), QString::fromUtf8("Tundmatu seadme tüüp (0)"));
}

TEST(FirmwareVersion, NibblesAsMajorDotMinor) {
    const struct {
        quint8 Byte;
        const char* Text;
    } cases[] = {{0x00, "teadmata"}, {0x12, "1.2"}, {0x4A, "4.10"},
                 {0x01, "0.1"},      {0x10, "1.0"}, {0xFF, "15.15"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(FirmwareVersionText(c.Byte), QString::fromLatin1(c.Text));
    }
}

TEST(ByteHelpers, SwapReversesByteOrder) {
    EXPECT_EQ(SwapBytes32(0x12345678u), 0x78563412u);
    EXPECT_EQ(SwapBytes32(0x000000FFu), 0xFF000000u);
    EXPECT_EQ(SwapBytes16(0x1234), 0x3412);
    EXPECT_EQ(SwapBytes16(0x00FF), 0xFF00);
}

TEST(ByteHelpers, PutBitChangesOnlyItsBitAndGetBitReadsIt) {
    for (int bit = 0; bit < 8; ++bit) {
        SCOPED_TRACE(bit);
        quint8 value = 0xA5;
        const quint8 mask = quint8(1u << bit);
        PutBit(value, bit, 1);
        EXPECT_EQ(value, quint8(0xA5 | mask));
        EXPECT_EQ(GetBit(value, bit), 1);
        PutBit(value, bit, 0);
        EXPECT_EQ(value, quint8(0xA5 & ~mask));
        EXPECT_EQ(GetBit(value, bit), 0);
    }
    EXPECT_EQ(GetBit(0x80, 7), 1);
    EXPECT_EQ(GetBit(0x7F, 7), 0);
}

struct TDigitCase {
    const char* Name;
    const char* Text;
    int Caret;
    int Length;
    bool EmptyAllowed;
    const char* LastBefore;
    const char* Result;
    int ResultCaret;
    bool Complete;
    bool Changed;
    const char* LastAfter;
};

// Each case is the text of the control right after one edit.
const TDigitCase DigitCases[] = {
    {"digit typed at the end of a full field with a leading zero", "01234", 5, 4, false, "0123", "1234", 4,
     true, true, "1234"},
    {"digit typed at the end of four zeros", "00005", 5, 4, false, "0000", "0005", 4, true, true, "0005"},
    {"emptied field where empty is allowed", "", 0, 4, true, "1234", "", 0, true, false, ""},
    {"emptied field where empty is not allowed", "", 0, 4, false, "1234", "0000", 4, true, true, "0000"},
    {"first change of a fresh field", "", 0, 4, false, "", "0000", 4, true, true, "0000"},
    {"the value just written back", "1234", 4, 4, false, "1234", "1234", 4, true, false, "1234"},
    {"a repeated short value is left alone", "12", 1, 4, false, "12", "12", 1, false, false, "12"},
    {"last digit deleted shifts the rest right", "123", 3, 4, false, "1234", "0123", 4, true, true, "0123"},
    {"non-digits are dropped", "1a2b", 4, 4, false, "0000", "0012", 4, true, true, "0012"},
    {"digit typed at the front of a full field is pushed out", "50000", 1, 4, false, "0000", "0000", 0, true,
     true, "0000"},
    {"caret in the middle keeps its distance from the end", "12345", 3, 4, false, "1234", "2345", 2, true,
     true, "2345"},
    {"caret cannot go before the start", "912345", 1, 4, false, "1234", "2345", 0, true, true, "2345"},
    {"pasted long number keeps its last digits", "0098765", 7, 4, false, "", "8765", 4, true, true, "8765"},
};

TEST(DigitField, NormalisesEachEdit) {
    for (const TDigitCase& c : DigitCases) {
        SCOPED_TRACE(c.Name);
        QString last = QString::fromLatin1(c.LastBefore);
        const TDigitFieldResult r =
            NormaliseDigitField(QString::fromLatin1(c.Text), c.Caret, c.Length, c.EmptyAllowed, last);
        EXPECT_EQ(r.Text, QString::fromLatin1(c.Result));
        EXPECT_EQ(r.Caret, c.ResultCaret);
        EXPECT_EQ(r.Complete, c.Complete);
        EXPECT_EQ(r.Changed, c.Changed);
        EXPECT_EQ(last, QString::fromLatin1(c.LastAfter));
    }
}

TEST(DigitField, TypingDigitsShiftsThemInFromTheRight) {
    QString last;
    TDigitFieldResult r = NormaliseDigitField(QString(), 0, 4, false, last);
    for (const char digit : {'7', '0', '4', '2', '9'}) {
        r = NormaliseDigitField(r.Text + QLatin1Char(digit), r.Caret + 1, 4, false, last);
        // The control reports the text it was given back; that must settle the field.
        const TDigitFieldResult echo = NormaliseDigitField(r.Text, r.Caret, 4, false, last);
        EXPECT_FALSE(echo.Changed);
    }
    EXPECT_EQ(r.Text, QStringLiteral("0429"));
    EXPECT_EQ(r.Caret, 4);
}

} // namespace
