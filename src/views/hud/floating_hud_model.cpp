/*
 * Holds the floating panel's state: a mode built by one of three factories, the audio levels, a
 * toast with an optional action, and the callbacks the panel's views call. Each show method first
 * replaces the callbacks and toast fields, then emits toastChanged before modeChanged, so views
 * rebuilt for a new mode already see the new toast. Listeners read the state back through the
 * getters when a signal arrives.
 */
#include "views/hud/floating_hud_model.h"

#include "support/textkit.h"

namespace tovalit {

FloatingHUDModel::Mode FloatingHUDModel::Mode::recording(RecordingHUDDisplayState displayState) {
    Mode mode;
    mode.m_kind = Kind::recording;
    mode.m_displayState = std::move(displayState);
    return mode;
}

FloatingHUDModel::Mode FloatingHUDModel::Mode::status(QString text, bool showsProgress) {
    Mode mode;
    mode.m_kind = Kind::status;
    mode.m_text = std::move(text);
    mode.m_showsProgress = showsProgress;
    return mode;
}

// The default Mode already has kind toastOnly, empty text, no progress and a default display
// state.
FloatingHUDModel::Mode FloatingHUDModel::Mode::toastOnly() {
    return {};
}

FloatingHUDModel::FloatingHUDModel(QObject *parent)
    : QObject(parent) {}

bool FloatingHUDModel::hasToast() const {
    // Checked for blankness as well as presence, so the answer holds whatever the stored message
    // is.
    return m_toastMessage && !textkit::isBlank(*m_toastMessage);
}

std::optional<QString>
FloatingHUDModel::normalizedToastMessage(const std::optional<QString> &message) {
    // For example, " 已保存\n" comes back as "已保存", and a message of only spaces comes back absent.
    if (!message)
        return std::nullopt;
    QString trimmed = textkit::trimmed(*message);
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

void FloatingHUDModel::showRecording(QList<double> levels, RecordingHUDDisplayState displayState,
                                     std::function<void()> onFinish, std::function<void()> onCancel,
                                     std::optional<QString> toastMessage,
                                     std::optional<QString> toastActionTitle,
                                     std::function<void()> onToastAction,
                                     std::function<void(QSizeF)> onDragChanged,
                                     std::function<void()> onDragEnded,
                                     std::function<void(HUDResizeHandle, QSizeF)> onResizeChanged,
                                     std::function<void()> onResizeEnded) {
    m_levels = std::move(levels);
    m_callbacks.onFinish = std::move(onFinish);
    m_callbacks.onCancel = std::move(onCancel);
    m_toastMessage = normalizedToastMessage(toastMessage);
    m_toastActionTitle = normalizedToastMessage(toastActionTitle);
    m_toastIsError = false;
    m_callbacks.onToastAction = std::move(onToastAction);
    m_callbacks.onDragChanged = std::move(onDragChanged);
    m_callbacks.onDragEnded = std::move(onDragEnded);
    m_callbacks.onResizeChanged = std::move(onResizeChanged);
    m_callbacks.onResizeEnded = std::move(onResizeEnded);
    // Levels and toast are emitted on every call, even when unchanged.
    Q_EMIT levelsChanged();
    Q_EMIT toastChanged();

    Mode mode = Mode::recording(std::move(displayState));
    // The defaulted equality compares kind, display state, text and progress, so a call that only
    // brings new levels leaves the mode and its views alone.
    if (mode != m_mode) {
        m_mode = std::move(mode);
        Q_EMIT modeChanged();
    }
}

void FloatingHUDModel::showStatus(QString text, bool showsProgress,
                                  std::optional<QString> toastMessage) {
    clearRecordingCallbacks();
    m_toastMessage = normalizedToastMessage(toastMessage);
    m_toastActionTitle.reset();
    m_toastIsError = false;
    // Dropped so that an action left from a recording toast cannot run from the status toast.
    m_callbacks.onToastAction = nullptr;
    Q_EMIT toastChanged();
    m_mode = Mode::status(std::move(text), showsProgress);
    Q_EMIT modeChanged();
}

void FloatingHUDModel::showToastOnly(const QString &message, std::optional<QString> actionTitle,
                                     std::function<void()> onAction, bool isError) {
    clearRecordingCallbacks();
    // A blank message becomes absent, so toastOnly mode can end up showing no toast at all.
    m_toastMessage = normalizedToastMessage(message);
    m_toastActionTitle = normalizedToastMessage(actionTitle);
    m_toastIsError = isError;
    m_callbacks.onToastAction = std::move(onAction);
    Q_EMIT toastChanged();
    m_mode = Mode::toastOnly();
    Q_EMIT modeChanged();
}

// The toast action is not cleared here: each caller sets it alongside its own toast.
void FloatingHUDModel::clearRecordingCallbacks() {
    m_callbacks.onFinish = nullptr;
    m_callbacks.onCancel = nullptr;
    m_callbacks.onDragChanged = nullptr;
    m_callbacks.onDragEnded = nullptr;
    m_callbacks.onResizeChanged = nullptr;
    m_callbacks.onResizeEnded = nullptr;
}

} // namespace tovalit
