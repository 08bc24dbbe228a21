// Load and append against a history of 10,000 dictations, each with its
// readable transcript file, as a long-time user's data folder holds them;
// and the append that files a dictation at its stop, against 20 and 20,000
// transcripts in one run: a dictation's cost is not to grow with the
// history.

#include "services/history/history_store.h"
#include "services/history/transcript_file_format.h"
#include "support/json_text.h"
#include "support/uuid_text.h"
#include "tests/support/run_task.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>
#include <map>
#include <memory>
#include <unistd.h>

namespace tovalit {
namespace {

constexpr int recordCount = 10'000;

QCoreApplication &application() {
    static int argc = 1;
    static char name[] = "bench_history_store";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

QString transcriptOf(int index) {
    // 200 characters of mixed Chinese and Latin text.
    QString text = QStringLiteral("第%1条：").arg(index);
    while (text.size() < 200)
        text += QStringLiteral("今天下午三点和产品团队讨论 Kovarindel 部署方案，");
    return text.left(200);
}

// A data folder with history.json and one transcript file per record.
class HistoryFixture {
public:
    explicit HistoryFixture(int count = recordCount) {
        const QDateTime start = QDateTime::currentDateTimeUtc().addDays(-200);
        QJsonArray array;
        QDir().mkpath(m_folder.filePath(QStringLiteral("transcripts")));
        QDir().mkpath(m_folder.filePath(QStringLiteral("recordings")));
        for (int i = 0; i < count; ++i) {
            TranscriptRecord record;
            record.id = QUuid::createUuid();
            record.createdAt =
                QDateTime::fromSecsSinceEpoch(start.toSecsSinceEpoch() + i * 60, Qt::UTC);
            record.duration = 12.5 + i % 50;
            record.transcript = transcriptOf(i);
            record.rawTranscript = record.transcript + QStringLiteral("嗯");
            record.transcriptFileName = uuidtext::upper(record.id) + QStringLiteral(".txt");
            record.status =
                i % 7 == 0 ? TranscriptRecordStatus::warning : TranscriptRecordStatus::completed;
            if (record.status == TranscriptRecordStatus::warning)
                record.note = QStringLiteral("不支持回读确认");
            array.append(record.toJson());
            QFile file(m_folder.filePath(QStringLiteral("transcripts/")) +
                       *record.transcriptFileName);
            file.open(QIODevice::WriteOnly);
            file.write(
                TranscriptFileFormat::transcriptFileContents(record, record.transcript).toUtf8());
        }
        QFile history(m_folder.filePath(QStringLiteral("history.json")));
        history.open(QIODevice::WriteOnly);
        history.write(json::pretty(array));
        history.close();
        // On the disk, as a long-time user's folder is: otherwise the first
        // flushes measured would write out the thousands of files just made.
        ::sync();
    }

    QString path() const { return m_folder.path(); }

private:
    QTemporaryDir m_folder;
};

HistoryFixture &fixture() {
    static HistoryFixture instance;
    return instance;
}

TranscriptRecord dictationToFile(int index) {
    TranscriptRecord record;
    record.id = QUuid::createUuid();
    record.createdAt = QDateTime::currentDateTimeUtc();
    record.duration = 8;
    record.transcript = transcriptOf(index);
    return record;
}

void BM_LoadTenThousandRecords(benchmark::State &state) {
    application();
    HistoryStore store(fixture().path());
    for (auto _ : state) {
        const auto records = testing::runTask(store.loadRecords());
        if (records.size() < recordCount)
            state.SkipWithError("records went missing");
        benchmark::DoNotOptimize(records);
    }
}
BENCHMARK(BM_LoadTenThousandRecords)->Unit(benchmark::kMillisecond);

void BM_AppendToTenThousandRecords(benchmark::State &state) {
    application();
    HistoryStore store(fixture().path());
    int index = 0;
    for (auto _ : state) {
        const auto records = testing::runTask(store.append(dictationToFile(recordCount + index++)));
        benchmark::DoNotOptimize(records);
    }
}
BENCHMARK(BM_AppendToTenThousandRecords)->Unit(benchmark::kMillisecond);

// What the stop waits for once its text is ready: the record filed, its
// recording's note dropped. Each size in a folder of its own, made once.
// As in the application, the history was loaded at the start, the window
// holds the history the last filing returned, and filings come seconds
// apart. Awaited without runTask's 5 ms polling slices, which would hide a
// few milliseconds.
void BM_FileADictationAtItsStop(benchmark::State &state) {
    application();
    const int transcripts = int(state.range(0));
    static std::map<int, std::unique_ptr<HistoryFixture>> folders;
    std::unique_ptr<HistoryFixture> &folder = folders[transcripts];
    if (!folder)
        folder = std::make_unique<HistoryFixture>(transcripts);
    HistoryStore store(folder->path());
    QList<TranscriptRecord> shown = testing::runTask(store.loadRecords());
    // The first dictation ends seconds after the start's load, not within
    // the millisecond: the store readies itself for it meanwhile.
    QThread::msleep(100);
    int index = 0;
    for (auto _ : state) {
        const QString recording = uuidtext::newUpper() + QStringLiteral(".m4a");
        std::shared_ptr<RecordingHold> hold = store.holdRecording(recording);
        QList<TranscriptRecord> filed =
            QCoro::waitFor(store.append(dictationToFile(transcripts + index++), hold));
        // The window takes the history in place of the one it showed, and
        // the next dictation ends seconds later.
        state.PauseTiming();
        shown = std::move(filed);
        QThread::msleep(100);
        state.ResumeTiming();
    }
    state.counters["transcripts"] = transcripts;
}
// A few filings each, so that the history stays the size named.
BENCHMARK(BM_FileADictationAtItsStop)
    ->Arg(20)
    ->Arg(20'000)
    ->Iterations(20)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tovalit
