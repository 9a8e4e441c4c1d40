/*
 * Checks that the node property editors show a settings block as it is and write it back with only
 * the operator's changes. The usual path builds a block with setters, loads it into an editor,
 * works controls found by object name, saves into a second block and compares bytes or getters.
 * Other tests open the whole node dialog on a served node and answer its dialogs through the test
 * host. The timezone frame makers are shared by the editors, so a test that needs particular
 * frames sets the makers first, and TearDown empties them again.
 */
#include "PluginFixture.h"

#include "core/MemoryStream.h"
#include "model/ParamsRecords.h"
#include "model/SoyalDefaults.h"
#include "network/NodeEditor.h"
#include "network/NodePropertiesEditor.h"
#include "network/Properties716Editor.h"
#include "network/Properties721Editor.h"
#include "network/Properties725Editor.h"
#include "network/Properties829Editor.h"

#include <QAccessible>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <cstring>

namespace {

// Searches the whole subtree below the parent. A missing control is reported by its name and
// returned as null; the check is an EXPECT because gtest's ASSERT macros cannot stand in a
// function that returns a value.
template <typename W> W* Control(QWidget* parent, const char* name) {
    W* w = parent->findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

// Takes what SaveToStream writes as plain bytes, so two blocks can be compared without naming
// their fields.
QByteArray StreamOf(TNodeProperties& block) {
    TMemoryStream stream;
    block.SaveToStream(stream);
    return stream.Data();
}

// Takes the version as an argument so that a test can also make a record its reader refuses, such
// as version 9.
QByteArray RecordBuffer(const void* record, int size, qint32 version) {
    TBufferProtocol buffer;
    WriteParamsRecord(buffer, record, size, version);
    return buffer.Data();
}

// A standard timezone frame as the schedules make it, reduced to what the property pages use:
// its times and its three check boxes.
class TFrameDouble : public ITimezoneStdFrame {
public:
    // The widget is a child of the page's container and the boxes are children of the widget, so
    // Qt may delete them all with the page while this object still exists.
    explicit TFrameDouble(QWidget* container) : m_widget(new QWidget(container)) {
        auto* layout = new QVBoxLayout(m_widget);
        const char* names[] = {"cbxEnabled", "cbxOption1", "cbxOption2"};
        for (int i = 0; i < 3; ++i) {
            m_boxes[i] = new QCheckBox(m_widget);
            m_boxes[i]->setObjectName(QString::fromLatin1(names[i]));
            layout->addWidget(m_boxes[i]);
        }
    }
    // Works in both orders of destruction. If the container went first, the guarded pointer is
    // null and the delete does nothing; otherwise the widget is deleted here and Qt takes it out
    // of its parent.
    ~TFrameDouble() override { delete m_widget.data(); }
    QWidget* Widget() override { return m_widget; }
    void LoadTimes(const TStdTimezone& times) override { m_times = times; }
    // Returns just what LoadTimes or ResetTimes stored, with no input fields between, so a
    // difference after a round trip comes from the page and not from the frame.
    TStdTimezone ReadTimes() const override { return m_times; }
    void ResetTimes(TDateTime from, TDateTime to) override {
        m_times = TStdTimezone::EveryDay(from, to);
        // A reset clears the boxes as well as the times, so a page that wants one checked has to
        // check it after this call.
        for (QCheckBox* box : m_boxes)
            box->setChecked(false);
    }
    void ArrangeLayout() override { ++Arranged; }
    void SetColumnCaptions(const QString& from, const QString& to) override { Captions = {from, to}; }
    QCheckBox* CheckBox(int index) override { return m_boxes[index]; }

    // A count, as a frame may be arranged more than once; the test asks for at least one call.
    int Arranged = 0;
    QStringList Captions;

private:
    // Becomes null by itself when Qt deletes the widget with its parent, which the destructor
    // relies on.
    QPointer<QWidget> m_widget;
    // Owned by the widget through Qt's parent relation, and valid only as long as the widget
    // lives.
    QCheckBox* m_boxes[3];
    TStdTimezone m_times;
};

} // namespace

class TPropertyEditorsTest : public TPluginTest {
protected:
    // The makers outlive a test, and the one from UseFrameDoubles captures this fixture. Left in
    // place, it would let a later test call into a destroyed object.
    void TearDown() override {
        SetTimezoneFrameMakers({}, {});
        TPluginTest::TearDown();
    }
    // Replaces the standard frame maker and leaves the second one empty. The list is cleared
    // first, so after this call it holds only frames made by the new maker, in the order in which
    // they were made.
    void UseFrameDoubles() {
        frames.clear();
        SetTimezoneFrameMakers(
            [this](QWidget* container) -> std::unique_ptr<ITimezoneStdFrame> {
                auto frame = std::make_unique<TFrameDouble>(container);
                // The pointer is noted before ownership passes to the caller, so it may be used
                // only while the owner of the frame keeps it.
                frames.push_back(frame.get());
                return frame;
            },
            {});
    }
    std::vector<TFrameDouble*> frames;
    // An AR725E door (id 22) on channel 1 with these settings, loaded and online.
    void ServeAr725E(TAr725EProperties& properties) {
        TTypedNode node;
        node.SetChannelId(1);
        node.SetNodeType(QStringLiteral("AR725E"));
        node.SetIndex(2);
        // The settings reach the node through a stream, so the caller's object stays separate from
        // the one that is served.
        TMemoryStream stream;
        properties.SaveToStream(stream);
        // Saving leaves the position at the end, so without the rewind the load would start behind
        // the data.
        stream.Rewind();
        node.Properties()->LoadFromStream(stream);
        host.LoadObjects({Channel(1, QStringLiteral("Kanal A")),
                          {QStringLiteral("Node"), QStringLiteral("Sõlm"), 1, 22, QStringLiteral("Välisuks"),
                           true, Params(node)}});
        GoOnline({});
    }
    // Placing hands the pages to a local tab widget that destroys them on return. A test therefore
    // looks up its controls before calling this, and does not save through the editor afterwards.
    static QStringList PageCaptions(INodePropertiesEditor& editor) {
        QTabWidget pages;
        editor.PlacePages(&pages);
        QStringList captions;
        for (int i = 0; i < pages.count(); ++i)
            captions << pages.tabText(i);
        // The pages go with the tab widget; the editor forgets them.
        return captions;
    }
};

// Follows each model name to its editor kind, the kind to an editor, and the editor to its
// controls and page captions. AR721H and AR331H-Mifare share one kind, so the kind alone does not
// tell the model.
TEST_F(TPropertyEditorsTest, EachModelGetsItsEditorWithItsPagesInOrder) {
    const QStringList doorPages = {
        QStringLiteral("Sõlme seaded"),      QStringLiteral("Ukse seaded"),
        QStringLiteral("Avatud ajatsoon"),   QStringLiteral("Grupiväliste kaartide ajatsoon"),
        QStringLiteral("PIN-vaba ajatsoon"), QStringLiteral("Valve ajatsoon")};
    const struct {
        const char* model;
        TPropertyEditorKind kind;
        QStringList pages;
        const char* modelOnly; // a control only this editor has
        const char* notThere;  // a control this editor has not
    } cases[] = {
        {"AR716E",
         TPropertyEditorKind::E716,
         {QStringLiteral("Sõlme seaded")},
         "cbxK2ReaderOffline",
         "edtMasterPassword"},
        {"AR721H", TPropertyEditorKind::H721, doorPages, "cbxEnableLiftControl", "chkExtraDoorRelay"},
        {"AR331H-Mifare", TPropertyEditorKind::H721, doorPages, "edtDuressPassword", "cbxOpenCloseMsg"},
        {"AR725E", TPropertyEditorKind::E725, doorPages, "cbxAccessWithPinOnly", "cbxEnableLiftControl"},
        {"AR829E-Mifare", TPropertyEditorKind::E829, doorPages, "chkExtraDoorRelay", "edtDuressPassword"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        ASSERT_EQ(PropertyEditorOf(QString::fromLatin1(c.model)), c.kind);
        std::unique_ptr<INodePropertiesEditor> editor = CreateNodePropertiesEditor(c.kind);
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->Kind(), c.kind);
        // The editor interface is a separate base of the concrete form, so only a dynamic cast
        // gets from one to the other for the child searches.
        auto* form = dynamic_cast<QWidget*>(editor.get());
        EXPECT_NE(form->findChild<QWidget*>(QString::fromLatin1(c.modelOnly)), nullptr);
        EXPECT_EQ(form->findChild<QWidget*>(QString::fromLatin1(c.notThere)), nullptr);
        // Until a firmware text is set, the label shows a question mark.
        EXPECT_EQ(Control<QLabel>(form, "lblVersion")->text(), QStringLiteral("?"));
        editor->SetFirmwareText(QStringLiteral("4.3"));
        EXPECT_EQ(Control<QLabel>(form, "lblVersion")->text(), QStringLiteral("4.3"));
        EXPECT_EQ(PageCaptions(*editor), c.pages);
    }
    // A model that has no property editor gives null from the factory and not some default form,
    // so callers have to check for it.
    EXPECT_EQ(CreateNodePropertiesEditor(PropertyEditorOf(QStringLiteral("AR401DI"))), nullptr);
}

// Every option-bit check box of the AR725E against its bit, both ways; the other bits and bytes of
// the block stay as they were.
TEST_F(TPropertyEditorsTest, Ar725EOptionBitsFollowTheirCheckBoxes) {
    constexpr int A = TAr725EProperties::OptionA, B = TAr725EProperties::OptionB,
                  C = TAr725EProperties::OptionC, D = TAr725EProperties::OptionD;
    // For an inverted box a set bit means unchecked: with bit 6 of option A set, cbxIsInside is
    // shown unchecked. Comparing the bit with the inverted flag by != gives the expected state for
    // both senses.
    const struct {
        const char* box;
        int option, bit;
        bool inverted;
    } cases[] = {{"cbxEnableAPb", A, 7, false},
                 {"cbxEnableAPbWG", B, 7, false},
                 {"cbxIsInside", A, 6, true},
                 {"chkForceEntryAlarm", A, 5, false},
                 {"chkEgressButton", A, 4, false},
                 {"cbxAlwaysPin", A, 3, true},
                 {"chkAutoRelock", A, 1, false},
                 {"cbxWGPin", B, 3, true},
                 {"cbxCloseDoorStopAlarm", C, 6, false},
                 {"cbxFreeMode", C, 5, false},
                 {"cbxExitBtnBeep", C, 0, false},
                 {"cbxWGShareMainRelay", D, 4, false}};
    for (const auto& c : cases) {
        for (const bool bit : {false, true}) {
            SCOPED_TRACE(std::string(c.box) + (bit ? " set" : " clear"));
            TAr725EProperties block(nullptr);
            block.SetOptionBit(c.option, c.bit, bit);
            TPropertiesEditor725 editor;
            editor.LoadFromBlock(&block);
            auto* box = Control<QCheckBox>(&editor, c.box);
            EXPECT_EQ(box->isChecked(), bit != c.inverted);

            // Flipping what is shown, whatever it is, makes each of the 24 runs (12 boxes, each
            // from a clear and a set bit) change exactly one bit.
            box->setChecked(!box->isChecked());
            TAr725EProperties saved(nullptr);
            // The target starts with the loaded buffer, so the parts of the block that the editor
            // does not interpret can be compared too.
            saved.SetBuffer(block.Buffer().Data());
            editor.SaveToBlock(saved);
            TAr725EProperties::TDeviceBlock expected = block.DeviceBlock();
            // The option number is an offset from byte 30 of the device block. The XOR flips only
            // the tested bit, for bit 6 with the mask 0x40, so comparing whole blocks also catches
            // a neighbouring bit that changed.
            expected[size_t(30 + c.option)] ^= quint8(1u << c.bit);
            EXPECT_EQ(saved.DeviceBlock(), expected);
        }
    }
}

// The block holds hundredths and the fields show whole units: 1200 is shown as 12, and 5 is saved
// as 500. The highest whole value that fits 16 bits is 655, as 65500 is below the limit of 65535
// and 65600 is not.
TEST_F(TPropertyEditorsTest, Ar725ERelayTimesAreHundredthsBigEndian) {
    TAr725EProperties block(nullptr);
    block.SetDoorRelayTime(500);
    block.SetExtraDoorRelayTime(1200);
    block.SetAlarmRelayTime(1500);
    TPropertiesEditor725 editor;
    editor.LoadFromBlock(&block);
    EXPECT_EQ(Control<QSpinBox>(&editor, "edtDoorRelayTime")->value(), 5);
    EXPECT_EQ(Control<QSpinBox>(&editor, "sedDoorRelayTimeWG")->value(), 12);
    EXPECT_EQ(Control<QSpinBox>(&editor, "edtAlarmRelayTime")->value(), 15);

    // Unchanged, 5 is saved as 500 again; a typed 655 is 65500.
    TAr725EProperties saved(nullptr);
    saved.SetBuffer(block.Buffer().Data());
    editor.SaveToBlock(saved);
    EXPECT_EQ(saved.DeviceBlock(), block.DeviceBlock());
    Control<QSpinBox>(&editor, "edtDoorRelayTime")->setValue(655);
    Control<QSpinBox>(&editor, "edtAlarmRelayTime")->setValue(0);
    editor.SaveToBlock(saved);
    EXPECT_EQ(saved.DoorRelayTime(), 65500);
    // 65500 is 0xFFDC and the high byte comes first, so byte 24 is 0xFF and byte 25 is 0xDC.
    EXPECT_EQ(saved.DeviceBlock()[24], 0xFF);
    EXPECT_EQ(saved.DeviceBlock()[25], 0xDC);
    EXPECT_EQ(saved.DeviceBlock()[26], 0x04); // 1200 = 0x04B0
    EXPECT_EQ(saved.DeviceBlock()[27], 0xB0);
    EXPECT_EQ(saved.AlarmRelayTime(), 0);
    // The controller reads the settings buffer: version byte, then the block.
    EXPECT_EQ(quint8(saved.Buffer().Data().at(1 + 24)), 0xFF);
}

// What was loaded comes back byte for byte: records with every field and the reserved bytes set,
// the AR725E block with its uninterpreted bytes, timezones and table.
TEST_F(TPropertyEditorsTest, LoadThenSaveGivesTheSameBytes) {
    // Fills every byte with 0 or 1 in turn, so bytes without a setter hold a pattern that an
    // all-zero save could not reproduce. The setters run after the fill, since it would otherwise
    // overwrite their numbers.
    auto filled = [](auto record) {
        for (size_t i = 0; i < record.b.size(); ++i)
            record.b[i] = quint8(i % 2);
        record.SetDoorRelayTime(17);
        record.SetAlarmRelayTime(3);
        record.SetArmingDelay(600);
        record.SetAlarmDelay(9);
        record.SetDoorCloseTime(45);
        record.SetArmingPassword(1234);
        record.SetMasterPassword(654321);
        return record;
    };
    TParams721 r721 = filled(TParams721{});
    r721.SetDuressCode(42);
    const TParams829 r829 = filled(TParams829{});
    // The 716 record is four bytes written as version 4, while the door records are 28 bytes
    // written as version 3.
    TParams716 r716;
    r716.b = {1, 0, 1, 1};
    // The frames the plug-in has (if any), then none, then stand-ins.
    for (const char* frames : {"as registered", "placeholders", "stand-ins"}) {
        SCOPED_TRACE(frames);
        // The passes depend on their order: once the makers are replaced, this test cannot get the
        // registered ones back. The text is compared through std::string because == on two char
        // pointers would compare addresses. The loop variable hides the fixture's list of the same
        // name, which UseFrameDoubles still fills.
        if (frames == std::string("placeholders")) SetTimezoneFrameMakers({}, {});
        if (frames == std::string("stand-ins")) UseFrameDoubles();
        const struct {
            const char* what;
            TPropertiesKind blockKind;
            QByteArray buffer;
            TPropertyEditorKind editor;
        } cases[] = {
            {"716", TPropertiesKind::Node, RecordBuffer(r716.b.data(), 4, 4), TPropertyEditorKind::E716},
            {"721", TPropertiesKind::Door, RecordBuffer(r721.b.data(), 28, 3), TPropertyEditorKind::H721},
            {"829", TPropertiesKind::Door, RecordBuffer(r829.b.data(), 28, 3), TPropertyEditorKind::E829},
            {"725", TPropertiesKind::Ar725E, {}, TPropertyEditorKind::E725},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            std::unique_ptr<TNodeProperties> block = CreateNodeProperties(c.blockKind, nullptr);
            // The four timezones differ from each other, so two of them swapped on the way through
            // the editor would show in the bytes.
            if (auto* door = dynamic_cast<TDoorProperties*>(block.get())) {
                door->SetDoorNumber(7);
                door->SetInside(false);
                door->SetExternalDoor(true);
                door->SetExtraReaderNoPin(false);
                door->SetExtraReaderSameSide(true);
                door->SetAutoArming(false);
                door->SetAutoOpenTimezone(TStdTimezone::EveryDay(0.25, 0.5));
                door->SetOutsideGroupTimezone(TStdTimezone::EveryDay(0.1, 0.9));
                door->SetPinFreeTimezone(TStdTimezone::EveryDay(0.3, 0.4));
                door->SetAutoArmingTimezone(TStdTimezone::EveryDay(0.7, 0.8));
            }
            // This block is filled by setters and not from a ready record, which is why its buffer
            // in the table of cases is empty. The other kinds take their buffer in the else
            // branch.
            if (auto* ar725e = dynamic_cast<TAr725EProperties*>(block.get())) {
                ar725e->SetOptionByte(TAr725EProperties::OptionA, 0xA5);
                ar725e->SetOptionByte(TAr725EProperties::OptionC, 0x3C);
                ar725e->SetMasterPassword(987654);
                ar725e->SetArmingDelay(200);
                ar725e->SetAccessWithPinOnly(true);
                // Entry 0: 08:00-17:00 Monday to Friday on the main output.
                TAr725EProperties::TTimezoneTable table{};
                const double open = DateTimeUtil::EncodeTime(8, 0), close = DateTimeUtil::EncodeTime(17, 0);
                // The entry starts with two 8-byte doubles, the opening and the closing time, so
                // the day mask follows at byte 16. 0x1F has the five lowest bits set, one for each
                // day from Monday to Friday.
                std::memcpy(table.data(), &open, 8);
                std::memcpy(table.data() + 8, &close, 8);
                table[16] = 0x1F;
                table[17] = 0x01;
                ar725e->SetTimezoneTable(table);
            } else {
                block->SetBuffer(c.buffer);
            }
            // Taken before the load, so that an editor which changed the source block while
            // reading it would also fail the comparison.
            const QByteArray before = StreamOf(*block);

            std::unique_ptr<INodePropertiesEditor> editor = CreateNodePropertiesEditor(c.editor);
            editor->LoadFromBlock(block.get());
            // The target is a new block, not a copy of the source. Whatever the editor does not
            // carry over is then missing from the bytes, where a copy would hide the loss.
            std::unique_ptr<TNodeProperties> saved = CreateNodeProperties(c.blockKind, nullptr);
            editor->SaveToBlock(*saved);
            // Hex text lets a failed comparison show which byte differs.
            EXPECT_EQ(StreamOf(*saved).toHex().toStdString(), before.toHex().toStdString());
        }
    }
    // An unreadable record would have raised the warning about loaded defaults, so an empty list
    // shows that each record was really read.
    EXPECT_TRUE(host.TaskDialogs().isEmpty());
}

// A password is stored as a number, and its field pads it with zeros on the left: six digits for
// the master password, four for the other two. 123 is therefore shown as 000123, and 7 as 0007.
TEST_F(TPropertyEditorsTest, PasswordsAreFixedDigitFields) {
    TAr725EProperties block(nullptr);
    block.SetMasterPassword(123);
    block.SetArmingPassword(7);
    block.SetDuressCode(0);
    TPropertiesEditor725 editor;
    editor.LoadFromBlock(&block);
    auto* master = Control<QLineEdit>(&editor, "edtMasterPassword");
    auto* arming = Control<QLineEdit>(&editor, "edtArmingPassword");
    auto* duress = Control<QLineEdit>(&editor, "edtDuressPassword");
    EXPECT_EQ(master->text(), QStringLiteral("000123"));
    EXPECT_EQ(arming->text(), QStringLiteral("0007"));
    EXPECT_EQ(duress->text(), QStringLiteral("0000"));

    // A text is put in order as soon as it is set: characters other than digits drop out, the last
    // digits that fit are kept and zeros fill the left. 9a8 becomes 98 and then 0098, and 12345
    // becomes 2345. The order of the cases counts, because the last text given to each field is
    // what the save below is checked against.
    const struct {
        QLineEdit* field;
        const char* typed;
        const char* shown;
    } cases[] = {{arming, "", "0000"},         {master, "", "000000"},  {arming, "00071", "0071"},
                 {arming, "12345", "2345"},    {duress, "9a8", "0098"}, {master, "0001234", "001234"},
                 {master, "1234567", "234567"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        c.field->setText(QString::fromLatin1(c.typed));
        EXPECT_EQ(c.field->text(), QString::fromLatin1(c.shown));
    }
    TAr725EProperties saved(nullptr);
    editor.SaveToBlock(saved);
    EXPECT_EQ(saved.MasterPassword(), 234567u);
    EXPECT_EQ(saved.ArmingPassword(), 2345);
    EXPECT_EQ(saved.DuressCode(), 98);
    // Big-endian in the block.
    EXPECT_EQ(saved.DeviceBlock()[14], 0x09);
    // 2345 is 0x0929, so the low byte 0x29 comes second.
    EXPECT_EQ(saved.DeviceBlock()[15], 0x29);
}

// The controllers' passwords are masked until their button shows them; the button names what it
// does, for the eye and for a screen reader.
TEST_F(TPropertyEditorsTest, PasswordsAreMaskedUntilTheirButtonShowsThem) {
    TPropertiesEditor721 e721;
    TPropertiesEditor725 e725;
    TPropertiesEditor829 e829;
    // The AR829E editor appears with two fields only, as it has no duress password field.
    const struct {
        QWidget* Editor;
        const char* Field;
    } cases[] = {{&e721, "edtMasterPassword"}, {&e721, "edtArmingPassword"}, {&e721, "edtDuressPassword"},
                 {&e725, "edtMasterPassword"}, {&e725, "edtArmingPassword"}, {&e725, "edtDuressPassword"},
                 {&e829, "edtMasterPassword"}, {&e829, "edtArmingPassword"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Field);
        auto* field = Control<QLineEdit>(c.Editor, c.Field);
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->echoMode(), QLineEdit::Password);
        // The action's object name is the field's name with Reveal added, so renaming a field also
        // means renaming its action.
        QAction* reveal = field->findChild<QAction*>(QString::fromLatin1(c.Field) + QStringLiteral("Reveal"));
        ASSERT_NE(reveal, nullptr);
        EXPECT_TRUE(field->actions().contains(reveal));
        QToolButton* button = nullptr;
        // Qt makes its own tool button for an action placed in a line edit, and that button has no
        // name to search by. It is recognized by its default action.
        for (QToolButton* b : field->findChildren<QToolButton*>())
            if (b->defaultAction() == reveal) button = b;
        ASSERT_NE(button, nullptr);
        EXPECT_FALSE(button->icon().isNull());
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button);
        ASSERT_NE(accessible, nullptr);
        EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Näita"));
        EXPECT_EQ(button->toolTip(), QStringLiteral("Näita koodi"));

        // One action works both ways, so the name and the tool tip have to change with the echo
        // mode and say what the next click will do. The accessible name is read again through the
        // same interface, which shows that the change reaches a screen reader.
        reveal->trigger();
        EXPECT_EQ(field->echoMode(), QLineEdit::Normal);
        EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Peida"));
        EXPECT_EQ(button->toolTip(), QStringLiteral("Peida kood"));
        reveal->trigger();
        EXPECT_EQ(field->echoMode(), QLineEdit::Password);
    }
    // The models without passwords have no such field.
    TPropertiesEditor716 e716;
    // Reveal buttons come with an action each, so a form without any action has none.
    EXPECT_TRUE(e716.findChildren<QAction*>().isEmpty());
}

// An emptied password shows zeros; before zeros are saved over a password the operator is asked:
// "no" keeps the dialog open and saves nothing, "yes" saves them. A password typed again after
// emptying it, or one that was zeros already, asks nothing.
TEST_F(TPropertyEditorsTest, AnEmptiedPasswordAsksBeforeZerosAreSaved) {
    TAr725EProperties properties(nullptr);
    properties.SetArmingPassword(1234);
    properties.SetDuressCode(0);
    properties.SetMasterPassword(654321);
    ServeAr725E(properties);
    // Looks the node up again on each call, so no pointer to its settings is kept across a save.
    const auto block = [this] { return dynamic_cast<TAr725EProperties*>(NodeById(22)->Properties()); };
    // Accepting a dialog hides it, so its visibility after the click tells whether OK went
    // through. False means that the dialog stayed open.
    const auto clickOk = [](QDialog* d) {
        Control<QPushButton>(d, "btnOk")->click();
        return !d->isVisible();
    };

    // Typed again, and zeros over zeros: nothing to ask.
    host.ExpectModal(QStringLiteral("TDLGNodeEditor"), [&](QDialog* d) {
        // The field passes through zeros on the way to 0007. Only the value present at OK counts,
        // so emptying it in between must not lead to a question.
        auto* arming = Control<QLineEdit>(d, "edtArmingPassword");
        arming->setText(QString());
        arming->setText(QStringLiteral("0007"));
        Control<QLineEdit>(d, "edtDuressPassword")->setText(QString());
        EXPECT_TRUE(clickOk(d));
        return int(QDialog::Accepted);
    });
    EditNodeDialog(NodeById(22), nullptr, -1);
    host.VerifyExpectations();
    EXPECT_TRUE(host.TaskDialogs().isEmpty());
    ASSERT_NE(block(), nullptr);
    EXPECT_EQ(block()->ArmingPassword(), 7);

    // The arming password is 7 by now, saved by the first dialog, so emptying it again replaces a
    // real password. The duress code is still zero and must not be named in the question.
    host.ExpectModal(QStringLiteral("TDLGNodeEditor"), [&](QDialog* d) {
        Control<QLineEdit>(d, "edtMasterPassword")->setText(QString());
        auto* arming = Control<QLineEdit>(d, "edtArmingPassword");
        arming->setText(QString());
        EXPECT_EQ(arming->text(), QStringLiteral("0000"));
        // The expected answer is queued before the click, because the question comes up while the
        // click is being handled.
        host.ExpectTaskDialog(QStringLiteral("Tühjendatud paroolid"), TaskResult::No);
        EXPECT_FALSE(clickOk(d));
        host.VerifyExpectations();
        EXPECT_EQ(host.TaskDialogs().size(), 1);
        // The size check above is an EXPECT and lets the code run on, and ASSERT cannot be used in
        // a lambda that returns a value. Without this way out, first() would be called on an empty
        // list.
        if (host.TaskDialogs().isEmpty()) return int(QDialog::Rejected);
        const TTaskDialogParams& asked = host.TaskDialogs().first();
        EXPECT_TRUE(asked.Destructive);
        EXPECT_TRUE(asked.Text.contains(QStringLiteral("Pea parool")));
        EXPECT_TRUE(asked.Text.contains(QStringLiteral("Valve parool")));
        EXPECT_FALSE(asked.Text.contains(QStringLiteral("Paanika kood")));
        // The stored password is unchanged and the field still shows zeros, so the operator can
        // type a new one or press OK again.
        EXPECT_EQ(block()->MasterPassword(), 654321u);
        EXPECT_EQ(arming->text(), QStringLiteral("0000"));

        host.ExpectTaskDialog(QStringLiteral("Tühjendatud paroolid"), TaskResult::Yes);
        EXPECT_TRUE(clickOk(d));
        return int(QDialog::Accepted);
    });
    // Counted before the dialog opens, so the single new entry covers both clicks: nothing stored
    // after "no", one object after "yes".
    const int storedBefore = int(host.Stored().size());
    EditNodeDialog(NodeById(22), nullptr, -1);
    host.VerifyExpectations();
    EXPECT_EQ(int(host.Stored().size()), storedBefore + 1);
    EXPECT_EQ(block()->MasterPassword(), 0u);
    EXPECT_EQ(block()->ArmingPassword(), 0);
}

// An empty buffer means that no settings were saved yet, not that they are damaged. The editor
// takes the default record without a warning, unlike the case of an unreadable version.
TEST_F(TPropertyEditorsTest, An721TypeNodeWithoutSettingsShowsTheRecordDefaults) {
    TDoorProperties block(nullptr);
    ASSERT_EQ(block.Buffer().Size(), 0);
    TPropertiesEditor721 editor;
    editor.LoadFromBlock(&block);
    EXPECT_EQ(Control<QSpinBox>(&editor, "edtDoorRelayTime")->value(), 5);
    EXPECT_EQ(Control<QSpinBox>(&editor, "edtDoorCloseTimeout")->value(), 30);
    EXPECT_TRUE(Control<QCheckBox>(&editor, "chkEgressButton")->isChecked());
    EXPECT_EQ(Control<QLineEdit>(&editor, "edtArmingPassword")->text(),
              QString::number(DefaultArmingPassword()).rightJustified(4, u'0'));
    EXPECT_EQ(editor.Record(), Default721Record());
    EXPECT_TRUE(host.TaskDialogs().isEmpty());
}

// A record readable in no version: the defaults, and the warning with the reason.
TEST_F(TPropertyEditorsTest, ARecordOfNoKnownVersionLoadsTheDefaultsWithAWarning) {
    const QByteArray nine = RecordBuffer(QByteArray(28, char(0x77)).constData(), 28, 9);
    const struct {
        TPropertyEditorKind editor;
        TPropertiesKind block;
        const char* relayField; // a field that shows a record default, none for the 716
        int relayDefault;
    } cases[] = {{TPropertyEditorKind::E716, TPropertiesKind::Node, nullptr, 0},
                 {TPropertyEditorKind::H721, TPropertiesKind::Door, "edtDoorRelayTime", 5},
                 {TPropertyEditorKind::E829, TPropertiesKind::Door, "edtDoorCloseTimeout", 30}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.editor));
        // Clears the dialogs of the previous case, since the test below expects exactly one
        // warning in the log.
        host.ClearLog();
        std::unique_ptr<TNodeProperties> block = CreateNodeProperties(c.block, nullptr);
        block->SetBuffer(nine);
        host.ExpectTaskDialog(QStringLiteral("Seadete laadimine ebaõnnestus"), TaskResult::Ok);
        std::unique_ptr<INodePropertiesEditor> editor = CreateNodePropertiesEditor(c.editor);
        editor->LoadFromBlock(block.get());
        host.VerifyExpectations();
        ASSERT_EQ(host.TaskDialogs().size(), 1);
        const TTaskDialogParams& warning = host.TaskDialogs().first();
        EXPECT_EQ(warning.Type, TTaskDialogType::Warning);
        EXPECT_EQ(warning.Buttons, TaskButton::Ok);
        // The first paragraph says what the editor did, and the second passes on the reader's
        // reason unchanged.
        EXPECT_EQ(warning.Text, QStringLiteral("Vaikeväärtused laetud\n\nUnknown params stream version!"));
        auto* form = dynamic_cast<QWidget*>(editor.get());
        if (c.relayField) {
            EXPECT_EQ(Control<QSpinBox>(form, c.relayField)->value(), c.relayDefault);
        }
        // Saved, the defaults replace what could not be read.
        std::unique_ptr<TNodeProperties> saved = CreateNodeProperties(c.block, nullptr);
        editor->SaveToBlock(*saved);
        // The save writes the version that belongs to the editor, 4 for the 716 and 3 for the two
        // door editors, so the unreadable version 9 does not come back.
        EXPECT_EQ(PeekParamsVersion(saved->Buffer()), c.editor == TPropertyEditorKind::E716 ? 4 : 3);
    }
}

TEST_F(TPropertyEditorsTest, LockOnCloseWithAutomaticOpeningIsASettingError) {
    const QString error = QStringLiteral(
        "Kui automaatne avanemine on sisse lülitatud siis automaatne lukustus tuleb välja lülitada");
    // The automatic opening is switched by a check box inside the timezone frame, so the door
    // editors need frames here for the conflict to be made by hand.
    UseFrameDoubles();
    for (const TPropertyEditorKind kind : {TPropertyEditorKind::H721, TPropertyEditorKind::E829}) {
        SCOPED_TRACE(int(kind));
        std::unique_ptr<INodePropertiesEditor> editor = CreateNodePropertiesEditor(kind);
        int changes = 0;
        editor->OnChange = [&] { ++changes; };
        editor->LoadDefaults();
        auto* form = dynamic_cast<QWidget*>(editor.get());
        QWidget* openPage = form->findChild<QWidget*>(QStringLiteral("tsOpenTimezone"));
        // Each frame double has a box with this name, so the search starts at the opening page and
        // not at the form.
        auto* autoOpen = Control<QCheckBox>(openPage, "cbxEnabled");
        auto* relock = Control<QCheckBox>(form, "chkAutoRelock");
        // Only both boxes together are an error, and clearing one of them removes it. The last
        // step leaves both checked, which the save after the loop depends on.
        const struct {
            bool relock, autoOpen, error;
        } steps[] = {{true, false, false}, {true, true, true}, {false, true, false}, {true, true, true}};
        for (const auto& s : steps) {
            const int before = changes;
            // The first step may find the boxes already as wanted, and then no change may be
            // reported. Where something does change, one or two reports are fine, as a step can
            // toggle both boxes.
            const bool toggles = relock->isChecked() != s.relock || autoOpen->isChecked() != s.autoOpen;
            relock->setChecked(s.relock);
            autoOpen->setChecked(s.autoOpen);
            EXPECT_EQ(changes > before, toggles);
            QStringList errors;
            editor->ListSettingErrors(errors);
            EXPECT_EQ(errors, s.error ? QStringList{error} : QStringList{});
        }
        // Saved as it stands: the node editor does not refuse it.
        TDoorProperties saved(nullptr);
        // A setting error is information for the operator and does not hold up a save: both flags
        // reach the record as they are set.
        editor->SaveToBlock(saved);
        QString readError;
        if (kind == TPropertyEditorKind::H721) {
            TParams721 r;
            ASSERT_TRUE(Read721Params(saved, r, &readError));
            EXPECT_TRUE(r.LockOnClose() && r.AutoOpenEnabled());
        } else {
            TParams829 r;
            ASSERT_TRUE(Read829Params(saved, r, &readError));
            EXPECT_TRUE(r.LockOnClose() && r.AutoOpenEnabled());
        }
    }

    // The AR725E reads the automatic opening from bit A2 until its frame is there.
    TAr725EProperties block(nullptr);
    // The frame makers are still the doubles, which do not supply this editor's opening frame, so
    // the check has to fall back on the loaded bit.
    block.SetAutoOpenEnabled(true);
    block.SetLockOnClose(false);
    TPropertiesEditor725 editor;
    editor.LoadFromBlock(&block);
    QStringList errors;
    editor.ListSettingErrors(errors);
    EXPECT_TRUE(errors.isEmpty());
    // The list is still empty here, so the one expected entry comes from this call alone.
    Control<QCheckBox>(&editor, "chkAutoRelock")->setChecked(true);
    editor.ListSettingErrors(errors);
    EXPECT_EQ(errors, QStringList{error});
}

// Runs the same conflict through the whole dialog, where the message is the tool tip of a label
// that follows the check box at once. OK stays enabled, because the error only warns.
TEST_F(TPropertyEditorsTest, TheNodeEditorShowsTheSettingErrorAndKeepsOkEnabled) {
    TAr725EProperties properties(nullptr);
    properties.SetLockOnClose(true);
    properties.SetAutoOpenEnabled(true);
    ServeAr725E(properties);
    TClientNode* stored = NodeById(22);
    ASSERT_NE(stored, nullptr);
    host.ExpectModal(QStringLiteral("TDLGNodeEditor"), [](QDialog* d) {
        auto* invalid = Control<QLabel>(d, "lblInvalidSettings");
        // isHidden tells whether the label itself was hidden, whatever the state of its parents.
        EXPECT_FALSE(invalid->isHidden());
        EXPECT_EQ(invalid->text(), QStringLiteral("Viga seadistustes!"));
        EXPECT_EQ(invalid->toolTip(),
                  QStringLiteral("Kui automaatne avanemine on sisse lülitatud siis automaatne "
                                 "lukustus tuleb välja lülitada"));
        EXPECT_TRUE(Control<QPushButton>(d, "btnOk")->isEnabled());
        Control<QCheckBox>(d, "chkAutoRelock")->setChecked(false);
        EXPECT_TRUE(invalid->isHidden());
        Control<QCheckBox>(d, "chkAutoRelock")->setChecked(true);
        EXPECT_FALSE(invalid->isHidden());
        // Rejecting leaves the served node as it was.
        return int(QDialog::Rejected);
    });
    EditNodeDialog(stored, nullptr, -1);
    host.VerifyExpectations();
}

// The note compares the box with the value last loaded or saved, and not with a fixed state. Both
// starting values are tried, so switching the option off brings up the note just as switching it
// on does.
TEST_F(TPropertyEditorsTest, PinOnlyAccessTellsToUploadTheUsersAgain) {
    for (const bool loaded : {false, true}) {
        SCOPED_TRACE(loaded);
        TAr725EProperties block(nullptr);
        block.SetAccessWithPinOnly(loaded);
        TPropertiesEditor725 editor;
        editor.LoadFromBlock(&block);
        auto* box = Control<QCheckBox>(&editor, "cbxAccessWithPinOnly");
        auto* note = Control<QLabel>(&editor, "lblPinOnlyAccessNote");
        EXPECT_EQ(box->isChecked(), loaded);
        // The editor is never shown in this test, so isVisible would be false in any case;
        // isHidden still reports the label's own state.
        EXPECT_TRUE(note->isHidden());
        box->setChecked(!loaded);
        EXPECT_FALSE(note->isHidden());
        box->setChecked(loaded);
        EXPECT_TRUE(note->isHidden());
        // Once saved, the saved value is the one the note compares with.
        box->setChecked(!loaded);
        TAr725EProperties saved(nullptr);
        editor.SaveToBlock(saved);
        EXPECT_EQ(saved.AccessWithPinOnly(), !loaded);
        EXPECT_TRUE(note->isHidden());
    }
}

// "Vaikeväärtused" shows the defaults; the node's block is touched only by a save.
TEST_F(TPropertyEditorsTest, DefaultsReplaceWhatIsShownNotTheBlock) {
    // The values are chosen to differ from the defaults, including parts outside the settings
    // buffer such as the external door flag and the timezone table, so a part that was not reset
    // would show.
    TAr725EProperties block(nullptr);
    block.SetDoorRelayTime(900);
    block.SetArmingDelay(77);
    block.SetOptionByte(TAr725EProperties::OptionB, 0x00);
    block.SetExternalDoor(true);
    block.SetAccessWithPinOnly(true);
    TAr725EProperties::TTimezoneTable table{};
    table[5] = 9;
    block.SetTimezoneTable(table);
    const QByteArray before = StreamOf(block);
    TPropertiesEditor725 editor;
    editor.LoadFromBlock(&block);
    editor.LoadDefaults();
    EXPECT_EQ(StreamOf(block), before);
    EXPECT_EQ(Control<QSpinBox>(&editor, "edtDoorRelayTime")->value(), 5);
    EXPECT_EQ(Control<QSpinBox>(&editor, "edtArmingDelay")->value(), 1);

    TAr725EProperties saved(nullptr);
    // The target is loaded with the old values on purpose. The save has to overwrite them all with
    // defaults, and a part that it skipped would keep its old value.
    saved.SetBuffer(block.Buffer().Data());
    saved.SetExternalDoor(true);
    saved.SetAccessWithPinOnly(true);
    saved.SetTimezoneTable(table);
    editor.SaveToBlock(saved);
    // A newly constructed AR725E block already holds the defaults, so it serves as the measure for
    // the saved one.
    TAr725EProperties defaults(nullptr);
    EXPECT_EQ(saved.DeviceBlock(), defaults.DeviceBlock());
    EXPECT_EQ(StreamOf(saved).toHex(), StreamOf(defaults).toHex());

    // The door editors: record defaults and the door part reset ("Uks on seespool" checked).
    UseFrameDoubles();
    TDoorProperties door(nullptr);
    // The relay time of 99 and the cleared inside flag differ from the defaults of 5 and true, so
    // the checks after LoadDefaults cannot pass on leftover values.
    TParams829 r = Default829Record();
    r.SetDoorRelayTime(99);
    Write829Params(door, r);
    door.SetInside(false);
    TPropertiesEditor829 e829;
    e829.LoadFromBlock(&door);
    EXPECT_FALSE(Control<QCheckBox>(&e829, "cbxIsInside")->isChecked());
    e829.LoadDefaults();
    EXPECT_EQ(Control<QSpinBox>(&e829, "edtDoorRelayTime")->value(), 5);
    EXPECT_TRUE(Control<QCheckBox>(&e829, "chkAutoRelock")->isChecked());
    EXPECT_TRUE(Control<QCheckBox>(&e829, "cbxIsInside")->isChecked());
    QWidget* outside = e829.findChild<QWidget*>(QStringLiteral("tsOutsideGroupTimezone"));
    ASSERT_NE(outside, nullptr);
    TDoorProperties savedDoor(nullptr);
    e829.SaveToBlock(savedDoor);
    // The door part of the defaults: cards outside the groups are allowed from 00:00 to 23:59,
    // while the PIN-free period starts and ends at 0.0. The times come back through the frame
    // doubles, which is why they were installed above.
    EXPECT_EQ(savedDoor.OutsideGroupTimezone(),
              TStdTimezone::EveryDay(0.0, DateTimeUtil::EncodeTime(23, 59)));
    EXPECT_EQ(savedDoor.PinFreeTimezone(), TStdTimezone::EveryDay(0.0, 0.0));
    EXPECT_FALSE(savedDoor.AutoArming());
}

TEST_F(TPropertyEditorsTest, TimezonePagesArrangeTheirFramesWhenShown) {
    UseFrameDoubles();
    // Declared before the tab widget and so destroyed after it, as locals go in reverse order. The
    // pages then go with the tab widget, and the frames find their widgets already deleted.
    TPropertiesEditor721 editor;
    QTabWidget pages;
    pages.resize(600, 500);
    editor.PlacePages(&pages);
    pages.show();
    for (const char* name :
         {"tsOpenTimezone", "tsOutsideGroupTimezone", "tsPinFreeTimezone", "tsArmingTimezone"}) {
        SCOPED_TRACE(name);
        auto* page = pages.findChild<QWidget*>(QString::fromLatin1(name));
        ASSERT_NE(page, nullptr);
        // A page behind another tab is not shown, so each one is made current in turn to bring
        // about the arranging that is checked below.
        pages.setCurrentWidget(page);
        QWidget* container = page->findChild<QWidget*>(QStringLiteral("TfTimezoneStdFrame"));
        ASSERT_NE(container, nullptr);
        // The three boxes of the double show that the frame was put into this container and not
        // elsewhere on the page.
        EXPECT_EQ(container->findChildren<QCheckBox*>().size(), 3);
    }
    // The frames in page order: open, outside-group, PIN-free, arming; each arranged once shown,
    // and all but the open page's with their own column captions.
    ASSERT_EQ(frames.size(), 4u);
    for (size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_GE(frames[i]->Arranged, 1);
        const QStringList captions = {QStringLiteral("Algus"), QStringLiteral("Lõpp")};
        // The opening page keeps the frame's own captions, so its double never gets a call and its
        // list stays empty.
        EXPECT_EQ(frames[i]->Captions, i == 0 ? QStringList() : captions);
    }
    auto* arming = pages.findChild<QWidget*>(QStringLiteral("tsArmingTimezone"));
    EXPECT_EQ(Control<QCheckBox>(arming, "cbxEnabled")->text(),
              QStringLiteral("Luba valve juhtimise ajatsoon"));
    EXPECT_FALSE(Control<QCheckBox>(arming, "cbxEnabled")->isHidden());
    // Boxes a page has no use for are hidden, not removed, so they can still be found by name. The
    // arming page hides the first option, and the opening page shows it but hides the second.
    EXPECT_TRUE(Control<QCheckBox>(arming, "cbxOption1")->isHidden());
    auto* open = pages.findChild<QWidget*>(QStringLiteral("tsOpenTimezone"));
    EXPECT_FALSE(Control<QCheckBox>(open, "cbxOption1")->isHidden());
    EXPECT_TRUE(Control<QCheckBox>(open, "cbxOption2")->isHidden());
    auto* pinFree = pages.findChild<QWidget*>(QStringLiteral("tsPinFreeTimezone"));
    EXPECT_EQ(Control<QLabel>(pinFree, "lblPinFreeNote")->text(),
              QStringLiteral("Märkus: ajatsoon kehtib ainult pealugejale!"));
    pages.hide();
    // The editor frees its pages when it goes, wherever they were placed.
}

// With no makers set, the page still creates the named container for its frame, while the frame
// pointer stays null. Code that asks for the frame therefore has to allow for null.
TEST_F(TPropertyEditorsTest, TheAr725EOpenPageHoldsTheContainerOfItsFrame) {
    SetTimezoneFrameMakers({}, {});
    TPropertiesEditor725 editor;
    QWidget* open = editor.findChild<QWidget*>(QStringLiteral("tsOpenTimezone"));
    ASSERT_NE(open, nullptr);
    EXPECT_NE(open->findChild<QWidget*>(QStringLiteral("TfTimezone725Frame")), nullptr);
    EXPECT_EQ(editor.TimezoneFrame(), nullptr);
}
