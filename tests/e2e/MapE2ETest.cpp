// The maps in the real host against a real service: an engineer creates a map, draws a control of
// a registered class on it, saves it, and finds it again after the host starts anew; unsaved
// changes are asked about before design mode is left; a map that does not read is refused and the
// map shown stays.
#include "ClientFixture.h"
#include "client/ActivityLogView.h"
#include "client/HostLanguage.h"
#include "client/MapList.h"
#include "client/MapPanel.h"
#include "client/UsersView.h"
#include "core/WireNames.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QTranslator>

namespace {

// A control class of the test's own with a property of its own.
class TE2EMarker : public TFlexControl {
public:
    using TFlexControl::TFlexControl;
    TFlexStrProp* Label = nullptr;

protected:
    void CreateProperties() override { Label = Props().Add<TFlexStrProp>(this, QStringLiteral("Label")); }
};

const QString Marker = QStringLiteral("TE2EMarker");

class MapE2ETest : public TClientTest {
protected:
    void SetUp() override {
        TClientTest::SetUp();
        if (HasFatalFailure()) return;
        TFlexControlRegistry::Register(Marker, [](TVeskoraFlexPanel* p) { return new TE2EMarker(p); });
        ConnectAs(QStringLiteral("engineer"));
        if (HasFatalFailure()) return;
        ASSERT_TRUE(host->CommandOffered(QString(WireNames::Command::MapStore)));
    }
    void TearDown() override {
        TClientTest::TearDown();
        TFlexControlRegistry::Unregister(Marker);
    }

    TMapPanel* Maps() const { return window->MapPanel(); }
    TVeskoraFlexPanel* Panel() const { return Maps()->FlexPanel(); }

    // A marker drawn as the operator does: the drawing tool, then a drag over rect.
    TE2EMarker* Draw(const QRect& rect, const QString& label) {
        host->StartDrawing(Marker);
        EXPECT_EQ(Panel()->DrawingClass(), Marker);
        auto* marker = dynamic_cast<TE2EMarker*>(Panel()->FinishDrawing(rect));
        if (marker) marker->Label->Set(label);
        return marker;
    }

    // A restart in which the old host does not save its settings; the engineer logs in again.
    void RestartHost() {
        TClientTest::RestartHost(/*saveSettings=*/false);
        if (HasFatalFailure()) return;
        ConnectAs(QStringLiteral("engineer"));
    }

    qint32 IdOf(const QString& name) const {
        for (const MapWire::TMapListRow& row : Maps()->List()->Rows())
            if (row.Name == name) return row.Id;
        return 0;
    }

    // Answers the question that trigger raises with one of its buttons.
    void Answer(const std::function<void()>& trigger, QMessageBox::StandardButton button) {
        WithModal(trigger, [button](QDialog* dialog) {
            auto* box = qobject_cast<QMessageBox*>(dialog);
            ASSERT_NE(box, nullptr);
            ASSERT_NE(box->button(button), nullptr);
            box->button(button)->click();
        });
    }
};

} // namespace

// The map page as a new operator first meets it, in either language, in the window at its size:
// the first map of the list opens whole in the panel, every tool of the map's bars is in sight
// rather than behind the overflow, and the users and the log pages do not carry them.
TEST_F(MapE2ETest, TheFirstVisitShowsTheFirstMapWholeWithEveryToolInSightAndOnlyThere) {
    const QLocale locale;
    for (const char* language : {"et", "en"}) {
        SCOPED_TRACE(language);
        const QList<QTranslator*> catalogues = HostLanguage::Install(QString::fromLatin1(language), nullptr);
        RestartHost();
        if (HasFatalFailure()) return;
        ASSERT_FALSE(Maps()->List()->Rows().isEmpty());
        const QString first = Maps()->List()->Rows().first().Name;
        window->setAttribute(Qt::WA_DontShowOnScreen);
        window->show();
        const QList<QToolBar*> bars{window->findChild<QToolBar*>(QStringLiteral("Toolbars.Drawing")),
                                    window->findChild<QToolBar*>(QStringLiteral("Toolbars.DrawingTools")),
                                    window->findChild<QToolBar*>(QStringLiteral("Toolbars.PanelActions"))};
        for (QToolBar* bar : bars)
            ASSERT_NE(bar, nullptr);
        for (QWidget* page :
             {static_cast<QWidget*>(window->UsersView()), static_cast<QWidget*>(window->ActivityLog())}) {
            window->Tabs()->setCurrentWidget(page);
            QApplication::processEvents();
            for (QToolBar* bar : bars)
                EXPECT_FALSE(bar->isVisible()) << bar->objectName().toStdString() << " on another page";
        }
        EXPECT_EQ(Maps()->MapId(), 0) << "a map opened before the page was visited";

        window->Tabs()->setCurrentWidget(Maps());
        ASSERT_TRUE(WaitFor([&] { return Maps()->MapId() != 0; }))
            << errors.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(Maps()->MapName(), first);
        QApplication::processEvents();
        const QRect page =
            Panel()
                ->mapFromScene(QRectF(0, 0, double(Panel()->DocWidth()) / MapFile::UnitsPerPixel,
                                      double(Panel()->DocHeight()) / MapFile::UnitsPerPixel))
                .boundingRect();
        EXPECT_TRUE(Panel()->viewport()->rect().contains(page)) << "the map is not whole in the panel";
        EXPECT_GT(page.width(), Panel()->viewport()->width() / 2);
        int tools = 0;
        for (QToolBar* bar : bars)
            for (QAction* action : bar->actions()) {
                if (!action->isVisible()) continue;
                QWidget* button = bar->widgetForAction(action);
                ASSERT_NE(button, nullptr);
                EXPECT_TRUE(button->isVisible()) << action->text().toStdString() << " is behind the overflow";
                ++tools;
            }
        // The host's own and the plug-in's.
        EXPECT_GE(tools, 15);
        EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
        for (QTranslator* translator : catalogues) {
            QCoreApplication::removeTranslator(translator);
            delete translator;
        }
        QLocale::setDefault(locale);
    }
}

TEST_F(MapE2ETest, ADrawnControlIsThereAfterTheHostStartsAgain) {
    ASSERT_TRUE(Maps()->CreateMap(QStringLiteral("E2E korrus")));
    const qint32 id = Maps()->MapId();
    ASSERT_GT(id, 0);
    EXPECT_EQ(IdOf(QStringLiteral("E2E korrus")), id);
    ASSERT_TRUE(Maps()->SetDesignMode(true));
    TE2EMarker* marker = Draw(QRect(40000, 30000, 25000, 15000), QStringLiteral("Trepikoda"));
    ASSERT_NE(marker, nullptr);
    const QString name = marker->Name();
    EXPECT_TRUE(Panel()->Modified());
    ASSERT_TRUE(Maps()->SaveMap());
    EXPECT_FALSE(Panel()->Modified());
    EXPECT_EQ(Maps()->MapId(), id) << "saved over itself, not as a new map";

    RestartHost();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(WaitFor([&] { return IdOf(QStringLiteral("E2E korrus")) == id; }));
    ASSERT_TRUE(Maps()->OpenMap(id));
    auto* back = dynamic_cast<TE2EMarker*>(Panel()->FindControl(name));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->Label->Get(), QStringLiteral("Trepikoda"));
    EXPECT_EQ(back->DocRect(), QRect(40000, 30000, 25000, 15000));
    EXPECT_FALSE(Panel()->DesignMode());

    ASSERT_TRUE(Maps()->RenameMap(id, QStringLiteral("E2E trepikoda")))
        << errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(Maps()->MapName(), QStringLiteral("E2E trepikoda"));
    EXPECT_EQ(IdOf(QStringLiteral("E2E trepikoda")), id);
    ASSERT_TRUE(Maps()->DeleteMap(id));
    EXPECT_EQ(IdOf(QStringLiteral("E2E trepikoda")), 0);
    EXPECT_EQ(Maps()->MapId(), 0);
    EXPECT_TRUE(Panel()->Controls().isEmpty());
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
}

TEST_F(MapE2ETest, LeavingDesignModeWithUnsavedChangesAsksFirst) {
    ASSERT_TRUE(Maps()->CreateMap(QStringLiteral("Küsimus")));
    const qint32 id = Maps()->MapId();
    ASSERT_TRUE(Maps()->SetDesignMode(true));
    ASSERT_NE(Draw(QRect(1000, 1000, 9000, 9000), QStringLiteral("esimene")), nullptr);

    // Cancel: design mode stays, and so does the drawing.
    Answer([&] { EXPECT_FALSE(Maps()->SetDesignMode(false)); }, QMessageBox::Cancel);
    EXPECT_TRUE(Panel()->DesignMode());
    EXPECT_EQ(Panel()->Controls().size(), 1);

    // No: the drawing goes, the map is as the service keeps it.
    Answer([&] { EXPECT_TRUE(Maps()->SetDesignMode(false)); }, QMessageBox::No);
    EXPECT_FALSE(Panel()->DesignMode());
    EXPECT_TRUE(Panel()->Controls().isEmpty());

    // Yes: stored before design mode ends.
    ASSERT_TRUE(Maps()->SetDesignMode(true));
    ASSERT_NE(Draw(QRect(1000, 1000, 9000, 9000), QStringLiteral("teine")), nullptr);
    Answer([&] { EXPECT_TRUE(Maps()->SetDesignMode(false)); }, QMessageBox::Yes);
    EXPECT_FALSE(Panel()->Modified());
    ASSERT_TRUE(Maps()->CreateMap(QStringLiteral("Muu")));
    ASSERT_TRUE(Maps()->OpenMap(id));
    ASSERT_EQ(Panel()->Controls().size(), 1);
    EXPECT_EQ(dynamic_cast<TE2EMarker*>(Panel()->Controls().first())->Label->Get(), QStringLiteral("teine"));

    // Without changes nothing is asked: a question here would be left open and fail the test.
    ASSERT_TRUE(Maps()->SetDesignMode(true));
    EXPECT_TRUE(Maps()->SetDesignMode(false));
}

TEST_F(MapE2ETest, AMapThatDoesNotReadIsRefusedAndTheShownOneStays) {
    ASSERT_TRUE(Maps()->CreateMap(QStringLiteral("Hea")));
    ASSERT_TRUE(Maps()->SetDesignMode(true));
    ASSERT_NE(Draw(QRect(1000, 1000, 9000, 9000), QStringLiteral("jääb")), nullptr);
    ASSERT_TRUE(Maps()->SaveMap());
    const qint32 good = Maps()->MapId();
    const QByteArray shown = Panel()->SaveToBytes();

    // Stored by a host that knows a class this one does not: the file itself is sound.
    TMapDocument foreign = TMapDocument::FromBytes(shown);
    foreign.Controls.append(
        {QStringLiteral("TNoSuchThing"), {{QStringLiteral("Name"), QStringLiteral("võõras")}}});
    TBufferProtocol payload;
    MapWire::TMapStoreRequest{0, 0, QStringLiteral("Tundmatu klass"), foreign.ToBytes()}.Write(payload);
    TBufferProtocol reply(
        host->ServiceTransport()->ExecuteCommand(QString(WireNames::Command::MapStore), payload.Data()));
    const qint32 bad = MapWire::TMapStoreReply::Read(reply).Id;
    ASSERT_TRUE(Maps()->ReloadList());
    ASSERT_GT(bad, 0);

    errors.clear();
    EXPECT_FALSE(Maps()->OpenMap(bad));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.first().contains(QStringLiteral("Kaarti \"Tundmatu klass\" ei saa avada")))
        << errors.first().toStdString();
    EXPECT_EQ(Maps()->MapId(), good);
    EXPECT_EQ(Panel()->SaveToBytes(), shown);
}

// F5 on the map page reloads the list of maps and F2 in the list renames the chosen map; F2
// elsewhere on the page, or either key on another page, does nothing.
TEST_F(MapE2ETest, F5ReloadsTheMapListAndF2InTheListRenamesTheChosenMap) {
    window->show();
    window->Tabs()->setCurrentWidget(Maps());
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    ASSERT_TRUE(WaitFor([&] { return Maps()->MapId() != 0; }))
        << errors.join(QLatin1Char('\n')).toStdString();
    const QList<MapWire::TMapListRow> rows = Maps()->List()->Rows();
    ASSERT_FALSE(rows.isEmpty());

    // Another page: the map page's keys are not heard there.
    window->Tabs()->setCurrentWidget(window->UsersView());
    QApplication::processEvents();
    Maps()->List()->SetRows({});
    QTest::keyClick(window->UsersView(), Qt::Key_F5);
    EXPECT_EQ(Maps()->List()->count(), 0);

    window->Tabs()->setCurrentWidget(Maps());
    Panel()->setFocus();
    QTest::keyClick(Panel(), Qt::Key_F5);
    EXPECT_EQ(Maps()->List()->count(), rows.size());

    // F2 on the map itself is not a rename: nothing asks.
    bool asked = false;
    QTimer::singleShot(200, [&] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            asked = true;
            dialog->reject();
        }
    });
    QTest::keyClick(Panel(), Qt::Key_F2);
    QTest::qWait(300);
    EXPECT_FALSE(asked);

    Maps()->List()->SelectId(rows.first().Id);
    Maps()->List()->setFocus();
    QString prompt, value;
    WithModal([&] { QTest::keyClick(Maps()->List(), Qt::Key_F2); },
              [&](QDialog* dialog) {
                  auto* input = qobject_cast<QInputDialog*>(dialog);
                  ASSERT_NE(input, nullptr);
                  prompt = input->labelText();
                  value = input->textValue();
                  dialog->reject();
              });
    EXPECT_EQ(prompt, QStringLiteral("Kaardi nimi:"));
    EXPECT_EQ(value, rows.first().Name);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
}

// The list is a model in a view: a double click and Enter open the map of their row, and a new
// list keeps the chosen map chosen while it is still listed.
TEST_F(MapE2ETest, ADoubleClickOrEnterOpensTheMapOfItsRowAndANewListKeepsTheChosenOne) {
    window->show();
    window->Tabs()->setCurrentWidget(Maps());
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    ASSERT_TRUE(WaitFor([&] { return Maps()->MapId() != 0; }))
        << errors.join(QLatin1Char('\n')).toStdString();
    TMapList* list = Maps()->List();
    const QList<MapWire::TMapListRow> rows = list->Rows();
    ASSERT_GE(rows.size(), 2);
    ASSERT_EQ(list->model()->rowCount(), rows.size());
    EXPECT_EQ(list->model()->index(1, 0).data().toString(), rows[1].Name);

    const QRect second = list->visualRect(list->model()->index(1, 0));
    ASSERT_FALSE(second.isEmpty());
    // As a pointer does it: the first click, then the second as a double click.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, second.center());
    EXPECT_TRUE(WaitFor([&] { return Maps()->MapId() == rows[1].Id; })) << Maps()->MapId();
    EXPECT_EQ(list->CurrentId(), rows[1].Id);

    list->SelectId(rows[0].Id);
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_TRUE(WaitFor([&] { return Maps()->MapId() == rows[0].Id; })) << Maps()->MapId();

    list->SelectId(rows[1].Id);
    list->SetRows(rows);
    EXPECT_EQ(list->CurrentId(), rows[1].Id);
    EXPECT_EQ(list->NameOf(rows[1].Id), rows[1].Name);
    QList<MapWire::TMapListRow> without = rows;
    without.removeAt(1);
    list->SetRows(without);
    EXPECT_EQ(list->CurrentId(), 0);
    EXPECT_EQ(list->NameOf(rows[1].Id), QString());
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
}
