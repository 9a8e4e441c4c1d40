#include "ui/ActivityLog.h"
#include "PluginFixture.h"
#include "core/Exceptions.h"
#include "core/WireNames.h"
#include "network/NetworkErrorInfo.h"
#include "plugin/Editors.h"
#include "users/AccessEventAnalysis.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

const Variant Null = Variant::Null();

QStringList Texts(const QList<TAnalysisLine>& lines) {
    QStringList texts;
    for (const TAnalysisLine& line : lines)
        texts << (line.Holds ? QStringLiteral("+ ") : QStringLiteral("- ")) + line.Text;
    return texts;
}

TCardEventFacts Facts(bool user, Variant card, Variant validity, Variant override, bool inOverrideZone,
                      Variant group, Variant groupZone, bool holiday) {
    return {user, card, validity, override, inOverrideZone, group, groupZone, holiday};
}

} // namespace

// Each case is a combination of the eight facts and the whole explanation it must give, in order,
// "+" for a condition that lets the card through and "-" for one that stops it.
TEST(AccessEventAnalysisTest, ExplainsEachCombinationOfFactsLineByLineInOrder) {
    struct TCase {
        const char* Name;
        TCardEventFacts Facts;
        QStringList Lines;
    };
    const TCase cases[] = {
        {"unknown card: the holder and the card only",
         Facts(false, Null, Variant(1), Variant(1), true, Variant(1), Variant(1), false),
         {"- Kasutaja ei kehti", "- Läbipääsukaarti ei leitud"}},
        {"outside-group privilege denies: groups are not looked at",
         Facts(true, Variant(4), Null, Variant(0), true, Variant(1), Variant(1), false),
         {"+ Kasutaja kehtib", "+ Läbipääsukaart lubatud", "+ Läbipääsukaardil ei ole ajalist piirangut",
          "- Uks keelatud grupiväliselt"}},
        {"outside-group privilege allows, in its timezone",
         Facts(true, Variant(4), Variant(1), Variant(1), true, Null, Null, true),
         {"+ Kasutaja kehtib", "+ Läbipääsukaart lubatud", "+ Läbipääsukaart ei ole aegunud",
          "+ Uks lubatud grupiväliselt", "+ Sündmuse aeg ukse grupivälise õiguse ajatsoonis"}},
        {"outside-group privilege allows, outside its timezone; a card denied and expired",
         Facts(true, Variant(0), Variant(0), Variant(2), false, Variant(1), Variant(1), false),
         {"+ Kasutaja kehtib", "- Läbipääsukaart keelatud", "- Läbipääsukaart on aegunud",
          "+ Uks lubatud grupiväliselt", "- Sündmuse aeg väljaspool ukse grupivälise õiguse ajatsooni"}},
        {"no group holds the door",
         Facts(true, Variant(4), Null, Null, true, Null, Variant(1), false),
         {"+ Kasutaja kehtib", "+ Läbipääsukaart lubatud", "+ Läbipääsukaardil ei ole ajalist piirangut",
          "+ Läbipääsukaardil ei ole grupivälist õigust uksele", "- Ükski grupp ei luba ust"}},
        {"a group allows, outside its timezone",
         Facts(true, Variant(4), Null, Null, true, Variant(1), Variant(0), true),
         {"+ Kasutaja kehtib", "+ Läbipääsukaart lubatud", "+ Läbipääsukaardil ei ole ajalist piirangut",
          "+ Läbipääsukaardil ei ole grupivälist õigust uksele", "+ Ukse grupp lubab läbipääsu",
          "- Sündmuse aeg väljaspool ukse grupi ajatsooni"}},
        {"a group allows but on holidays, on a holiday, in its timezone",
         Facts(true, Variant(4), Variant(1), Null, false, Variant(0), Variant(1), true),
         {"+ Kasutaja kehtib", "+ Läbipääsukaart lubatud", "+ Läbipääsukaart ei ole aegunud",
          "+ Läbipääsukaardil ei ole grupivälist õigust uksele",
          "+ Ukse grupp lubab läbipääsu välja arvatud pühade ajal", "- Sündmuse ajal oli püha",
          "+ Sündmuse aeg ukse grupi ajatsoonis"}},
        {"a group allows but on holidays, on a working day, the group's timezone unknown",
         Facts(false, Variant(4), Variant(1), Null, false, Variant(0), Null, false),
         {"- Kasutaja ei kehti", "+ Läbipääsukaart lubatud", "+ Läbipääsukaart ei ole aegunud",
          "+ Läbipääsukaardil ei ole grupivälist õigust uksele",
          "+ Ukse grupp lubab läbipääsu välja arvatud pühade ajal", "+ Sündmuse ajal ei olnud püha",
          "- Sündmuse aeg väljaspool ukse grupi ajatsooni"}},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(Texts(AnalyzeCardEvent(c.Facts)), c.Lines) << c.Name;
}

TEST(AccessEventAnalysisTest, GrowsByALinePerLineBeyondFive) {
    EXPECT_EQ(TDLGAccessEventInfo::HeightFor(2), TDLGAccessEventInfo::DesignedHeight);
    EXPECT_EQ(TDLGAccessEventInfo::HeightFor(5), TDLGAccessEventInfo::DesignedHeight);
    EXPECT_EQ(TDLGAccessEventInfo::HeightFor(6), 19 * 6 + TDLGAccessEventInfo::DesignedHeight - 95);
    EXPECT_EQ(TDLGAccessEventInfo::HeightFor(7), 19 * 7 + TDLGAccessEventInfo::DesignedHeight - 95);
}

TEST(NetworkErrorTextTest, NamesTheLowSevenBitsAndShowsAnUnknownCodeWhole) {
    const struct {
        Variant Code;
        QString Text;
    } cases[] = {
        {Variant(0), QStringLiteral("Üldine viga")},
        {Variant(1), QStringLiteral("Aegumine")},
        {Variant(129), QStringLiteral("Aegumine")},
        {Variant(2), QStringLiteral("Alamsõlm on kontrolleris välja lülitatud")},
        {Variant(3), QStringLiteral("Tundmatu pea sõlm")},
        {Variant(5), QStringLiteral("Vigane sündmuse pakett")},
        {Variant(6), QStringLiteral("Tundmatu sündmuse kood")},
        {Variant(7), QStringLiteral("Ootamatu vastus")},
        {Variant(136), QStringLiteral("Vigane pakett")},
        {Variant(10), QStringLiteral("Tundmatu alamsõlm")},
        {Variant(4), QStringLiteral("Tundmatu veakood - 4")},
        {Variant(9), QStringLiteral("Tundmatu veakood - 9")},
        {Variant(137), QStringLiteral("Tundmatu veakood - 137")},
        {Variant(127), QStringLiteral("Tundmatu veakood - 127")},
        {Null, QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NetworkErrorText(c.Code), c.Text) << c.Code.ToString().toStdString();
}

// The plug-in in a test host with a log grid of the four columns it reads and the two it writes.
class TActivityLogTest : public TPluginTest {
protected:
    static constexpr qint64 RecordId = 7001;

    void SetUp() override {
        TPluginTest::SetUp();
        plugin->SetServiceQueries(
            {QString(WireNames::Query::AnalyzeCardEvent), QString(WireNames::Query::GetNetworkError)});
        host.Service().OnQuery(QString(WireNames::Query::AnalyzeCardEvent),
                               [this](const QList<Variant>& params) {
                                   TQueryResult r;
                                   r.Columns = TCardEventFacts::Columns;
                                   if (params.value(0).ToInt64() == RecordId) {
                                       r.Rows = 1;
                                       r.Values = facts.Row();
                                   }
                                   return r;
                               });
        host.Service().OnQuery(QString(WireNames::Query::GetNetworkError), [](const QList<Variant>& params) {
            TQueryResult r;
            r.Columns = 4;
            if (params.value(0).ToInt64() == RecordId) {
                r.Rows = 1;
                r.Values = {Variant(QStringLiteral("05.01.2027 10:15:00")),
                            Variant(QStringLiteral("Sõlm ei vasta")), Variant(129),
                            Variant(QStringLiteral("kanal 2\nsõlm 5"))};
            }
            return r;
        });
        newCards = SoyalEditors().NewCardFromLog;
        SoyalEditors().NewCardFromLog = [this](qint64 recordId) { newCardRecords << recordId; };
    }
    void TearDown() override { SoyalEditors().NewCardFromLog = newCards; }

    // An account of the class as the service numbers them, offered "SetUserInfo" or not, reading
    // the host's table "Users" from the class readUsers on.
    void LogIn(quint8 accountClass, bool offerSetUserInfo = true, quint8 readUsers = 2) {
        TAccessInfo access;
        const QString setUserInfo(WireNames::Command::SetUserInfo);
        access.SetClass(TAccessInfo::Kind::Command, 1, setUserInfo, 1);
        access.SetClass(TAccessInfo::Kind::TableRead, 0, QStringLiteral("Users"), readUsers);
        host.SetCurrentUser({1, QStringLiteral("kasutaja"), accountClass});
        host.SetServiceStatus(true, offerSetUserInfo ? QStringList{setUserInfo} : QStringList{}, {},
                              accountClass, access);
    }
    // Clicks a row of the grid; what the plug-in opened is in host.Calls(), host.Prompts() and
    // newCardRecords.
    void Click(qint64 userId, int code, int component = 1) {
        TActivityLogRows grid({QStringLiteral("colUSER_ID"), QStringLiteral("colEVENT_CODE"),
                               QStringLiteral("colID"), QStringLiteral("colCOMPONENT_ID")});
        grid.SetFocusedRecord(grid.Append({{QStringLiteral("colUSER_ID"), userId},
                                           {QStringLiteral("colEVENT_CODE"), code},
                                           {QStringLiteral("colID"), RecordId},
                                           {QStringLiteral("colCOMPONENT_ID"), component}}));
        host.ActivityLogClicked(&grid);
    }

    TCardEventFacts facts{true, Variant(4), Null, Variant(0), false, Null, Null, false};
    QList<qint64> newCardRecords;
    std::function<void(qint64)> newCards;
};

// Each click is answered by the first rule that matches, by what the account may.
TEST_F(TActivityLogTest, AClickOpensWhatTheFirstMatchingRuleSaysForTheAccount) {
    enum TOpens { Nothing, NewCard, HostRecord, ErrorDetails, Analysis };
    struct TCase {
        const char* Name;
        quint8 AccountClass;
        bool OfferSetUserInfo;
        qint64 UserId;
        int Code;
        int Component;
        TOpens Opens;
    };
    const TCase cases[] = {
        {"unknown card, operator reading users", 2, true, -1, 206, 1, NewCard},
        {"unknown card, SetUserInfo not offered: a known user is needed for the analysis", 2, false, -1, 206,
         1, Nothing},
        {"unknown card, viewer not reading users", 1, true, -1, 206, 1, Nothing},
        {"unknown holder of another event code", 4, true, -1, 202, 1, Nothing},
        {"host's record 223, viewer", 1, false, 0, 223, 0, HostRecord},
        {"host's record 224", 2, false, 5, 224, 1, HostRecord},
        {"network error, viewer", 1, false, 0, 266, 1, ErrorDetails},
        {"refused card, operator", 2, false, 12, 202, 1, Analysis},
        {"refused card 203, engineer", 3, false, 12, 203, 1, Analysis},
        {"refused card 204, administrator", 4, false, 12, 204, 1, Analysis},
        {"known card 206, operator", 2, true, 12, 206, 1, Analysis},
        {"refused card, viewer", 1, false, 12, 202, 1, Nothing},
        {"granted card", 4, false, 12, 201, 1, Nothing},
        {"card event of another component", 4, false, 12, 202, 3, Nothing},
    };
    for (const TCase& c : cases) {
        LogIn(c.AccountClass, c.OfferSetUserInfo);
        host.ClearLog();
        newCardRecords = {}; // a list emptied by clear() keeps its storage, which QList compares by memcmp
        if (c.Opens == Analysis)
            host.ExpectModal(QStringLiteral("DLGAccessEventInfo"), [](QDialog*) { return 1; });
        if (c.Opens == ErrorDetails)
            host.ExpectModal(QStringLiteral("ErrorInfoDialog"), [](QDialog*) { return 1; });
        Click(c.UserId, c.Code, c.Component);
        host.VerifyExpectations();
        EXPECT_EQ(newCardRecords, c.Opens == NewCard ? QList<qint64>{RecordId} : QList<qint64>{}) << c.Name;
        EXPECT_EQ(host.Calls().contains(QStringLiteral("ShowLogRecord(%1)").arg(RecordId)),
                  c.Opens == HostRecord)
            << c.Name;
        EXPECT_EQ(host.Prompts().size(), c.Opens == Analysis || c.Opens == ErrorDetails ? 1 : 0) << c.Name;
    }
}

TEST_F(TActivityLogTest, AGridWithoutOneOfTheFourColumnsOrAFocusedRowIsNotLookedAt) {
    LogIn(4);
    for (const char* missing : {"colUSER_ID", "colEVENT_CODE", "colID", "colCOMPONENT_ID"}) {
        QStringList columns{QStringLiteral("colUSER_ID"), QStringLiteral("colEVENT_CODE"),
                            QStringLiteral("colID"), QStringLiteral("colCOMPONENT_ID")};
        columns.removeOne(QString::fromLatin1(missing));
        TActivityLogRows grid(columns);
        grid.SetFocusedRecord(grid.Append({{QStringLiteral("colUSER_ID"), 12},
                                           {QStringLiteral("colEVENT_CODE"), 266},
                                           {QStringLiteral("colID"), RecordId},
                                           {QStringLiteral("colCOMPONENT_ID"), 1}}));
        host.ActivityLogClicked(&grid);
    }
    TActivityLogRows unfocused({QStringLiteral("colUSER_ID"), QStringLiteral("colEVENT_CODE"),
                                QStringLiteral("colID"), QStringLiteral("colCOMPONENT_ID")});
    unfocused.Append({{QStringLiteral("colEVENT_CODE"), 266}, {QStringLiteral("colID"), RecordId}});
    host.ActivityLogClicked(&unfocused);
    EXPECT_TRUE(host.Prompts().isEmpty());
    EXPECT_TRUE(host.Service().Calls().isEmpty());
}

TEST_F(TActivityLogTest, TheAnalysisDialogListsTheLinesWithTheirImagesAndGrowsForMoreThanFive) {
    LogIn(2);
    facts = {true, Variant(4), Variant(1), Null, false, Variant(0), Variant(0), true};
    host.ExpectModal(QStringLiteral("DLGAccessEventInfo"), [](QDialog* dialog) {
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Läbipääsuvea analüüs"));
        auto* list = dialog->findChild<QListWidget*>(QStringLiteral("clbResults"));
        EXPECT_NE(list, nullptr);
        if (!list) return 0;
        EXPECT_EQ(list->count(), 7);
        QStringList texts;
        QList<bool> holds;
        for (int i = 0; i < list->count(); ++i) {
            texts << list->item(i)->text();
            holds << list->item(i)->data(Qt::UserRole).toBool();
            EXPECT_FALSE(list->item(i)->icon().isNull()) << i;
            EXPECT_FALSE(list->item(i)->flags() & Qt::ItemIsUserCheckable) << i;
        }
        EXPECT_EQ(texts.at(5), QStringLiteral("Sündmuse ajal oli püha"));
        EXPECT_EQ(holds, (QList<bool>{true, true, true, true, true, false, false}));
        EXPECT_EQ(dialog->height(), 19 * 7 + TDLGAccessEventInfo::DesignedHeight - 95);
        EXPECT_NE(dialog->findChild<QPushButton*>(QStringLiteral("btOk")), nullptr);
        return 1;
    });
    Click(12, 202);
    ASSERT_EQ(host.Service().Calls().size(), 1);
    EXPECT_EQ(host.Service().Calls().first().Name, QString(WireNames::Query::AnalyzeCardEvent));
    EXPECT_EQ(host.Service().Calls().first().Params, TLogRecordQuery{RecordId}.Params());
}

TEST_F(TActivityLogTest, ARecordDeletedMeanwhileIsTheOperatorsErrorAndAWrongReplyAnInternalOne) {
    LogIn(2);
    EXPECT_THROW(TDLGAccessEventInfo(RecordId + 1), EDisplayError);
    EXPECT_THROW(TErrorInfoDialog(RecordId + 1), EDisplayError);
    try {
        TDLGAccessEventInfo dialog(RecordId + 1);
    } catch (const EDisplayError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Logi kirje ei eksisteeri enam!"));
    }
    for (const auto name : {WireNames::Query::AnalyzeCardEvent, WireNames::Query::GetNetworkError})
        host.Service().OnQuery(QString(name), [](const QList<Variant>&) {
            TQueryResult r;
            r.Rows = 1;
            r.Columns = 3;
            r.Values = {Variant(1), Variant(2), Variant(3)};
            return r;
        });
    EXPECT_THROW(TDLGAccessEventInfo{RecordId}, EBugCheckError);
    EXPECT_THROW(TErrorInfoDialog{RecordId}, EBugCheckError);
    // From a click nothing is shown and the failure reaches the host.
    EXPECT_THROW(Click(12, 202), EBugCheckError);
    EXPECT_TRUE(host.Prompts().isEmpty());
}

TEST_F(TActivityLogTest, TheErrorDetailsShowTheRowAndCopyItWithTheExtraDataOnItsOwnLines) {
    LogIn(1);
    host.ExpectModal(QStringLiteral("ErrorInfoDialog"), [](QDialog* dialog) {
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Vea detailid"));
        auto text = [dialog](const char* name) {
            auto* label = dialog->findChild<QLabel*>(QString::fromLatin1(name));
            return label ? label->text() : QStringLiteral("<none>");
        };
        EXPECT_EQ(text("lblTime"), QStringLiteral("05.01.2027 10:15:00"));
        EXPECT_EQ(text("lblCode"), QStringLiteral("Aegumine"));
        EXPECT_EQ(text("lblErroMessage"), QStringLiteral("Sõlm ei vasta"));
        auto* memo = dialog->findChild<QPlainTextEdit*>(QStringLiteral("mmoExtraData"));
        EXPECT_TRUE(memo && memo->isReadOnly());
        auto* copy = dialog->findChild<QPushButton*>(QStringLiteral("btnCopy"));
        EXPECT_NE(copy, nullptr);
        if (copy) copy->click();
        EXPECT_EQ(QGuiApplication::clipboard()->text(),
                  QStringLiteral("Aeg: 05.01.2027 10:15:00\r\nKood: Aegumine\r\nKirjeldus: Sõlm ei vasta\r\n"
                                 "Lisainfo: \r\nkanal 2\nsõlm 5"));
        EXPECT_NE(dialog->findChild<QPushButton*>(QStringLiteral("btOk")), nullptr);
        return 1;
    });
    Click(0, 266);
}

// The texts of the plug-in's access events in a log grid, by the event's component, code and argument.
TEST_F(TActivityLogTest, AccessEventsGetTheirTextsWhereTheGridHasTheColumns) {
    struct TCase {
        const char* Name;
        quint8 Component;
        quint16 Code;
        QString Argument;
        bool Texted;
    };
    const TCase cases[] = {
        {"card granted", 1, 201, QStringLiteral("Mari Maasikas"), true},
        {"last of the first run", 1, 212, QStringLiteral("Mari Maasikas"), true},
        {"217", 1, 217, QStringLiteral("Mari Maasikas"), true},
        {"213 keeps the host's text", 1, 213, QStringLiteral("Mari Maasikas"), false},
        {"229 keeps the host's text", 1, 229, QStringLiteral("Mari Maasikas"), false},
        {"an empty argument keeps the host's text", 1, 202, QString(), false},
        {"another component", 0, 202, QStringLiteral("Mari Maasikas"), false},
    };
    for (const TCase& c : cases) {
        Link::TLogEvent event;
        event.ComponentId = c.Component;
        event.EventCode = c.Code;
        event.TextTemplate = QStringLiteral("Kaart lubatud: %s");
        event.TextArgument = c.Argument;
        event.Direction = QStringLiteral("Sisse");
        TActivityLogEvent record(event);
        TActivityLogRows grid({QStringLiteral("colLOG_TEXT"), QStringLiteral("colDIRECTION")});
        grid.Append({{QStringLiteral("colLOG_TEXT"), QStringLiteral("host")}});
        const int row = grid.Append({{QStringLiteral("colLOG_TEXT"), QStringLiteral("host")}});
        EXPECT_FALSE(plugin->HandleActivityLogText(&record, row, &grid)) << c.Name;
        host.ActivityLogText(&record, row, &grid);
        EXPECT_EQ(grid.Value(row, QStringLiteral("colLOG_TEXT")).toString(),
                  c.Texted ? QStringLiteral("Kaart lubatud: Mari Maasikas") : QStringLiteral("host"))
            << c.Name;
        EXPECT_EQ(grid.Value(row, QStringLiteral("colDIRECTION")).toString(),
                  c.Texted ? QStringLiteral("Sisse") : QString())
            << c.Name;
        EXPECT_EQ(grid.Value(0, QStringLiteral("colLOG_TEXT")).toString(), QStringLiteral("host")) << c.Name;
    }
    // A grid without the direction gets the text only.
    Link::TLogEvent event;
    event.ComponentId = 1;
    event.EventCode = 203;
    event.TextTemplate = QStringLiteral("Kaart keelatud: %s (%s)");
    event.TextArgument = QStringLiteral("101:01001");
    event.Direction = QStringLiteral("Välja");
    TActivityLogEvent record(event);
    TActivityLogRows textOnly({QStringLiteral("colLOG_TEXT")});
    const int row = textOnly.Append();
    host.ActivityLogText(&record, row, &textOnly);
    EXPECT_EQ(textOnly.Value(row, QStringLiteral("colLOG_TEXT")).toString(),
              QStringLiteral("Kaart keelatud: 101:01001 (%s)"));
    EXPECT_FALSE(textOnly.Value(row, QStringLiteral("colDIRECTION")).isValid());
}
