/*
 * Types, pastes and clicks in the DESFire setup and passcode dialogs as an operator would, then
 * reads back the text shown, the state of OK and the record built by Fields(). Both dialog
 * fixtures give each test a fresh dialog, while the last two tests start from the plain plugin
 * fixture. Confirmation questions go to the host: a test registers the expected text and its
 * answer before clicking OK, and calls VerifyExpectations() afterwards. The dialogs are opened
 * with show() instead of exec(), so a test goes on running and can look at a dialog that stayed
 * open.
 */
#include "PluginFixture.h"

#include "network/Passcode.h"
#include "plugin/SecretField.h"
#include "ui/FormKit.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

// The shape the key field shows: 16 upper-case pairs and 15 hyphens, so 32 + 15 = 47 characters.
const QString Key47 = QStringLiteral("00-11-22-33-44-55-66-77-88-99-AA-BB-CC-DD-EE-FF");

// Goes through the clipboard and paste() because setText() on the field would skip the input path
// an operator uses. It replaces whatever the clipboard held.
void Paste(QLineEdit* field, const QString& text) {
    QApplication::clipboard()->setText(text);
    field->setFocus();
    field->paste();
}

} // namespace

class TDesfireSetupTest : public TPluginTest {
protected:
    TDLGDesfireSetup dialog;
};

TEST_F(TDesfireSetupTest, TypedAndPastedHexBecomesPairsAndOkWaitsForBoth) {
    EXPECT_FALSE(dialog.btOk->isEnabled());
    EXPECT_EQ(dialog.edtKey->echoMode(), QLineEdit::Password);
    QTest::keyClicks(dialog.edtAppID, QStringLiteral("0a1b2"));
    EXPECT_EQ(dialog.edtAppID->text(), QStringLiteral("0A-1B-2"));
    EXPECT_FALSE(dialog.btOk->isEnabled());
    QTest::keyClicks(dialog.edtAppID, QStringLiteral("c"));
    EXPECT_EQ(dialog.edtAppID->text(), QStringLiteral("0A-1B-2C"));
    EXPECT_FALSE(dialog.btOk->isEnabled()); // the key is still missing

    // The pasted key is lower case without hyphens. The field regroups it and leaves the caret
    // behind the last character, at 47.
    Paste(dialog.edtKey, QStringLiteral("00112233445566778899aabbccddeeff"));
    EXPECT_EQ(dialog.edtKey->text(), Key47);
    EXPECT_EQ(dialog.edtKey->cursorPosition(), 47);
    EXPECT_TRUE(dialog.btOk->isEnabled());
    EXPECT_EQ(dialog.Fields(), (TDesfireSetupFields{QStringLiteral("0A-1B-2C"), Key47}));

    // A digit deleted before the end: the caret stays before the rest of the text.
    dialog.edtKey->setCursorPosition(4);
    // The caret at 4 stands between the two digits of "11", so Backspace takes the first of them.
    // The 31 digits left are paired anew from the start, which leaves a lone F at the end, and the
    // caret goes to 3, just behind "00-". An odd digit count is an incomplete key, so OK goes off.
    QTest::keyClick(dialog.edtKey, Qt::Key_Backspace);
    EXPECT_EQ(dialog.edtKey->text(), QStringLiteral("00-12-23-34-45-56-67-78-89-9A-AB-BC-CD-DE-EF-F"));
    EXPECT_EQ(dialog.edtKey->cursorPosition(), 3);
    EXPECT_FALSE(dialog.btOk->isEnabled());
}

TEST_F(TDesfireSetupTest, SwitchingOffEnablesOkAtOnceAndSendsTwoEmptyStrings) {
    // The application ID is left incomplete on purpose: with the box checked, neither field counts
    // towards OK.
    QTest::keyClicks(dialog.edtAppID, QStringLiteral("0a1"));
    dialog.cbxDisable->setChecked(true);
    EXPECT_TRUE(dialog.btOk->isEnabled());
    for (QWidget* w :
         std::initializer_list<QWidget*>{dialog.lblAppId, dialog.edtAppID, dialog.lblKey, dialog.edtKey})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    dialog.show();
    dialog.btOk->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(dialog.edtAppID->text().isEmpty());
    EXPECT_EQ(dialog.Fields(), TDesfireSetupFields{});
    // The half-typed ID was emptied while the box was checked, so unchecking it leaves nothing
    // valid to send and OK goes off again.
    dialog.cbxDisable->setChecked(false);
    EXPECT_TRUE(dialog.edtKey->isEnabled());
    EXPECT_FALSE(dialog.btOk->isEnabled());
}

// Answering No keeps the dialog open for another key; Yes accepts the weak key. The third key
// differs from the first in its last byte alone, which is enough for it to pass without a
// question.
TEST_F(TDesfireSetupTest, AKeyOfOneRepeatedByteIsAskedAbout) {
    const struct {
        const char* key;
        int answer; // 0: not asked
        bool closes;
    } cases[] = {
        {"00000000000000000000000000000000", TaskResult::No, false},
        {"ffffffffffffffffffffffffffffffff", TaskResult::Yes, true},
        {"000000000000000000000000000000ff", 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        // A new dialog for each case, hiding the fixture's member, so that no text or result
        // carries over from the case before.
        TDLGDesfireSetup dialog;
        QTest::keyClicks(dialog.edtAppID, QStringLiteral("0a1b2c"));
        Paste(dialog.edtKey, QString::fromLatin1(c.key));
        if (c.answer) host.ExpectTaskDialog(QStringLiteral("Nõrk lugemise võti"), c.answer);
        // Without show() the isVisible() check below would be false for each case, even where the
        // dialog refused to close.
        dialog.show();
        dialog.btOk->click();
        host.VerifyExpectations();
        EXPECT_EQ(dialog.isVisible(), !c.closes);
        if (c.answer) {
            const TTaskDialogParams& asked = host.TaskDialogs().last();
            EXPECT_EQ(asked.Type, TTaskDialogType::Warning);
            EXPECT_TRUE(asked.Destructive);
            // The byte is named, never the key.
            EXPECT_FALSE(asked.Text.contains(Key47.left(8)));
        }
    }
}

class TPasscodeEditorTest : public TPluginTest {
protected:
    TDLGPasscodeEditor dialog;
};

TEST_F(TPasscodeEditorTest, AFourDigitArmingPasswordAloneEnablesOkAndIsSentWithBit31) {
    EXPECT_FALSE(dialog.btOk->isEnabled());
    for (QLineEdit* field : {dialog.meMasterPassword, dialog.meArmingCode, dialog.meDuressCode}) {
        EXPECT_EQ(field->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
        EXPECT_EQ(field->echoMode(), QLineEdit::Password);
    }
    QTest::keyClicks(dialog.meArmingCode, QStringLiteral("1234"));
    EXPECT_EQ(dialog.meArmingCode->text(), QStringLiteral("1234"));
    EXPECT_TRUE(dialog.cbxArmingCode->isChecked());
    EXPECT_FALSE(dialog.cbxMasterPassword->isChecked());
    EXPECT_TRUE(dialog.btOk->isEnabled());
    // Bit 31 marks a password that is to be set, and the number sits in the bits below it: 1234 is
    // 0x4D2, so 0x800004D2 is sent. The two fields left empty are sent as plain 0.
    EXPECT_EQ(dialog.Fields(), (TChangePasswordsFields{0, 0x80000000u | 1234u, 0}));

    // A fifth digit shifts in from the right; letters are dropped.
    QTest::keyClicks(dialog.meArmingCode, QStringLiteral("x5"));
    EXPECT_EQ(dialog.meArmingCode->text(), QStringLiteral("2345"));
    // Leading zeros are not kept in the number.
    dialog.meDuressCode->setText(QStringLiteral("0042"));
    EXPECT_EQ(dialog.Fields(), (TChangePasswordsFields{0, 0x80000000u | 2345u, 0x80000000u | 42u}));
}

TEST_F(TPasscodeEditorTest, UncheckingEmptiesTheFieldAndOkNeedsAFieldLeft) {
    QTest::keyClicks(dialog.meArmingCode, QStringLiteral("1234"));
    QTest::keyClicks(dialog.meMasterPassword, QStringLiteral("123"));
    // Typed digits shift in from the right: three make a whole master password of six.
    EXPECT_EQ(dialog.meMasterPassword->text(), QStringLiteral("000123"));
    EXPECT_TRUE(dialog.btOk->isEnabled());
    // Delete clears the field; the other one keeps OK enabled.
    dialog.meMasterPassword->setFocus();
    QTest::keyClick(dialog.meMasterPassword, Qt::Key_Delete);
    EXPECT_TRUE(dialog.meMasterPassword->text().isEmpty());
    EXPECT_FALSE(dialog.cbxMasterPassword->isChecked());
    EXPECT_TRUE(dialog.btOk->isEnabled());

    // The arming code was the last field in use, so emptying it also takes OK away.
    dialog.cbxArmingCode->setChecked(false);
    EXPECT_TRUE(dialog.meArmingCode->text().isEmpty());
    EXPECT_FALSE(dialog.btOk->isEnabled());
    EXPECT_EQ(dialog.Fields(), TChangePasswordsFields{});

    // Checking a box takes the operator into its field.
    dialog.show();
    dialog.activateWindow();
    // A widget has focus only while its window is active, so the focus check below would fail if
    // the window had not been activated yet.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    dialog.cbxDuressCode->setChecked(true);
    EXPECT_TRUE(dialog.meDuressCode->hasFocus());
    // A checked box with an empty field is not enough for OK.
    EXPECT_FALSE(dialog.btOk->isEnabled());
}

TEST_F(TPluginTest, APasscodeChangeForAllChannelsNamesItsReachFirst) {
    // The reach is handed in as 2 channels and 5 controllers, so no objects have to be loaded for
    // the question to name them.
    TDLGPasscodeEditor dialog(TPasscodeReach{2, 5});
    QTest::keyClicks(dialog.meDuressCode, QStringLiteral("9999"));
    dialog.show();
    host.ExpectTaskDialog(QStringLiteral("2 kanalit, 5 kontrollerit"), TaskResult::No);
    dialog.btOk->click();
    host.VerifyExpectations();
    EXPECT_TRUE(dialog.isVisible());
    host.ExpectTaskDialog(QStringLiteral("2 kanalit, 5 kontrollerit"), TaskResult::Yes);
    dialog.btOk->click();
    host.VerifyExpectations();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

// Node 23 is left out because its channel 2 is disabled. Four nodes remain on the enabled channels
// 1 and 3, and three of them count as controllers.
TEST_F(TPluginTest, TheReachCountsEnabledChannelsAndTheirControllersWithPasswords) {
    TObjectRecord off = Channel(2, QStringLiteral("Kanal B"));
    off.Enabled = false;
    host.LoadObjects({Channel(1, QStringLiteral("Kanal A")), off, Channel(3, QStringLiteral("Kanal C")),
                      Node(20, QStringLiteral("Kontroller"), 1, QStringLiteral("AR716E"), 1),
                      Node(21, QStringLiteral("Uks"), 1, QStringLiteral("AR721H"), 1, 20),
                      Node(22, QStringLiteral("Välisuks"), 1, QStringLiteral("AR725E"), 2),
                      Node(23, QStringLiteral("Keelatud kanali uks"), 2, QStringLiteral("AR829E"), 1),
                      Node(24, QStringLiteral("Kolmas"), 3, QStringLiteral("AR829E"), 1)});
    const TPasscodeReach reach = PasscodeReach();
    EXPECT_EQ(reach.Channels, 2);
    EXPECT_EQ(reach.Controllers, 3);
    // The results carry channel ids, and the names come from the objects loaded above. A changed
    // channel reports its number of controllers, a failed one its reason, with CR LF between the
    // lines.
    EXPECT_EQ(ChannelResultsText({{{1, true, 2, {}}, {3, false, 0, QStringLiteral("kanal ei vasta")}}}),
              QStringLiteral("Kanal A: muudetud, 2 kontrollerit\r\nKanal C: ei muudetud: kanal ei vasta"));
}
