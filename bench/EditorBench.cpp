// Opening the node editor as the operator does: the dialog made, filled from the node, shown, and
// every one of its pages laid out and drawn once. The node of an I/O module, which has only the
// general page, is the reference measured beside it in the same run.
#include "BenchApplication.h"
#include "ScaleSite.h"
#include "composition/SoyalAccessPlugin.h"
#include "model/AccessCommon.h"
#include "network/NodeEditor.h"
#include "plugin/ClientObjects.h"
#include "resources/SoyalStrings.h"
#include "tests/support/TestHost.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTabWidget>
#include <benchmark/benchmark.h>

namespace {

struct TEditorSite {
    TTestHost host;
    TEditorSite() {
        host.LoadPlugin(&GetPluginInfo);
        TCustomChannel channel;
        QList<TObjectRecord> records{{QStringLiteral("Channel"), QStringLiteral("Kanal"), 1, 1,
                                      QStringLiteral("Kanal"), true, Params(channel)}};
        const struct {
            int Id;
            const char* Type;
        } nodes[] = {{2, "AR725E"}, {3, "AR401DI"}};
        for (const auto& n : nodes) {
            TTypedNode node;
            node.SetChannelId(1);
            node.SetNodeType(QString::fromLatin1(n.Type));
            node.SetIndex(quint8(n.Id));
            records << TObjectRecord{QStringLiteral("Node"),
                                     SoyalStrings::Node(),
                                     1,
                                     n.Id,
                                     QString::fromLatin1(n.Type),
                                     true,
                                     Params(node)};
        }
        host.LoadObjects(records);
    }
};

// Made in main and gone before the application object.
TEditorSite* site = nullptr;

// Arg: the node id (2 the AR725E, 3 the I/O module).
void BM_OpenNodeEditor(benchmark::State& state) {
    TClientNode* node = FindNode(int(state.range(0)));
    if (!node) {
        state.SkipWithError("no node");
        return;
    }
    int pages = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        {
            TDLGNodeEditor editor;
            editor.Load(node, nullptr, -1);
            editor.show();
            auto* pc = editor.findChild<QTabWidget*>(QStringLiteral("pcNode"));
            pages = pc->count();
            for (int i = 0; i < pc->count(); ++i) {
                pc->setCurrentIndex(i);
                QApplication::processEvents();
                pc->currentWidget()->grab();
            }
            editor.hide();
        }
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    }
    state.counters["pages"] = pages;
}
BENCHMARK(BM_OpenNodeEditor)->Arg(2)->Arg(3)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    TBenchApplication app(argc, argv);
    return app.RunWithSite(site);
}
