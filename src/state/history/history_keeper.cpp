// The history actions, and what a recording leaves to the history.

#include "state/history/history_keeper.h"

#include "platform/file_viewer.h"
#include "services/history/history_store.h"
#include "services/settings/app_configuration_store.h"
#include "services/settings/tovalit_debug_logger.h"
#include "state/history/history_host.h"
#include "support/app_error.h"
#include "support/spawn.h"
#include "support/textkit.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <utility>

namespace tovalit {

// The host and both stores are held by reference and must outlive the keeper; the file viewer is
// shared and must not be null.
HistoryKeeper::HistoryKeeper(HistoryHost &host, AppConfigurationStore &configurationStore,
                             HistoryStore &historyStore, std::shared_ptr<FileViewer> fileViewer,
                             Clock systemDate, QObject *parent)
    : QObject(parent)
    , m_host(host)
    , m_configurationStore(configurationStore)
    , m_historyStore(historyStore)
    , m_fileViewer(std::move(fileViewer))
    , m_systemDate(std::move(systemDate)) {
    Q_ASSERT(m_fileViewer);
}

HistoryKeeper::~HistoryKeeper() = default;

// The order matters. The loaded list is published, unfinished recordings are filed into it (which
// may publish again), and only then does the lexicon learn, so it sees those records too. A failed
// load is reported, and then neither the filing nor the learning runs.
QCoro::Task<void> HistoryKeeper::loadHistory() {
    // The keeper may be destroyed while a store call is awaited. Each resumption checks `alive`
    // before touching any member, here and in the other tasks.
    const QPointer<HistoryKeeper> alive(this);
    QList<TranscriptRecord> loaded;
    std::exception_ptr failure;
    // The exception is kept rather than handled in the catch, so it is reported only after the
    // `alive` check has passed.
    try {
        loaded = co_await m_historyStore.loadRecords();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive)
        co_return;
    if (failure) {
        reportHistoryFailure(QStringLiteral("历史记录加载失败：") + describeError(failure));
        co_return;
    }
    publishRecords(std::move(loaded));
    co_await fileUnfinishedRecordings();
    if (!alive)
        co_return;
    co_await m_host.learnFromLoadedHistory();
}

// Failures are only logged and never shown. No member is used after the await, so there is no
// `alive` check.
QCoro::Task<void> HistoryKeeper::foldBeforeQuit() {
    std::exception_ptr failure;
    try {
        co_await m_historyStore.foldBeforeQuit();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        TovalitDebugLogger::log(QStringLiteral("history.quit_fold_failed"), describeError(failure));
}

void HistoryKeeper::deleteRecord(const TranscriptRecord &record) {
    // The task is spawned with `this` as its context; the label names it for spawn's own handling.
    spawn(
        this, [this, record] { return deleteRecordNow(record); }, QStringLiteral("delete record"));
}

QCoro::Task<void> HistoryKeeper::deleteRecordNow(TranscriptRecord record) {
    // Deleted now, the retried record would take its recording along, and
    // the retry would then file a record naming a file that is gone.
    if (m_retryInFlight && m_retryInFlight->retriedID == record.id) {
        // The deletion is only marked here. finishRetry later removes this record together with
        // the one the retry filed.
        m_retryInFlight->deletionRequested = true;
        co_return;
    }
    const QList<QUuid> ids{record.id};
    co_await removeRecords(ids);
}

// The store answers with the remaining records, and they are published whole. On failure nothing
// is published, so the shown list stays as it was.
QCoro::Task<void> HistoryKeeper::removeRecords(QList<QUuid> ids) {
    const QPointer<HistoryKeeper> alive(this);
    QList<TranscriptRecord> remaining;
    std::exception_ptr failure;
    try {
        remaining = co_await m_historyStore.deleteRecords(ids);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive)
        co_return;
    if (!failure)
        publishRecords(std::move(remaining));
    else
        reportHistoryFailure(QStringLiteral("删除历史失败：") + describeError(failure));
}

// The store returns the whole list after the update, published like any other; a failure leaves
// the shown list as it was.
QCoro::Task<void> HistoryKeeper::restate(TranscriptRecord record) {
    const QPointer<HistoryKeeper> alive(this);
    QList<TranscriptRecord> records;
    std::exception_ptr failure;
    try {
        records = co_await m_historyStore.restate(std::move(record));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive)
        co_return;
    if (!failure)
        publishRecords(std::move(records));
    else
        reportHistoryFailure(QStringLiteral("更新历史失败：") + describeError(failure));
}

void HistoryKeeper::clearHistory() {
    spawn(
        this, [this] { return clearHistoryNow(); }, QStringLiteral("clear history"));
}

// The lexicon forgets only after a clear that succeeded, and after the empty list is published.
QCoro::Task<void> HistoryKeeper::clearHistoryNow() {
    const QPointer<HistoryKeeper> alive(this);
    std::exception_ptr failure;
    try {
        co_await m_historyStore.clearAllRecords();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive)
        co_return;
    if (failure) {
        reportHistoryFailure(QStringLiteral("清空历史失败：") + describeError(failure));
        co_return;
    }
    publishRecords({});
    co_await m_host.forgetClearedHistoryLearning();
}

void HistoryKeeper::revealAudioFile(const TranscriptRecord &record) {
    // A record without a recording name spawns nothing.
    if (!record.audioFileName)
        return;
    spawn(
        this, [this, name = *record.audioFileName] { return revealFile(name, true); },
        QStringLiteral("reveal recording"));
}

void HistoryKeeper::revealTranscriptFile(const TranscriptRecord &record) {
    if (!record.transcriptFileName)
        return;
    spawn(
        this, [this, name = *record.transcriptFileName] { return revealFile(name, false); },
        QStringLiteral("reveal transcript"));
}

// The store turns the stored name into a path. With no path, nothing is revealed and nothing is
// reported.
QCoro::Task<void> HistoryKeeper::revealFile(QString fileName, bool audio) {
    const QPointer<HistoryKeeper> alive(this);
    std::optional<QString> path;
    std::exception_ptr failure;
    try {
        // A stored name that is not one plain file name is treated as none.
        if (audio)
            path = co_await m_historyStore.audioFileURL(fileName);
        else
            path = co_await m_historyStore.transcriptFileURL(fileName);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive)
        co_return;
    if (failure) {
        // The prefix says which kind of file failed to open; describeError supplies the rest.
        const QString prefix =
            audio ? QStringLiteral("打开录音文件失败：") : QStringLiteral("打开转写文件失败：");
        reportHistoryFailure(prefix + describeError(failure));
        co_return;
    }
    if (path)
        m_fileViewer->revealFiles({*path});
}

void HistoryKeeper::reportHistoryFailure(const QString &message) {
    // A session that is starting, recording or finishing owns the state:
    // turning it into a failure would make the next press a start while
    // the microphone still runs, and lose the dictation.
    const RecordingState state = m_host.recordingState();
    // A failed state is replaced by the newer message. Any other state gets an error toast shown
    // for 2.2 instead.
    if (state.is(RecordingState::Case::idle) || state.is(RecordingState::Case::failed)) {
        m_host.setRecordingState(RecordingState::failed(message));
    } else {
        m_host.showAppToast(message, true, 2.2);
    }
}

void HistoryKeeper::reportSetAsideHistory() {
    // The store's notice is logged and shown as a notice, not as a toast, so other messages at a
    // start do not hide it.
    if (const std::optional<QString> notice = m_historyStore.takeSetAsideNotice()) {
        TovalitDebugLogger::log(QStringLiteral("history.set_aside"), *notice);
        m_host.showAppNotice(*notice);
    }
}

void HistoryKeeper::publishRecords(QList<TranscriptRecord> records) {
    // Every store list passes through here, so the set-aside check runs after each operation that
    // returned one.
    m_host.setRecords(std::move(records));
    // Every list comes from the store, and the operation that made it may
    // have found history.json damaged.
    reportSetAsideHistory();
}

// --- Recordings an earlier run left behind -----------------------------------------

namespace {

// The unsaved case is chosen before the meeting case, and the meeting case before the plain crash.
// A kept recording adds the hint that it can be retried.
QString unfinishedNote(const HistoryStore::UnfinishedRecording &recording, bool recordingKept) {
    // One whose record the disk refused ended as it should: its words went
    // to the clipboard then, and the history has them now.
    QString note = recording.unsaved
                       ? QStringLiteral("上次结束时历史记录无法保存，文字当时已复制到剪贴板")
                   : recording.meeting ? QStringLiteral("Tovalit 意外退出，本次会议纪要尚未完成")
                                       : QStringLiteral("Tovalit 意外退出，本次转写尚未完成");
    if (recordingKept)
        note += QStringLiteral("，可使用归档录音重试");
    return note;
}

QString unfinishedNotice(int count, bool recordingKept) {
    // The notice gives the count and, when any of them kept its recording, the same retry hint.
    QString notice =
        QStringLiteral("Tovalit 上次意外退出，%1 段未完成的录音已存入历史记录").arg(count);
    if (recordingKept)
        notice += QStringLiteral("，可使用归档录音重试");
    return notice;
}

} // namespace

// Failing to look for unfinished recordings is only logged; the load then goes on to the lexicon.
QCoro::Task<void> HistoryKeeper::fileUnfinishedRecordings() {
    const QPointer<HistoryKeeper> alive(this);
    HistoryStore::UnfinishedLook look;
    try {
        look = co_await m_historyStore.unfinishedRecordings(m_configurationStore.keepAudioFiles());
    } catch (...) {
        const QString detail = describeError(std::current_exception());
        qWarning().noquote() << "could not look for unfinished recordings:" << detail;
        TovalitDebugLogger::log(QStringLiteral("history.unfinished_failed"), detail);
        co_return;
    }
    if (!alive)
        co_return;
    // The look may come with a history list of its own, which is published before anything is
    // filed.
    if (look.history)
        publishRecords(std::move(*look.history));
    int filed = 0;
    bool anyKept = false;
    // Recordings are filed one at a time, each awaited before the next.
    for (HistoryStore::UnfinishedRecording &recording : look.recordings) {
        const bool crashed = !recording.unsaved;
        const std::optional<bool> recordingKept =
            co_await fileUnfinishedRecording(std::move(recording));
        if (!alive)
            co_return;
        // Only crashed recordings that were filed are counted. Unsaved ones are filed too, but not
        // announced, since their words went to the clipboard at the time. With three recordings,
        // where one is unsaved and one fails to file, the notice counts 1.
        if (recordingKept && crashed) {
            ++filed;
            anyKept = anyKept || *recordingKept;
        }
    }
    if (filed > 0)
        m_host.showAppNotice(unfinishedNotice(filed, anyKept));
}

QCoro::Task<std::optional<bool>>
HistoryKeeper::fileUnfinishedRecording(HistoryStore::UnfinishedRecording recording) {
    const QPointer<HistoryKeeper> alive(this);
    // A recording the settings do not keep is recognised first, as a retry
    // would: once its record holds that text it may go.
    std::optional<QString> recognized;
    // When the settings keep audio, nothing is recognised, and the record keeps its recording for
    // a later retry.
    if (!m_configurationStore.keepAudioFiles())
        recognized = co_await recognizeUnfinishedRecording(recording);
    if (!alive)
        co_return std::nullopt;
    const TranscriptRecord record = unfinishedRecord(recording, recognized);
    // Any recognition result drops the recording under these settings, so this is false. Nothing
    // recognised keeps it, so this is true.
    const bool recordingKept = record.audioFileName.has_value();
    TovalitDebugLogger::log(
        QStringLiteral("history.unfinished_filed"),
        recording.audioFileName +
            QStringLiteral(" seconds=%1 words=%2 recognized=%3 unsaved=%4")
                .arg(recording.duration, 0, 'f', 1)
                .arg(recording.transcript.size())
                .arg(recognized ? QStringLiteral("yes") : QStringLiteral("no"),
                     recording.unsaved ? QStringLiteral("yes") : QStringLiteral("no")));
    std::exception_ptr failure;
    try {
        // Only `hold` is moved out; the fields read afterwards are untouched by the move.
        co_await file(record, std::move(recording.hold));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive)
        co_return std::nullopt;
    // Both this failure and a destroyed keeper give nothing, so the caller counts neither.
    if (failure) {
        // Still there, unnamed, with its note: the next start tries again.
        const QString detail = describeError(failure);
        qWarning().noquote() << "could not file" << recording.audioFileName << ":" << detail;
        TovalitDebugLogger::log(QStringLiteral("history.unfinished_failed"), detail);
        co_return std::nullopt;
    }
    co_return recordingKept;
}

// There are three outcomes: an empty string when there is no audio, nothing for meetings, failures
// and a missing configuration, and otherwise the recognised text.
QCoro::Task<std::optional<QString>>
HistoryKeeper::recognizeUnfinishedRecording(HistoryStore::UnfinishedRecording recording) {
    // A file without audio has nothing to give; a meeting runs too long
    // for whole-file recognition.
    if (!(recording.duration > 0))
        co_return QString();
    // Nothing means the recording is kept for a retry instead.
    if (recording.meeting)
        co_return std::nullopt;
    const QPointer<HistoryKeeper> alive(this);
    std::optional<QString> recognized;
    std::exception_ptr failure;
    try {
        recognized = co_await m_host.recognizeRecording(recording.path);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive)
        co_return std::nullopt;
    // Kept for the user to retry or delete: without a network or a
    // configuration the recording is all there is of the words.
    if (failure) {
        TovalitDebugLogger::log(QStringLiteral("history.unfinished_not_recognized"),
                                recording.audioFileName + QStringLiteral(": ") +
                                    describeError(failure));
    } else if (!recognized) {
        TovalitDebugLogger::log(QStringLiteral("history.unfinished_not_recognized"),
                                recording.audioFileName + QStringLiteral(": no configuration"));
    }
    // Nothing here makes unfinishedRecord keep the recording and add the retry hint.
    co_return recognized;
}

// With recognised "hello", the audio is discarded under the settings, the note has no retry hint
// but gains the re-recognised suffix, and the text becomes "hello". With a blank result, the
// earlier transcript stays and there is no suffix. With nothing, the recording is kept and the
// note has the retry hint.
TranscriptRecord HistoryKeeper::unfinishedRecord(const HistoryStore::UnfinishedRecording &recording,
                                                 const std::optional<QString> &recognized) const {
    std::optional<RecordingSessionOutput> output =
        RecordingSessionOutput{recording.path, recording.duration};
    QString text = recording.transcript;
    QString note;
    if (recognized) {
        output = persistedRecordingOutput(output);
        note = unfinishedNote(recording, false);
        if (!textkit::isBlank(*recognized)) {
            text = *recognized;
            note += QStringLiteral("，文字已由录音重新识别");
        }
    } else {
        note = unfinishedNote(recording, true);
    }
    // Text is passed as both transcript and raw, so rawTranscript is never set. The fresh id and
    // the system date are overridden below where known.
    TranscriptRecord record = failedRecord(output, text, text, note);
    // Named after its recording: a filing cut short between the transcript
    // file and the history file comes back from the former with its
    // recording, and is not filed twice. Dated when it was recorded.
    if (const std::optional<QUuid> id = HistoryStore::recordIDOfRecording(recording.audioFileName))
        record.id = *id;
    record.createdAt = recording.createdAt;
    return record;
}

// --- The retry's bookkeeping ----------------------------------------------------------

void HistoryKeeper::beginRetry(const QUuid &retriedID) {
    // Any earlier bookkeeping is replaced: no filed id yet, and no deletion asked for.
    m_retryInFlight = RetryInFlight{retriedID, std::nullopt, false};
}

void HistoryKeeper::noteRetryFiled(const QUuid &filedID) {
    // A filed id arriving with no retry in flight is dropped.
    if (m_retryInFlight)
        m_retryInFlight->filedID = filedID;
}

QCoro::Task<void> HistoryKeeper::finishRetry() {
    // Must follow beginRetry; the bookkeeping is taken and cleared here, whether or not a deletion
    // waits.
    const RetryInFlight retry = *std::exchange(m_retryInFlight, std::nullopt);
    if (retry.deletionRequested) {
        // The user's deletion, which waited for this retry: its record
        // goes too, and with both the recording they name.
        QList<QUuid> ids{retry.retriedID};
        // The filed id is there only if noteRetryFiled came before the finish.
        if (retry.filedID)
            ids.append(*retry.filedID);
        co_await removeRecords(ids);
    }
}

// --- What a recording leaves behind -------------------------------------------------

std::shared_ptr<RecordingHold> HistoryKeeper::holdRecording(const QString &fileName) {
    return m_historyStore.holdRecording(fileName);
}

QCoro::Task<std::optional<QString>> HistoryKeeper::audioFileURL(QString fileName) {
    return m_historyStore.audioFileURL(std::move(fileName));
}

// Unlike the other actions, this one lets a failed append propagate to its caller.
// fileUnfinishedRecording catches it.
QCoro::Task<void> HistoryKeeper::file(TranscriptRecord record,
                                      std::shared_ptr<RecordingHold> fileHold) {
    const QPointer<HistoryKeeper> alive(this);
    QList<TranscriptRecord> records =
        co_await m_historyStore.append(std::move(record), std::move(fileHold));
    if (alive)
        publishRecords(std::move(records));
}

std::optional<RecordingSessionOutput>
HistoryKeeper::persistedRecordingOutput(std::optional<RecordingSessionOutput> output) const {
    // The output is returned as it is when there is none, when it has no recording, or when the
    // settings keep audio.
    if (!output || !output->audioURL || m_configurationStore.keepAudioFiles())
        return output;
    // Deleted once the record is saved: should the disk refuse the record,
    // the next start files the recording instead.
    m_historyStore.discardOnceFiled(QFileInfo(*output->audioURL).fileName());
    // The returned output names no file, so the record built from it has no recording name.
    return RecordingSessionOutput{std::nullopt, output->duration};
}

TranscriptRecord HistoryKeeper::failedRecord(const std::optional<RecordingSessionOutput> &output,
                                             const QString &transcript,
                                             const QString &rawTranscript,
                                             const QString &message) const {
    // A blank transcript falls back to the raw one. With "  " and "hi", the text is "hi" and no
    // raw text is stored. With "Hi." and "hi", both are stored.
    QString text = textkit::trimmed(transcript);
    const QString raw = textkit::trimmed(rawTranscript);
    if (text.isEmpty())
        text = raw;
    TranscriptRecord record;
    record.id = QUuid::createUuid();
    record.createdAt = m_systemDate();
    // With no output, the duration is 0 and no recording is named.
    record.duration = output ? output->duration : 0.0;
    record.transcript = text;
    if (!raw.isEmpty() && raw != text)
        record.rawTranscript = raw;
    if (output && output->audioURL)
        record.audioFileName = QFileInfo(*output->audioURL).fileName();
    record.status = TranscriptRecordStatus::failed;
    record.note = message;
    return record;
}

void HistoryKeeper::keepWordsHeard(const QString &audioFileName, const QDateTime &startedAt,
                                   bool meeting, const QString &words,
                                   std::function<void(const QString &problem)> onNotKept) {
    m_historyStore.keepWordsHeard(audioFileName, startedAt, meeting, words, std::move(onNotKept));
}

void HistoryKeeper::markWordsUnsaved(const QString &audioFileName) {
    m_historyStore.markWordsUnsaved(audioFileName);
}

TranscriptRecord HistoryKeeper::storedVersion(const TranscriptRecord &record) const {
    // This is a linear search of the published records by id. A record that is not there is
    // returned as given.
    for (const TranscriptRecord &stored : m_host.records()) {
        if (stored.id == record.id)
            return stored;
    }
    return record;
}

} // namespace tovalit
