// The add-cards wizard in the reference host against a real service: a file of 1,000 users with
// cards, two of them with numbers on the site, checked, sent, refused, mended and sent again; a
// run of consecutive cards left by "<- Tagasi" or by a connection lost on the review page leaves
// nothing on the site.
#include "ClientFixture.h"

#include "core/ServiceCommander.h"
#include "core/WireNames.h"
#include "model/AccessQueries.h"
#include "ui/HostObjects.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableView>
#include <QToolBar>

namespace {

// The demo site's first two cards.
const QString TakenA = QStringLiteral("101001");
const QString TakenB = QStringLiteral("101002");

class TCardsWizardE2ETest : public TClientTest {
protected:
    void SetUp() override {
        TClientTest::SetUp();
        if (HasFatalFailure()) return;
        ConnectAs(QStringLiteral("admin"));
    }

    QAction* ImportItem() const {
        auto* bar = qobject_cast<QToolBar*>(host->GetObject(QStringLiteral("Toolbars.UsersPluginItems")));
        if (!bar) return nullptr;
        for (QAction* a : bar->actions())
            if (a->objectName() == QLatin1String("bbUsersImport")) return a;
        return nullptr;
    }
    template <typename W> static W* Find(QDialog* d, const char* name) {
        W* w = d->findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    static int Column(QAbstractItemModel* model, const QString& header) {
        for (int c = 0; c < model->columnCount(); ++c)
            if (model->headerData(c, Qt::Horizontal).toString() == header) return c;
        ADD_FAILURE() << "no column " << header.toStdString();
        return 0;
    }
    // The names of the host's users as the users list has them.
    QStringList UserNames() const {
        const TMemTable& users = host->Users().Table;
        QStringList names;
        const int name = users.FieldIndex(QStringLiteral("FULLNAME"));
        for (int r = 0; r < users.StoredCount(); ++r)
            names << users.RowValue(r, name).ToString();
        return names;
    }
    // Which of the numbers are on the site, as the service answers.
    QStringList OnSite(const QStringList& numbers) const {
        TBufferProtocol reply = Plugin()->Commander().Query(QString(WireNames::Query::CardsOnSite),
                                                            TCardsOnSiteQuery{numbers}.Params());
        const TQueryResult rows = TQueryResult::Read(reply);
        QStringList found;
        for (int r = 0; r < rows.Rows; ++r)
            if (rows.Value(r, 1).ToString().contains(QLatin1String("UNQ_ACCESS_CARDS_NUMBER")))
                found << rows.Value(r, 0).ToString();
        return found;
    }
    // The file of the import: n users, the rows at 10 and 500 with the site's numbers.
    QString WriteImportFile(int n) const {
        QString text =
            QStringLiteral("VALID;FIRST_NAME;LAST_NAME;EMAIL;CARD_NUMBER;CARD_CODE;ACCESS_MODE\r\n");
        for (int i = 0; i < n; ++i) {
            const QString number = i == 10    ? TakenA
                                   : i == 500 ? TakenB
                                              : QStringLiteral("5%1").arg(10000 + i, 5, 10, QLatin1Char('0'));
            text += QStringLiteral("1;Imporditud;Isik %1;isik%1@firma.ee;%2;;\r\n").arg(i).arg(number);
        }
        const QString name = folder.filePath(QStringLiteral("import.csv"));
        QFile file(name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
        return name;
    }
    // Starts consecutive cards on the wizard's first page and goes on to the review.
    void StartConsecutive(QDialog* wizard, const QString& first, int count) {
        Find<QLineEdit>(wizard, "edFirstCardNumber")->setText(first);
        Find<QSpinBox>(wizard, "sedCardCount")->setValue(count);
        Find<QRadioButton>(wizard, "rbCreate")->setChecked(true);
        Find<QPushButton>(wizard, "btnNext")->click();
    }
    QStringList Range(int first, int count) const {
        QStringList numbers;
        for (int i = 0; i < count; ++i)
            numbers << QStringLiteral("4%1").arg(first + i, 5, 10, QLatin1Char('0'));
        return numbers;
    }
};

} // namespace

TEST_F(TCardsWizardE2ETest, AnImportMarksTheSitesNumbersBeforeAndAfterSendingAndStoresEveryUserOnceMended) {
    constexpr int Rows = 1000;
    const QString file = WriteImportFile(Rows);
    QAction* item = ImportItem();
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(item->isVisible() && item->isEnabled());
    const int usersBefore = int(UserNames().size());
    bool closed = false;
    WithModal(
        [&] { item->trigger(); },
        [&](QDialog* wizard) {
            Find<QRadioButton>(wizard, "rbImport")->setChecked(true);
            QString asked;
            host->SetFileChooser([&](bool save, const QString& caption, const QString& filter) {
                asked = caption + QStringLiteral(" / ") + filter;
                return save ? QString() : file;
            });
            Find<QPushButton>(wizard, "btnNext")->click();
            EXPECT_TRUE(asked.contains(QStringLiteral("*.csv"))) << asked.toStdString();
            auto* grid = Find<QTableView>(wizard, "tvUsers");
            ASSERT_TRUE(grid->isVisible()) << "on the review page";
            QAbstractItemModel* model = grid->model();
            ASSERT_EQ(model->rowCount(), Rows);
            const int message = Column(model, QStringLiteral("ErrorMsg"));
            const int number = Column(model, QStringLiteral("Kaardi number"));
            // The check: the two are marked before anything is sent.
            EXPECT_TRUE(Find<QLabel>(wizard, "lblCheck")->text().contains(QStringLiteral("juba määratud: 2")))
                << Find<QLabel>(wizard, "lblCheck")->text().toStdString();
            for (const int row : {10, 500})
                EXPECT_EQ(model->index(row, message).data().toString(),
                          QStringLiteral("Antud kaardi number on juba määratud!"));
            EXPECT_EQ(model->index(11, message).data().toString(), QString());
            EXPECT_EQ(UserNames().size(), usersBefore) << "nothing sent yet";

            // "Valmis": the service refuses the two, the wizard says so and stays.
            QString said;
            WithModal([&] { Find<QPushButton>(wizard, "btnNext")->click(); },
                      [&](QDialog* box) {
                          said = box->findChild<QLabel*>() ? box->windowTitle() : QString();
                          for (QLabel* l : box->findChildren<QLabel*>())
                              said += QLatin1Char('|') + l->text();
                          box->accept();
                      });
            EXPECT_TRUE(said.contains(QStringLiteral("Üks või enam kirjet ei sobinud")))
                << said.toStdString();
            ASSERT_TRUE(wizard->isVisible());
            for (const int row : {10, 500}) {
                EXPECT_EQ(model->index(row, message).data().toString(),
                          QStringLiteral("Antud kaardi number on juba määratud!"));
                EXPECT_EQ(model->index(row, 0).data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
            }
            // Mended, everything goes again, and the wizard closes.
            model->setData(model->index(10, number), QStringLiteral("520010"));
            model->setData(model->index(500, number), QStringLiteral("520500"));
            Find<QPushButton>(wizard, "btnNext")->click();
            closed = !wizard->isVisible();
        });
    EXPECT_TRUE(closed);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('|')).toStdString();
    ASSERT_TRUE(WaitFor([&] { return UserNames().size() == usersBefore + Rows; }))
        << UserNames().size() << " users";
    const QStringList names = UserNames();
    for (int i = 0; i < Rows; ++i)
        ASSERT_TRUE(names.contains(QStringLiteral("Imporditud Isik %1").arg(i))) << i;
    EXPECT_EQ(OnSite({QStringLiteral("520010"), QStringLiteral("520500"), QStringLiteral("510999")}).size(),
              3);
}

// The service makes the run when the review page opens; "<- Tagasi" and then "Katkesta" leave the
// site as it was.
TEST_F(TCardsWizardE2ETest, ConsecutiveCardsLeftByGoingBackLeaveNothing) {
    const int usersBefore = int(UserNames().size());
    const QStringList numbers = Range(1001, 5);
    WithModal([&] { ImportItem()->trigger(); },
              [&](QDialog* wizard) {
                  StartConsecutive(wizard, numbers.first(), 5);
                  auto* grid = Find<QTableView>(wizard, "tvUsers");
                  ASSERT_TRUE(grid->isVisible()) << errors.join(QLatin1Char('|')).toStdString();
                  EXPECT_EQ(grid->model()->rowCount(), 5);
                  EXPECT_EQ(OnSite(numbers).size(), 5) << "made by the load";
                  Find<QPushButton>(wizard, "btnBack")->click();
                  EXPECT_FALSE(grid->isVisible());
                  EXPECT_EQ(OnSite(numbers), QStringList());
                  Find<QPushButton>(wizard, "btnCancel")->click();
              });
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('|')).toStdString();
    ASSERT_TRUE(host->FetchUsers());
    EXPECT_EQ(UserNames().size(), usersBefore);
}

// A connection lost on the review page: the service deletes the session's run by itself, and the
// workstation that logs in again finds nothing of it.
TEST_F(TCardsWizardE2ETest, ConsecutiveCardsOfALostConnectionLeaveNothing) {
    const int usersBefore = int(UserNames().size());
    const QStringList numbers = Range(2001, 3);
    WithModal([&] { ImportItem()->trigger(); },
              [&](QDialog* wizard) {
                  StartConsecutive(wizard, numbers.first(), 3);
                  ASSERT_TRUE(Find<QTableView>(wizard, "tvUsers")->isVisible())
                      << errors.join(QLatin1Char('|')).toStdString();
                  EXPECT_EQ(OnSite(numbers).size(), 3);
                  host->Stop();
                  ASSERT_TRUE(WaitFor([&] { return host->State() != TClientHost::TState::Connected; }));
                  // Its roll-back cannot reach the service, and says so.
                  Find<QPushButton>(wizard, "btnCancel")->click();
                  EXPECT_FALSE(wizard->isVisible());
              });
    EXPECT_EQ(errors.size(), 1) << errors.join(QLatin1Char('|')).toStdString();
    ConnectAs(QStringLiteral("admin"));
    EXPECT_EQ(OnSite(numbers), QStringList());
    ASSERT_TRUE(host->FetchUsers());
    EXPECT_EQ(UserNames().size(), usersBefore);
}

// Kept, a run's users are the site's like any others.
TEST_F(TCardsWizardE2ETest, ConsecutiveCardsKeptAreUsersOfTheSite) {
    const int usersBefore = int(UserNames().size());
    const QStringList numbers = Range(3001, 4);
    WithModal([&] { ImportItem()->trigger(); },
              [&](QDialog* wizard) {
                  StartConsecutive(wizard, numbers.first(), 4);
                  auto* grid = Find<QTableView>(wizard, "tvUsers");
                  ASSERT_TRUE(grid->isVisible()) << errors.join(QLatin1Char('|')).toStdString();
                  const int first = Column(grid->model(), QStringLiteral("Eesnimi"));
                  grid->model()->setData(grid->model()->index(0, first), QStringLiteral("Mari"));
                  Find<QPushButton>(wizard, "btnNext")->click();
                  EXPECT_FALSE(wizard->isVisible());
              });
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(OnSite(numbers).size(), 4);
    ASSERT_TRUE(WaitFor([&] { return UserNames().size() == usersBefore + 4; })) << UserNames().size();
    // The first name as edited on the review, the last the number the service gave it.
    EXPECT_TRUE(UserNames().contains(QStringLiteral("Mari 403001")))
        << UserNames().join(QLatin1Char(',')).toStdString();
}

// The screenshot mode draws the review of rows pasted into the wizard, and names an item that is
// not on the users' bar.
TEST_F(TCardsWizardE2ETest, TheClientDrawsTheReviewOfPastedRows) {
    const QString rows = folder.filePath(QStringLiteral("rows.tsv"));
    QFile file(rows);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(
        "VALID\tFIRST_NAME\tLAST_NAME\tCARD_NUMBER\r\n1\tMari\tKask\t101002\r\n1\tJuri\tOja\t301001\r\n");
    file.close();
    for (const auto& [item, exitCode] : {std::pair{"bbUsersImport", 0}, std::pair{"bbNoSuchItem", 1}}) {
        SCOPED_TRACE(item);
        const QString png = folder.filePath(QStringLiteral("review.png"));
        QFile::remove(png);
        QProcess client;
        client.setProcessChannelMode(QProcess::MergedChannels);
        client.start(QStringLiteral(VESKORA_CLIENT),
                     {QStringLiteral("--server"), QStringLiteral("127.0.0.1:%1").arg(service.Port()),
                      QStringLiteral("--site"), site, QStringLiteral("--screenshot"), png,
                      QStringLiteral("--dialog"),
                      QStringLiteral("paste:%1:%2").arg(QString::fromLatin1(item), rows)});
        ASSERT_TRUE(client.waitForFinished(60000));
        const QString said = QString::fromUtf8(client.readAll());
        EXPECT_EQ(client.exitCode(), exitCode) << said.toStdString();
        if (exitCode == 0) {
            const QImage image(png);
            EXPECT_GE(image.width(), 600) << said.toStdString();
            EXPECT_GE(image.height(), 400);
        } else {
            EXPECT_TRUE(said.contains(QStringLiteral("no item bbNoSuchItem"))) << said.toStdString();
        }
    }
}
