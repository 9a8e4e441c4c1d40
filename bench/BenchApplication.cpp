/*
 * Brings Qt up before the benchmark library and destroys it after that library's shutdown.
 */
#include "BenchApplication.h"

#include <benchmark/benchmark.h>

TBenchApplication::TBenchApplication(int& argc, char** argv) {
    // Must precede QApplication, which picks its platform plugin while being constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    app = std::make_unique<QApplication>(argc, argv);
    benchmark::Initialize(&argc, argv);
}

TBenchApplication::~TBenchApplication() {
    benchmark::Shutdown();
}

int TBenchApplication::Run() {
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
