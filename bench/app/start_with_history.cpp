// The application's start with a long history against a short one, on the
// real executable in the headless session: a data folder holding 20 and
// then 20,000 dictations (history.json and one transcript file each, as
// the store writes them), the application started on it, the time until
// its main window shows and the processor time it takes by then and over
// its first minute. Several builds are measured one after the other,
// side by side:
//
//   scripts/lib/headless-session build/bench/bench_start_with_history
//       --app before=/elsewhere/build/src/tovalit --app after=build/src/tovalit
//
// --seconds S counts the processor time over the first S seconds (60);
// --records N,M sets the sizes (20,20000); --repeat R starts each build on
// each size R times, in turn, and shows the median of each figure (the
// machines are shared: one start says little). A long-time user's lexicon has
// counted every dictation already; --unlearned starts from a lexicon that
// has counted none (a reset lexicon, or a history from before learning).
// Run by hand; never part of the test suite.

#include "bench/app/long_history.h"
#include "tests/support/running_application.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <unistd.h>
#include <vector>

namespace tovalit {
namespace {

struct Options {
    double seconds = 60;
    std::vector<int> sizes{20, 20'000};
    std::vector<std::pair<QString, QString>> applications; // label, path
    bool learned = true;
    int repeat = 1;
};

// Processor time of the process so far, in seconds.
double cpuSeconds(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    // The fields after the command's closing parenthesis: utime is the
    // 14th of the line, the 12th after it.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return 0;
    return double(fields[11].toLongLong() + fields[12].toLongLong()) /
           double(::sysconf(_SC_CLK_TCK));
}

// The most resident memory the process has had, in MB.
double peakResidentMB(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
    }
    return 0;
}

struct Figures {
    QString label;
    int records = 0;
    double windowShownSeconds = 0;
    double cpuAtWindow = 0;
    double cpuFirstMinute = 0;
    double peakResident = 0;
    QString failure;
};

Figures measure(const QString &label, const QString &program, int records, const Options &options) {
    const double seconds = options.seconds;
    Figures figures;
    figures.label = label;
    figures.records = records;
    QTemporaryDir dataHome;
    benchdata::fillDataFolder(dataHome.filePath(QStringLiteral("Tovalit")), records,
                              options.learned);
    // On the disk, as a long-time user's folder is.
    ::sync();
    testing::RunningApplication application(program);
    application.useDataHome(dataHome.path());
    QElapsedTimer sinceStart;
    sinceStart.start();
    if (!application.start()) {
        figures.failure = application.failure();
        return figures;
    }
    figures.windowShownSeconds = double(sinceStart.elapsed()) / 1000;
    figures.cpuAtWindow = cpuSeconds(application.pid());
    testing::idleFor(seconds - double(sinceStart.elapsed()) / 1000);
    figures.cpuFirstMinute = cpuSeconds(application.pid());
    figures.peakResident = peakResidentMB(application.pid());
    if (application.historyCount() < records)
        figures.failure = QStringLiteral("records went missing");
    return figures;
}

double medianOf(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Each figure's median over the runs; a failure of any run is shown.
Figures median(const std::vector<Figures> &runs) {
    Figures result = runs.front();
    const auto of = [&](double Figures::*field) {
        std::vector<double> values;
        for (const Figures &run : runs) {
            if (run.failure.isEmpty())
                values.push_back(run.*field);
            else
                result.failure = run.failure;
        }
        return values.empty() ? 0 : medianOf(values);
    };
    result.windowShownSeconds = of(&Figures::windowShownSeconds);
    result.cpuAtWindow = of(&Figures::cpuAtWindow);
    result.cpuFirstMinute = of(&Figures::cpuFirstMinute);
    result.peakResident = of(&Figures::peakResident);
    return result;
}

// Each build's CPU on each size against its CPU on the first, taken round
// by round: the machine's load drifts over a long run, and a round's
// starts come minutes apart at most.
void printRoundByRoundRatios(const std::vector<std::vector<Figures>> &runs,
                             const Options &options) {
    const std::size_t builds = options.applications.size();
    std::printf("\n%-12s %8s   CPU against %d records, round by round: median (lowest-highest)\n",
                "build", "records", options.sizes.front());
    for (std::size_t size = 1; size < options.sizes.size(); ++size) {
        for (std::size_t build = 0; build < builds; ++build) {
            const std::vector<Figures> &base = runs[build];
            const std::vector<Figures> &other = runs[size * builds + build];
            std::vector<double> ratios;
            for (std::size_t round = 0; round < base.size(); ++round) {
                if (base[round].failure.isEmpty() && other[round].failure.isEmpty() &&
                    base[round].cpuFirstMinute > 0)
                    ratios.push_back(other[round].cpuFirstMinute / base[round].cpuFirstMinute);
            }
            if (ratios.empty())
                continue;
            const auto [lowest, highest] = std::minmax_element(ratios.begin(), ratios.end());
            std::printf("%-12s %8d   %.2fx (%.2f-%.2f)\n",
                        qPrintable(options.applications[build].first), options.sizes[size],
                        medianOf(ratios), *lowest, *highest);
        }
    }
}

bool parse(const QStringList &arguments, Options &options) {
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        const QString value = i + 1 < arguments.size() ? arguments[i + 1] : QString();
        if (argument == u"--seconds") {
            options.seconds = value.toDouble();
        } else if (argument == u"--records") {
            options.sizes.clear();
            for (const QString &size : value.split(u','))
                options.sizes.push_back(size.toInt());
        } else if (argument == u"--repeat") {
            options.repeat = value.toInt();
        } else if (argument == u"--unlearned") {
            options.learned = false;
            continue;
        } else if (argument == u"--app" && value.contains(u'=')) {
            options.applications.emplace_back(value.section(u'=', 0, 0), value.section(u'=', 1));
        } else {
            return false;
        }
        ++i;
    }
    return options.seconds > 0 && !options.sizes.empty() && options.repeat > 0;
}

int run(int argc, char *argv[]) {
    QCoreApplication application(argc, argv);
    Options options;
    if (!parse(QCoreApplication::arguments(), options)) {
        std::fprintf(stderr,
                     "usage: %s [--seconds S] [--records N,M] [--repeat R] [--unlearned] [--app "
                     "LABEL=PATH]...\n",
                     argv[0]);
        return 2;
    }
    if (options.applications.empty())
        options.applications.emplace_back(QStringLiteral("this build"),
                                          QCoreApplication::applicationDirPath() +
                                              QStringLiteral("/../src/tovalit"));
    if (!testing::sessionIsReady())
        return 2;
    // Runs of one build on one size, gathered over the rounds; the rounds
    // go through every build and size in turn, so a busy spell of the
    // machine falls on all of them alike.
    std::vector<std::vector<Figures>> runs(options.sizes.size() * options.applications.size());
    for (int round = 0; round < options.repeat; ++round) {
        std::size_t slot = 0;
        for (const int records : options.sizes) {
            for (const auto &[label, program] : options.applications) {
                runs[slot].push_back(measure(label, program, records, options));
                const Figures &figures = runs[slot++].back();
                std::fprintf(stderr, "  %s, %d records: %s (CPU %.2f s)\n", qPrintable(label),
                             records,
                             figures.failure.isEmpty() ? "done" : qPrintable(figures.failure),
                             figures.cpuFirstMinute);
            }
        }
    }
    std::vector<Figures> results;
    for (const std::vector<Figures> &each : runs)
        results.push_back(median(each));
    std::printf("%-12s %8s %14s %14s   CPU in the first %g s   max RSS (MB)\n", "build", "records",
                "window (s)", "CPU then (s)", options.seconds);
    for (const Figures &figures : results) {
        std::printf("%-12s %8d %14.2f %14.2f %18.2f %14.0f %s\n", qPrintable(figures.label),
                    figures.records, figures.windowShownSeconds, figures.cpuAtWindow,
                    figures.cpuFirstMinute, figures.peakResident, qPrintable(figures.failure));
    }
    printRoundByRoundRatios(runs, options);
    return 0;
}

} // namespace
} // namespace tovalit

int main(int argc, char *argv[]) {
    return tovalit::run(argc, argv);
}
