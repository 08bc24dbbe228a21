// Load and append against a history of 10,000 dictations, each with its
// readable transcript file, as a long-time user's data folder holds them;
// and the append that files a dictation at its stop, against 20 and 20,000
// transcripts in one run: a dictation's cost is not to grow with the
// history. So too, 20 against 20,000 records, for the start, a late take's
// correction, a deletion and a dictation stopped during one of those.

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
#include <chrono>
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
            // Newest first, as the store keeps them: a start has nothing
            // to tidy and write back.
            array.prepend(record.toJson());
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

// 20 records against 20,000, side by side in one run, in wall time (and
// the process's CPU time with it where asked).
template <int iterations, bool processCPU>
void twentyAgainstTwentyThousand(benchmark::internal::Benchmark *registered) {
    registered->Arg(20)->Arg(20'000)->Iterations(iterations)->UseRealTime()->Unit(
        benchmark::kMillisecond);
    if (processCPU)
        registered->MeasureProcessCPUTime();
}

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
BENCHMARK(BM_FileADictationAtItsStop)->Apply(twentyAgainstTwentyThousand<20, false>);

// --- A history of 20 against one of 20,000, side by side ----------------------
//
// What a user with years of dictations waits for, and what the machine
// spends, against a new user: the start (the history loaded, then the look
// for recordings a killed run left), a late take's correction, a deletion,
// and a dictation stopped while one of those runs. Each size has a folder of
// its own, made once and shared by these benchmarks, which leave it the
// size it was.

// Between a store's operations, as the user's actions are apart: what the
// store readies behind each (a spare of the history) is done by then.
constexpr int settle = 50;

HistoryFixture &sizedFixture(int records) {
    static std::map<int, std::unique_ptr<HistoryFixture>> folders;
    std::unique_ptr<HistoryFixture> &folder = folders[records];
    if (!folder)
        folder = std::make_unique<HistoryFixture>(records);
    return *folder;
}

// Read calls made by this process so far: each transcript file read whole
// costs two (its bytes, then the end).
qint64 readCalls() {
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : io.readAll().split('\n')) {
        if (line.startsWith("syscr:"))
            return line.mid(6).trimmed().toLongLong();
    }
    return 0;
}

// A fresh store, as a new process has: the history loaded, then the look
// for unfinished recordings. Process CPU, the worker's threads included.
void BM_StartWithHistory(benchmark::State &state) {
    application();
    const int records = int(state.range(0));
    HistoryFixture &folder = sizedFixture(records);
    qint64 reads = 0;
    for (auto _ : state) {
        HistoryStore store(folder.path());
        const qint64 before = readCalls();
        const QList<TranscriptRecord> loaded = QCoro::waitFor(store.loadRecords());
        const HistoryStore::UnfinishedLook look = QCoro::waitFor(store.unfinishedRecordings(true));
        reads += readCalls() - before;
        if (loaded.size() < records)
            state.SkipWithError("records went missing");
        benchmark::DoNotOptimize(look);
    }
    state.counters["records"] = records;
    state.counters["reads_per_record"] = double(reads) / double(state.iterations()) / records;
}
BENCHMARK(BM_StartWithHistory)->Apply(twentyAgainstTwentyThousand<3, true>);

// The look alone, as the history page's refresh asks for it.
void BM_LookForUnfinishedRecordings(benchmark::State &state) {
    application();
    const int records = int(state.range(0));
    HistoryStore store(sizedFixture(records).path());
    const QList<TranscriptRecord> shown = QCoro::waitFor(store.loadRecords());
    QThread::msleep(settle);
    for (auto _ : state)
        benchmark::DoNotOptimize(QCoro::waitFor(store.unfinishedRecordings(true)));
    state.counters["records"] = records;
}
BENCHMARK(BM_LookForUnfinishedRecordings)->Apply(twentyAgainstTwentyThousand<3, false>);

TranscriptRecord lateTake(int index) {
    TranscriptRecord record = dictationToFile(index);
    record.status = TranscriptRecordStatus::failed;
    record.note = QStringLiteral("粘贴失败");
    return record;
}

// The delivery of the last dictation turned out to land after it was
// filed: its record is told so, and told back the next round, so that the
// history keeps its size. The window holds what each returned. The CPU
// column is the process's, the store's worker included: the disk's flushes,
// which vary from one to the next, are not in it.
void BM_CorrectALateTake(benchmark::State &state) {
    application();
    const int records = int(state.range(0));
    HistoryStore store(sizedFixture(records).path());
    QList<TranscriptRecord> shown = QCoro::waitFor(store.loadRecords());
    TranscriptRecord late = lateTake(records);
    shown = QCoro::waitFor(store.append(late));
    QThread::msleep(settle);
    for (auto _ : state) {
        late.status = late.status == TranscriptRecordStatus::failed
                          ? TranscriptRecordStatus::completed
                          : TranscriptRecordStatus::failed;
        late.note = late.status == TranscriptRecordStatus::failed ? QStringLiteral("粘贴失败")
                                                                  : QStringLiteral("已插入");
        QList<TranscriptRecord> restated = QCoro::waitFor(store.restate(late));
        state.PauseTiming();
        shown = std::move(restated);
        QThread::msleep(settle);
        state.ResumeTiming();
    }
    QCoro::waitFor(store.deleteRecord(late.id));
    state.counters["records"] = records;
}
BENCHMARK(BM_CorrectALateTake)->Apply(twentyAgainstTwentyThousand<20, true>);

// The user deletes the dictation just filed (its transcript file with it).
void BM_DeleteARecord(benchmark::State &state) {
    application();
    const int records = int(state.range(0));
    HistoryStore store(sizedFixture(records).path());
    QList<TranscriptRecord> shown = QCoro::waitFor(store.loadRecords());
    QThread::msleep(settle);
    int index = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const TranscriptRecord filed = dictationToFile(records + index++);
        shown = QCoro::waitFor(store.append(filed));
        QThread::msleep(settle);
        state.ResumeTiming();
        QList<TranscriptRecord> remaining = QCoro::waitFor(store.deleteRecord(filed.id));
        state.PauseTiming();
        shown = std::move(remaining);
        QThread::msleep(settle);
        state.ResumeTiming();
    }
    state.counters["records"] = records;
}
BENCHMARK(BM_DeleteARecord)->Apply(twentyAgainstTwentyThousand<20, true>);

// A dictation stopped just after the user asked for a deletion (second
// argument 0) or as a late take's correction began (1): how long its
// filing takes from the stop, the edit queued before it on the store's
// one worker.
void BM_FileDuringAnEdit(benchmark::State &state) {
    application();
    const int records = int(state.range(0));
    const bool correction = state.range(1) == 1;
    HistoryStore store(sizedFixture(records).path());
    QList<TranscriptRecord> shown = QCoro::waitFor(store.loadRecords());
    QThread::msleep(settle);
    int index = 0;
    for (auto _ : state) {
        TranscriptRecord edited = lateTake(records + index++);
        shown = QCoro::waitFor(store.append(edited));
        QThread::msleep(settle);
        edited.status = TranscriptRecordStatus::completed;
        edited.note = QStringLiteral("已插入");
        QCoro::Task<QList<TranscriptRecord>> edit =
            correction ? store.restate(edited) : store.deleteRecord(edited.id);
        const TranscriptRecord stopped = dictationToFile(records + index++);
        const auto began = std::chrono::steady_clock::now();
        QList<TranscriptRecord> filed = QCoro::waitFor(store.append(stopped));
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count());
        QCoro::waitFor(std::move(edit));
        // Both go, so that the history keeps its size.
        shown = QCoro::waitFor(store.deleteRecords({edited.id, stopped.id}));
        QThread::msleep(settle);
    }
    state.counters["records"] = records;
}
BENCHMARK(BM_FileDuringAnEdit)
    ->Args({20, 0})
    ->Args({20'000, 0})
    ->Args({20, 1})
    ->Args({20'000, 1})
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tovalit
