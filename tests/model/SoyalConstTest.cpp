#include "model/SoyalConst.h"

#include <QMap>
#include <gtest/gtest.h>
#include <ostream>

// Google Test finds this through argument-dependent lookup in the namespace of QString, the global
// one, so it cannot move into the unnamed namespace below. It makes failed comparisons show
// strings as readable text.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

using EK = TPropertyEditorKind;

// The device catalogue as the operators' documentation prints it, one row per model: door node,
// sub-node (needs a master), highest index, property block, property editor, searched type codes.
struct TDocumentedModel {
    // In this table the models that need a master stop at index 16 and the others at 254.
    const char* Model;
    const char* Door;
    const char* SubNode;
    int HighestIndex;
    const char* Block;
    const char* Editor;
    // Codes separated by commas, or "none" for a model the search has no code for.
    const char* TypeCodes;
};

const TDocumentedModel Documented[] = {
    {"AR716E", "no", "no", 254, "TNodeProperties", "716 editor", "3"},
    {"AR829E", "yes", "no", 254, "TDoorProperties", "829 editor", "19, 196"},
    {"AR829E-Mifare", "yes", "no", 254, "TDoorProperties", "829 editor", "20"},
    {"AR725E", "yes", "no", 254, "TAr725EProperties", "725 editor", "134, 146, 192, 193, 194, 195, 198"},
    {"AR725E-Mifare", "yes", "no", 254, "TDoorProperties", "none", "none"},
    {"AR721H", "yes", "yes", 16, "TDoorProperties", "721 editor", "33"},
    {"AR721H-Mifare", "yes", "yes", 16, "TDoorProperties", "721 editor", "34"},
    {"AR727H", "yes", "yes", 16, "TDoorProperties", "721 editor", "35"},
    {"AR727H-Mifare", "yes", "yes", 16, "TDoorProperties", "721 editor", "36"},
    {"AR725H", "yes", "yes", 16, "TDoorProperties", "721 editor", "51"},
    {"AR725H-Mifare", "yes", "yes", 16, "TDoorProperties", "721 editor", "52"},
    {"AR331H", "yes", "yes", 16, "TDoorProperties", "721 editor", "none"},
    {"AR331H-Mifare", "yes", "yes", 16, "TDoorProperties", "721 editor", "none"},
    {"AR401DI", "no", "no", 254, "TNodeProperties", "none", "65"},
};

// The E family is documented as a list of its own.
const QStringList EFamily = {"AR716E", "AR829E", "AR829E-Mifare", "AR725E"};

// Names the documentation does not list behave as a plain node: no door, no master, index up to 254,
// the plain block, no editor.
const TDocumentedModel Plain = {"", "no", "no", 254, "TNodeProperties", "none", "none"};
// These also pin down that names are matched whole and with regard to case.
const char* const UnknownNames[] = {"", "AR999X",
                                    // A prefix or an extension of a known name is still a different model.
                                    "AR725", "AR331H-Mifare2", "ar725e"};

// Any other word in the table fails the test here instead of quietly counting as "no".
bool YesNo(const char* text) {
    EXPECT_TRUE(qstrcmp(text, "yes") == 0 || qstrcmp(text, "no") == 0) << text;
    return qstrcmp(text, "yes") == 0;
}

TPropertyEditorKind EditorNamed(const char* text) {
    const QString name = QString::fromLatin1(text);
    if (name == u"716 editor") return EK::E716;
    if (name == u"721 editor") return EK::H721;
    if (name == u"725 editor") return EK::E725;
    if (name == u"829 editor") return EK::E829;
    // EXPECT rather than ASSERT, because Google Test's ASSERT macros return without a value and so
    // cannot be used in a function that returns one.
    EXPECT_EQ(name, QStringLiteral("none"));
    return EK::None;
}

// "19, 196" gives 19 and 196; trimming removes the blank after the comma. toInt returns 0 for text
// that is no number, so a mistyped cell would appear as code 0, which the type code test checks
// separately.
QList<int> CodesOf(const char* text) {
    QList<int> codes;
    if (qstrcmp(text, "none") == 0) return codes;
    for (const QString& part : QString::fromLatin1(text).split(u','))
        codes << part.trimmed().toInt();
    return codes;
}

// Asks each catalogue function about one name. The name is passed apart from the row, so that many
// unknown names can share the Plain row.
void ExpectDocumented(const QString& name, const TDocumentedModel& row) {
    SCOPED_TRACE(name.toStdString());
    EXPECT_EQ(IsDoorModel(name), YesNo(row.Door));
    EXPECT_EQ(RequiresMaster(Variant(name)), YesNo(row.SubNode));
    EXPECT_EQ(MaxNodeIndex(name), row.HighestIndex);
    // Compares characters; EXPECT_EQ on two char pointers would compare addresses.
    EXPECT_STREQ(PropertiesClassName(PropertiesKindOf(name)), row.Block);
    EXPECT_EQ(PropertyEditorOf(name), EditorNamed(row.Editor));
    // Membership comes from the separate list, so AR725E-Mifare, which is missing there, must
    // answer false despite its similar name.
    EXPECT_EQ(IsEFamilyModel(name), EFamily.contains(name));
}

TEST(DeviceCatalogue, EveryModelHasItsDocumentedFacts) {
    for (const TDocumentedModel& row : Documented)
        ExpectDocumented(QString::fromLatin1(row.Model), row);
}

TEST(DeviceCatalogue, UnknownNamesArePlainMasterlessNodes) {
    for (const char* name : UnknownNames)
        ExpectDocumented(QString::fromLatin1(name), Plain);
}

// The function takes a Variant, so a null, an unset or a numeric value can arrive. Each must give
// false; the last line shows that text still works.
TEST(DeviceCatalogue, RequiresMasterRefusesEmptyAndNonTextVariants) {
    EXPECT_FALSE(RequiresMaster(Variant::Null()));
    EXPECT_FALSE(RequiresMaster(Variant()));
    EXPECT_FALSE(RequiresMaster(Variant(16)));
    EXPECT_TRUE(RequiresMaster(Variant("AR331H")));
}

TEST(DeviceCatalogue, EditorOffersElevenModelsInItsOrder) {
    // Neither list is sorted, so the order counts as well. Of the fourteen catalogue models,
    // AR725E-Mifare, AR727H and AR727H-Mifare are not offered.
    const QStringList expected = {"AR716E", "AR829E",        "AR829E-Mifare", "AR725E",
                                  "AR721H", "AR721H-Mifare", "AR725H",        "AR725H-Mifare",
                                  "AR331H", "AR331H-Mifare", "AR401DI"};
    EXPECT_EQ(EditorModelNames(), expected);
}

TEST(DeviceCatalogue, AllModelNamesListsTheWholeCatalogueOnce) {
    QStringList expected;
    for (const TDocumentedModel& row : Documented)
        expected << QString::fromLatin1(row.Model);
    // Both lists are sorted because the order is free here, but a missing, extra or repeated name
    // still makes them differ.
    QStringList all = AllModelNames();
    all.sort();
    expected.sort();
    EXPECT_EQ(all, expected);
}

TEST(DeviceCatalogue, EveryTypeCodeMapsToItsModelOrToTheUnknownText) {
    QMap<int, QString> known;
    for (const TDocumentedModel& row : Documented)
        for (int code : CodesOf(row.TypeCodes)) {
            // The check has to precede the insert, which would replace the earlier model and hide
            // the clash.
            EXPECT_FALSE(known.contains(code)) << "code " << code << " documented twice";
            known.insert(code, QString::fromLatin1(row.Model));
        }
    // Guards the table itself: 18 codes over all rows, so the loop below expects the unknown text
    // for the other 238 of the 256 byte values.
    ASSERT_EQ(known.size(), 18);
    // The counter is an int because a quint8 would wrap from 255 to 0 and the loop would never
    // end.
    for (int code = 0; code <= 255; ++code) {
        SCOPED_TRACE(code);
        const QString expected = known.value(code, QString::fromUtf8("Tundmatu seadme tüüp (%1)").arg(code));
        EXPECT_EQ(TypeCodeToModel(quint8(code)), expected);
    }
    // Independent of the table: had a cell been misread as 0, the loop would have expected a model
    // name for it.
    EXPECT_EQ(TypeCodeToModel(0), QString::fromUtf8("Tundmatu seadme tüüp (0)"));
}

// The roles the windows ask about: the master combo lists the AR716E controllers, the I/O links page
// the AR401DI modules; the door lists leave out the controller and the whole I/O family (its output
// and input boards included, which the search never reports); and the editor refuses to change the
// type of an existing AR716E, AR725E, AR829E, AR829E-Mifare or AR401DI.
TEST(DeviceCatalogue, RolesOfTheModels) {
    const struct {
        const char* Model;
        bool Master;
        bool IOModule;
        bool Fixed;
        // Not the opposite of IsDoorModel: for an unknown name such as AR999X both answer false,
        // so code that needs a door must not conclude it from a false here.
        bool NonDoor;
    } cases[] = {
        {"AR716E", true, false, true, true},
        {"AR829E", false, false, true, false},
        {"AR829E-Mifare", false, false, true, false},
        {"AR725E", false, false, true, false},
        {"AR725E-Mifare", false, false, false, false},
        {"AR721H", false, false, false, false},
        {"AR721H-Mifare", false, false, false, false},
        {"AR727H", false, false, false, false},
        {"AR727H-Mifare", false, false, false, false},
        {"AR725H", false, false, false, false},
        {"AR725H-Mifare", false, false, false, false},
        {"AR331H", false, false, false, false},
        {"AR331H-Mifare", false, false, false, false},
        {"AR401DI", false, true, true, true},
        {"AR401E", false, false, false, true},
        {"AR401RO", false, false, false, true},
        {"", false, false, false, false},
        {"AR999X", false, false, false, false},
        {"AR401", false, false, false, false},
        {"AR716", false, false, false, false},
    };
    // The last rows are near misses: AR401 and AR716 are mere beginnings of known names and must
    // have no role, while AR401E and AR401RO count as non-door nodes without being I/O modules or
    // of fixed type.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Model);
        const QString name = QString::fromLatin1(c.Model);
        EXPECT_EQ(IsMasterControllerModel(name), c.Master);
        EXPECT_EQ(IsIOModuleModel(name), c.IOModule);
        EXPECT_EQ(IsFixedTypeModel(name), c.Fixed);
        EXPECT_EQ(IsNonDoorNodeModel(name), c.NonDoor);
    }
}

// Each nibble is printed as a decimal number, so 0x4A is 4.10 and not 4.A. Zero as a whole byte
// gives the word instead of 0.0, but a single zero nibble is an ordinary part, as in 0.1 and 1.0.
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
    // A lone low byte has to reach the top byte, and the result stays unsigned although its
    // highest bit is set.
    EXPECT_EQ(SwapBytes32(0x000000FFu), 0xFF000000u);
    EXPECT_EQ(SwapBytes16(0x1234), 0x3412);
    EXPECT_EQ(SwapBytes16(0x00FF), 0xFF00);
}

TEST(ByteHelpers, PutBitChangesOnlyItsBitAndGetBitReadsIt) {
    for (int bit = 0; bit < 8; ++bit) {
        SCOPED_TRACE(bit);
        // 0xA5 is 10100101, so over the eight rounds each operation meets bits that are already
        // right and bits that must change. For bit 1 setting gives 0xA7 and clearing gives 0xA5
        // again; for bit 0 they give 0xA5 and 0xA4.
        quint8 value = 0xA5;
        const quint8 mask = quint8(1u << bit);
        PutBit(value, bit, 1);
        EXPECT_EQ(value, quint8(0xA5 | mask));
        EXPECT_EQ(GetBit(value, bit), 1);
        PutBit(value, bit, 0);
        // The complement is computed as an int with its upper bits set; the cast cuts the result
        // back to the byte being compared.
        EXPECT_EQ(value, quint8(0xA5 & ~mask));
        EXPECT_EQ(GetBit(value, bit), 0);
    }
    // GetBit gives 0 or 1, not the masked value, which for bit 7 would be 0x80.
    EXPECT_EQ(GetBit(0x80, 7), 1);
    EXPECT_EQ(GetBit(0x7F, 7), 0);
}

// Input and expected outcome of one edit. LastBefore and LastAfter are the remembered text that
// the function receives by reference and updates; in each row LastAfter equals Result.
struct TDigitCase {
    const char* Name;
    const char* Text;
    int Caret;
    int Length;
    bool EmptyAllowed;
    const char* LastBefore;
    const char* Result;
    int ResultCaret;
    // True when the text has the full length, or is empty where that is allowed.
    bool Complete;
    // True in exactly those rows where Result differs from Text, so the control has to be given
    // new text. "50000" becoming "0000" counts, although "0000" was also the last value.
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
        // A fresh copy for each case, since the call changes it and a later row must not see that.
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
    // Settles the empty field to "0000" with the caret at 4, the state in which typing begins.
    TDigitFieldResult r = NormaliseDigitField(QString(), 0, 4, false, last);
    for (const char digit : {'7', '0', '4', '2', '9'}) {
        // Imitates a key press at the end: the digit is appended and the caret moves one on. The
        // text runs through 0007, 0070, 0704 and 7042 to 0429, so the fifth digit pushes out the
        // 7.
        r = NormaliseDigitField(r.Text + QLatin1Char(digit), r.Caret + 1, 4, false, last);
        // The control reports the text it was given back; that must settle the field.
        const TDigitFieldResult echo = NormaliseDigitField(r.Text, r.Caret, 4, false, last);
        EXPECT_FALSE(echo.Changed);
    }
    EXPECT_EQ(r.Text, QStringLiteral("0429"));
    EXPECT_EQ(r.Caret, 4);
}

} // namespace
