/*
 * Exercises the transcriber view model's history features against real files: retrying an archived
 * recording, deleting and clearing records, revealing their files, and coping with a history.json
 * that cannot be read or written. Each test plants records through the history store, scripts the
 * fake file recogniser, formatter, insertion runner and panel, builds the view model with
 * makeViewModel, and then checks both the published records and what the store holds on disk.
 * Gates and historyPause hold asynchronous work at a chosen step, so a clearing, a deletion or the
 * controller's teardown can land in the middle of a stop or a retry. waitUntil and settle let
 * event-loop work started by calls such as retryRecord run to its end before the checks.
 */
#include "services/history/history_file_codec.h"
#include "services/speech/vellup_audio_file_transcriber_error.h"
#include "tests/state/view_model_harness.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace tovalit {
namespace {

using namespace testing;

// Fixture that turns on useGateway for every test and adds two helpers: one plants an archived
// recording with its stored record, the other runs a retry and awaits it to the end.
class HistoryTest : public ViewModelTest {
protected:
    void SetUp() override { useGateway(); }

    // An archived recording and its record, as an earlier dictation left
    // them.
    TranscriptRecord archivedRecord(double duration = 12.0) {
        // The name is fixed, so every call writes the same recording file; a test that calls this
        // again after deleting or clearing gets the same file back.
        const QString name = QStringLiteral("0F6A6A4C-0000-4000-8000-000000000001.m4a");
        QFile file(history.recordingsDirectoryNow() + u'/' + name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("m4a");
        file.close();
        TranscriptRecord record;
        record.id = QUuid::createUuid();
        // Dated a day before the harness clock, so any record a test files afterwards at
        // time.now() is newer and comes before it in the list.
        record.createdAt = time.now().addDays(-1);
        record.duration = duration;
        record.transcript = QStringLiteral("旧的文本");
        record.audioFileName = name;
        // Stored as a failed dictation that still has its recording, which is what the retry tests
        // start from and compare later records against.
        record.status = TranscriptRecordStatus::failed;
        record.note = QStringLiteral("本次未产出可用文本，可使用归档录音重试");
        // Returns the store's first entry, which is this record when nothing newer is stored;
        // value(0) yields a default record if the list comes back empty.
        const QList<TranscriptRecord> stored = runTask(history.append(record));
        return stored.value(0);
    }

    // Awaits retryArchivedRecording directly, whereas retryRecord only starts the retry on the
    // event loop and the tests then wait for it with waitUntil or settle.
    void retry(const TranscriptRecord &record) {
        runTask(viewModel->retryArchivedRecording(record));
    }
};

TEST_F(HistoryTest, ARetryRecognisesTheArchivedRecordingAndFilesANewRecord) {
    const TranscriptRecord old = archivedRecord(12.0);
    // The recogniser's text and the formatter's differ by the final full stop, so the new record
    // must keep both transcript and rawTranscript.
    fileAnswers.fallback = QStringLiteral("重新识别的文本");
    formatterAnswers.fallback = QStringLiteral("重新识别的文本。");
    makeViewModel();
    runTask(viewModel->loadHistory());
    ASSERT_EQ(viewModel->records().size(), 1);
    // The history page's button starts the retry on the event loop.
    viewModel->retryRecord(old);
    // The retry ends after its record has gone to history learning.
    ASSERT_TRUE(waitUntil(
        [&] { return viewModel->records().size() == 2 && viewModel->lastResultMessage(); },
        "the retry"));

    // Exactly one upload, of the archived file by its full path under the recordings folder.
    ASSERT_EQ(fileCalls.size(), 1u);
    EXPECT_EQ(fileCalls[0].audioFile, history.recordingsDirectoryNow() + u'/' + *old.audioFileName);
    // Paired with the next test, where exactly 10 s gives shortCleanup, this places the switch to
    // mediumCleanup above 10 s and at or below 12 s.
    EXPECT_EQ(formatterCalls.at(0).task.asNatural()->stage, NaturalModeStage::mediumCleanup)
        << "a 12 s recording";
    EXPECT_EQ(insertionCalls.at(0).text, QStringLiteral("重新识别的文本。"));
    // The panel's first step is the retry's own thinking label, before any of the ordinary
    // delivery steps.
    EXPECT_EQ(panel->calls().first(), QStringLiteral("thinking 重新转写"));
    EXPECT_TRUE(panel->calls().contains(QStringLiteral("thinking 准备插入")))
        << "a retry shows every step";

    ASSERT_EQ(viewModel->records().size(), 2);
    const TranscriptRecord fresh = viewModel->records().value(0);
    // The old record at index 1 is unchanged, so a retry files a new record rather than editing
    // the one retried.
    EXPECT_EQ(viewModel->records().value(1), old) << "the retried record stays as it was";
    EXPECT_NE(fresh.id, old.id);
    // The new record names the same recording as the old one, so after a retry one file belongs to
    // two records; the clearing and deletion tests below depend on this.
    EXPECT_EQ(fresh.audioFileName, old.audioFileName);
    EXPECT_DOUBLE_EQ(fresh.duration, 12.0);
    EXPECT_EQ(fresh.transcript, QStringLiteral("重新识别的文本。"));
    EXPECT_EQ(fresh.rawTranscript, QStringLiteral("重新识别的文本"));
    EXPECT_EQ(fresh.status, TranscriptRecordStatus::completed);
    EXPECT_EQ(fresh.note, QStringLiteral("已重新上传归档录音并完成转写；已插入"));
    EXPECT_EQ(viewModel->lastResultMessage(), fresh.note);
    EXPECT_EQ(viewModel->recordingState(), RecordingState::idle());
}

TEST_F(HistoryTest, ARetryWithoutDeliveryOrNotesSaysOnlyThatItRanAgain) {
    const TranscriptRecord old = archivedRecord(10.0);
    // With automatic insertion and copying both off there is nothing to report about delivery, so
    // the note loses its "；已插入" suffix.
    store->setAutoInsertIntoFocusedInput(false);
    store->setAutoCopyFinalText(false);
    fileAnswers.fallback = QStringLiteral("一模一样");
    formatterAnswers.fallback = QStringLiteral("一模一样");
    makeViewModel();
    retry(old);
    const TranscriptRecord fresh = viewModel->records().value(0);
    EXPECT_EQ(fresh.note, QStringLiteral("已重新上传归档录音并完成转写"));
    // Formatter output identical to the recognised text leaves rawTranscript empty instead of
    // storing the same text twice.
    EXPECT_EQ(fresh.rawTranscript, std::nullopt) << "heard and delivered text are the same";
    EXPECT_EQ(formatterCalls.at(0).task.asNatural()->stage, NaturalModeStage::shortCleanup)
        << "exactly 10 s is short";
}

TEST_F(HistoryTest, ARetryIsRefusedWhileBusyAndWithoutARecording) {
    const TranscriptRecord old = archivedRecord();
    makeViewModel();
    // While a recording runs, retryRecord does nothing: no upload and the state stays recording.
    startRecording();
    viewModel->retryRecord(old);
    settle();
    EXPECT_TRUE(fileCalls.empty());
    EXPECT_EQ(viewModel->recordingState(), RecordingState::recording());
    // Cancelling ends that recording so the refusals below start from an idle view model.
    panel->onCancel();
    settle();

    // A record without a recording file is refused with a failed state naming that.
    TranscriptRecord withoutAudio = old;
    withoutAudio.audioFileName.reset();
    viewModel->retryRecord(withoutAudio);
    settle();
    EXPECT_EQ(viewModel->recordingState(),
              RecordingState::failed(QStringLiteral("这条记录没有可重试的录音文件。")));
    TranscriptRecord outsideTheFolder = old;
    // A name with a parent-directory step is handled like no file at all: the same failed message,
    // no panel call and no upload.
    outsideTheFolder.audioFileName = QStringLiteral("../secret.m4a");
    // Cleared so the emptiness check afterwards sees only calls made by this retry.
    panel->clear();
    viewModel->retryRecord(outsideTheFolder);
    settle();
    EXPECT_EQ(viewModel->recordingState(),
              RecordingState::failed(QStringLiteral("这条记录没有可重试的录音文件。")));
    EXPECT_TRUE(panel->calls().isEmpty());
    EXPECT_TRUE(fileCalls.empty());

    // No speech configuration: nothing is written.
    gateway->defaultSpeech.reset();
    // Without a speech configuration the retry fails before anything is filed: the panel hides and
    // the store still holds only the archived record.
    retry(old);
    EXPECT_EQ(viewModel->recordingState(),
              RecordingState::failed(QStringLiteral("Vellup ASR 配置不可用，暂时无法重试。")));
    EXPECT_EQ(panel->last(), QStringLiteral("hide"));
    EXPECT_EQ(runTask(history.loadRecords()).size(), 1);
}

TEST_F(HistoryTest, AFailedRetryIsFiledAsAFailedRecordAfterOneSessionRecovery) {
    const TranscriptRecord old = archivedRecord();
    const VellupAudioFileTranscriberError rejected =
        VellupAudioFileTranscriberError::requestFailed(401, QStringLiteral("invalid_token"));
    // Two scripted 401 rejections: the first makes the view model invalidate the session and
    // upload again, the second ends the retry.
    fileAnswers.script = {errorOf(rejected), errorOf(rejected)};
    makeViewModel();
    runTask(viewModel->loadHistory());
    retry(old);

    // One invalidation and two uploads show that the session is recovered once and not again.
    EXPECT_EQ(gateway->invalidations, 1);
    EXPECT_EQ(fileCalls.size(), 2u);
    // The message is the fixed prefix followed by the error's localizedDescription; the same text
    // becomes the state, lastResultMessage and the failed record's note.
    const QString message = QStringLiteral("重试失败：本地 Gateway 会话已自动重连但仍未恢复：") +
                            rejected.localizedDescription();
    EXPECT_EQ(viewModel->recordingState(), RecordingState::failed(message));
    EXPECT_EQ(viewModel->lastResultMessage(), message);
    EXPECT_EQ(panel->last(), QStringLiteral("hide"));
    ASSERT_EQ(viewModel->records().size(), 2);
    const TranscriptRecord failed = viewModel->records().value(0);
    EXPECT_EQ(failed.status, TranscriptRecordStatus::failed);
    EXPECT_EQ(failed.note, message);
    // Nothing new was recognised, so the failed record carries the old transcript and keeps no
    // separate raw transcript.
    EXPECT_EQ(failed.transcript, old.transcript) << "nothing new was recognised";
    EXPECT_EQ(failed.rawTranscript, std::nullopt) << "the same text is not kept twice";
    EXPECT_EQ(failed.audioFileName, old.audioFileName);
    EXPECT_DOUBLE_EQ(failed.duration, old.duration);
    EXPECT_TRUE(insertionCalls.empty());
}

TEST_F(HistoryTest, DeletingClearingAndShowingFiles) {
    const TranscriptRecord old = archivedRecord();
    makeViewModel();
    runTask(viewModel->loadHistory());
    ASSERT_EQ(viewModel->records().size(), 1);

    // Each looks its file up on its own; the two may end in either order.
    viewModel->revealAudioFile(old);
    viewModel->revealTranscriptFile(old);
    ASSERT_TRUE(waitUntil([&] { return fileViewer->revealed().size() == 2; }, "both files"));
    QList<QStringList> revealed = fileViewer->revealed();
    // Sorting gives a fixed order for the checks; the test expects the recording's path to sort
    // before the transcript file's.
    std::sort(revealed.begin(), revealed.end());
    EXPECT_EQ(revealed[0],
              QStringList{history.recordingsDirectoryNow() + u'/' + *old.audioFileName});
    // archivedRecord never sets transcriptFileName, so this is the name the store assigned when
    // the record was appended; only the path's end is checked.
    EXPECT_TRUE(revealed[1].value(0).endsWith(*old.transcriptFileName));
    TranscriptRecord noFiles = old;
    noFiles.audioFileName.reset();
    // A path instead of a plain file name, together with no audio name, means neither reveal
    // reaches the file viewer, so the count stays at 2.
    noFiles.transcriptFileName = QStringLiteral("../../etc/passwd");
    viewModel->revealAudioFile(noFiles);
    viewModel->revealTranscriptFile(noFiles);
    settle();
    EXPECT_EQ(fileViewer->revealed().size(), 2) << "no file, or no plain file name: nothing shown";

    // Deleting the only record that names the recording also removes the recording file.
    viewModel->deleteRecord(old);
    ASSERT_TRUE(waitUntil([&] { return viewModel->records().isEmpty(); }, "the deletion"));
    EXPECT_TRUE(recordingFiles().isEmpty());

    archivedRecord();
    runTask(viewModel->loadHistory());
    ASSERT_EQ(viewModel->records().size(), 1);
    // Clearing empties both the published list and what the store loads from disk.
    viewModel->clearHistory();
    ASSERT_TRUE(waitUntil([&] { return viewModel->records().isEmpty(); }, "the clearing"));
    EXPECT_TRUE(runTask(history.loadRecords()).isEmpty());
}

TEST_F(HistoryTest, ClearingTheHistorySparesTheRecordingsOfWorkStillUnderWay) {
    archivedRecord();
    // The live recogniser hears nothing, so every stop recognises its file.
    defaultTranscriberScript.finishText = QString();
    fileAnswers.fallback = QStringLiteral("从录音识别的文本");
    makeViewModel();
    runTask(viewModel->loadHistory());
    // Waits until the store itself is empty, then settles so any work the clearing set off has
    // finished before the next check.
    const auto clearHistory = [&] {
        viewModel->clearHistory();
        ASSERT_TRUE(
            waitUntil([&] { return runTask(history.loadRecords()).isEmpty(); }, "the clearing"));
        settle();
    };
    // Maps a record to its recording path; a record without a file name yields the folder path,
    // which the existence checks would not treat as a recording.
    const auto recordingOf = [&](const TranscriptRecord &record) -> QString {
        return history.recordingsDirectoryNow() + u'/' + record.audioFileName.value_or(QString());
    };

    // Cleared while the microphone records: the archive goes, the running
    // recording stays and ends up in the new record.
    captureClock = 100.0;
    startRecording();
    feed(1);
    // Two files: the archived recording and the one being captured.
    ASSERT_EQ(recordingFiles().size(), 2);
    clearHistory();
    ASSERT_EQ(recordingFiles().size(), 1) << "only the recording in progress is left";
    captureClock = 103.0;
    stopRecording();
    ASSERT_EQ(viewModel->recordingState(), RecordingState::idle());
    ASSERT_EQ(fileCalls.size(), 1u);
    // The recording in progress survived the clearing and was still there when the stop uploaded
    // it.
    EXPECT_TRUE(QFileInfo::exists(fileCalls[0].audioFile));
    const TranscriptRecord recorded = lastRecord();
    EXPECT_TRUE(QFileInfo::exists(recordingOf(recorded)))
        << "the record names a file that is there";

    // Cleared while a stop recognises its recording.
    fileAnswers.gate = std::make_shared<Gate>();
    captureClock = 200.0;
    startRecording();
    captureClock = 203.0;
    time.advance(2.0);
    // onFinish starts the stop from the panel without awaiting it, unlike stopRecording.
    panel->onFinish();
    ASSERT_TRUE(waitUntil([&] { return fileCalls.size() == 2u; }, "the stop's recognition"));
    clearHistory();
    // The previous dictation already had its record, so clearing took its recording with it.
    EXPECT_FALSE(QFileInfo::exists(recordingOf(recorded))) << "a finished dictation is history";
    fileAnswers.gate->open();
    ASSERT_TRUE(waitUntil([&] { return viewModel->recordingState() == RecordingState::idle(); },
                          "the stop"));
    const TranscriptRecord stopped = lastRecord();
    // The one stored record is the stop's, filed after the clearing, and its recording is still
    // there.
    ASSERT_EQ(runTask(history.loadRecords()).size(), 1);
    EXPECT_TRUE(QFileInfo::exists(recordingOf(stopped)));

    // Cleared while a retry recognises the recording again: the retried
    // record goes, its recording stays with the retry's new record.
    fileAnswers.gate = std::make_shared<Gate>();
    viewModel->retryRecord(stopped);
    ASSERT_TRUE(waitUntil([&] { return fileCalls.size() == 3u; }, "the retry's recognition"));
    clearHistory();
    fileAnswers.gate->open();
    ASSERT_TRUE(waitUntil([&] { return viewModel->recordingState() == RecordingState::idle(); },
                          "the retry"));
    const QList<TranscriptRecord> afterRetry = runTask(history.loadRecords());
    ASSERT_EQ(afterRetry.size(), 1);
    EXPECT_EQ(afterRetry[0].audioFileName, stopped.audioFileName);
    EXPECT_TRUE(QFileInfo::exists(recordingOf(afterRetry[0])));

    // Once their records exist, clearing takes the recordings with them.
    clearHistory();
    EXPECT_TRUE(recordingFiles().isEmpty());
}

TEST_F(HistoryTest, RecordsDeletedJustBeforeAStopOrARetryStayDeleted) {
    const TranscriptRecord old = archivedRecord();
    // Builds a completed 2 s record with no files, dated the given minutes back; both are newer
    // than the day-old archived record, with second the newer of the two.
    const auto plainRecord = [&](const QString &text, int minutesAgo) {
        const TranscriptRecord record{QUuid::createUuid(),
                                      time.now().addSecs(-60 * minutesAgo),
                                      2.0,
                                      text,
                                      std::nullopt,
                                      std::nullopt,
                                      std::nullopt,
                                      TranscriptRecordStatus::completed,
                                      std::nullopt};
        runTask(history.append(record));
        return record;
    };
    const TranscriptRecord first = plainRecord(QStringLiteral("先删的"), 5);
    const TranscriptRecord second = plainRecord(QStringLiteral("后删的"), 4);
    defaultTranscriberScript.finishText = QStringLiteral("新的一段");
    fileAnswers.fallback = QStringLiteral("重新识别的文本");
    makeViewModel();
    runTask(viewModel->loadHistory());
    ASSERT_EQ(viewModel->records().size(), 3);

    const auto storedIDs = [&] {
        QList<QUuid> ids;
        for (const TranscriptRecord &record : runTask(history.loadRecords()))
            ids << record.id;
        return ids;
    };
    // A deletion the store has carried out whose answer has not reached the
    // list yet: the stop's record joins what the store holds.
    startRecording();
    // Deleted through the store directly, so the view model's list still shows the record when the
    // stop files its own.
    runTask(history.deleteRecord(first.id));
    stopRecording();
    ASSERT_EQ(viewModel->recordingState(), RecordingState::idle());
    EXPECT_FALSE(storedIDs().contains(first.id));
    // After the stop the list holds the archived record, second and the new one; first is not
    // brought back.
    EXPECT_EQ(viewModel->records().size(), 3) << "the old record, the later one and the new one";

    // The same for a retry.
    runTask(history.deleteRecord(second.id));
    retry(old);
    ASSERT_EQ(viewModel->recordingState(), RecordingState::idle());
    EXPECT_FALSE(storedIDs().contains(second.id));
    EXPECT_EQ(viewModel->records().size(), 3) << "the retried record, the stop's and the retry's";
}

TEST_F(HistoryTest, DeletingARecordDuringItsRetryTakesTheRetrysRecordAndTheRecordingToo) {
    const TranscriptRecord old = archivedRecord();
    fileAnswers.fallback = QStringLiteral("重新识别的文本");
    // The gate holds the retry's upload so the deletion arrives while the recording is being read.
    fileAnswers.gate = std::make_shared<Gate>();
    makeViewModel();
    runTask(viewModel->loadHistory());
    viewModel->retryRecord(old);
    ASSERT_TRUE(waitUntil([&] { return fileCalls.size() == 1u; }, "the retry's recognition"));

    viewModel->deleteRecord(old);
    settle();
    // The retry still needs the file, so the deletion leaves it in place for now.
    EXPECT_EQ(recordingFiles(), QStringList{*old.audioFileName}) << "the retry still reads it";
    fileAnswers.gate->open();
    // Once the retry ends, its new record, which names the deleted record's recording, goes too,
    // and the file with it.
    ASSERT_TRUE(waitUntil(
        [&] {
            return viewModel->recordingState() == RecordingState::idle() &&
                   viewModel->records().isEmpty();
        },
        "the retry, then the deletion"));
    EXPECT_TRUE(runTask(history.loadRecords()).isEmpty());
    EXPECT_TRUE(recordingFiles().isEmpty());
}

TEST_F(HistoryTest, AControllerThatGoesWhileARetryWaitsLeavesTheRetryToEndUnheard) {
    const TranscriptRecord old = archivedRecord();
    fileAnswers.fallback = QStringLiteral("重新识别的文本");
    formatterAnswers.fallback = QStringLiteral("重新识别的文本。");

    // The delivery waits for the focused input past the application's end:
    // the retry then files nothing and tells nobody.
    const auto insertion = std::make_shared<Gate>();
    // Replaces the insertion runner with one that logs the call and answers insertedDirectly only
    // once the gate opens.
    adjustDependencies = [this, insertion](TranscriberViewModel::Dependencies &d) {
        d.insertionRunner =
            [this, insertion](QString text, std::optional<ActiveInteractionContext> context,
                              ObservedInsertionEditCallback, std::unique_ptr<ClipboardHeadStart>) {
                insertionCalls.push_back({text, context});
                return answerAfter<InsertionResult>(InsertionResult::insertedDirectly, insertion);
            };
    };
    makeViewModel();
    viewModel->retryRecord(old);
    ASSERT_TRUE(waitUntil([&] { return insertionCalls.size() == 1u; }, "the retry's delivery"));
    // Destroying the view model while the delivery waits: after the gate opens, the retry files
    // nothing, so only the archived record remains.
    viewModel.reset();
    insertion->open();
    settle();
    EXPECT_EQ(runTask(history.loadRecords()).size(), 1);

    // The retry's record, then a failed retry's, on their way into the
    // store when the controller goes: the store files them all the same.
    adjustDependencies = nullptr;
    const TextError dropped(QStringLiteral("连接已断开"));
    for (const bool recognitionFails : {false, true}) {
        // Later records come first.
        time.advance(60.0);
        if (recognitionFails)
            fileAnswers.script = {errorOf(dropped), errorOf(dropped)};
        makeViewModel();
        // arm stops the store at its next save; the view model is destroyed while the save waits,
        // and resume lets the save finish.
        historyPause.arm();
        viewModel->retryRecord(old);
        ASSERT_TRUE(waitUntil([&] { return historyPause.reached(); }, "the retry's save"));
        viewModel.reset();
        historyPause.resume();
        settle();
    }
    const QList<TranscriptRecord> stored = runTask(history.loadRecords());
    // Archived record plus both retries' records, newest first: the failed retry's, then the
    // completed one's.
    ASSERT_EQ(stored.size(), 3);
    EXPECT_EQ(stored[0].status, TranscriptRecordStatus::failed);
    EXPECT_EQ(stored[1].status, TranscriptRecordStatus::completed);
    // Both new records name the archived recording, so the file is still the only one there.
    EXPECT_EQ(recordingFiles(), QStringList{*old.audioFileName});
}

TEST_F(HistoryTest, ARecordingStaysHeldFromARefusedSaveOfItsRecordToTheNextAttempt) {
    defaultTranscriberScript.finishText = QStringLiteral("说完的话");
    formatterAnswers.fallback = QStringLiteral("说完的话。");
    makeViewModel();
    // Leaves a 3 s recording running so the stop below has something to save.
    ASSERT_NO_FATAL_FAILURE(recordWithoutStopping(3.0));

    // The store stops in the stop's save, after reading the history: the
    // save will fail (a folder has taken history.json's place), and the
    // user clears the history meanwhile, which sets that folder aside.
    QCoro::Task<void> stopping = stopUntilTheSave();
    ASSERT_TRUE(historyPause.reached());
    // A folder where history.json should be makes that save fail.
    ASSERT_TRUE(QDir().mkpath(dataFolder() + QStringLiteral("/history.json")));
    // The clearing starts while the save is paused; the existing comment says it moves the folder
    // aside.
    QCoro::Task<void> cleared = history.clearAllRecords();
    historyPause.resume();
    // The stop runs to its end before the clearing is awaited.
    runTask(std::move(stopping));
    runTask(std::move(cleared));

    // The stop ends failed, yet its second attempt filed the failed record, and the recording that
    // record names survived the clearing between the attempts.
    ASSERT_EQ(viewModel->recordingState().kind(), RecordingState::Case::failed);
    const QList<TranscriptRecord> stored = runTask(history.loadRecords());
    ASSERT_EQ(stored.size(), 1) << "the second attempt saved the failed record";
    ASSERT_TRUE(stored[0].audioFileName.has_value());
    EXPECT_EQ(recordingFiles(), QStringList{*stored[0].audioFileName})
        << "the clearing between the attempts left the recording the record names";
}

TEST_F(HistoryTest, AHistoryFailureDuringARecordingIsAToastAndTheRecordingStillEnds) {
    const TranscriptRecord old = archivedRecord();
    defaultTranscriberScript.finishText = QStringLiteral("说完的话");
    formatterAnswers.fallback = QStringLiteral("说完的话。");
    makeViewModel();
    runTask(viewModel->loadHistory());
    startRecording();

    // history.json cannot be read: a reload and a delete both fail while
    // the user is dictating.
    const QString historyFile = dataFolder() + QStringLiteral("/history.json");
    QFile::remove(historyFile);
    ASSERT_TRUE(QDir().mkpath(historyFile));
    // While a recording runs, a failed load shows an error toast instead of failing the recording
    // state, unlike the idle load in the last test.
    runTask(viewModel->loadHistory());
    ASSERT_TRUE(viewModel->appToast().has_value());
    EXPECT_TRUE(viewModel->appToast()->message.startsWith(QStringLiteral("历史记录加载失败：")));
    EXPECT_TRUE(viewModel->appToast()->isError);
    // The failed deletion gets its own toast, the recording keeps going and the list is unchanged.
    viewModel->deleteRecord(old);
    ASSERT_TRUE(waitUntil(
        [&] {
            return viewModel->appToast() &&
                   viewModel->appToast()->message.startsWith(QStringLiteral("删除历史失败："));
        },
        "the failed deletion"));
    EXPECT_EQ(viewModel->recordingState(), RecordingState::recording());
    EXPECT_EQ(viewModel->records().size(), 1) << "the list stays as it was";

    // The next press stops the recording and delivers what was said.
    ASSERT_TRUE(QDir().rmdir(historyFile));
    stopRecording();
    EXPECT_EQ(viewModel->recordingState(), RecordingState::idle());
    EXPECT_FALSE(capture->isRecording()) << "the microphone is off";
    ASSERT_EQ(insertionCalls.size(), 1u);
    EXPECT_EQ(insertionCalls[0].text, QStringLiteral("说完的话。"));
    // The newest record is the one the stop delivered.
    EXPECT_EQ(viewModel->records().value(0).transcript, QStringLiteral("说完的话。"));
}

TEST_F(HistoryTest, RecordsReadWhoseTidiedListCannotBeWrittenBackAreShown) {
    // A valid history.json out of order: the load writes the list back.
    TranscriptRecord older = archivedRecord();
    // A copy of the archived record, one minute newer and without a transcript file name.
    TranscriptRecord newer = older;
    newer.id = QUuid::createUuid();
    newer.createdAt = older.createdAt.addSecs(60);
    newer.transcriptFileName.reset();
    const QList<TranscriptRecord> stored = runTask(history.append(newer));
    ASSERT_EQ(stored.size(), 2);
    const QString historyFile = dataFolder() + QStringLiteral("/history.json");
    // It names no transcript file for one record, nor does a journal: the
    // load reads that file, and the store stops there.
    TranscriptRecord unnamed = stored[0];
    unnamed.transcriptFileName.reset();
    // With the journal gone, history.json is all the store has to go on when it loads.
    QFile::remove(dataFolder() + QStringLiteral("/history.journal"));
    QFile reversed(historyFile);
    ASSERT_TRUE(reversed.open(QIODevice::WriteOnly));
    // Written oldest first, so the load has to reorder the list and write it back.
    reversed.write(HistoryFileCodec::encode({stored[1], unnamed}));
    reversed.close();
    makeViewModel();

    // The write-back fails: history.json becomes a folder once it is read,
    // as the disk fills up.
    historyPause.arm();
    QCoro::Task<void> loading = viewModel->loadHistory();
    ASSERT_TRUE(waitUntil([&] { return historyPause.reached(); }, "the load's rebuild"));
    ASSERT_TRUE(QFile::remove(historyFile));
    ASSERT_TRUE(QDir().mkpath(historyFile));
    historyPause.resume();
    runTask(std::move(loading));

    // The list is shown as stored, newest first, despite the failed write-back, with no failed
    // state and no toast.
    EXPECT_EQ(viewModel->records(), stored);
    EXPECT_EQ(viewModel->recordingState(), RecordingState::idle())
        << viewModel->recordingState().failureMessage().toStdString();
    EXPECT_FALSE(viewModel->appToast().has_value());
}

TEST_F(HistoryTest, AnUnreadableHistoryFailsTheLoadAndADamagedOneIsRebuiltAndTheUserToldOnce) {
    const TranscriptRecord old = archivedRecord();
    const QString historyFile = dataFolder() + QStringLiteral("/history.json");
    // Keeps the bytes of the valid history so half of them can be written back later.
    const QByteArray written = [&] {
        QFile file(historyFile);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }();
    ASSERT_TRUE(QFile::remove(historyFile));
    // A folder in its place cannot be read: the load fails and leaves it.
    ASSERT_TRUE(QDir().mkpath(historyFile));
    makeViewModel();
    runTask(viewModel->loadHistory());
    ASSERT_EQ(viewModel->recordingState().kind(), RecordingState::Case::failed);
    EXPECT_TRUE(viewModel->recordingState().failureMessage().startsWith(
        QStringLiteral("历史记录加载失败：")));
    EXPECT_TRUE(viewModel->records().isEmpty());
    EXPECT_TRUE(QFileInfo(historyFile).isDir());
    EXPECT_FALSE(viewModel->appToast().has_value());

    // Cut off half-way, as a copy that stopped: the transcript files bring
    // the record back, the user learns where the damaged file went, and the
    // next dictation is recorded as any other.
    ASSERT_TRUE(QDir().rmdir(historyFile));
    QFile truncated(historyFile);
    ASSERT_TRUE(truncated.open(QIODevice::WriteOnly));
    // Keeps the first half of the bytes; for a 400-byte file that is 200 bytes, which cuts the
    // file off mid-way.
    truncated.write(written.left(written.size() / 2));
    truncated.close();
    runTask(viewModel->loadHistory());
    ASSERT_EQ(viewModel->records().size(), 1);
    EXPECT_EQ(viewModel->records()[0].id, old.id);
    // The damaged file is renamed to a history.json.unreadable-* name; the toast ends with "："
    // followed by that name.
    const QStringList aside =
        QDir(dataFolder()).entryList({QStringLiteral("history.json.unreadable-*")});
    ASSERT_EQ(aside.size(), 1);
    ASSERT_TRUE(viewModel->appToast().has_value());
    const AppToastState toast = *viewModel->appToast();
    EXPECT_TRUE(toast.isError);
    EXPECT_TRUE(toast.message.startsWith(QStringLiteral("历史记录文件无法解析")))
        << toast.message.toStdString();
    EXPECT_TRUE(toast.message.endsWith(u'：' + aside[0]))
        << toast.message.toStdString();

    // A later dictation is saved normally, giving two stored records, and the toast is neither
    // replaced nor repeated.
    dictate(QStringLiteral("新的一段"));
    EXPECT_EQ(viewModel->recordingState(), RecordingState::idle());
    EXPECT_EQ(runTask(history.loadRecords()).size(), 2);
    EXPECT_EQ(viewModel->appToast(), toast) << "told once";
}

} // namespace
} // namespace tovalit
