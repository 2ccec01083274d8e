// The console report of Google Benchmark, followed by ratios of benchmarks
// measured side by side in the same run: a ratio says more than an absolute
// time, which depends on the machine and its load.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

namespace bench {

struct Ratio {
    std::string label;        // e.g. "step with prefix / plain step"
    std::string numerator;    // benchmark names as reported
    std::string denominator;
};

class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter(std::vector<Ratio> ratios, OutputOptions options)
        : ConsoleReporter(options), ratios_(std::move(ratios)) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred || run.iterations == 0) continue;
            const double seconds = run.real_accumulated_time / static_cast<double>(run.iterations);
            Entry& entry = entries_[run.run_name.str()];
            // With repetitions the median stands for the benchmark.
            if (run.run_type == Run::RT_Aggregate) {
                if (run.aggregate_name == "median") entry.median = seconds;
            } else {
                entry.sum += seconds;
                ++entry.count;
            }
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\nRatios (real time per iteration, same run):\n");
        for (const Ratio& ratio : ratios_) {
            const double top = Seconds(ratio.numerator), bottom = Seconds(ratio.denominator);
            if (top <= 0 || bottom <= 0) {
                std::printf("  %-40s (not measured in this run)\n", ratio.label.c_str());
                continue;
            }
            std::printf("  %-40s %10.2f   (%s / %s)\n", ratio.label.c_str(), top / bottom, Time(top).c_str(),
                        Time(bottom).c_str());
        }
        std::fflush(stdout);
    }

private:
    struct Entry {
        double sum = 0;
        int count = 0;
        double median = -1;
    };

    double Seconds(const std::string& name) const {
        auto it = entries_.find(name);
        if (it == entries_.end()) return -1;
        if (it->second.median >= 0) return it->second.median;
        return it->second.count ? it->second.sum / it->second.count : -1;
    }

    static std::string Time(double seconds) {
        char text[32];
        if (seconds >= 1e-3)
            std::snprintf(text, sizeof text, "%.3f ms", seconds * 1e3);
        else if (seconds >= 1e-6)
            std::snprintf(text, sizeof text, "%.3f us", seconds * 1e6);
        else
            std::snprintf(text, sizeof text, "%.1f ns", seconds * 1e9);
        return text;
    }

    std::vector<Ratio> ratios_;
    std::map<std::string, Entry> entries_;
};

// Colour as the library's own console report has it: on a terminal, unless
// --benchmark_color says otherwise.
inline benchmark::ConsoleReporter::OutputOptions ConsoleOptions(int argc, char** argv) {
    const bool terminal = isatty(fileno(stdout)) != 0;
    bool color = terminal;
    constexpr const char* flag = "--benchmark_color=";
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], flag, std::strlen(flag)) != 0) continue;
        const std::string value = argv[i] + std::strlen(flag);
        color = value == "auto" ? terminal : value == "true" || value == "yes" || value == "1";
    }
    return color ? benchmark::ConsoleReporter::OO_ColorTabular : benchmark::ConsoleReporter::OO_Tabular;
}

// Runs the benchmarks that the command line selects and prints the ratios.
inline int RunWithRatios(int argc, char** argv, std::vector<Ratio> ratios) {
    const auto options = ConsoleOptions(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter(std::move(ratios), options);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

}  // namespace bench
