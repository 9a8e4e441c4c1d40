// The passcode editor and the DESFire setup as an administrator uses them in the workstation,
// against the service: the codes reach the controllers' settings that the node editor shows, and a
// master password sent to all channels is what a new controller starts with.
#include "ClientFixture.h"

#include "core/BufferProtocol.h"
#include "core/Exceptions.h"
#include "model/AccessCommands.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

// Clicks the button after the handler that found the dialog has returned, so that a dialog the
// click opens runs from the event loop, not from inside the handler.
void ClickLater(QAbstractButton* button) {
    QTimer::singleShot(0, button, [button] { button->click(); });
}

void AnswerBox(QDialog* dialog, QMessageBox::StandardButton answer) {
    auto* box = qobject_cast<QMessageBox*>(dialog);
    ASSERT_NE(box, nullptr) << dialog->metaObject()->className();
    ASSERT_NE(box->button(answer), nullptr) << box->text().toStdString();
    ClickLater(box->button(answer));
}

} // namespace

class TPasscodeE2ETest : public TClientTest {
protected:
    // Runs trigger and answers the modal dialogs it opens, one script each in the order they come.
    void Answering(const std::function<void()>& trigger, QList<std::function<void(QDialog*)>> scripts) {
        QList<QPointer<QDialog>> handled;
        int next = 0;
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog || next >= scripts.size()) return;
            for (const QPointer<QDialog>& seen : handled)
                if (seen == dialog) return;
            handled.append(dialog);
            scripts[next++](dialog);
        });
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [] {
            while (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                ADD_FAILURE() << "dialog " << dialog->objectName().toStdString() << " left open";
                dialog->reject();
                QApplication::processEvents();
            }
        });
        poll.start();
        guard.start(20000);
        trigger();
        EXPECT_EQ(next, scripts.size()) << "dialogs that did not open";
    }

    // The network tree's menu item with no row under the click: the whole network.
    TBarItem* MenuItemOnEmptySpace(const QString& itemName) {
        TVeskoraTreeList* tree = Tree();
        tree->collapseAll();
        tree->setCurrentItem(nullptr);
        const QPoint at = tree->viewport()->mapToGlobal(QPoint(10, tree->viewport()->height() - 3));
        TPopupMenu* menu = nullptr;
        for (QWidget* w : QApplication::allWidgets())
            if (auto* m = qobject_cast<TPopupMenu*>(w);
                m && m->objectName() == QStringLiteral("dxBarPopupMenu1"))
                menu = m;
        if (!menu || !menu->PopupAt(at, false)) return nullptr;
        for (QAction* action : menu->actions())
            if (action->objectName() == itemName) return qobject_cast<TBarItem*>(action);
        return nullptr;
    }

    // The passcode editor's fields typed in, then OK.
    static std::function<void(QDialog*)> Type(const QString& field, const QString& digits) {
        return [field, digits](QDialog* dialog) {
            auto* edit = dialog->findChild<QLineEdit*>(field);
            ASSERT_NE(edit, nullptr) << field.toStdString();
            QTest::keyClicks(edit, digits);
            auto* ok = dialog->findChild<QPushButton*>(QStringLiteral("btOk"));
            ASSERT_TRUE(ok && ok->isEnabled());
            ClickLater(ok);
        };
    }

    // The text of a password field on the settings page of a node's editor, then Cancel.
    QString ShownCode(const QString& node, const char* field) {
        QString shown = QStringLiteral("no field");
        EditRow(node, [&](QDialog* dialog) {
            if (auto* edit = dialog->findChild<QLineEdit*>(QString::fromLatin1(field))) shown = edit->text();
            dialog->reject();
        });
        return shown;
    }
};

TEST_F(TPasscodeE2ETest, AMasterPasswordForAllChannelsIsWhatANewControllerStartsWith) {
    ConnectAs(QStringLiteral("admin"));
    ShowNetworkPage();
    const QString before = ShownCode(QStringLiteral("Peauks"), "edtMasterPassword");
    ASSERT_NE(before, QStringLiteral("654321"));

    TBarItem* change = MenuItemOnEmptySpace(QStringLiteral("bbChangeMasterCode"));
    ASSERT_NE(change, nullptr);
    ASSERT_TRUE(change->isEnabled());
    QString reach;
    QString results;
    Answering([&] { change->Click(); }, {Type(QStringLiteral("meMasterPassword"), QStringLiteral("654321")),
                                         [&](QDialog* d) {
                                             reach = qobject_cast<QMessageBox*>(d)->text();
                                             AnswerBox(d, QMessageBox::Yes);
                                         },
                                         [&](QDialog* d) {
                                             results = qobject_cast<QMessageBox*>(d)->text();
                                             AnswerBox(d, QMessageBox::Ok);
                                         }});
    ASSERT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
    // The demo's three channels, each with its three controllers that keep passwords.
    EXPECT_TRUE(reach.contains(QStringLiteral("3 kanalit, 9 kontrollerit"))) << reach.toStdString();
    EXPECT_EQ(results.count(QStringLiteral("muudetud, 3 kontrollerit")), 3) << results.toStdString();

    // The existing controllers come back with it, and a new one starts with it.
    ASSERT_TRUE(WaitFor([&] {
        return ShownCode(QStringLiteral("Peauks"), "edtMasterPassword") == QStringLiteral("654321");
    }));
    TBarItem* add = MenuItemOn(QStringLiteral("Sõlmed"), QStringLiteral("bbAddNode"));
    ASSERT_NE(add, nullptr);
    QString shown;
    Answering([&] { add->Click(); }, {[&](QDialog* dialog) {
                  auto* type = dialog->findChild<QComboBox*>(QStringLiteral("icbType"));
                  ASSERT_NE(type, nullptr);
                  type->setCurrentIndex(type->findText(QStringLiteral("AR725E")));
                  if (auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("edtMasterPassword")))
                      shown = edit->text();
                  QTimer::singleShot(0, dialog, &QDialog::reject);
              }});
    EXPECT_EQ(shown, QStringLiteral("654321"));
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
}

TEST_F(TPasscodeE2ETest, AnArmingPasswordOfOneChannelIsInItsControllersEditors) {
    ConnectAs(QStringLiteral("admin"));
    ShowNetworkPage();
    const QString elsewhere = ShownCode(QStringLiteral("Kontori peauks"), "edtArmingPassword");
    ASSERT_NE(elsewhere, QStringLiteral("4321"));
    TBarItem* change = MenuItemOn(QStringLiteral("Peamaja COM1"), QStringLiteral("bbChangeMasterCode"));
    ASSERT_NE(change, nullptr);
    Answering([&] { change->Click(); }, {Type(QStringLiteral("meArmingCode"), QStringLiteral("4321"))});
    ASSERT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
    ASSERT_TRUE(WaitFor([&] {
        return ShownCode(QStringLiteral("Fuajee uks"), "edtArmingPassword") == QStringLiteral("4321");
    }));
    EXPECT_EQ(ShownCode(QStringLiteral("Trepikoja uks"), "edtArmingPassword"), QStringLiteral("4321"));
    EXPECT_EQ(ShownCode(QStringLiteral("Peauks"), "edtArmingPassword"), QStringLiteral("4321"));
    // Another channel's controllers keep theirs.
    EXPECT_EQ(ShownCode(QStringLiteral("Kontori peauks"), "edtArmingPassword"), elsewhere);
}

TEST_F(TPasscodeE2ETest, AViewerAndAnOperatorAreRefused) {
    for (const char* account : {"viewer", "operator"}) {
        SCOPED_TRACE(account);
        ConnectAs(QString::fromLatin1(account));
        ShowNetworkPage();
        for (const char* item : {"bbChangeMasterCode", "bbDesfireSetup"}) {
            TBarItem* offered = MenuItemOn(QStringLiteral("Peamaja COM1"), QString::fromLatin1(item));
            ASSERT_NE(offered, nullptr) << item;
            EXPECT_FALSE(offered->isEnabled()) << item;
        }
        // The service checks the request anyway.
        const qint32 channel = host->SysObjects().FindByName(QStringLiteral("Peamaja COM1"))->Id();
        TBufferProtocol passwords;
        TNodeUtilitiesCommand{-1, NodeUtility::ChangePasswords}.Write(passwords);
        TChangePasswordsFields{TChangePasswordsFields::ChangeBit | 1u, 0, 0}.Write(passwords);
        TBufferProtocol desfire;
        TNodeUtilitiesCommand{channel, NodeUtility::DesfireSetup}.Write(desfire);
        TDesfireSetupFields{}.Write(desfire);
        for (const TBufferProtocol* payload : {&passwords, &desfire}) {
            try {
                host->ServiceTransport()->ExecuteCommand(QStringLiteral("NodeUtilities"), payload->Data());
                ADD_FAILURE() << "the command was accepted";
            } catch (const EVeskoraReplyError& e) {
                EXPECT_EQ(e.Message(), QStringLiteral("Puudub õigus: kontrollerite hooldus"));
            }
        }
        RestartHost(false);
    }
}
