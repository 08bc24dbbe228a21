// How the controller is put together: its concern objects, with what the
// application hands in, or else what the controller makes and binds itself
// (the desktop services and the default bindings of the injected
// operations).

#include "platform/linux/freedesktop_file_viewer.h"
#include "platform/linux/linux_insertion_platform.h"
#include "platform/linux/linux_interaction_platform.h"
#include "services/context/active_interaction_context_service.h"
#include "services/context/screen_text_capture.h"
#include "services/gateway/gateway_session_service.h"
#include "services/history/history_store.h"
#include "services/security/keychain_store.h"
#include "services/settings/app_configuration_store.h"
#include "services/settings/tovalit_debug_logger.h"
#include "services/shortcuts/emoji_panel_dismissal_service.h"
#include "services/shortcuts/function_key_system_settings.h"
#include "services/shortcuts/hotkey_monitor.h"
#include "services/speech/vellup_audio_file_transcriber.h"
#include "services/speech/vellup_streaming_transcriber.h"
#include "services/text_injection/focused_input_insertion_service.h"
#include "services/text_processing/vellup_structured_formatter.h"
#include "state/history/history_keeper.h"
#include "state/instructions/instruction_library_keeper.h"
#include "state/meeting/meeting_mode.h"
#include "state/shell/app_toasts.h"
#include "state/shell/settings_watch.h"
#include "state/transcriber_view_model.h"
#include "support/data_folder.h"

#include <QPointer>

namespace tovalit {

namespace {

// Service name given to the KeychainStore of the default gateway session service; it is used only
// when no gateway session service is injected.
const QString gatewayKeychainService = QStringLiteral("cn.pellastrim.tovalit.gateway");

// The service objects travel with their tasks: each default keeps what it
// calls alive until the call has finished.
QCoro::Task<QString> transcribeFile(VellupAudioFileTranscriber transcriber, QString audioFile) {
    // The transcriber is a by-value parameter, so it lives in this coroutine's frame and is
    // destroyed only after the awaited transcription has returned.
    co_return co_await transcriber.transcribe(std::move(audioFile));
}

// Taking the service as a shared pointer puts one owner in the coroutine frame, so the service
// cannot go away while insert is still pending, even if every other holder lets go.
QCoro::Task<InsertionResult> insertWith(std::shared_ptr<FocusedInputInsertionService> service,
                                        QString text,
                                        std::optional<ActiveInteractionContext> context,
                                        ObservedInsertionEditCallback onObservedEditEvent,
                                        std::unique_ptr<ClipboardHeadStart> headStart) {
    co_return co_await service->insert(std::move(text), std::move(context),
                                       std::move(onObservedEditEvent), std::move(headStart));
}

QCoro::Task<std::unique_ptr<ClipboardHeadStart>>
headStartWith(std::shared_ptr<FocusedInputInsertionService> service, QString text) {
    co_return co_await service->startClipboardHeadStart(std::move(text));
}

QCoro::Task<std::optional<ActiveInteractionContext>>
captureWith(std::shared_ptr<ActiveInteractionContextService> service) {
    co_return co_await service->captureCurrentContext();
}

QCoro::Task<void> activateWith(std::shared_ptr<ActiveInteractionContextService> service,
                               std::optional<ActiveInteractionContext> context) {
    co_await service->activate(std::move(context));
}

} // namespace

// Builds every concern object, and the order matters: the gateway recovery comes first, then
// delivery, completion, session and retry, because each later object stores references to earlier
// ones. The other keepers follow. Wherever a member of d is set, the injected value wins; an empty
// member is replaced by a default made here.
void TranscriberViewModel::compose(Dependencies d,
                                   std::shared_ptr<PersonalLexiconStore> personalLexiconStore) {
    // The clocks and the sleeper go into const locals because several keepers below each get their
    // own copy. Moving them out of d again at each use would leave every receiver after the first
    // with an empty function.
    const Clock currentDate = std::move(d.currentDate);
    const Sleeper sleepForDuration = std::move(d.sleepForDuration);
    const Clock systemDate = std::move(d.systemDate);
    AppToastsHost &toastsHost = *this;
    // AppToasts calls back into the controller through its AppToastsHost interface; the explicit
    // reference selects that base.
    m_appToasts = std::make_unique<AppToasts>(toastsHost, std::move(d.toastSleeper));
    m_settingsWatch = std::make_unique<SettingsWatch>(m_configurationStore);
    // Falls back to DataFolder::takeMoveNotice when nothing is injected, so this member is never
    // an empty function.
    m_takeDataFolderMoveNotice =
        d.takeDataFolderMoveNotice
            ? std::move(d.takeDataFolderMoveNotice)
            : std::function<std::optional<QString>()>(&DataFolder::takeMoveNotice);

    // Held in a local until the session is built, the only receiver of it here.
    std::shared_ptr<AudioCaptureService> audioCaptureService =
        d.audioCaptureService ? std::move(d.audioCaptureService)
                              : std::make_shared<AudioCaptureService>();
    // Kept as a member and also handed to the delivery's collaborators, so both share the one
    // monitor.
    m_hotkeyMonitor =
        d.hotkeyMonitor ? std::move(d.hotkeyMonitor) : std::make_shared<HotkeyMonitor>();

    // The insertion and context services exist whether or not their
    // operations are injected; the desktop platforms are made only when
    // one of them is missing.
    std::optional<InteractionPlatform> interaction;
    // Worked case: with only the insertion service injected, the default context service still
    // needs the interaction platform, so it is made; the insertion platform is made only if the
    // pasteboard is also missing. Every dereference of interaction or insertion below sits on a
    // branch whose condition guaranteed that the platform was made.
    if (!d.insertionService || !d.interactionContextService)
        interaction = makeLinuxInteractionPlatform();
    std::optional<InsertionPlatform> insertion;
    if (!d.insertionService || !d.pasteboard)
        insertion = makeLinuxInsertionPlatform();
    // May be an empty pointer when not injected; it is passed on unchanged to the default
    // insertion service and to the session.
    std::shared_ptr<RemoteDesktopKeyboardAccess> remoteDesktopKeyboard =
        std::move(d.remoteDesktopKeyboard);
    std::shared_ptr<FocusedInputInsertionService> insertionService =
        d.insertionService
            ? std::move(d.insertionService)
            : std::make_shared<FocusedInputInsertionService>(
                  interaction->accessibility, insertion->pasteboard, insertion->keySender,
                  systemSleeper(), systemMonotonicClock(), interaction->displaySession,
                  interaction->windowSystem, remoteDesktopKeyboard, insertion->primarySelection);
    std::shared_ptr<ActiveInteractionContextService> interactionContextService =
        d.interactionContextService
            ? std::move(d.interactionContextService)
            : std::make_shared<ActiveInteractionContextService>(
                  interaction->accessibility, interaction->windowSystem,
                  std::make_shared<ScreenTextCapture>(
                      interaction->windowSystem, interaction->screenCapture,
                      interaction->textRecognizer, interaction->displaySession),
                  systemSleeper(), interaction->displaySession);
    // Keeps the accessibility thread alive for the controller's lifetime; when both services were
    // injected no platform was made and nothing is kept.
    if (interaction)
        m_desktopKeepAlive = interaction->accessibilityThread;
    std::shared_ptr<Pasteboard> pasteboard =
        d.pasteboard ? std::move(d.pasteboard) : insertion->pasteboard;
    std::shared_ptr<FunctionKeySystemSettings> functionKeySystemSettings =
        d.functionKeySystemSettings ? std::move(d.functionKeySystemSettings)
                                    : std::make_shared<FunctionKeySystemSettings>();
    std::shared_ptr<EmojiPanelDismissalService> emojiPanelDismissalService =
        d.emojiPanelDismissalService ? std::move(d.emojiPanelDismissalService)
                                     : std::make_shared<EmojiPanelDismissalService>();

    // The same session service is held by the recovery and is also handed directly to the lexicon
    // keeper.
    std::shared_ptr<GatewaySessionProviding> gatewaySessionService =
        d.gatewaySessionService ? std::move(d.gatewaySessionService)
                                : std::make_shared<GatewaySessionService>(
                                      m_configurationStore, KeychainStore(gatewayKeychainService));
    // Built before every keeper below, since they take it by reference.
    m_gatewayRecovery =
        std::make_unique<GatewaySessionRecovery>(m_configurationStore, gatewaySessionService);
    // Without a keyring on this desktop the sign-in lasts until the
    // application quits; the user learns that once, when it happens.
    QPointer<TranscriberViewModel> self(this);
    // The callback captures a QPointer rather than this, so if the controller is destroyed before
    // the service reports, the callback returns without touching it.
    gatewaySessionService->setOnSessionKeptInMemory([self] {
        if (!self)
            return;
        const QString notice =
            QStringLiteral("没有找到桌面密钥环（Secret Service），登录状态只保留到退出 "
                           "Tovalit，下次启动会重新登录。");
        // The notice is written to the debug log under the gateway.keyring tag as well as shown to
        // the user.
        TovalitDebugLogger::log(QStringLiteral("gateway.keyring"), notice);
        self->showAppNotice(notice);
    });

    // Const because it is copied into both the delivery and the meeting mode rather than moved.
    const StructuredFormattingRunner structuredFormattingRunner =
        d.structuredFormattingRunner
            ? std::move(d.structuredFormattingRunner)
            : [](QString text, StructuredFormattingTask task,
                 VellupStructuredFormatterConfiguration configuration) {
                  // The formatter's task does not refer to the formatter.
                  return VellupStructuredFormatter(std::move(configuration))
                      .format(std::move(text), std::move(task));
              };
    // Each call of the default factory makes a fresh streaming transcriber from the configuration
    // and optional lexicon it is given.
    LiveTranscriberFactory liveTranscriberFactory =
        d.liveTranscriberFactory ? std::move(d.liveTranscriberFactory)
                                 : [](VellupSpeechConfiguration configuration,
                                      std::optional<VellupSpeechLexiconConfiguration> lexicon)
        -> std::shared_ptr<LiveTranscriber> {
        return std::make_shared<VellupStreamingTranscriber>(std::move(configuration),
                                                            std::move(lexicon));
    };
    // The default routes every call through transcribeFile so the transcriber object outlives the
    // awaited result; every instance takes the transport from
    // VellupStructuredFormatter::liveTransport.
    AudioFileTranscriptionRunner audioFileTranscriptionRunner =
        d.audioFileTranscriptionRunner
            ? std::move(d.audioFileTranscriptionRunner)
            : [](QString audioFile, VellupSpeechConfiguration configuration,
                 std::optional<VellupSpeechLexiconConfiguration> lexicon) {
                  // One network session for every client of this thread.
                  return transcribeFile(
                      VellupAudioFileTranscriber(std::move(configuration), std::move(lexicon),
                                                 VellupStructuredFormatter::liveTransport()),
                      std::move(audioFile));
              };
    // A runner of the caller's own gets no head start: the clipboard is
    // the real service's to fill ahead.
    DictationDelivery::ClipboardHeadStarter clipboardHeadStarter;
    // With an injected runner this stays empty and is passed on to the delivery as such.
    if (!d.insertionRunner)
        clipboardHeadStarter = [service = insertionService](QString text) {
            return headStartWith(service, std::move(text));
        };
    // A runner of the caller's own says nothing beyond its result.
    const bool ownInsertionService = !d.insertionRunner;
    DictationDelivery::InsertionNoticeProvider insertionNotice;
    // With an injected runner, the notice provider and the late-result handler below stay unset,
    // even though insertionService still exists.
    if (ownInsertionService)
        insertionNotice = [service = insertionService] { return service->notice(); };
    // The default runner captures the service pointer by value, so every pending insertion keeps
    // the service alive.
    InsertionRunner insertionRunner =
        d.insertionRunner
            ? std::move(d.insertionRunner)
            : [service = insertionService](QString text,
                                           std::optional<ActiveInteractionContext> context,
                                           ObservedInsertionEditCallback onObservedEditEvent,
                                           std::unique_ptr<ClipboardHeadStart> headStart) {
                  return insertWith(service, std::move(text), std::move(context),
                                    std::move(onObservedEditEvent), std::move(headStart));
              };
    // This provider is copied into the delivery and afterwards moved into the session, so the
    // delivery must be constructed first or it would receive an empty function.
    InteractionContextProvider interactionContextProvider =
        d.interactionContextProvider
            ? std::move(d.interactionContextProvider)
            : [service = interactionContextService] { return captureWith(service); };
    InteractionContextActivator interactionContextActivator =
        d.interactionContextActivator ? std::move(d.interactionContextActivator)
                                      : [service = interactionContextService](
                                            std::optional<ActiveInteractionContext> context) {
                                            return activateWith(service, std::move(context));
                                        };

    // The controller acts as both hosts; these references select the base each receiver expects.
    DictationDeliveryHost &deliveryHost = *this;
    DictationSessionHost &sessionHost = *this;
    // Stores references to the gateway recovery and the panel coordinator, so both must outlive
    // the delivery; the pasteboard is moved in here and used nowhere else.
    m_delivery = std::make_unique<DictationDelivery>(
        deliveryHost, m_configurationStore, *m_gatewayRecovery, m_floatingPanelCoordinator,
        DictationDelivery::Collaborators{
            structuredFormattingRunner, std::move(insertionRunner), std::move(insertionNotice),
            std::move(clipboardHeadStarter), interactionContextProvider,
            std::move(interactionContextActivator), std::move(pasteboard), m_hotkeyMonitor,
            systemDate});
    // A paste the program took after its report said it never would
    // corrects what the user was told.
    if (ownInsertionService)
        insertionService->setLateResultHandler(
            [delivery = QPointer<DictationDelivery>(m_delivery.get())](InsertionResult corrected) {
                // The QPointer goes null once the delivery is destroyed, so a late result that
                // arrives afterwards is dropped.
                if (delivery)
                    delivery->correctLastResult(corrected);
            });
    // Needs the delivery already built, since it keeps a reference to it; the file transcription
    // runner is moved in here and nowhere else.
    m_completion = std::make_unique<DictationCompletion>(
        sessionHost, *m_gatewayRecovery, m_floatingPanelCoordinator, *m_delivery,
        std::move(audioFileTranscriptionRunner), systemDate);
    // Receives the remaining moved-out services; d.uptime is moved straight from d because nothing
    // else uses it.
    m_session = std::make_unique<DictationSession>(
        sessionHost, m_configurationStore, *m_gatewayRecovery, m_floatingPanelCoordinator,
        *m_delivery, *m_completion,
        DictationSession::Collaborators{
            std::move(audioCaptureService), std::move(liveTranscriberFactory),
            std::move(interactionContextProvider), std::move(emojiPanelDismissalService),
            std::move(functionKeySystemSettings), std::move(remoteDesktopKeyboard), currentDate,
            sleepForDuration, std::move(d.uptime)});
    ArchivedRecordingRetryHost &retryHost = *this;
    // Built last among the dictation pieces because it refers to the session, the completion and
    // the delivery.
    m_retry = std::make_unique<ArchivedRecordingRetry>(
        sessionHost, retryHost, *m_session, *m_completion, *m_delivery, *m_gatewayRecovery,
        m_floatingPanelCoordinator);

    InstructionLibraryKeeperHost &instructionLibraryHost = *this;
    // The instruction library store is taken straight from d; no default is made for it here.
    m_instructionLibrary = std::make_unique<InstructionLibraryKeeper>(
        instructionLibraryHost, std::move(d.instructionLibraryStore), *m_gatewayRecovery,
        m_floatingPanelCoordinator, currentDate, sleepForDuration);
    MeetingModeHost &meetingHost = *this;
    // Gets a copy of the same formatting runner the delivery got, and the meeting timings from d
    // as given.
    m_meeting = std::make_unique<MeetingMode>(
        meetingHost, m_configurationStore, *m_gatewayRecovery, m_floatingPanelCoordinator,
        structuredFormattingRunner, d.meetingModeTimings, currentDate, sleepForDuration);
    HistoryHost &historyHost = *this;
    // An injected history store takes precedence over HistoryStore::shared(); the file viewer
    // defaults to a FreedesktopFileViewer.
    m_history = std::make_unique<HistoryKeeper>(
        historyHost, m_configurationStore,
        d.historyStore ? *d.historyStore : HistoryStore::shared(),
        d.fileViewer ? std::move(d.fileViewer) : std::make_shared<FreedesktopFileViewer>(),
        systemDate);
    LexiconHost &lexiconHost = *this;
    // Takes ownership of the personal lexicon store passed to compose and shares the gateway
    // session service that the recovery holds.
    m_lexicon = std::make_unique<LexiconKeeper>(
        lexiconHost, m_configurationStore, *m_gatewayRecovery, gatewaySessionService,
        m_floatingPanelCoordinator, std::move(personalLexiconStore),
        std::move(d.lexiconEventLogger), currentDate, systemDate, sleepForDuration);
    EditLearningHost &editLearningHost = *this;
    // The learning analysis runner is moved from d without any default made here.
    m_editLearning = std::make_unique<EditLearning>(
        editLearningHost, *m_gatewayRecovery, m_floatingPanelCoordinator,
        std::move(d.lexiconLearningAnalysisRunner), currentDate, systemDate, sleepForDuration);
}

} // namespace tovalit
