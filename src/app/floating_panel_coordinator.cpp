/*
 * Puts the one floating HUD panel on screen for each phase of a dictation (live recording levels,
 * a thinking status, a completion, toasts) and hides it on request or after a delay. The show
 * calls bump a presentation counter, cancel any planned hide, end recording drags and resizes when
 * the view changes, record which kind is shown, and then size and place the panel, which is
 * created at its first show. Placement uses the screen holding most of the panel, else the one
 * under the mouse, else the main screen, else a fixed desktop. Drags and resizes work from a
 * baseline frame taken at the gesture's first move and cleared at its end. Public calls are
 * asserted to run on the GUI thread.
 */
#include "app/floating_panel_coordinator.h"

#include "app/floating_panel_geometry.h"
#include "app/qt_floating_panel_screens.h"
#include "support/gui_thread.h"
#include "support/textkit.h"
#include "views/hud/floating_hud_model.h"
#include "views/hud/floating_hud_panel.h"
#include "views/hud/hud_layout.h"

#include <QPointer>

#include <cmath>

namespace tovalit {

namespace {

// A desktop to place the panel on when no screen can be found at all.
constexpr QRectF fallbackVisibleFrame{0, 0, 1440, 900};

// Sleeps, then hides. The coordinator is held through a QPointer, so one destroyed during the
// sleep is simply skipped.
QCoro::Task<void> hideAfter(QPointer<FloatingPanelCoordinator> coordinator, Sleeper sleeper,
                            double seconds, CancelToken token) {
    // Replaced before it even started.
    if (token.isCancelled())
        co_return;
    co_await sleeper(seconds, token);
    // Checked again after the sleep: a later show call or a new schedule cancels this token while
    // it waits.
    if (token.isCancelled() || !coordinator)
        co_return;
    coordinator->hide();
}

// The screen a window is on: the one holding the largest part of it.
std::optional<FloatingPanelScreens::Screen>
screenHolding(const QRectF &frame, const QList<FloatingPanelScreens::Screen> &screens) {
    // With no screen overlapping the frame, the result stays empty. Only a strictly larger area
    // replaces the best, so a tie goes to the earlier screen. Example: a frame with 60×50 on one
    // screen and 40×50 on the next picks the first, since 3000 > 2000.
    std::optional<FloatingPanelScreens::Screen> best;
    qreal bestArea = 0;
    for (const FloatingPanelScreens::Screen &screen : screens) {
        const QRectF shared = screen.frame.intersected(frame);
        const qreal area = shared.width() * shared.height();
        if (area > bestArea) {
            bestArea = area;
            best = screen;
        }
    }
    return best;
}

} // namespace

// Without a screens source, Qt's own screens are used. The model is parented to this coordinator.
FloatingPanelCoordinator::FloatingPanelCoordinator(
    std::shared_ptr<const FloatingPanelScreens> screens, Sleeper sleeper, QObject *parent)
    : QObject(parent)
    , m_screens(screens ? std::move(screens) : std::make_shared<QtFloatingPanelScreens>())
    , m_sleeper(std::move(sleeper))
    , m_hudModel(new FloatingHUDModel(this)) {}

// The panel is deleted here by hand, and cancelling stops a pending hide's sleep.
FloatingPanelCoordinator::~FloatingPanelCoordinator() {
    m_hideTask.cancel();
    delete m_panel;
}

void FloatingPanelCoordinator::showRecording(QList<double> levels,
                                             RecordingHUDDisplayState displayState,
                                             std::optional<QString> toastMessage,
                                             std::optional<QString> toastActionTitle,
                                             Action onToastAction, Action onFinish,
                                             Action onCancel) {
    Q_ASSERT(isGuiThread());
    // toastActionHidingAfterwards compares this counter before and after an action, to tell
    // whether the action put up something new.
    ++m_presentation;
    m_hideTask.cancel();
    // The capsule and the meeting panel are different views: a drag or
    // resize begun on the one that goes never hears its release.
    const FloatingHUDModel::Mode &mode = m_hudModel->mode();
    // Gestures are kept only while a recording stays in the same compact or expanded form.
    if (mode.kind() != FloatingHUDModel::Mode::Kind::recording ||
        mode.displayState().isCompact() != displayState.isCompact())
        endRecordingPanelGestures();
    // The callbacks may outlive the coordinator, so they capture a guarded pointer and do nothing
    // once it is gone.
    QPointer<FloatingPanelCoordinator> self(this);
    // displayState is moved into the model below, so a copy is kept for working out the frame.
    const RecordingHUDDisplayState shown = displayState;
    m_hudModel->showRecording(
        std::move(levels), std::move(displayState), std::move(onFinish), std::move(onCancel),
        std::move(toastMessage), std::move(toastActionTitle), std::move(onToastAction),
        [self](QSizeF translation) {
            if (self)
                self->handleRecordingPanelDrag(translation);
        },
        [self] {
            if (self)
                self->finishRecordingPanelDrag();
        },
        [self](HUDResizeHandle handle, QSizeF translation) {
            if (self)
                self->handleRecordingPanelResize(handle, translation);
        },
        [self] {
            if (self)
                self->finishRecordingPanelResize();
        });

    const QRectF frame = recordingPanelFrame(shown);
    // Example: with a drag at translation (30,10) and a new frame at (200,100), the baseline
    // becomes (170,90). A next move of (35,10) then asks for (205,100) before clamping.
    if (m_recordingDragBaselineFrame && m_panel && frame.size() != m_panel->frame().size()) {
        // The panel changes size under a drag (the countdown's toast comes
        // or goes): the frame the drag began with would put the old size
        // back at the next move. The drag goes on from the new frame, as
        // if it had begun there, so the panel follows the pointer on.
        m_recordingDragBaselineFrame = frame.translated(-m_recordingDragTranslation.width(),
                                                        -m_recordingDragTranslation.height());
    }
    // The common case of a level update: nothing moves, nothing is asked of
    // the window.
    if (m_currentKind == PresentationKind::recording && m_panel && m_panel->frame() == frame)
        return;
    m_currentKind = PresentationKind::recording;
    // Every presentation except a toast with an action button keeps the panel from taking key
    // focus.
    disallowKeyFocus();
    showPanel(frame);
}

void FloatingPanelCoordinator::showThinking(const QString &title, const QString &message) {
    Q_ASSERT(isGuiThread());
    Q_UNUSED(message);
    ++m_presentation;
    m_hideTask.cancel();
    endRecordingPanelGestures();
    m_currentKind = PresentationKind::status;
    disallowKeyFocus();
    // A blank or whitespace-only title falls back to the default label; the message is not shown.
    const QString text = textkit::isBlank(title) ? QStringLiteral("思考中") : title;
    m_hudModel->showStatus(text, true, std::nullopt);
    showPanel(statusPanelFrame(HUDLayout::thinkingPanelSize, m_hudModel->hasToast()));
}

void FloatingPanelCoordinator::showCompletion(std::optional<QString> toast) {
    Q_ASSERT(isGuiThread());
    ++m_presentation;
    m_hideTask.cancel();
    endRecordingPanelGestures();
    m_currentKind = PresentationKind::status;
    disallowKeyFocus();
    m_hudModel->showStatus(QStringLiteral("已完成"), false, std::move(toast));
    const bool hasToast = m_hudModel->hasToast();
    showPanel(statusPanelFrame(HUDLayout::thinkingPanelSize, hasToast));
    // The panel stays 3 s when the completion carries a toast, else 1 s.
    scheduleHide(hasToast ? 3.0 : 1.0);
}

void FloatingPanelCoordinator::showToast(const QString &message, std::optional<QString> actionTitle,
                                         std::optional<double> autoHideAfter, Action onAction,
                                         bool isError) {
    Q_ASSERT(isGuiThread());
    ++m_presentation;
    m_hideTask.cancel();
    endRecordingPanelGestures();
    m_currentKind = PresentationKind::toastOnly;
    const bool hasActionTitle = actionTitle.has_value();
    // The action is wrapped so that pressing it also hides the toast.
    m_hudModel->showToastOnly(message, std::move(actionTitle),
                              toastActionHidingAfterwards(std::move(onAction)), isError);
    // A panel made by this very call keeps the focus refused.
    if (m_panel)
        m_panel->setAllowsKeyFocus(hasActionTitle);

    // A toast sits where a recording panel would, on the current screen.
    const QSizeF size = HUDLayout::toastOnlyPanelSize;
    const QRectF visible = currentVisibleFrame();
    showPanel(QRectF(HUDLayout::recordingPanelOrigin(visible, size), size));

    // A delay that is not a finite number of seconds counts as none given:
    // a toast always hides by itself.
    const bool delayGiven = autoHideAfter.has_value() && std::isfinite(*autoHideAfter);
    // Examples: no delay or NaN with an action title gives 5 s, without one 3 s. A negative delay
    // is clamped to 0 by scheduleHide.
    scheduleHide(delayGiven ? *autoHideAfter : (hasActionTitle ? 5.0 : 3.0));
}

void FloatingPanelCoordinator::updateToast(const QString &message,
                                           std::optional<QString> actionTitle,
                                           std::optional<double> autoHideAfter, Action onAction,
                                           bool isError) {
    Q_ASSERT(isGuiThread());
    // The update happens in place only while a toast-only panel is on screen. Otherwise it becomes
    // a full showToast, which places the panel anew and plans a new hide.
    if (m_currentKind == PresentationKind::toastOnly && panelIsVisible()) {
        // In place: frame, kind and the planned hide stay as they are.
        ++m_presentation;
        const bool hasActionTitle = actionTitle.has_value();
        m_hudModel->showToastOnly(message, std::move(actionTitle),
                                  toastActionHidingAfterwards(std::move(onAction)), isError);
        // Focus is only ever switched on here; an update without an action title leaves the
        // panel's focus setting as it was.
        if (hasActionTitle)
            m_panel->setAllowsKeyFocus(true);
        return;
    }
    showToast(message, std::move(actionTitle), autoHideAfter, std::move(onAction), isError);
}

// Clearing the kind sends the next updateToast through showToast, and dropping the custom size
// starts the next expanded recording at the default size.
void FloatingPanelCoordinator::hide() {
    Q_ASSERT(isGuiThread());
    m_hideTask.cancel();
    m_currentKind.reset();
    endRecordingPanelGestures();
    m_customExpandedCapsuleSize.reset();
    if (m_panel)
        m_panel->orderOut();
}

// The panel's own screen wins, so a panel dragged to another monitor stays there.
QRectF FloatingPanelCoordinator::currentVisibleFrame() const {
    const QList<FloatingPanelScreens::Screen> screens = m_screens->screens();
    if (m_panel) {
        if (auto screen = screenHolding(m_panel->frame(), screens))
            return screen->visibleFrame;
    }
    const QPointF mouse = m_screens->mouseLocation();
    for (const FloatingPanelScreens::Screen &screen : screens) {
        if (screen.frame.contains(mouse))
            return screen.visibleFrame;
    }
    if (auto main = m_screens->mainScreen())
        return main->visibleFrame;
    return fallbackVisibleFrame;
}

FloatingHUDPanel *FloatingPanelCoordinator::makePanelIfNeeded() {
    if (!m_panel)
        m_panel = new FloatingHUDPanel(m_hudModel);
    return m_panel;
}

void FloatingPanelCoordinator::showPanel(const QRectF &frame) {
    FloatingHUDPanel *panel = makePanelIfNeeded();
    panel->setFrame(frame, panel->isOrderedIn());
    panel->orderFrontRegardless();
}

bool FloatingPanelCoordinator::panelIsVisible() const {
    return m_panel && m_panel->isOrderedIn();
}

// The compact capsule has a fixed size. The expanded one takes the size the user last resized it
// to, if any, with room added for a toast.
QRectF
FloatingPanelCoordinator::recordingPanelFrame(const RecordingHUDDisplayState &displayState) const {
    const QSizeF content =
        displayState.isCompact()
            ? HUDLayout::recordingPanelSize
            : m_customExpandedCapsuleSize.value_or(HUDLayout::expandedMeetingPanelSize);
    const QSizeF size = HUDLayout::panelSize(content, m_hudModel->hasToast());
    // A recording panel still on screen keeps its centre even when its size changes, and is
    // clamped back into the visible frame.
    if (m_currentKind == PresentationKind::recording && panelIsVisible()) {
        // A recording panel on show keeps its centre, wherever it was
        // dragged.
        const QPointF centre = m_panel->frame().center();
        const QRectF kept(centre.x() - size.width() / 2, centre.y() - size.height() / 2,
                          size.width(), size.height());
        return FloatingPanelGeometry::clampedRecordingFrame(kept, currentVisibleFrame());
    }
    return {HUDLayout::recordingPanelOrigin(currentVisibleFrame(), size), size};
}

QRectF FloatingPanelCoordinator::statusPanelFrame(QSizeF contentSize, bool hasToast) const {
    const QSizeF size = HUDLayout::panelSize(contentSize, hasToast);
    return {HUDLayout::thinkingPanelOrigin(currentVisibleFrame(), size), size};
}

void FloatingPanelCoordinator::disallowKeyFocus() {
    if (m_panel)
        m_panel->setAllowsKeyFocus(false);
}

// Passing zero when the coordinator is gone is harmless, because the hide below is also guarded by
// self.
FloatingPanelCoordinating::Action
FloatingPanelCoordinator::toastActionHidingAfterwards(Action onAction) {
    QPointer<FloatingPanelCoordinator> self(this);
    return [self, onAction = std::move(onAction)] {
        const quint64 before = self ? self->m_presentation : 0;
        if (onAction)
            onAction();
        // The toast goes with its button, unless the action already put
        // something new on the panel (an undo confirmation, say).
        if (self && self->m_presentation == before)
            self->hide();
    };
}

// The translation is applied to the baseline frame, so it is treated as the total movement since
// the gesture began, not a step.
void FloatingPanelCoordinator::handleRecordingPanelDrag(QSizeF translation) {
    if (m_currentKind != PresentationKind::recording || !m_panel)
        return;
    if (!m_recordingDragBaselineFrame)
        m_recordingDragBaselineFrame = m_panel->frame();
    // Kept so that showRecording can rebase the drag when the panel's size changes mid-gesture.
    m_recordingDragTranslation = translation;
    m_panel->setFrame(FloatingPanelGeometry::draggedRecordingFrame(
                          *m_recordingDragBaselineFrame, translation, currentVisibleFrame()),
                      false);
}

void FloatingPanelCoordinator::finishRecordingPanelDrag() {
    m_recordingDragBaselineFrame.reset();
}

void FloatingPanelCoordinator::endRecordingPanelGestures() {
    m_recordingDragBaselineFrame.reset();
    m_recordingResizeBaselineFrame.reset();
}

void FloatingPanelCoordinator::handleRecordingPanelResize(HUDResizeHandle handle,
                                                          QSizeF translation) {
    if (m_currentKind != PresentationKind::recording || !m_panel)
        return;
    if (!m_recordingResizeBaselineFrame)
        m_recordingResizeBaselineFrame = m_panel->frame();
    const bool hasToast = m_hudModel->hasToast();
    const QRectF frame = FloatingPanelGeometry::scaledRecordingFrame(
        *m_recordingResizeBaselineFrame, handle, translation, hasToast, currentVisibleFrame());
    m_panel->setFrame(frame, false);
    // The content size is recorded at every move, so a level update during the resize computes the
    // frame at the size being dragged to.
    m_customExpandedCapsuleSize = HUDLayout::panelContentSize(frame.size(), hasToast);
}

void FloatingPanelCoordinator::finishRecordingPanelResize() {
    m_recordingResizeBaselineFrame.reset();
    // Taken from the final frame, toast excluded, so later expanded recordings reopen at this
    // size.
    if (m_panel)
        m_customExpandedCapsuleSize =
            HUDLayout::panelContentSize(m_panel->frame().size(), m_hudModel->hasToast());
}

void FloatingPanelCoordinator::scheduleHide(double seconds) {
    m_hideTask.cancel();
    QPointer<FloatingPanelCoordinator> self(this);
    // Any earlier planned hide is replaced, and a negative delay hides on the next turn.
    const double delay = std::max(seconds, 0.0);
    m_hideTask = spawnCancellable(
        this,
        [self, sleeper = m_sleeper, delay](CancelToken token) {
            return hideAfter(self, sleeper, delay, token);
        },
        QStringLiteral("floating panel hide"));
}

} // namespace tovalit
