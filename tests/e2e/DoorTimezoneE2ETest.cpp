// A door's timezone sent from the network tree of the reference host to a service of its own.
#include "ClientFixture.h"

#include "core/BufferProtocol.h"
#include "core/DateTime.h"
#include "core/SysObjectList.h"

#include <QPushButton>
#include <QTimeEdit>

namespace {

// Changes a door's Monday start in its timezone dialog and follows the change both ways: out
// through the channel's status text, which must leave Töötab and come back to it, and home again
// through the parameters of the Node in the host's object list. The channel has to be at rest
// before the dialog opens, otherwise a status left from an earlier transfer could pass for this
// upload.
class TDoorTimezoneEndToEndTest : public TClientTest {};

TEST_F(TDoorTimezoneEndToEndTest, ATimezoneSentWithUploadShowsTheUploadThenWorkingAndIsStored) {
    ConnectAs(QStringLiteral("engineer"));
    ShowNetworkPage();
    const QString door = QStringLiteral("Serveriruum");
    TCustomSysObject* node = host->SysObjects().FindByName(door, QStringLiteral("Node"));
    ASSERT_NE(node, nullptr);
    const QString channel = QStringLiteral("Kontor");
    ASSERT_TRUE(WaitFor([&] { return StatusText(channel) == QStringLiteral("Töötab"); }))
        << StatusText(channel).toStdString();

    TBarItem* item = MenuItemOn(door, QStringLiteral("bbNodeTimezone"));
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(item->isVisible());
    ASSERT_TRUE(item->isEnabled());
    WithModal([&] { item->Click(); },
              [&](QDialog* dialog) {
                  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Ukse ajatsoon"));
                  auto* monday = dialog->findChild<QTimeEdit*>(QStringLiteral("edMondayFrom"));
                  ASSERT_NE(monday, nullptr);
                  monday->setTime(QTime(6, 45));
                  dialog->findChild<QPushButton*>(QStringLiteral("btnOk"))->click();
                  EXPECT_FALSE(dialog->isVisible()) << errors.join(QLatin1Char('\n')).toStdString();
              });
    ASSERT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();

    QStringList seen;
    const bool finished = WaitFor(
        [&] {
            const QString text = StatusText(channel);
            // Keeps transitions, not polls: a text is added only when it differs from the last.
            // While Töötab is the sole entry the size stays 1, so the state before the upload
            // can't end the wait.
            if (seen.isEmpty() || seen.last() != text) seen << text;
            return seen.size() > 1 && text == QStringLiteral("Töötab");
        },
        30000);
    ASSERT_TRUE(finished) << seen.join(QStringLiteral(" | ")).toStdString();
    EXPECT_FALSE(seen.filter(QStringLiteral(" %")).isEmpty())
        << seen.join(QStringLiteral(" | ")).toStdString();

    // The changed node came back from the service with the new time in its settings (the
    // timezone's times are raw doubles in the blob).
    TBufferProtocol time;
    time.WriteDateTime(DateTimeUtil::EncodeTime(6, 45));
    ASSERT_TRUE(WaitFor([&] {
        // Found by name again on each poll, so no older pointer is relied on; a node absent for
        // the moment just means another try.
        TCustomSysObject* stored = host->SysObjects().FindByName(door, QStringLiteral("Node"));
        if (!stored) return false;
        TBufferProtocol params;
        stored->WriteParams(params);
        return params.Data().contains(time.Data());
    }));
}

} // namespace
