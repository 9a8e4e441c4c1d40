// The group editor and the group door editor against a real service, as an engineer uses them
// from the network tree.
#include "ClientFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimeEdit>
#include <QTimer>

namespace {

// A missing child, or one of another type, fails the test under its name, but the null pointer is
// still returned and the test goes on. Callers here use the result at once, so a renamed control
// in a form has to be renamed here too.
template <typename W> W* Control(QWidget* dialog, const char* name) {
    W* w = dialog->findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

// Null when the list has no such item; of several with the same text the first is taken.
QListWidgetItem* ItemNamed(QListWidget* list, const QString& text) {
    const QList<QListWidgetItem*> found = list->findItems(text, Qt::MatchExactly);
    return found.isEmpty() ? nullptr : found.first();
}

// Runs trigger, which opens a modal dialog of that object name over the current one, and the
// script on it while it runs.
void WithDialogNamed(const QString& objectName, const std::function<void()>& trigger,
                     const std::function<void(QDialog*)>& script) {
    bool ran = false;
    QTimer poll;
    poll.setInterval(20);
    // Trigger blocks in the modal dialog's own event loop, and it is this loop that fires the
    // timer. That is why the script can run before trigger returns, and why the locals may be
    // captured by reference.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        // With one dialog over another, the lower one is still the active modal widget for a few
        // ticks, and the name keeps the script off it. The class name is accepted as well, which
        // is how "QInputDialog" finds the name prompt.
        if (!dialog || ran ||
            (dialog->objectName() != objectName && !dialog->inherits(qPrintable(objectName))))
            return;
        // Set before the script runs: a script may open a further dialog, whose event loop would
        // otherwise let this timer start the script a second time.
        ran = true;
        poll.stop();
        script(dialog);
    });
    // Has to come before trigger, which does not return until the dialog has closed.
    poll.start();
    trigger();
    EXPECT_TRUE(ran) << "no " << objectName.toStdString();
}

// "Salvesta" in the door editor, answering the name prompt.
void SaveTemplate(QDialog* doorEditor, const QString& name) {
    WithDialogNamed(
        QStringLiteral("QInputDialog"), [&] { Control<QPushButton>(doorEditor, "btnSaveTemplate")->click(); },
        [&](QDialog* prompt) {
            auto* input = qobject_cast<QInputDialog*>(prompt);
            ASSERT_NE(input, nullptr);
            EXPECT_EQ(input->windowTitle(), QStringLiteral("Uus ukse mall"));
            input->setTextValue(name);
            input->accept();
        });
}

// The templates the combo box lists once it has dropped down.
QStringList DropDown(QComboBox* combo) {
    // The list is read after a drop-down because that is when its content counts as current. The
    // popup can be closed first, since the items stay in the combo box.
    combo->showPopup();
    combo->hidePopup();
    QStringList names;
    for (int i = 0; i < combo->count(); ++i)
        names << combo->itemText(i);
    return names;
}

} // namespace

class TGroupEditorEndToEndTest : public TClientTest {
protected:
    const QString group = QStringLiteral("Tööaeg, ladu");
    const QString door = QStringLiteral("Lao kontori uks");

    void OpenGroup(const std::function<void(QDialog*)>& script) {
        EditRow(group, [&](QDialog* dialog) {
            EXPECT_EQ(dialog->objectName(), QStringLiteral("DLGGroupEditor"));
            script(dialog);
        });
    }
    // The host's own copy of the group as bytes, for telling one stored state from the next. Empty
    // when the host has no group of that name.
    QByteArray GroupParams() const {
        TCustomSysObject* object = host->SysObjects().FindByName(group, QStringLiteral("Group"));
        if (!object) return {};
        TBufferProtocol params;
        object->WriteParams(params);
        return params.Data();
    }
    // Waits until the service's broadcast of the stored group has reached the host.
    void WaitForStore(const QByteArray& before) {
        // The bytes in before must be taken before the dialog's OK, or a quick broadcast could
        // already be in them. An edit that changes nothing would wait here until the time runs
        // out.
        EXPECT_TRUE(WaitFor([&] { return GroupParams() != before; })) << "the group never changed";
    }
    // The group editor and the door editor both call their button btOk. A dialog still visible
    // after the click has refused its input.
    static void Ok(QDialog* dialog) {
        Control<QPushButton>(dialog, "btOk")->click();
        EXPECT_FALSE(dialog->isVisible());
    }
    // Moves the door from one list of the group editor into the other, as a drop does.
    static void Move(QDialog* dialog, const char* from, const QString& text) {
        auto* list = Control<QListWidget>(dialog, from);
        QListWidgetItem* item = ItemNamed(list, text);
        ASSERT_NE(item, nullptr) << text.toStdString();
        // Whatever was selected before would otherwise count as part of the drop.
        list->clearSelection();
        item->setSelected(true);
        ASSERT_TRUE(QMetaObject::invokeMethod(dialog, "DropFromList", Q_ARG(QObject*, list)));
    }
    void EditDoor(QDialog* groupEditor, const std::function<void(QDialog*)>& script) {
        auto* list = Control<QListWidget>(groupEditor, "lstGroupItems");
        QListWidgetItem* item = ItemNamed(list, door);
        ASSERT_NE(item, nullptr);
        // The signal is emitted directly, so no mouse events or item positions are needed. The
        // script runs while the group editor waits underneath.
        WithDialogNamed(
            QStringLiteral("DLGGroupDoorEditor"), [&] { emit list->itemDoubleClicked(item); }, script);
    }
};

TEST_F(TGroupEditorEndToEndTest, ADoorPutIntoAGroupKeepsItsTimesAndFloors) {
    ConnectAs(QStringLiteral("engineer"));
    ShowNetworkPage();
    // Out of the group first: the demo's groups hold every door of their channel.
    QByteArray before = GroupParams();
    OpenGroup([&](QDialog* dialog) {
        Move(dialog, "lstGroupItems", door);
        Ok(dialog);
    });
    // Checked before waiting, so that a refusal is reported in its own words and not as a wait
    // that timed out.
    ASSERT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
    WaitForStore(before);
    // A fresh starting point. Against the bytes from before the removal, the second wait would be
    // over at once, because the group already differs from them, and the last round could open the
    // old state.
    before = GroupParams();
    OpenGroup([&](QDialog* dialog) {
        EXPECT_NE(ItemNamed(Control<QListWidget>(dialog, "lstSystemItems"), door), nullptr);
        Move(dialog, "lstSystemItems", door);
        EditDoor(dialog, [&](QDialog* editor) {
            EXPECT_EQ(editor->windowTitle(), door);
            // A door new to the group: all day, on holidays too, no floors.
            EXPECT_EQ(Control<QTimeEdit>(editor, "teMonday2")->time(), QTime(23, 59));
            EXPECT_TRUE(Control<QCheckBox>(editor, "cbOnHolydays")->isChecked());
            // Of Monday's pair just the start is changed, so the last round can also see that the
            // untouched end stays at 23:59.
            Control<QTimeEdit>(editor, "teMonday1")->setTime(QTime(7, 30));
            Control<QTimeEdit>(editor, "teSaturday2")->setTime(QTime(12, 15));
            Control<QCheckBox>(editor, "cbOnHolydays")->setChecked(false);
            Control<QListWidget>(editor, "clFloors")->item(2)->setCheckState(Qt::Checked);
            Ok(editor);
        });
        Ok(dialog);
    });
    ASSERT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
    WaitForStore(before);
    OpenGroup([&](QDialog* dialog) {
        EditDoor(dialog, [&](QDialog* editor) {
            EXPECT_EQ(Control<QTimeEdit>(editor, "teMonday1")->time(), QTime(7, 30));
            EXPECT_EQ(Control<QTimeEdit>(editor, "teMonday2")->time(), QTime(23, 59));
            EXPECT_EQ(Control<QTimeEdit>(editor, "teSaturday2")->time(), QTime(12, 15));
            EXPECT_FALSE(Control<QCheckBox>(editor, "cbOnHolydays")->isChecked());
            auto* floors = Control<QListWidget>(editor, "clFloors");
            // Floor 2 alone may be ticked: a list shifted by one, or one with extra floors, fails
            // here with the index.
            for (int i = 0; i < floors->count(); ++i)
                EXPECT_EQ(floors->item(i)->checkState() == Qt::Checked, i == 2) << i;
            editor->reject();
        });
        dialog->reject();
    });
}

TEST_F(TGroupEditorEndToEndTest, TemplatesAreSavedListedRefusedTwiceAndDeleted) {
    ConnectAs(QStringLiteral("engineer"));
    ShowNetworkPage();
    OpenGroup([&](QDialog* dialog) {
        EditDoor(dialog, [&](QDialog* editor) {
            auto* combo = Control<QComboBox>(editor, "cbxTimezoneTemplate");
            // The test counts on starting without templates, and deletes its own at the end.
            EXPECT_TRUE(DropDown(combo).isEmpty());
            Control<QTimeEdit>(editor, "teMonday1")->setTime(QTime(6, 45));
            SaveTemplate(editor, QStringLiteral("Hommik"));
            EXPECT_EQ(combo->currentText(), QStringLiteral("Hommik"));
            EXPECT_EQ(DropDown(combo), QStringList{QStringLiteral("Hommik")});

            // The same name again: one error is expected and then cleared, so that the check at
            // the end of the test sees just unexpected ones.
            SaveTemplate(editor, QStringLiteral("Hommik"));
            EXPECT_EQ(errors, QStringList{QStringLiteral("Malli nimi on juba kasutusel")});
            errors.clear();

            // Chosen from the list, its values come into the dialog.
            Control<QTimeEdit>(editor, "teMonday1")->setTime(QTime(0, 0));
            ASSERT_EQ(combo->count(), 1);
            // Setting the index from code does not emit activated, which Qt keeps for a choice by
            // the user, so it is emitted by hand. The time was put to 0:00 just before, so 6:45
            // can come from the template alone.
            combo->setCurrentIndex(0);
            emit combo->activated(0);
            EXPECT_EQ(Control<QTimeEdit>(editor, "teMonday1")->time(), QTime(6, 45));
            auto* remove = Control<QPushButton>(editor, "btnDeleteTemplate");
            // A click on a disabled button does nothing, which would show up below as a template
            // that was not deleted.
            ASSERT_TRUE(remove->isEnabled());
            remove->click();
            EXPECT_TRUE(DropDown(combo).isEmpty());
            editor->reject();
        });
        dialog->reject();
    });
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
}

TEST_F(TGroupEditorEndToEndTest, TwoNewGroupsOfAChannelAreBothStored) {
    ConnectAs(QStringLiteral("engineer"));
    ShowNetworkPage();
    const QStringList names{QStringLiteral("Öine, uus"), QStringLiteral("Nädalavahetus, uus")};
    for (const QString& name : names) {
        TBarItem* add = MenuItemOn(QStringLiteral("Ukse grupid"), QStringLiteral("bbAddGroup"));
        ASSERT_NE(add, nullptr);
        ASSERT_TRUE(add->isEnabled());
        WithModal([&] { add->Click(); },
                  [&](QDialog* dialog) {
                      EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Grupi moodustamine"));
                      Control<QLineEdit>(dialog, "edtName")->setText(name);
                      Ok(dialog);
                  });
        ASSERT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
    }
    // Both keep index 0 in the dialog; the service gives each a free index of the channel.
    EXPECT_TRUE(WaitFor([&] { return Row(names[0]) && Row(names[1]); }));
    // Read once more after the wait, since an answer from the service can come after the dialog
    // has closed.
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
}
