// The cards page of a user with many cards on the scale site (2,000 channels, 50,000 nodes,
// 20,000 groups): from the host's "EditUserRecord" to the page drawn with the first card's frame,
// focusing another card, and the plug-in's part of a save with one changed card. A user with one
// card, and a save with nothing changed, are the references measured beside them.
#include "BenchApplication.h"
#include "ScaleSite.h"
#include "composition/SoyalAccessPlugin.h"
#include "core/SysObjectList.h"
#include "core/WireNames.h"
#include "model/AccessCommon.h"
#include "model/UserInfo.h"
#include "plugin/ClientObjects.h"
#include "resources/SoyalStrings.h"
#include "tests/support/TestHost.h"
#include "ui/GridView.h"
#include "users/CardsPage.h"
#include "users/MergeObjects.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTabWidget>
#include <benchmark/benchmark.h>

namespace {

// The scale site, its user's cards as the service answers them (each card with 12 groups of one
// channel and 4 door overrides), and the page shown in the host's user editor.
struct TCardsSite {
    TTestHost host;
    TScaleSite site;
    const QList<int>& groupIds = site.groupIds;
    QList<int> doorIds;
    int cards = 20;

    TCardsSite() : site(MakeScaleSite()) {
        host.LoadPlugin(&GetPluginInfo);
        TAccessInfo access;
        for (const auto name : {WireNames::Command::GetUserInfo, WireNames::Command::SetUserInfo})
            access.SetClass(TAccessInfo::Kind::Command, 1, QString(name), 1);
        host.SetCurrentUser({1, QStringLiteral("insener"), 1});
        host.SetServiceStatus(
            true, {QString(WireNames::Command::GetUserInfo), QString(WireNames::Command::SetUserInfo)}, {}, 1,
            access);
        for (const TObjectRecord& r : site.records)
            host.SysObjects().Add(host.ReadObject(r));
        host.Plugin()->DoSysObjectsLoaded();
        host.SysObjects().ForEach<TClientNode>([&](TClientNode* n) {
            if (n->IsDoorNode() && doorIds.size() < 200) doorIds << n->Id();
        });
        host.Service().OnCommand(QString(WireNames::Command::GetUserInfo), [this](const QByteArray&) {
            TUserCardsReply reply;
            for (int c = 0; c < cards; ++c) {
                TUserCard card;
                card.Id = c + 1;
                card.Code = QStringLiteral("%1").arg(1000 + c);
                card.Number = Variant(QStringLiteral("1%1").arg(c + 1, 5, 10, QLatin1Char('0')));
                card.Inception = card.Expiration = card.Notes = Variant::Null();
                for (int g = 0; g < 12; ++g)
                    card.Privileges.Groups.append(
                        {groupIds.at((c * 10 + g) % groupIds.size()), false, false, true});
                for (int d = 0; d < 4; ++d)
                    card.Privileges.Overrides.append({doorIds.at((c * 4 + d) % doorIds.size()),
                                                      TPrivilegeOverride::Allow, false, false, true});
                reply.Cards.append(card);
            }
            TBufferProtocol out;
            reply.Write(out);
            return out.Data();
        });
        TMemTable& users = host.Users();
        users.Append();
        users.SetValue(QStringLiteral("ID"), 7);
        users.Post();
        TCardsPage* page = MergeObjects()->Cards();
        host.UserPages()->setCurrentWidget(page);
        page->window()->resize(900, 700);
        page->window()->show();
        QApplication::processEvents();
    }
    TCardsPage* Page() const { return MergeObjects()->Cards(); }
    // The editor opening: the page loads its cards, the first card's frame is built and drawn.
    void Open() {
        host.Notify(QStringLiteral("EditUserRecord"));
        QApplication::processEvents();
        Page()->grab();
    }
};

TCardsSite* site = nullptr;

// Arg: the user's cards.
void BM_OpenCardsPage(benchmark::State& state) {
    site->cards = int(state.range(0));
    for (auto _ : state) {
        site->host.Notify(QStringLiteral("CancelUserRecord"));
        QApplication::processEvents();
        QElapsedTimer t;
        t.start();
        site->Open();
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        if (site->Page()->Cards().RecordCount() != site->cards) state.SkipWithError("cards not loaded");
    }
    site->host.Notify(QStringLiteral("CancelUserRecord"));
}
BENCHMARK(BM_OpenCardsPage)->Arg(1)->Arg(20)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

// Focusing card after card: each frame is built and drawn the first time it is shown.
void BM_FocusAnotherCard(benchmark::State& state) {
    site->cards = 20;
    site->Open();
    TGridView* grid = site->Page()->tvUserCards();
    int row = 0;
    for (auto _ : state) {
        row = (row + 1) % site->cards;
        if (row == 0) {
            state.PauseTiming();
            site->host.Notify(QStringLiteral("CancelUserRecord"));
            site->Open();
            row = 1;
            state.ResumeTiming();
        }
        QElapsedTimer t;
        t.start();
        grid->setCurrentIndex(grid->Model()->index(row, 0));
        QApplication::processEvents();
        site->Page()->grab();
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    }
    site->host.Notify(QStringLiteral("CancelUserRecord"));
}
BENCHMARK(BM_FocusAnotherCard)->UseManualTime()->Iterations(57)->Unit(benchmark::kMillisecond);

// Arg: 1 one card's access mode changed, 0 nothing changed (no command is sent).
void BM_SaveCards(benchmark::State& state) {
    site->cards = 20;
    for (auto _ : state) {
        state.PauseTiming();
        site->Open();
        if (state.range(0) == 1) {
            TMemTable& cards = site->Page()->Cards();
            cards.SetRecNo(5);
            cards.Edit();
            cards.SetValue(QStringLiteral("ACCESS_MODE"), int(AccessMode::CardOnly));
            cards.Post();
        }
        site->host.Service().Clear();
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        site->host.Notify(QStringLiteral("PostUserRecord"));
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        if (site->host.Service().Count(QString(WireNames::Command::SetUserInfo)) != int(state.range(0)))
            state.SkipWithError("unexpected save");
    }
}
BENCHMARK(BM_SaveCards)->Arg(0)->Arg(1)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    TBenchApplication app(argc, argv);
    return app.RunWithSite(site);
}
