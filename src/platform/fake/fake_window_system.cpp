/*
 * Answers window-system queries from applications and windows that a test sets. Every call locks
 * one mutex, so a test thread can set values while another thread reads them. Reads of the
 * frontmost application and of the window list are counted. Activations are recorded in order and
 * always succeed.
 */
#include "platform/fake/fake_window_system.h"

namespace tovalit {

void FakeWindowSystem::setFrontmost(std::optional<RunningApplication> application) {
    std::lock_guard lock(m_mutex);
    m_frontmost = std::move(application);
}

void FakeWindowSystem::setRunning(QList<RunningApplication> applications) {
    std::lock_guard lock(m_mutex);
    m_running = std::move(applications);
}

void FakeWindowSystem::setWindows(QList<WindowInfo> windows) {
    std::lock_guard lock(m_mutex);
    m_windows = std::move(windows);
}

std::optional<WindowInfo> FakeWindowSystem::focusedWindow() {
    // Never a focused window, whatever windows are set.
    return std::nullopt;
}

QList<RunningApplication> FakeWindowSystem::activations() const {
    std::lock_guard lock(m_mutex);
    return m_activations;
}

int FakeWindowSystem::windowListReads() const {
    std::lock_guard lock(m_mutex);
    return m_windowListReads;
}

int FakeWindowSystem::frontmostReads() const {
    std::lock_guard lock(m_mutex);
    return m_frontmostReads;
}

std::optional<RunningApplication> FakeWindowSystem::frontmostApplication() {
    std::lock_guard lock(m_mutex);
    ++m_frontmostReads;
    return m_frontmost;
}

std::optional<RunningApplication> FakeWindowSystem::runningApplication(qint32 processIdentifier) {
    std::lock_guard lock(m_mutex);
    // When two running applications share a process identifier, the first set wins.
    for (const RunningApplication &application : std::as_const(m_running)) {
        if (application.processIdentifier == processIdentifier)
            return application;
    }
    return std::nullopt;
}

QList<RunningApplication> FakeWindowSystem::runningApplications(const QString &bundleIdentifier) {
    std::lock_guard lock(m_mutex);
    QList<RunningApplication> result;
    for (const RunningApplication &application : std::as_const(m_running)) {
        // Gives every match, in the order set; with no match the list is empty.
        if (application.bundleIdentifier == bundleIdentifier)
            result.append(application);
    }
    return result;
}

bool FakeWindowSystem::activate(const RunningApplication &application) {
    std::lock_guard lock(m_mutex);
    // Recorded even for an application that was never set as running.
    m_activations.append(application);
    return true;
}

QList<WindowInfo> FakeWindowSystem::onScreenWindows() {
    std::lock_guard lock(m_mutex);
    ++m_windowListReads;
    return m_windows;
}

} // namespace tovalit
