// The card privileges frames of a user with 20 cards on the scale site (2,000 channels, 50,000
// nodes, 20,000 groups of 5 doors): creating the frames as the cards page loads, the first show
// of one frame (its tree built), focusing another card, and writing the privileges of all 20
// frames when one of them changed. The network tree's build on the same site is the reference.
#include "BenchApplication.h"
#include "ScaleSite.h"
#include "composition/SoyalAccessPlugin.h"
#include "core/SysObjectList.h"
#include "model/AccessCommon.h"
#include "model/UserInfo.h"
#include "network/SystemSettings.h"
#include "plugin/ClientObjects.h"
#include "resources/SoyalStrings.h"
#include "tests/support/TestHost.h"
#include "ui/Bars.h"
#include "ui/TreeList.h"
#include "users/CardGroupEditor.h"
#include "users/CardPrivileges.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTabWidget>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>

namespace {

constexpr int Cards = 20;

// The section of card k: a few groups of its own and of its user groups, two door overrides.
QByteArray CardSection(const TScaleSite& site, int k) {
    TPrivilegeSection s;
    for (int i = 0; i < 12; ++i)
        s.Groups.append(
            {site.groupIds.at((k * 997 + i * 1543) % site.groupIds.size()), i % 3 == 0, i % 3 == 0, true});
    s.Overrides.append({site.doorIds.at(k * 13 % site.doorIds.size()), 1, false, false, true});
    s.Overrides.append({site.doorIds.at(k * 29 % site.doorIds.size()), 0, true, true, false});
    TBufferProtocol b;
    s.Write(b);
    return b.Data();
}

struct TLoadedSite {
    TTestHost host;
    TScaleSite site = MakeScaleSite({.defaultGroups = true});
    TLoadedSite() {
        host.LoadPlugin(&GetPluginInfo);
        host.SetServiceStatus(true, {}, {}, 1);
        host.LoadObjects(site.records);
    }
};

// Made in main and gone before the application object.
TLoadedSite* loadedSite = nullptr;
TLoadedSite& Site() {
    return *loadedSite;
}

// The cards page's panel with one frame per card, none shown yet.
struct TCardsPanel {
    QWidget panel;
    std::vector<TDLGCardGroupEditor*> frames;
    explicit TCardsPanel(const TScaleSite& site) {
        new QVBoxLayout(&panel);
        panel.resize(1000, 600);
        for (int k = 0; k < Cards; ++k) {
            TBufferProtocol section(CardSection(site, k));
            auto* frame =
                new TDLGCardGroupEditor(&panel, QStringLiteral("Kaardi õigused"), false, false, &section);
            frame->setVisible(false);
            frame->RestoreViewState();
            panel.layout()->addWidget(frame);
            frames.push_back(frame);
        }
    }
    // As the page does when a card row takes the focus.
    void Focus(int k) {
        for (TDLGCardGroupEditor* other : frames)
            if (other != frames[size_t(k)] && other->isVisible()) other->hide();
        TDLGCardGroupEditor* frame = frames[size_t(k)];
        frame->show();
        frame->RestoreColumnWidths();
        frame->RestoreViewState();
    }
};

double Seconds(const QElapsedTimer& t) {
    return double(t.nsecsElapsed()) / 1e9;
}

// Reference: the network tree of the same site, built as the settings page does.
void BM_NetworkTreeReference(benchmark::State& state) {
    TLoadedSite& s = Site();
    TSystemSettings* settings = SystemSettings();
    settings->findChild<QTabWidget*>(QStringLiteral("pgSettings"))->setCurrentWidget(settings->NetworkPage());
    for (auto _ : state) {
        settings->Clear();
        QElapsedTimer t;
        t.start();
        settings->BuildTree();
        state.SetIterationTime(Seconds(t));
    }
    settings->Clear();
    state.counters["objects"] = double(s.host.SysObjects().Count());
}
BENCHMARK(BM_NetworkTreeReference)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->Unit(benchmark::kMillisecond);

// The cards page loading: 20 frames read their sections; no tree is built.
void BM_CreateFramesOfTwentyCards(benchmark::State& state) {
    TLoadedSite& s = Site();
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        TCardsPanel panel(s.site);
        state.SetIterationTime(Seconds(t));
        if (panel.frames.front()->Built()) state.SkipWithError("a frame was built before it was shown");
    }
}
BENCHMARK(BM_CreateFramesOfTwentyCards)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->Unit(benchmark::kMillisecond);

// The page shown: the first card's frame is shown and painted.
void BM_FirstShowOfOneFrame(benchmark::State& state) {
    TLoadedSite& s = Site();
    for (auto _ : state) {
        TCardsPanel panel(s.site);
        panel.panel.show();
        QApplication::processEvents();
        QElapsedTimer t;
        t.start();
        panel.Focus(0);
        QApplication::processEvents();
        state.SetIterationTime(Seconds(t));
        int rows = 0;
        for (TTreeRowIterator it(panel.frames[0]->PrivilegesTree()); *it; ++it)
            ++rows;
        state.counters["rows"] = rows;
    }
}
BENCHMARK(BM_FirstShowOfOneFrame)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->Unit(benchmark::kMillisecond);

// A card row takes the focus: its frame, never shown before, is built and painted, the other one
// hidden. Target: 0.1 s.
void BM_FocusAnotherCard(benchmark::State& state) {
    TLoadedSite& s = Site();
    for (auto _ : state) {
        TCardsPanel panel(s.site);
        panel.panel.show();
        panel.Focus(0);
        QApplication::processEvents();
        QElapsedTimer t;
        t.start();
        panel.Focus(1);
        QApplication::processEvents();
        state.SetIterationTime(Seconds(t));
    }
}
BENCHMARK(BM_FocusAnotherCard)->UseManualTime()->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond);

// Back to a card whose frame was shown before: nothing is built.
void BM_FocusBackToAShownCard(benchmark::State& state) {
    TLoadedSite& s = Site();
    for (auto _ : state) {
        TCardsPanel panel(s.site);
        panel.panel.show();
        panel.Focus(0);
        panel.Focus(1);
        QApplication::processEvents();
        QElapsedTimer t;
        t.start();
        panel.Focus(0);
        QApplication::processEvents();
        state.SetIterationTime(Seconds(t));
    }
}
BENCHMARK(BM_FocusBackToAShownCard)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->Unit(benchmark::kMillisecond);

// Saving: every frame asked for its changes, one frame (shown) with a changed group.
void BM_WriteTwentyFramesOneChanged(benchmark::State& state) {
    TLoadedSite& s = Site();
    TCardsPanel panel(s.site);
    panel.panel.show();
    panel.Focus(3);
    QApplication::processEvents();
    TDLGCardGroupEditor* changed = panel.frames[3];
    const qint32 group = s.site.groupIds.at(5);
    changed->Privileges().CheckChanged(group, !changed->Privileges().Group(group).Checked, false);
    qint64 bytes = 0;
    for (auto _ : state) {
        TBufferProtocol out;
        for (TDLGCardGroupEditor* frame : panel.frames) {
            if (frame->HasChanges()) {
                frame->PrivilegeChanges().Write(out);
            } else {
                out.WriteInt(0);
                out.WriteInt(0);
            }
        }
        bytes = out.Size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_WriteTwentyFramesOneChanged)->Unit(benchmark::kMillisecond);

// Grouping by channel turned off and on again on a shown frame.
void BM_GroupByChannelOffAndOn(benchmark::State& state) {
    TLoadedSite& s = Site();
    TCardsPanel panel(s.site);
    panel.panel.show();
    panel.Focus(0);
    QApplication::processEvents();
    TBarItem* grouping = panel.frames[0]->GroupsItem(QStringLiteral("bbGroupByChannel"));
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        grouping->trigger();
        grouping->trigger();
        QApplication::processEvents();
        state.SetIterationTime(Seconds(t));
    }
}
BENCHMARK(BM_GroupByChannelOffAndOn)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    TBenchApplication app(argc, argv);
    return app.RunWithSite(loadedSite);
}
