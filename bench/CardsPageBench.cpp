// The cards page of a user with many cards on the scale site (2,000 channels, 50,000 nodes,
// 20,000 groups), in the reference host against a real service on loopback: from the user
// editor's opening to the page drawn with the first card's frame, the service's answer with the
// cards included; focusing another card; and the save of the editor with one changed card, the
// service's store included. A user with one card, and a save with nothing changed, are the
// references measured beside them.
#include "BenchApplication.h"
#include "LinkedSite.h"
#include "client/UserEditor.h"
#include "core/SysObjectList.h"
#include "core/WireNames.h"
#include "model/AccessCommon.h"
#include "model/UserInfo.h"
#include "ui/HostObjects.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QTabWidget>
#include <QTableView>
#include <benchmark/benchmark.h>

namespace {

// Columns of the cards grid, in its field order.
constexpr int ModeColumn = 2;

// The scale site with two users of the demo: one keeps its one card, the other is given 19 more
// (20 in all, each added card with 12 groups and 4 door overrides). The editor is the host's.
struct TCardsSite : TLinkedSite {
    qint64 manyCardsUser = 0;
    int manyCardsRow = 0;
    int oneCardRow = 0;
    int cards = 20;
    bool ready = false;

    TCardsSite() : TLinkedSite(1) {
        if (!Connect()) return;
        TMemTable& users = host->Users().Table;
        for (int r = 1; r <= users.RecordCount(); ++r) {
            users.SetRecNo(r);
            const QString name = users.Value(QStringLiteral("NAME")).ToString();
            if (name == QLatin1String("Mari Tamm")) {
                manyCardsRow = r;
                manyCardsUser = users.Value(QStringLiteral("ID")).ToInt64();
            } else if (name == QLatin1String("Kati Saar")) {
                oneCardRow = r;
            }
        }
        if (manyCardsRow == 0 || oneCardRow == 0) return;
        QList<qint32> groups, doors;
        host->SysObjects().ForEach<TCustomGroup>([&](TCustomGroup* g) { groups << g->Id(); });
        host->SysObjects().ForEach<TCustomNode>([&](TCustomNode* n) {
            if (n->IsDoorNode() && doors.size() < 200) doors << n->Id();
        });
        TSetUserInfoRequest request;
        request.RecordId = manyCardsUser;
        for (int c = 1; c < cards; ++c) {
            TCardChange card;
            card.CardId = Variant::Null();
            card.Change = RowChange::Added;
            card.Code = QStringLiteral("%1").arg(2000 + c);
            card.Number = Variant(QStringLiteral("7%1").arg(c, 5, 10, QLatin1Char('0')));
            card.Inception = card.Expiration = card.Notes = Variant::Null();
            for (int g = 0; g < 12; ++g)
                card.Privileges.Groups.append({groups.at((c * 10 + g) % groups.size()), PrivilegeState::Own});
            for (int d = 0; d < 4; ++d)
                card.Privileges.Overrides.append(
                    {doors.at((c * 4 + d) % doors.size()), RowChange::Added, TPrivilegeOverride::Allow});
            request.Cards.append(card);
        }
        TBufferProtocol payload;
        request.Write(payload);
        host->Link().ExecuteCommand(QString(WireNames::Command::SetUserInfo), payload.Data());
        ready = StoredCards().size() == cards;
        Editor()->resize(900, 700);
    }
    TUserEditor* Editor() const { return window->UserEditor(); }
    QWidget* Page() const { return Editor()->Pages()->findChild<QWidget*>(QStringLiteral("tsAccess")); }
    QTableView* Grid() const { return Page()->findChild<QTableView*>(QStringLiteral("tvUserCards")); }
    // The cards of the user with many as the service holds them.
    QList<TUserCard> StoredCards() const {
        TBufferProtocol payload;
        TGetUserInfoRequest{manyCardsUser, false, {}}.Write(payload);
        TBufferProtocol reply(
            host->Link().ExecuteCommand(QString(WireNames::Command::GetUserInfo), payload.Data()));
        return TUserCardsReply::Read(reply).Cards;
    }
    // The editor opening as the users' list opens it, on its cards page: the page asks the service
    // for the cards, and the first card's frame is built and drawn.
    void Open(int row) {
        Editor()->Load(false, row);
        Editor()->show();
        Editor()->Pages()->setCurrentWidget(Page());
        QApplication::processEvents();
        Page()->grab();
    }
    void Close() {
        Editor()->done(QDialog::Rejected);
        QApplication::processEvents();
    }
};

TCardsSite* site = nullptr;

// Arg: the user's cards (1 or 20).
void BM_OpenCardsPage(benchmark::State& state) {
    if (!site->ready) {
        state.SkipWithError("the user with many cards was not made");
        return;
    }
    const int cards = int(state.range(0));
    const int row = cards == 1 ? site->oneCardRow : site->manyCardsRow;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        site->Open(row);
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        const int shown = site->Grid()->model()->rowCount();
        site->Close();
        if (shown != cards) {
            state.SkipWithError("the cards did not load");
            break;
        }
    }
}
BENCHMARK(BM_OpenCardsPage)->Arg(1)->Arg(20)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

// Focusing card after card: each frame is built and drawn the first time it is shown.
void BM_FocusAnotherCard(benchmark::State& state) {
    if (!site->ready) {
        state.SkipWithError("the user with many cards was not made");
        return;
    }
    site->Open(site->manyCardsRow);
    int row = 0;
    for (auto _ : state) {
        row = (row + 1) % site->cards;
        if (row == 0) {
            state.PauseTiming();
            site->Close();
            site->Open(site->manyCardsRow);
            row = 1;
            state.ResumeTiming();
        }
        QTableView* grid = site->Grid();
        QElapsedTimer t;
        t.start();
        grid->setCurrentIndex(grid->model()->index(row, 0));
        QApplication::processEvents();
        site->Page()->grab();
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    }
    site->Close();
}
BENCHMARK(BM_FocusAnotherCard)->UseManualTime()->Iterations(57)->Unit(benchmark::kMillisecond);

// The editor's OK. Arg: 1 one card's access mode changed (stored by the service, and checked
// there), 0 nothing changed.
void BM_SaveCards(benchmark::State& state) {
    if (!site->ready) {
        state.SkipWithError("the user with many cards was not made");
        return;
    }
    const bool change = state.range(0) == 1;
    int iteration = 0;
    for (auto _ : state) {
        state.PauseTiming();
        site->Open(site->manyCardsRow);
        // Card only and card or PIN in turns, so that every save changes the card.
        const int mode = ++iteration % 2 ? AccessMode::CardOnly : AccessMode::CardOrPin;
        if (change) site->Grid()->model()->setData(site->Grid()->model()->index(5, ModeColumn), mode);
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        site->Editor()->accept();
        QApplication::processEvents();
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        state.PauseTiming();
        const bool closed = !site->Editor()->isVisible();
        if (!closed) site->Close();
        const bool stored = !change || site->StoredCards().value(5).Mode == mode;
        state.ResumeTiming();
        if (!closed || !stored) {
            state.SkipWithError(closed ? "the change was not stored" : "the editor did not close");
            break;
        }
    }
}
BENCHMARK(BM_SaveCards)->Arg(0)->Arg(1)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    TBenchApplication app(argc, argv);
    return app.RunWithSite(site);
}
