/*
 * Starts the Qt or GTK test editor from the test tools as a child process, with its environment
 * set so accessibility is on (or, in a PID namespace, optionally off), and waits until the editor
 * prints "ready". The editor's standard output builds up in m_output across calls. launch consumes
 * everything up to and including "ready\n". shownText then writes "text" to its standard input and
 * consumes one "text ..." reply line. In a namespace the process started is unshare, so the
 * editor's own number is read from the kernel's children list. The destructor terminates the
 * process and kills it if it lingers.
 */
#include "tests/support/test_editor_process.h"

#include "tests/support/run_task.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QFile>

#include <gtest/gtest.h>
#include <unistd.h>

namespace tovalit::testing {

// Joins the name onto the TOVALIT_TEST_TOOLS_DIR string literal with a slash; whether the tool
// exists is not checked.
QString testToolPath(const QString &name) {
    return QStringLiteral(TOVALIT_TEST_TOOLS_DIR "/") + name;
}

std::unique_ptr<TestEditorProcess> TestEditorProcess::start(Toolkit toolkit, const QString &title,
                                                            const QString &text, int caret,
                                                            int anchor, Field field) {
    std::unique_ptr<TestEditorProcess> editor(new TestEditorProcess);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QStringList arguments;
    QString program;
    // The Qt tool takes named options; the GTK tool takes its flags first, then a positional
    // title, text, caret and optional anchor.
    if (toolkit == Toolkit::Qt || toolkit == Toolkit::QtLineEdit) {
        program = testToolPath(QStringLiteral("qt_text_editor"));
        // Turns Qt's accessibility bridge on, and drops QT_QPA_PLATFORM so a platform plugin set
        // for the test process is not inherited.
        environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        arguments << QStringLiteral("--window-title") << title << QStringLiteral("--text") << text
                  << QStringLiteral("--caret") << QString::number(caret);
        // A negative anchor passes nothing, so no selection beyond the caret is asked for.
        if (anchor >= 0)
            arguments << QStringLiteral("--anchor") << QString::number(anchor);
        if (toolkit == Toolkit::QtLineEdit)
            arguments << QStringLiteral("--line-edit");
        if (field == Field::readOnly)
            arguments << QStringLiteral("--read-only");
    } else {
        program = testToolPath(QStringLiteral("gtk_text_view"));
        // Removing NO_AT_BRIDGE keeps the GTK editor from being told to skip its accessibility
        // bridge.
        environment.remove(QStringLiteral("NO_AT_BRIDGE"));
        if (field == Field::readOnly)
            arguments << QStringLiteral("--read-only");
        else if (field == Field::pastedClipboard)
            arguments << QStringLiteral("--paste");
        // This form ignores caret and anchor.
        if (field == Field::drawnUnderTitle) {
            arguments << QStringLiteral("--drawn") << title << text;
        } else {
            arguments << title << text << QString::number(caret);
            if (anchor >= 0)
                arguments << QString::number(anchor);
        }
    }
    // launch has already reported the failure; dropping the object still runs the destructor on
    // its QProcess.
    if (!editor->launch(program, arguments, environment))
        return nullptr;
    return editor;
}

namespace {

// The one process `parent` started; 0 while it has none.
qint32 childOf(qint64 parent) {
    // Lists the children of the process's main thread as space-separated numbers. "4242 \n"
    // simplifies to "4242", one entry, so 4242. An empty file splits into one empty entry, and
    // toInt gives 0. Two children also give 0.
    QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(parent));
    if (!children.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> listed = children.readAll().simplified().split(' ');
    return listed.size() == 1 ? listed.first().toInt() : 0;
}

} // namespace

std::unique_ptr<TestEditorProcess> TestEditorProcess::startInOwnPidNamespace(const QString &title,
                                                                             const QString &text,
                                                                             int caret,
                                                                             bool accessible) {
    std::unique_ptr<TestEditorProcess> editor(new TestEditorProcess);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Both are cleared first so the runner's own settings never reach the editor; they come back
    // only for an inaccessible one.
    environment.remove(QStringLiteral("NO_AT_BRIDGE"));
    environment.remove(QStringLiteral("GTK_A11Y"));
    if (!accessible) {
        environment.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
        environment.insert(QStringLiteral("GTK_A11Y"), QStringLiteral("none"));
    }
    // The editor is the namespace's first process, and ends with the
    // process started here.
    QStringList arguments{QStringLiteral("--pid"), QStringLiteral("--fork"),
                          QStringLiteral("--mount-proc"), QStringLiteral("--kill-child")};
    // Without root, unshare needs a user namespace mapping the caller to root before it can make
    // the PID namespace and mount /proc.
    if (::geteuid() != 0)
        arguments << QStringLiteral("--user") << QStringLiteral("--map-root-user");
    arguments << testToolPath(QStringLiteral("gtk_text_view")) << title << text
              << QString::number(caret);
    // QProcess runs unshare, not the editor; "ready" still arrives because the editor inherits
    // unshare's standard output.
    if (!editor->launch(QStringLiteral("unshare"), arguments, environment))
        return nullptr;
    // With --fork, the editor is unshare's one child, PID 1 inside its namespace but read here
    // under this machine's numbering.
    editor->m_editorProcess = childOf(editor->m_process.processId());
    if (editor->m_editorProcess <= 0) {
        ADD_FAILURE() << "the editor's process in its namespace was not found";
        return nullptr;
    }
    return editor;
}

bool TestEditorProcess::launch(const QString &program, const QStringList &arguments,
                               const QProcessEnvironment &environment) {
    m_process.setProcessEnvironment(environment);
    // Standard error goes straight to the test's own, so only standard output is parsed.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(program, arguments);
    if (!m_process.waitForStarted(5000)) {
        ADD_FAILURE() << "could not start " << program.toStdString();
        return false;
    }
    // The predicate also ends the wait when the process exits, so a crashed editor fails at once
    // rather than after 15 seconds; the second check tells the two apart.
    const bool ready = waitUntil(
        [&] {
            m_output += m_process.readAllStandardOutput();
            return m_output.contains("ready\n") || m_process.state() == QProcess::NotRunning;
        },
        "the test editor's window to be active", std::chrono::seconds(15));
    if (!ready || !m_output.contains("ready\n")) {
        ADD_FAILURE() << program.toStdString() << " never became ready";
        return false;
    }
    // Drops the marker and everything before it (6 is the length of "ready\n"), keeping later
    // output for shownText.
    m_output.remove(0, m_output.indexOf("ready\n") + 6);
    return true;
}

std::optional<QString> TestEditorProcess::shownText() {
    m_process.write("text\n");
    const QByteArray said("text ");
    std::optional<QString> text;
    waitUntil(
        [&] {
            m_output += m_process.readAllStandardOutput();
            const qsizetype start = m_output.indexOf(said);
            // A partial reply line stays in m_output for the next poll. For the bytes "text a\nb"
            // plus a newline, start is 0 and end is 9, so mid(5, 4) gives the escaped "a\nb",
            // which becomes a, a line break, b.
            const qsizetype end = start < 0 ? -1 : m_output.indexOf('\n', start);
            if (end < 0)
                return false;
            text = QString::fromUtf8(m_output.mid(start + said.size(), end - start - said.size()))
                       .replace(QStringLiteral("\\n"), QStringLiteral("\n"));
            // Removes everything through the reply's newline, including any output that came
            // before the reply.
            m_output.remove(0, end + 1);
            return true;
        },
        "the test editor to say what its view holds", std::chrono::seconds(10));
    // Stays empty when no whole reply came within 10 seconds.
    return text;
}

TestEditorProcess::~TestEditorProcess() {
    // Asks the process to end and kills it after 3 seconds; for a namespaced editor, unshare's
    // --kill-child ends the editor along with unshare.
    m_process.terminate();
    if (!m_process.waitForFinished(3000)) {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
}

qint32 TestEditorProcess::processIdentifier() const {
    // For a namespaced editor, gives the editor's own number rather than unshare's.
    return m_editorProcess > 0 ? m_editorProcess : qint32(m_process.processId());
}

bool setDesktopAccessibilityEnabled(bool enabled) {
    // Sets IsEnabled on org.a11y.Status through the standard Properties interface; Set needs the
    // value wrapped in a variant.
    QDBusMessage message = QDBusMessage::createMethodCall(
        QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"));
    message << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled")
            << QVariant::fromValue(QDBusVariant(enabled));
    // Blocks at most 5 seconds; an error reply or a timeout gives false.
    const QDBusMessage reply = QDBusConnection::sessionBus().call(message, QDBus::Block, 5000);
    return reply.type() == QDBusMessage::ReplyMessage;
}

} // namespace tovalit::testing
