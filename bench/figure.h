#pragma once

// Benchmarks end by printing one line per figure: "figure <name> <value> <unit>".
// FigureReporter keeps Google Benchmark's console table and remembers each run's
// mean time per iteration, so a program can print figures and ratios of its cases.

#include <cstdio>
#include <map>
#include <string>

#include <benchmark/benchmark.h>

namespace bench {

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
