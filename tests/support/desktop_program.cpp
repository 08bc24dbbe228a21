/*
 * Starts installed desktop programs with accessibility forced on, and reads their focused element
 * through the application's own AccessibilityClient. start returns nothing when the program is
 * missing or fails to start, so callers can skip the test. read and capture run their queries on
 * the client's thread and wait there through runTask. waitFor calls read again until a predicate
 * holds, for up to 45 seconds.
 */
#include "tests/support/desktop_program.h"

#include "platform/accessibility_client.h"
#include "platform/accessibility_thread.h"
#include "services/context/focused_element_reader.h"
#include "tests/support/run_task.h"

#include <QStandardPaths>

#include <gtest/gtest.h>

namespace tovalit::testing {

// Fixed names stand in for the editor, and only the pid comes from the running program.
ActiveInteractionContext editorContext(qint32 pid) {
    ActiveInteractionContext context;
    context.appName = QStringLiteral("Editor");
    context.bundleID = QStringLiteral("editor");
    context.processIdentifier = pid;
    return context;
}

std::unique_ptr<DesktopProgram>
DesktopProgram::start(const QString &program, const QStringList &arguments, Window window,
                      const QList<std::pair<QString, QString>> &extra) {
    // A program that is not installed gives nullptr rather than a failure.
    const QString path = QStandardPaths::findExecutable(program);
    if (path.isEmpty())
        return nullptr;
    std::unique_ptr<DesktopProgram> started(new DesktopProgram);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Accessibility is forced on, and NO_AT_BRIDGE is removed, so the program publishes its tree
    // on the bus.
    environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    if (window == Window::nativeWayland)
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    else
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.remove(QStringLiteral("NO_AT_BRIDGE"));
    // The office suite speaks on the accessibility bus through GTK.
    environment.insert(QStringLiteral("SAL_USE_VCLPLUGIN"), QStringLiteral("gtk3"));
    // The extra variables are applied last, so they override any of the settings above.
    for (const auto &[name, value] : extra)
        environment.insert(name, value);
    started->m_process.setProcessEnvironment(environment);
    // A program that does not start within 10 seconds gives nullptr.
    if (!started->m_process.start(path, arguments, std::chrono::seconds(10)))
        return nullptr;
    return started;
}

FocusedFieldReader::FocusedFieldReader(std::shared_ptr<AccessibilityClient> client)
    : m_client(std::move(client)) {}

FocusedFieldReader::Field FocusedFieldReader::read(qint32 pid) {
    return runTask(m_client->thread().run([client = m_client, pid] {
        Field field;
        // The first question opens the connection to the bus.
        client->isProcessTrusted();
        // The focused element is looked up from the application element of the pid; if it is
        // missing or null, an empty Field is returned.
        auto focused = accessibilityValueAs<AccessibilityElementRef>(
            client->applicationElement(pid)->attributeValue(ax::focusedUIElement));
        if (!focused || !*focused)
            return field;
        field.role = accessibilityValueAs<QString>((*focused)->attributeValue(ax::role));
        field.name = accessibilityValueAs<QString>((*focused)->attributeValue(ax::title));
        field.value = accessibilityValueAs<QString>((*focused)->attributeValue(ax::value));
        field.selection = accessibilityValueAs<AccessibilityRange>(
            (*focused)->attributeValue(ax::selectedTextRange));
        return field;
    }));
}

bool FocusedFieldReader::waitFor(qint32 pid, const std::function<bool(const Field &)> &ready,
                                 const char *description) {
    Field last;
    const bool seen = waitUntil(
        [&] {
            last = read(pid);
            return ready(last);
        },
        description, std::chrono::seconds(45));
    // Only the last read's role and value are reported, since the earlier reads were not kept.
    if (!seen)
        ADD_FAILURE() << "the focused element: " << last.role.value_or("<none>").toStdString()
                      << " holding " << last.value.value_or("<none>").toStdString();
    return seen;
}

FocusedElementContext FocusedFieldReader::capture(qint32 pid) {
    return runTask(m_client->thread().run([client = m_client, pid] {
        // Asked first, as in read, so that the connection to the bus is open before the capture.
        client->isProcessTrusted();
        return FocusedElementReader::captureFocusedElementContext(*client, pid);
    }));
}

} // namespace tovalit::testing
