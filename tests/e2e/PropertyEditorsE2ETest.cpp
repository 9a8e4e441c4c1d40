// The node property pages as an operator uses them: edited in the workstation, stored by the
// service, and there again in a workstation started anew.
#include "ClientFixture.h"

#include "core/BufferProtocol.h"

#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>

// Drives the node editor in two ways. The first test changes a door relay time and an option in
// the workstation under test, waits until the node's parameters differ there, and reads the editor
// again both before and after a restart of the host. The second starts the client executable as a
// separate process against the same service and judges it by exit code, output and the picture it
// writes.
class TPropertyEditorsE2ETest : public TClientTest {
protected:
    // The relay times start at -1 so that an editor that could not be read does not pass for one
    // showing 5 or 12.
    struct TShown {
        int DoorRelayTime = -1;
        int ExtraRelayTime = -1;
        bool FreeMode = false;
        bool ExitBeep = false;
    };
    // What the node editor of the node shows; closed with Cancel.
    TShown ShownFor(const QString& node) {
        TShown shown;
        EditRow(node, [&](QDialog* dialog) {
            auto* relay = dialog->findChild<QSpinBox*>(QStringLiteral("edtDoorRelayTime"));
            auto* extra = dialog->findChild<QSpinBox*>(QStringLiteral("sedDoorRelayTimeWG"));
            auto* free = dialog->findChild<QCheckBox*>(QStringLiteral("cbxFreeMode"));
            auto* beep = dialog->findChild<QCheckBox*>(QStringLiteral("cbxExitBtnBeep"));
            if (relay && extra && free && beep)
                shown = {relay->value(), extra->value(), free->isChecked(), beep->isChecked()};
            else
                ADD_FAILURE() << "the AR725E pages are missing";
            // Rejecting the dialog keeps a mere look from storing anything, so ShownFor can be
            // called between edits.
            dialog->reject();
        });
        return shown;
    }
};

TEST_F(TPropertyEditorsE2ETest, AnAr725ERelayTimeAndOptionBitAreStoredAndBackAfterARestart) {
    const QString node = QStringLiteral("Peauks");
    ConnectAs(QStringLiteral("admin"));
    ShowNetworkPage();
    const TShown before = ShownFor(node);
    // The starting values must differ from the ones set below (5 against 12, off against on), or
    // the test would pass without a change having been stored.
    ASSERT_EQ(before.DoorRelayTime, 5);
    ASSERT_FALSE(before.FreeMode);

    TCustomSysObject* object = host->SysObjects().FindByName(node, QStringLiteral("Node"));
    ASSERT_NE(object, nullptr);
    const qint32 id = object->Id();
    // Looks the node up by its id on each call instead of keeping the object pointer across the
    // edit, and gives empty data if the id is not found.
    auto paramsNow = [&] {
        TBufferProtocol params;
        if (TCustomSysObject* o = host->SysObjects().FindById(id)) o->WriteParams(params);
        return params.Data();
    };
    // Taken before the edit, because the wait below recognises the node's return by its parameters
    // differing from this copy.
    const QByteArray stored = paramsNow();
    EditRow(node, [&](QDialog* dialog) {
        auto* pages = dialog->findChild<QTabWidget*>(QStringLiteral("pcNode"));
        ASSERT_NE(pages, nullptr);
        pages->setCurrentWidget(dialog->findChild<QWidget*>(QStringLiteral("tsDoorSettings")));
        dialog->findChild<QSpinBox*>(QStringLiteral("edtDoorRelayTime"))->setValue(12);
        dialog->findChild<QCheckBox*>(QStringLiteral("cbxFreeMode"))->setChecked(true);
        dialog->findChild<QPushButton*>(QStringLiteral("btnOk"))->click();
        // OK must have closed the dialog by the time click() returns; one still visible has not
        // accepted the values, and the collected errors are printed to tell why.
        EXPECT_FALSE(dialog->isVisible()) << errors.join(QLatin1Char('\n')).toStdString();
    });
    ASSERT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
    // The service stores it and reports the node back; the editor then shows what it stored.
    ASSERT_TRUE(WaitFor([&] { return paramsNow() != stored; })) << "the node did not come back changed";
    const TShown edited = ShownFor(node);
    EXPECT_EQ(edited.DoorRelayTime, 12);
    EXPECT_TRUE(edited.FreeMode);

    // The values read so far could come from the running host's own state, so it is started anew
    // and has to connect again before the editor is read.
    RestartHost();
    ConnectAs(QStringLiteral("admin"));
    ShowNetworkPage();
    const TShown after = ShownFor(node);
    EXPECT_EQ(after.DoorRelayTime, 12);
    EXPECT_TRUE(after.FreeMode);
    // What was not edited is as it was.
    EXPECT_EQ(after.ExtraRelayTime, before.ExtraRelayTime);
    EXPECT_EQ(after.ExitBeep, before.ExitBeep);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
}

// The executable draws the node editor on the page asked for, and names what exists when asked
// for what does not.
TEST_F(TPropertyEditorsE2ETest, TheClientDrawsTheNodeEditorOnAPageAndExits) {
    // The argument has three parts parted by colons: kind, node and page. With
    // "node:Peauks:Puudub" the node exists but the page does not, so the client must exit with 1
    // and its output must contain "Valve ajatsoon".
    const struct {
        const char* dialog;
        int exitCode;
        const char* told; // a part of the output of a refusal
    } cases[] = {{"node:Peauks:Ukse seaded", 0, nullptr},
                 {"node:Peauks:Puudub", 1, "Valve ajatsoon"},
                 {"node:Puudub:Ukse seaded", 1, "Puudub"},
                 {"kaart:Peauks:Ukse seaded", 1, "node"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dialog);
        const QString png = folder.filePath(QStringLiteral("dialog.png"));
        // All cases share one file name. The picture left by the successful first case would
        // otherwise make the refusals fail their check that no file exists.
        QFile::remove(png);
        QProcess client;
        // Merging standard error into standard output lets readAll() below return both, whichever
        // one the client writes its refusal to.
        client.setProcessChannelMode(QProcess::MergedChannels);
        client.start(QStringLiteral(VESKORA_CLIENT),
                     {QStringLiteral("--server"), QStringLiteral("127.0.0.1:%1").arg(service.Port()),
                      QStringLiteral("--site"), site, QStringLiteral("--screenshot"), png,
                      QStringLiteral("--dialog"), QString::fromUtf8(c.dialog)});
        ASSERT_TRUE(client.waitForFinished(60000));
        const QString output = QString::fromUtf8(client.readAll());
        EXPECT_EQ(client.exitCode(), c.exitCode) << output.toStdString();
        if (c.exitCode == 0) {
            // QImage is null when the file is missing or cannot be decoded, so this also proves
            // that a picture was written.
            const QImage image(png);
            ASSERT_FALSE(image.isNull()) << output.toStdString();
            EXPECT_GE(image.width(), 400);
        } else {
            EXPECT_FALSE(QFileInfo::exists(png));
            EXPECT_TRUE(output.contains(QString::fromUtf8(c.told))) << output.toStdString();
        }
    }
}
