// Marks the timed part of a benchmark for a profiler that is started paused, so that a profile of a
// benchmark whose set-up dwarfs what it measures shows only what it measures:
//   mkfifo ctl ack
//   BENCH_PERF_CONTROL=ctl BENCH_PERF_ACK=ack perf record -D -1 --control=fifo:ctl,ack -- bench_x
// Each switch waits for the profiler's acknowledgement, so that no sample of the set-up slips in.
// Without the variables it does nothing.
#pragma once

#include <QByteArray>
#include <cstdio>

class TProfiledSection {
public:
    TProfiledSection() { Send("enable\n"); }
    ~TProfiledSection() { Send("disable\n"); }
    TProfiledSection(const TProfiledSection&) = delete;
    TProfiledSection& operator=(const TProfiledSection&) = delete;

private:
    static void Send(const char* command) {
        static const QByteArray control = qgetenv("BENCH_PERF_CONTROL");
        static const QByteArray ack = qgetenv("BENCH_PERF_ACK");
        if (control.isEmpty()) return;
        if (FILE* f = std::fopen(control.constData(), "w")) {
            std::fputs(command, f);
            std::fclose(f);
        }
        if (ack.isEmpty()) return;
        if (FILE* f = std::fopen(ack.constData(), "r")) {
            char reply[8];
            (void)std::fgets(reply, sizeof reply, f);
            std::fclose(f);
        }
    }
};
