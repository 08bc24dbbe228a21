// The history's public calls, kept by the history keeper, and what the
// keeper asks of the controller.

#include "state/history/history_keeper.h"
#include "state/lexicon/lexicon_keeper.h"
#include "state/session/dictation_completion.h"
#include "state/shared/gateway_session_recovery.h"
#include "state/transcriber_view_model.h"

namespace tovalit {

QCoro::Task<void> TranscriberViewModel::loadHistory() {
    return m_history->loadHistory();
}

void TranscriberViewModel::deleteRecord(const TranscriptRecord &record) {
    m_history->deleteRecord(record);
}

void TranscriberViewModel::clearHistory() {
    m_history->clearHistory();
}

void TranscriberViewModel::revealAudioFile(const TranscriptRecord &record) {
    m_history->revealAudioFile(record);
}

void TranscriberViewModel::revealTranscriptFile(const TranscriptRecord &record) {
    m_history->revealTranscriptFile(record);
}

// Passes false to the daily batch; whether a batch actually runs is decided inside the lexicon
// keeper.
QCoro::Task<void> TranscriberViewModel::learnFromLoadedHistory() {
    return m_lexicon->runDailyHistoryLexiconBatchIfNeeded(false);
}

QCoro::Task<void> TranscriberViewModel::forgetClearedHistoryLearning() {
    return m_lexicon->resetHistoryLearningTracking();
}

// The lexicon is compiled once, before the recovery starts, so every call the recovery makes to
// the operation uses the same lexicon. Path and lexicon are captured by value so they survive
// across awaits. Returns nullopt when the recovery yields no result.
QCoro::Task<std::optional<QString>> TranscriberViewModel::recognizeRecording(QString path) {
    const std::optional<VellupSpeechLexiconConfiguration> lexicon =
        m_lexicon->compiledSpeechLexiconConfiguration();
    GatewaySessionRecovery::SpeechOperation<QString> recognition =
        [this, path, lexicon](VellupSpeechConfiguration configuration) {
            return m_completion->transcribeAudioFile(path, std::move(configuration), lexicon);
        };
    const GatewaySessionRecovery::SpeechResult<QString> recognized =
        co_await m_gatewayRecovery->performSpeechOperation(std::move(recognition));
    if (!recognized)
        co_return std::nullopt;
    co_return recognized->value;
}

} // namespace tovalit
