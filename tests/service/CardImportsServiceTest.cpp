/*
 * Drives a running service over client connections to test the two ways of making many cards at
 * once. An import sends its rows in one command, which stores them together or answers with the
 * refused rows. A run of consecutive cards is made by loading one table, may be edited through a
 * second table name on the same connection, and is then kept or rolled back by a closing command.
 * Until that command the run belongs to the session that loaded it, so several tests log in twice
 * and look at the site from the other connection. The fixture gives each test its own demo site,
 * and what the tests read back comes through the service rather than from the database.
 */
#include "DemoSiteTest.h"
#include "ServiceClient.h"
#include "core/ClientMemTable.h"
#include "core/Exceptions.h"
#include "core/WireNames.h"
#include "model/AccessCommands.h"
#include "model/AccessQueries.h"
#include "model/SoyalConst.h"

#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>

namespace {

namespace C = WireNames::Command;
namespace T = WireNames::Table;

// Gives the bytes a command carries as its body. Inside the template T is the type parameter and
// hides the namespace alias T above.
template <typename T> QByteArray Encode(const T& value) {
    TBufferProtocol out;
    value.Write(out);
    return out.Data();
}

// The card number goes into the last name, so that the user a row makes can be found by name:
// 201001 becomes "Mari Tamm 201001". An empty employee is sent as null, not as an empty text, and
// so means no employee.
TImportCardRow Row(const QString& card, const QString& employee = {}) {
    TImportCardRow r;
    r.FirstName = QStringLiteral("Mari");
    r.LastName = QStringLiteral("Tamm %1").arg(card);
    r.CardNumber = card;
    r.CardCode = Variant(QStringLiteral("5860"));
    r.AccessMode = Variant(4);
    r.EmployeeNumber = employee.isEmpty() ? Variant::Null() : Variant(employee);
    return r;
}

// The first card of a run, as the wizard's card-number parser gives it: site << 16 | number.
qint64 CardValue(const QString& text) {
    // The last five digits of the text are the number within the site: 165535 is site 1, number
    // 65535, and gives 1 << 16 | 65535 = 131071. The next value, 131072, is site 2, number 0,
    // written 200000.
    return CardTextToValue(text).toLongLong();
}

// The helpers take the client as an argument, so one test can compare what two sessions see. They
// return values, where gtest's ASSERT macros cannot be used; a failure is therefore recorded with
// EXPECT and a harmless value returned.
class CardImportsTest : public TDemoSiteTest {
protected:
    // Rows refused by a rule come back in a reply that is itself Ok. A reply that is not Ok means
    // the whole command was turned down; the test has then failed already, and the result is not
    // read.
    static TImportCardsReply Import(TServiceClient& client, const QList<TImportCardRow>& rows) {
        const TServiceClient::TReply reply =
            client.Command(C::ImportCards, Encode(TImportCardsCommand{rows}));
        EXPECT_TRUE(reply.Ok) << qPrintable(reply.Message);
        TBufferProtocol in(reply.Result.Data());
        return reply.Ok ? TImportCardsReply::Read(in) : TImportCardsReply{};
    }
    // The rows of "Cards on site" as (number, reason).
    static QList<std::pair<QString, QString>> Taken(TServiceClient& client, const QStringList& numbers) {
        // A number that is free gives no row in the answer, so an empty list means that all the
        // numbers asked for can still be used.
        TServiceClient::TReply reply = client.Call(
            Link::TQueryRequest{QString(WireNames::Query::CardsOnSite), TCardsOnSiteQuery{numbers}.Params()});
        EXPECT_TRUE(reply.Ok) << qPrintable(reply.Message);
        QList<std::pair<QString, QString>> taken;
        if (!reply.Ok) return taken;
        const TQueryResult r = TQueryResult::Read(reply.Result);
        for (int row = 0; row < r.Rows; ++row)
            taken.append({r.Value(row, 0).ToString(), r.Value(row, 1).ToString()});
        return taken;
    }
    // The load is what makes the cards: the service creates the run from the parameters and
    // answers with its rows. A refusal arrives as an EVeskoraReplyError, which a test expecting
    // one has to catch.
    static TQueryResult LoadRun(TServiceClient& client, const TMultiCreateCardsLoad& load,
                                QStringList& columns) {
        return TClientProtocolLink(&client).LoadTable(T::MultiCreateCards, load.Params(), columns);
    }
    // Gives the number of users kept or deleted. Zero is a real answer, meaning that the session
    // had no run to end, so a refused command gives -1 instead.
    static qint32 EndRun(TServiceClient& client, bool keep) {
        const TServiceClient::TReply reply =
            client.Command(C::EndCardBatch, Encode(TEndCardBatchCommand{keep}));
        EXPECT_TRUE(reply.Ok) << qPrintable(reply.Message);
        TBufferProtocol in(reply.Result.Data());
        return reply.Ok ? TEndCardBatchReply::Read(in).Users : -1;
    }
    static QStringList UserNames(TServiceClient& client) {
        QStringList columns;
        const TQueryResult r = TClientProtocolLink(&client).LoadTable(T::Users, {}, columns);
        // The column is looked up by name, so the order in which the service sends the columns
        // does not matter.
        const int name = int(columns.indexOf(QStringLiteral("FULLNAME")));
        QStringList names;
        for (int row = 0; row < r.Rows; ++row)
            names.append(r.Value(row, name).ToString());
        return names;
    }
    // The prefix becomes the first name of every user in the run and the card number the last
    // name, which gives full names such as "Kaart: 165534".
    static TMultiCreateCardsLoad Run(const QString& first, int count) {
        TMultiCreateCardsLoad load;
        load.FirstCard = CardValue(first);
        load.NamePrefix = QStringLiteral("Kaart:");
        load.CardCount = count;
        return load;
    }
};

// The demo site holds the cards 101001 and 101002.
TEST_F(CardImportsTest, AnImportIsStoredWholeOrNotAtAllAndEachRefusedRowNamesItsRule) {
    auto engineer = LogIn(QStringLiteral("engineer"));
    // These two cards prepare rows 5 and 6 below: 201001 is stored with an employee number, 201005
    // without one.
    ASSERT_TRUE(Import(*engineer,
                       {Row(QStringLiteral("201001"), QStringLiteral("E1")), Row(QStringLiteral("201005"))})
                    .Rejected.isEmpty());
    EXPECT_TRUE(UserNames(*engineer).contains(QStringLiteral("Mari Tamm 201001")));

    // The position in this list is the row number the reply uses, counted from 0, so a row put in
    // between shifts the expected numbers after it.
    const QList<TImportCardRow> rows{
        Row(QStringLiteral("201002")),                       // 0 good
        Row(QStringLiteral("101001")),                       // 1 on the site
        Row(QStringLiteral("12x")),                          // 2 not a card number
        Row(QStringLiteral("201003")),                       // 3 twice in the file
        Row(QStringLiteral("20:1003")),                      // 4 the same card, typed otherwise
        Row(QStringLiteral("201001"), QStringLiteral("E1")), // 5 imported before for the same employee
        Row(QStringLiteral("201005"), QStringLiteral("E2")), // 6 imported before, for no employee
        Row(QStringLiteral("7000000001")),                   // 7 a site beyond 16 bits
    };
    const TImportCardsReply reply = Import(*engineer, rows);
    // Both rows of a pair repeated in the file are refused, 3 as well as 4, since neither has a
    // better claim. Row 5 breaks two rules, its number and its employee being on the site, and is
    // reported under the employee's. Row 6 names an employee the stored card does not have, so the
    // number is what clashes.
    const std::pair<int, const char*> expected[] = {
        {1, "UNQ_ACCESS_CARDS_NUMBER"}, {2, "CHK_ACCESS_CARDS_NUMBER"},  {3, "UNQ_ACCESS_CARDS_NUMBER"},
        {4, "UNQ_ACCESS_CARDS_NUMBER"}, {5, "UNQ_ACCESS_CARDS_SYNC_ID"}, {6, "UNQ_ACCESS_CARDS_NUMBER"},
        {7, "CHK_ACCESS_CARDS_NUMBER"},
    };
    // The sizes must agree before the loop, which uses the index of the reply in the expected
    // array.
    ASSERT_EQ(reply.Rejected.size(), qsizetype(std::size(expected)));
    for (qsizetype i = 0; i < reply.Rejected.size(); ++i) {
        EXPECT_EQ(reply.Rejected[i].Row, expected[i].first);
        EXPECT_TRUE(reply.Rejected[i].Text.startsWith(QLatin1String(expected[i].second)))
            << qPrintable(reply.Rejected[i].Text);
    }
    // The good row waits for the others: sent again with them mended, it is not a duplicate.
    EXPECT_TRUE(Taken(*engineer, {QStringLiteral("201002")}).isEmpty());
    // 201003 was refused above for being there twice; sent once it is accepted, so the refused
    // import left no trace of it either.
    ASSERT_TRUE(Import(*engineer, {rows[0], Row(QStringLiteral("201003"))}).Rejected.isEmpty());
    // 201004 was not imported and is missing from the answer, while the other two are named with
    // the rule they would break.
    EXPECT_EQ(
        Taken(*engineer, {QStringLiteral("201002"), QStringLiteral("201003"), QStringLiteral("201004")}),
        (QList<std::pair<QString, QString>>{
            {QStringLiteral("201002"), QStringLiteral("UNQ_ACCESS_CARDS_NUMBER")},
            {QStringLiteral("201003"), QStringLiteral("UNQ_ACCESS_CARDS_NUMBER")}}));
}

TEST_F(CardImportsTest, ARowsOtherFieldsAreCheckedInTheirWidthAndLength) {
    auto engineer = LogIn(QStringLiteral("engineer"));
    // Starts from a row that is valid as it stands and changes one field, so a refusal can come
    // from that field alone. The cases can share the number 301001 because none of them is stored.
    const auto with = [](auto change) {
        TImportCardRow r = Row(QStringLiteral("301001"));
        change(r);
        return r;
    };
    // The values lie just past their limits where there is one: 31 characters against 30, five
    // digits against four, mode 5 beside the default row's mode 4.
    const struct {
        const char* Name;
        TImportCardRow Row;
        const char* Text;
    } cases[] = {
        {"no first name", with([](TImportCardRow& r) { r.FirstName = QStringLiteral("  "); }),
         "Eesnimi puudub."},
        {"a long last name", with([](TImportCardRow& r) { r.LastName = QString(31, u'x'); }),
         "Perenimi on liiga pikk: 31 märki, lubatud on kuni 30."},
        {"a code of five digits", with([](TImportCardRow& r) { r.CardCode = Variant(12345); }),
         "Kaardi 301001 kood ei ole neljakohaline arv"},
        // Digits of another script would be stored as no code at all.
        {"a code in Arabic-Indic digits",
         with([](TImportCardRow& r) { r.CardCode = Variant(QString::fromUtf8("\u0661\u0662\u0663\u0664")); }),
         "Kaardi 301001 kood ei ole neljakohaline arv"},
        {"mode 5", with([](TImportCardRow& r) { r.AccessMode = Variant(5); }), "Tundmatu läbipääsu viis 5"},
        {"a department that is not there", with([](TImportCardRow& r) { r.DepartmentId = Variant(99); }),
         "Osakonda 99 ei ole olemas"},
        {"an expiration that is no date",
         with([](TImportCardRow& r) { r.Expiration = Variant(QStringLiteral("homme")); }),
         "Kaardi lõpp ei ole kuupäev."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The row is sent alone, so exactly one refusal is expected, and its whole text is
        // compared.
        const TImportCardsReply reply = Import(*engineer, {c.Row});
        ASSERT_EQ(reply.Rejected.size(), 1);
        EXPECT_EQ(reply.Rejected[0].Text, QString::fromUtf8(c.Text));
    }
    // Empty code and mode take the defaults.
    TImportCardRow bare = Row(QStringLiteral("301001"));
    // One field is set to null and the other to a default Variant, so both forms of an empty value
    // are sent. That the import succeeds also shows that the refused rows above left 301001 free.
    bare.CardCode = Variant::Null();
    bare.AccessMode = Variant();
    EXPECT_TRUE(Import(*engineer, {bare}).Rejected.isEmpty());
}

TEST_F(CardImportsTest, ARunIsTheSessionsUntilKeptAndEditedUnderTheSecondName) {
    // Both connections use the same account, so what separates them below is the session and not
    // the user.
    auto engineer = LogIn(QStringLiteral("engineer"));
    auto other = LogIn(QStringLiteral("engineer"));
    QStringList columns;
    // The two cards are the last ones of site 1, 165534 and 165535, so this run ends exactly on
    // the limit that a later test steps over.
    const TQueryResult rows = LoadRun(*engineer, Run(QStringLiteral("165534"), 2), columns);
    ASSERT_EQ(rows.Rows, 2);
    ASSERT_EQ(columns.size(), qsizetype(std::size(TMultiCreateCardsLoad::Columns)));
    const auto at = [&](int row, const char* column) {
        return rows.Value(row, int(columns.indexOf(QLatin1String(column))));
    };
    EXPECT_EQ(at(0, "CARD_NUMBER").ToString(), QStringLiteral("165534"));
    EXPECT_EQ(at(1, "CARD_NUMBER").ToString(), QStringLiteral("165535"));
    EXPECT_EQ(at(1, "FIRST_NAME").ToString(), QStringLiteral("Kaart:"));
    EXPECT_EQ(at(1, "LAST_NAME").ToString(), QStringLiteral("165535"));
    EXPECT_TRUE(at(1, "VALID").ToBool());
    // The load names no code, so the test can check its range but not its value.
    EXPECT_GE(at(1, "CARD_CODE").ToInt(), 0);
    EXPECT_LE(at(1, "CARD_CODE").ToInt(), 9999);
    EXPECT_EQ(at(1, "ACCESS_MODE").ToInt(), 4);
    // Under review the run is no one else's to see, but its numbers are taken.
    EXPECT_FALSE(UserNames(*other).contains(QStringLiteral("Kaart: 165534")));
    // The number has to count as taken for others at once, or a second session could make the same
    // card while the run is open.
    EXPECT_EQ(Taken(*other, {QStringLiteral("165534")}).size(), 1);

    // The second row renamed, the first removed, as the client table sends them.
    TClientMemTable table;
    // The table must use the connection that loaded the run, because the run is found through its
    // session.
    TClientProtocolLink link(engineer.get());
    table.SetProtocolLink(&link);
    // This name reads the run that is already there. The first name would make a new run in its
    // place.
    table.SetTableName(T::MultiCreateCardsUpd);
    for (const char* column : TMultiCreateCardsLoad::Columns) {
        const QString name = QString::fromLatin1(column);
        // USER_ID also ends in _ID, so it must be tested before the ending to become Int64; after
        // it, it would be an Integer like CARD_ID.
        const TFieldType type = name == QLatin1String("VALID") ? TFieldType::Boolean
                                : name == QLatin1String("INCEPTION") || name == QLatin1String("EXPIRATION")
                                    ? TFieldType::DateTime
                                : name == QLatin1String("USER_ID") ? TFieldType::Int64
                                : name.endsWith(QLatin1String("_ID")) || name == QLatin1String("ACCESS_MODE")
                                    ? TFieldType::Integer
                                    : TFieldType::String;
        table.AddField(name, type);
    }
    // A row stands for a card and its user together, so both ids are needed to say which row an
    // update is for.
    table.SetKeyFields({QStringLiteral("CARD_ID"), QStringLiteral("USER_ID")});
    table.Load();
    ASSERT_EQ(table.RecordCount(), 2);
    table.First();
    table.Delete();
    // With the first row gone, First now lands on 165535, the row that is left to be renamed.
    table.First();
    table.Edit();
    table.SetValue(QStringLiteral("FIRST_NAME"), Variant(QStringLiteral("Juhan")));
    table.SetValue(QStringLiteral("LAST_NAME"), Variant(QStringLiteral("Liiv")));
    // Sends the deletion and the edit to the service; the run itself stays open until EndRun.
    table.ApplyUpdates();

    // Two users were made and one was deleted, so one is kept. The checks after it use the other
    // session, which could not see the run before.
    EXPECT_EQ(EndRun(*engineer, true), 1);
    EXPECT_TRUE(UserNames(*other).contains(QStringLiteral("Juhan Liiv")));
    EXPECT_TRUE(Taken(*other, {QStringLiteral("165534")}).isEmpty());
    // Kept, it is the site's: a roll-back after it deletes nothing.
    EXPECT_EQ(EndRun(*engineer, false), 0);
    EXPECT_TRUE(UserNames(*other).contains(QStringLiteral("Juhan Liiv")));
}

TEST_F(CardImportsTest, ARunRolledBackOrLeftByALostConnectionOrARestartLeavesNothing) {
    auto engineer = LogIn(QStringLiteral("engineer"));
    auto watcher = LogIn(QStringLiteral("engineer"));
    QStringList columns;
    // The first and the last card of a run of ten stand for the whole of it.
    const QStringList numbers{QStringLiteral("205000"), QStringLiteral("205009")};
    ASSERT_EQ(LoadRun(*engineer, Run(QStringLiteral("205000"), 10), columns).Rows, 10);
    // Loading again replaces the session's run rather than adding to it.
    ASSERT_EQ(LoadRun(*engineer, Run(QStringLiteral("205000"), 10), columns).Rows, 10);
    // Ten and not twenty: the cards of the first load went when the second replaced them.
    EXPECT_EQ(EndRun(*engineer, false), 10);
    EXPECT_TRUE(Taken(*watcher, numbers).isEmpty());

    ASSERT_EQ(LoadRun(*engineer, Run(QStringLiteral("205000"), 10), columns).Rows, 10);
    EXPECT_EQ(Taken(*watcher, numbers).size(), 2);
    // The connection goes without an EndRun, so the service has to roll the run back on its own.
    engineer->Socket().disconnectFromHost();
    engineer.reset();
    QElapsedTimer waited;
    waited.start();
    // The service notices the lost connection in its own time, so the numbers are asked for every
    // 20 ms for up to 5 seconds. The check after the loop fails if they are still taken by then.
    while (!Taken(*watcher, numbers).isEmpty() && waited.elapsed() < 5000)
        QThread::msleep(20);
    EXPECT_TRUE(Taken(*watcher, numbers).isEmpty());

    // A service stopped while a run is under review deletes it when it starts again.
    auto reviewer = LogIn(QStringLiteral("engineer"));
    ASSERT_EQ(LoadRun(*reviewer, Run(QStringLiteral("205000"), 10), columns).Rows, 10);
    reviewer.reset();
    watcher.reset();
    m_service.Stop();
    // The service starts on the same file, so the checks below show what the restart left in it.
    ASSERT_TRUE(m_service.Start(m_site, false)) << m_service.Errors().constData();
    auto after = LogIn(QStringLiteral("engineer"));
    EXPECT_TRUE(Taken(*after, numbers).isEmpty());
    EXPECT_FALSE(UserNames(*after).contains(QStringLiteral("Kaart: 205000")));
}

TEST_F(CardImportsTest, ACardOfARunUnderReviewOpensNoDoorUntilKept) {
    auto engineer = LogIn(QStringLiteral("engineer"));
    // Zero means that no object had the name; the check after the loop stops the test before a
    // card is presented at no door.
    qint32 door = 0;
    for (const Link::TObjectRecord& r : engineer->LoadObjects())
        if (r.Name == QLatin1String("Peauks")) door = r.Id;
    ASSERT_NE(door, 0);
    // Presents the same card at the same door on each call, so the two results differ only by the
    // EndRun between them. A refused command gives 0, having already failed the test.
    const auto present = [&] {
        const TServiceClient::TReply reply =
            engineer->Command(C::PresentCard, Encode(TPresentCardCommand{door, QStringLiteral("305000")}));
        EXPECT_TRUE(reply.Ok) << qPrintable(reply.Message);
        TBufferProtocol in(reply.Result.Data());
        return reply.Ok ? TPresentCardReply::Read(in).EventCode : 0;
    };
    constexpr quint16 UnknownCard = 206;
    QStringList columns;
    ASSERT_EQ(LoadRun(*engineer, Run(QStringLiteral("305000"), 1), columns).Rows, 1);
    EXPECT_EQ(present(), UnknownCard);
    EXPECT_EQ(EndRun(*engineer, true), 1);
    // The check is that the card is known now; which decision the door then makes is left open.
    EXPECT_NE(present(), UnknownCard);
}

TEST_F(CardImportsTest, ARunIsRefusedWholeWhenItsNumbersAreTakenOrItLeavesItsSite) {
    auto engineer = LogIn(QStringLiteral("engineer"));
    // Turns the exception of a refused load into its text. An accepted run gives an empty string,
    // which matches none of the expected messages.
    const auto refusal = [&](const TMultiCreateCardsLoad& load) {
        QStringList columns;
        try {
            LoadRun(*engineer, load, columns);
        } catch (const EVeskoraReplyError& e) {
            return e.Message();
        }
        return QString();
    };
    // The run would cover 101000 to 101002, and the demo site holds two of these. The message
    // counts and names them, though 101000 is free.
    EXPECT_EQ(refusal(Run(QStringLiteral("101000"), 3)),
              QStringLiteral("Vahemiku 2 kaarti on juba olemas: 101001, 101002"));
    // The second card would be 65535 + 1, which no longer fits in 16 bits and would fall to site 2
    // as 200000.
    EXPECT_EQ(refusal(Run(QStringLiteral("165535"), 2)),
              QStringLiteral(
                  "Kaardid 165535 kuni 200000 ei mahu ühe koha numbritesse: koha viimane kaart on 165535"));
    // 0 and 1001 are the nearest counts outside the allowed range on either side.
    EXPECT_EQ(refusal(Run(QStringLiteral("300001"), 0)),
              QStringLiteral("Kaartide arv peab olema 1 kuni 1000, saadi 0"));
    EXPECT_EQ(refusal(Run(QStringLiteral("300001"), 1001)),
              QStringLiteral("Kaartide arv peab olema 1 kuni 1000, saadi 1001"));
    // Number and count are valid here, which leaves the department as the reason for the refusal.
    TMultiCreateCardsLoad department = Run(QStringLiteral("300001"), 1);
    department.DepartmentId = 99;
    EXPECT_EQ(refusal(department), QStringLiteral("Osakonda 99 ei ole olemas"));
    // Nothing of the refused runs was made.
    EXPECT_EQ(EndRun(*engineer, false), 0);
}

TEST_F(CardImportsTest, EachBulkRequestIsRefusedBelowItsClassAndBeyondItsCap) {
    // The three accounts stand for three classes: the viewer may not even check numbers, the
    // operator may check them but not create cards in bulk, and the engineer may do both.
    auto viewer = LogIn(QStringLiteral("viewer"));
    auto op = LogIn(QStringLiteral("operator"));
    auto engineer = LogIn(QStringLiteral("engineer"));
    const TServiceClient::TReply import =
        op->Command(C::ImportCards, Encode(TImportCardsCommand{{Row("401001")}}));
    EXPECT_EQ(import.Message, QStringLiteral("Puudub õigus: kaartide importimine"));
    const TServiceClient::TReply end = op->Command(C::EndCardBatch, Encode(TEndCardBatchCommand{true}));
    EXPECT_EQ(end.Message, QStringLiteral("Puudub õigus: järjestikuste kaartide loomine"));
    QStringList columns;
    // Both names are tried, since a right checked on the first alone would leave the run open to
    // editing through the second.
    for (const QLatin1StringView table : {T::MultiCreateCards, T::MultiCreateCardsUpd}) {
        try {
            TClientProtocolLink(op.get()).LoadTable(table, Run(QStringLiteral("401001"), 1).Params(),
                                                    columns);
            // Reached if the load did not throw, which would otherwise let the test pass without a
            // refusal.
            ADD_FAILURE() << "an operator loaded " << table.data();
        } catch (const EVeskoraReplyError& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Puudub õigus: järjestikuste kaartide loomine"));
        }
    }
    const TServiceClient::TReply check = viewer->Call(
        Link::TQueryRequest{QString(WireNames::Query::CardsOnSite), TCardsOnSiteQuery{{"101001"}}.Params()});
    EXPECT_EQ(check.Message, QStringLiteral("Puudub õigus: kaardi numbrite kontroll"));
    EXPECT_EQ(Taken(*op, {QStringLiteral("101001")}).size(), 1);

    // Beyond the caps: refused before a row is looked at.
    TBufferProtocol tooMany;
    // The body holds a count of 20001 and no rows after it, so the refusal has to come from the
    // count alone.
    tooMany.WriteInt(TImportCardsCommand::MaxRows + 1);
    const TServiceClient::TReply many = engineer->Command(C::ImportCards, tooMany.Data());
    EXPECT_FALSE(many.Ok);
    EXPECT_TRUE(many.Message.contains(QStringLiteral("20001 rows to import"))) << qPrintable(many.Message);
    // Here the values are really sent, one more than allowed. They are all the same number, so the
    // cap applies to the values as sent, repeats included.
    const TServiceClient::TReply numbers = engineer->Call(
        Link::TQueryRequest{QString(WireNames::Query::CardsOnSite),
                            QList<Variant>(TCardsOnSiteQuery::MaxCards + 1, Variant(QStringLiteral("1")))});
    EXPECT_FALSE(numbers.Ok);
    EXPECT_TRUE(numbers.Message.contains(QStringLiteral("kuni 20000"))) << qPrintable(numbers.Message);
}

} // namespace
