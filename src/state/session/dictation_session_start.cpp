// Starting and cancelling a recording.

#include "services/permissions/remote_desktop_keyboard_access.h"
#include "services/settings/app_configuration_store.h"
#include "services/settings/tovalit_debug_logger.h"
#include "state/session/dictation_session.h"
#include "state/session/dictation_session_host.h"
#include "state/session/live_audio_buffer_relay.h"
#include "state/session/recording_session_cancelled_error.h"
#include "state/shared/floating_panel_coordinating.h"
#include "state/shared/gateway_session_recovery.h"
#include "support/gui_thread.h"
#include "support/uuid_text.h"

#include <QPointer>

namespace tovalit {

// Publishes the requesting state and clears the last recording's texts, levels, note and meeting,
// then has the gateway recovery run startLiveTranscriber with a speech configuration; the state
// becomes recording only inside handleRecordingDidStart, so a start that throws or gets no
// configuration ends here as a failed state with the start undone.
QCoro::Task<void> DictationSession::startRecording() {
    m_floatingPanelCoordinator->hide();
    // Set before the first wait: a second press during the start is ignored.
    m_host.setRecordingState(RecordingState::requestingPermission());
    m_host.setLiveTranscript(QString());
    m_host.setFinalTranscript(QString());
    m_host.setWaveformLevels(idleWaveformLevels());
    m_host.setLastResultMessage(std::nullopt);
    m_engineStatusNote.reset();
    m_host.resetMeetingSession();
    // Every callback wired below carries this id, and each handler drops what arrives once another
    // id has become current.
    const QUuid sessionID = prepareNewSession();

    // The application may quit while the start waits for the gateway or
    // the recogniser: nothing is then left to start for.
    const QPointer<DictationSession> self(this);
    SpeechOperation<std::shared_ptr<LiveTranscriber>> start =
        [this, sessionID](VellupSpeechConfiguration c) {
            return startLiveTranscriber(std::move(c), sessionID);
        };
    SpeechResult<std::shared_ptr<LiveTranscriber>> started;
    std::exception_ptr failure;
    try {
        // An empty result, with no exception, is taken as no configuration being available.
        started = co_await m_gatewayRecovery.performSpeechOperation(std::move(start));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        // The inner undo in startLiveTranscriber keeps the session context; only this outer
        // failure clears it as well.
        cleanupFailedRecordingStartup(true);
        m_host.setRecordingState(
            RecordingState::failed(m_gatewayRecovery.presentableFailureMessage(failure)));
        co_return;
    }
    if (!started) {
        cleanupFailedRecordingStartup(true);
        m_host.setRecordingState(RecordingState::failed(
            QStringLiteral("Vellup ASR 配置不可用，请联系开发处理内置凭证。")));
        co_return;
    }
    // Passing false leaves out the recovered suffix that a rebuilt stream gets.
    refreshLiveEngineStatusNote(*started->value, false);
    presentRecordingHUD();
}

// Builds the recogniser and begins the recording with it; on any failure it cancels the recogniser
// it made and undoes the start without clearing the session context, then rethrows so the gateway
// recovery sees the failure.
QCoro::Task<std::shared_ptr<LiveTranscriber>>
DictationSession::startLiveTranscriber(VellupSpeechConfiguration configuration, QUuid sessionID) {
    std::shared_ptr<LiveTranscriber> transcriber =
        makeStreamingTranscriber(std::move(configuration), sessionID);
    const QPointer<DictationSession> self(this);
    std::exception_ptr failure;
    try {
        co_await beginRecording(transcriber, sessionID);
    } catch (...) {
        failure = std::current_exception();
    }
    // Covers a recogniser whose own start threw, which beginRecording leaves running; one that
    // failed later is cancelled twice.
    if (failure) {
        transcriber->cancel();
        if (self)
            cleanupFailedRecordingStartup(false);
        std::rethrow_exception(failure);
    }
    co_return transcriber;
}

// Shared by the first start and by a replacement after a broken stream, so both get the same
// lexicon and callbacks tied to sessionID.
std::shared_ptr<LiveTranscriber>
DictationSession::makeStreamingTranscriber(VellupSpeechConfiguration configuration,
                                           QUuid sessionID) {
    std::shared_ptr<LiveTranscriber> transcriber =
        m_liveTranscriberFactory(std::move(configuration), m_host.compiledSpeechLexicon());
    configureLiveTranscriber(transcriber, sessionID);
    return transcriber;
}

QCoro::Task<void> DictationSession::beginRecording(std::shared_ptr<LiveTranscriber> transcriber,
                                                   QUuid sessionID) {
    m_transcriber = transcriber;
    m_liveAudioBufferRelay->reset();
    // No replay here: the relay was just reset, while a recovery passes true to replay the audio
    // buffered during the break.
    m_liveAudioBufferRelay->setTranscriber(transcriber, false);
    m_liveTranscriptAccumulator.reset();
    configureLiveTranscriber(transcriber, sessionID);
    const QPointer<DictationSession> self(this);
    // A failing start is the caller's to undo.
    co_await transcriber->start();
    if (!self)
        co_return;

    // The capture thread touches the relay only, never the session.
    std::weak_ptr<LiveAudioBufferRelay> relay = m_liveAudioBufferRelay;
    // Buffers go to the relay, which feeds the current recogniser or holds them while a broken
    // stream is rebuilt; once the relay is gone they are dropped.
    m_audioCaptureService->setOnBuffer([relay](const PcmBuffer &buffer, const AudioTime &) {
        if (const auto target = relay.lock())
            target->append(buffer);
    });
    m_audioCaptureService->setOnLevels([self, sessionID](const QList<double> &levels) {
        postToGuiThread([self, sessionID, levels] {
            if (self)
                self->handleLiveLevels(levels, sessionID);
        });
    });
    // handleRecordingNotSaved reports only the first problem of the current session and ignores
    // the rest.
    m_audioCaptureService->setOnWriteFailure([self, sessionID](const QString &problem) {
        if (self)
            self->handleRecordingNotSaved(problem, sessionID);
    });

    std::exception_ptr failure;
    // Tells a capture that started and was then overtaken, whose microphone must be closed, from
    // one whose start threw.
    bool captureStarted = false;
    try {
        co_await m_audioCaptureService->start();
        captureStarted = true;
        // Another session became current during the wait; throwing sends this start through the
        // same undo as a failed capture.
        if (self && !isCurrentSession(sessionID))
            throw RecordingSessionCancelledError();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        detachCaptureCallbacks();
        // A microphone left open by an overtaken start would keep recording
        // with nobody listening and refuse the next start.
        if (captureStarted)
            m_audioCaptureService->stop(false);
        // Undoes everything beginRecording set up before rethrowing, so a later start finds no
        // recogniser, backlog or partial text left over.
        m_host.setWaveformLevels(idleWaveformLevels());
        transcriber->cancel();
        m_transcriber.reset();
        m_liveAudioBufferRelay->reset();
        m_liveTranscriptAccumulator.reset();
        std::rethrow_exception(failure);
    }
    handleRecordingDidStart(m_currentDate());
}

void DictationSession::handleRecordingDidStart(QDateTime startedAt) {
    // Set before keepWordsHeard, which does nothing without a start time.
    m_recordingStartedAt = std::move(startedAt);
    m_recordingStartedUptime = m_uptime();
    // Marks the recording as one on its way to a record, before any word:
    // only a recording so marked is filed as cut off at the next start.
    keepWordsHeard(m_audioCaptureService->currentRecordingFileName(), QString(), true);
    // Cleared so the first partial text is kept at once instead of waiting wordsKeptEverySeconds
    // after the empty mark.
    m_wordsLastKeptAt.reset();
    // Only from here on do level updates show the panel and a stream break count as an
    // interruption.
    m_host.setRecordingState(RecordingState::recording());
    m_host.scheduleMeetingThreshold();
    QPointer<DictationSession> self(this);
    const QUuid sessionID = m_activeRecordingSessionID;
    // Runs apart from the start, so the recording does not wait for the focused application to be
    // read.
    spawn(
        this,
        [self, sessionID]() -> QCoro::Task<void> {
            if (self)
                co_await self->primeInteractionContext(sessionID);
            // Only once the context is read: the desktop's window takes the
            // keyboard focus, and the capture would see that window.
            if (self && self->m_remoteDesktopKeyboard)
                self->m_remoteDesktopKeyboard->requestIfNeeded();
        },
        QStringLiteral("context priming"));
}

// The delivery's mutex keeps context reads from overlapping; the session is checked after each
// wait, because a stop or a new start may have come meanwhile.
QCoro::Task<void> DictationSession::primeInteractionContext(QUuid sessionID) {
    QPointer<DictationSession> self(this);
    const std::shared_ptr<AsyncMutex> capturing = m_delivery.contextCapture();
    const AsyncMutex::Guard oneRead = co_await capturing->lock();
    if (!self || !isCurrentSession(sessionID))
        co_return;
    std::optional<ActiveInteractionContext> context = co_await m_interactionContextProvider();
    // A capture that finishes after its session ended belongs to nobody.
    if (!self || !isCurrentSession(sessionID) || !context)
        co_return;
    m_delivery.setInteractionContext(context);
    TovalitDebugLogger::log(QStringLiteral("context"),
                            QStringLiteral("primed session=") + uuidtext::upper(sessionID) +
                                QStringLiteral(" | profile=") +
                                context->naturalFormattingContext.appProfileID);
}

// The note is built in a fixed order: engine name, then the recovered suffix, then the meeting
// suffix when a meeting has begun.
void DictationSession::refreshLiveEngineStatusNote(const LiveTranscriber &transcriber,
                                                   bool recovered) {
    QString note = QStringLiteral("当前使用") + transcriber.engineName();
    if (recovered)
        note += QStringLiteral("（已恢复）");
    if (m_host.hasEnteredMeetingMode())
        note += QStringLiteral(" + 会议纪要模式");
    m_engineStatusNote = note;
}

// Returns false while there is no recogniser, as between a break and its replacement, leaving the
// note as it was.
bool DictationSession::refreshLiveEngineStatusNote() {
    if (!m_transcriber)
        return false;
    refreshLiveEngineStatusNote(*m_transcriber, false);
    return true;
}

// Does not stop the capture; where the capture had started, beginRecording has already closed it.
void DictationSession::cleanupFailedRecordingStartup(bool clearSession) {
    if (clearSession)
        clearSessionContext();
    cancelLiveTranscriberRecovery(true);
    detachCaptureCallbacks();
    if (m_transcriber) {
        m_transcriber->cancel();
        m_transcriber.reset();
    }
    m_liveTranscriptAccumulator.reset();
    m_floatingPanelCoordinator->hide();
}

// Empty handlers stop the capture service from calling into the relay or the session after a start
// fails or a recording ends.
void DictationSession::detachCaptureCallbacks() {
    m_audioCaptureService->setOnBuffer({});
    m_audioCaptureService->setOnLevels({});
    m_audioCaptureService->setOnWriteFailure({});
}

QCoro::Task<void> DictationSession::cancelCurrentSession() {
    // A stop that is already finishing cannot be cancelled.
    if (!m_host.recordingState().is(RecordingState::Case::recording))
        co_return;
    // Nothing of a cancelled recording is kept; its output is not wanted.
    endRecordingCapture(false);
    m_host.setLiveTranscript(QString());
    m_host.setFinalTranscript(QString());
    cancelActiveSession();
    m_host.resetMeetingSession();
    m_host.setRecordingState(RecordingState::idle());
    m_host.setLastResultMessage(QStringLiteral("已取消本次录音"));
    m_floatingPanelCoordinator->hide();
}

// Callbacks are detached before the capture stops so no buffer or level arrives for a recogniser
// being cancelled; a cancel passes false and discards the audio, a quit passes true to keep it for
// a retry.
std::optional<RecordingSessionOutput> DictationSession::endRecordingCapture(bool keepAudioFile) {
    m_host.stopMeetingTasks();
    cancelLiveTranscriberRecovery(true);
    detachCaptureCallbacks();
    const RecordingSessionOutput output = m_audioCaptureService->stop(keepAudioFile);
    if (m_transcriber) {
        m_transcriber->cancel();
        m_transcriber.reset();
    }
    // The recording panel falls back to its idle levels, as after a failed start.
    m_host.setWaveformLevels(idleWaveformLevels());
    return output;
}

} // namespace tovalit
