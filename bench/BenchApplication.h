// What every benchmark binary's main does around its benchmarks: an offscreen application for the
// widgets, the benchmark library set up from the command line, and shut down after the run. A
// bench that keeps one site for all its benchmarks makes it after this object and drops it before.
#pragma once

#include <QApplication>
#include <memory>

class TBenchApplication {
public:
    TBenchApplication(int& argc, char** argv);
    ~TBenchApplication();
    TBenchApplication(const TBenchApplication&) = delete;
    TBenchApplication& operator=(const TBenchApplication&) = delete;

    // Runs the benchmarks the command line names; the exit code of main.
    int Run();
    // Runs them with one site made for all of them, reached through shared while they run and
    // gone before the application object.
    template <class TSite> int RunWithSite(TSite*& shared) {
        auto site = std::make_unique<TSite>();
        shared = site.get();
        const int result = Run();
        shared = nullptr;
        return result;
    }

private:
    std::unique_ptr<QApplication> app;
};
