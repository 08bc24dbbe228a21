#pragma once

#include "tests/support/test_session.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace tovalit::testing {

// A stand-in application the desktop tests type into: the Qt or GTK 3
// editor from tests/tools, started in a process of its own with its
// accessibility switched on, and stopped when the object goes.
class TestEditorProcess {
public:
    // Qt is a multi-line QPlainTextEdit, QtLineEdit a one-line QLineEdit.
    enum class Toolkit { Qt, Gtk, QtLineEdit };
    // pastedClipboard: editable, with what the desktop's clipboard held
    // pasted at the caret once the field has the focus (GTK only).
    // drawnUnderTitle: a field that shows nothing on the accessibility bus,
    // holding the text (the caret after it), under a header bar whose title
    // label holds the title (GTK only).
    enum class Field { editable, readOnly, pastedClipboard, drawnUnderTitle };

    // Starts the editor and waits (bounded) until its window is active and
    // the editor has the focus; a failure is reported to the test and
    // gives nothing. Offsets: UTF-16 for Qt, characters for GTK.
    static std::unique_ptr<TestEditorProcess> start(Toolkit toolkit, const QString &title,
                                                    const QString &text, int caret, int anchor = -1,
                                                    Field field = Field::editable);
    // The GTK editor in a PID namespace of its own, as a sandboxed
    // application runs: its window names its process by a number only that
    // namespace knows. `accessible`: whether it speaks on the
    // accessibility bus.
    static std::unique_ptr<TestEditorProcess>
    startInOwnPidNamespace(const QString &title, const QString &text, int caret, bool accessible);
    ~TestEditorProcess();

    // The editor's process, as this machine numbers it.
    qint32 processIdentifier() const;
    // What the GTK editor's view holds, as the editor itself says; nothing
    // when it does not answer within a few seconds.
    std::optional<QString> shownText();

private:
    TestEditorProcess() = default;
    bool launch(const QString &program, const QStringList &arguments,
                const QProcessEnvironment &environment);

    QProcess m_process;
    QByteArray m_output;
    // Where the editor runs below the process started (in a namespace of
    // its own).
    qint32 m_editorProcess = 0;
};

// The path of a tool built from tests/tools.
QString testToolPath(const QString &name);

// Switches the session's accessibility on or off (org.a11y.Status), as a
// user's desktop setting would. Returns whether the bus took it.
bool setDesktopAccessibilityEnabled(bool enabled);

} // namespace tovalit::testing
