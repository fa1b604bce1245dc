#pragma once

// Benchmarks end by printing one line per figure: "figure <name> <value> <unit>".
// FigureReporter keeps Google Benchmark's console table and remembers each run's
// mean time per iteration, so a program can print figures and ratios of its cases.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <QtGlobal>

#include <benchmark/benchmark.h>

namespace bench {

using Clock = std::chrono::steady_clock;

inline double ms_between(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

inline double ms_since(Clock::time_point start)
{
    return ms_between(start, Clock::now());
}

// The middle value (the upper one of an even count); -1 for no values, which no time is.
inline double median(std::vector<double> values)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// While alive, standard output goes to /dev/null and log records nowhere, so diagnostic
// lines and expected failures stay off the figures.
class Quiet
{
public:
    Quiet()
    {
        std::fflush(stdout);
        m_saved = ::dup(STDOUT_FILENO);
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) {
            ::dup2(null, STDOUT_FILENO);
            ::close(null);
        }
        m_previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    }
    ~Quiet()
    {
        std::fflush(stdout);
        ::dup2(m_saved, STDOUT_FILENO);
        ::close(m_saved);
        qInstallMessageHandler(m_previous);
    }
    Quiet(const Quiet &) = delete;
    Quiet &operator=(const Quiet &) = delete;

private:
    int m_saved = -1;
    QtMessageHandler m_previous = nullptr;
};

class FigureReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.run_type != Run::RT_Iteration || run.iterations == 0)
                continue;
            // seconds per iteration, whatever the case's display unit
            m_seconds[run.run_name.function_name] = run.real_accumulated_time / double(run.iterations);
        }
    }

    // Mean wall time of one iteration of the named case, in seconds (0 when it did not run).
    double seconds(const std::string &name) const
    {
        const auto it = m_seconds.find(name);
        return it == m_seconds.end() ? 0.0 : it->second;
    }

private:
    std::map<std::string, double> m_seconds;
};

inline void figure(const char *name, double value, const char *unit)
{
    std::printf("figure %s %.3f %s\n", name, value, unit);
    std::fflush(stdout);
}

// Runs every registered case through the reporter; returns it for the figures.
inline FigureReporter &run_all(int argc, char **argv)
{
    static FigureReporter reporter;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    return reporter;
}

} // namespace bench
