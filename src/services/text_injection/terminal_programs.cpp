#include "services/text_injection/terminal_programs.h"

namespace tovalit {

namespace {

// Shells: what is typed stands on the command line until Return.
const QStringList &shells() {
    static const QStringList names = {
        QStringLiteral("sh"),   QStringLiteral("bash"),   QStringLiteral("rbash"),
        QStringLiteral("dash"), QStringLiteral("zsh"),    QStringLiteral("fish"),
        QStringLiteral("ksh"),  QStringLiteral("ksh93"),  QStringLiteral("mksh"),
        QStringLiteral("oksh"), QStringLiteral("loksh"),  QStringLiteral("pdksh"),
        QStringLiteral("yash"), QStringLiteral("posh"),   QStringLiteral("tcsh"),
        QStringLiteral("csh"),  QStringLiteral("elvish"), QStringLiteral("nu"),
        QStringLiteral("pwsh"),
    };
    return names;
}

// Programs whose own prompt reads a line at a time, whatever they were
// started on (a database, a debugger).
const QStringList &prompts() {
    static const QStringList names = {
        QStringLiteral("psql"),       QStringLiteral("sqlite3"),   QStringLiteral("mysql"),
        QStringLiteral("mariadb"),    QStringLiteral("redis-cli"), QStringLiteral("mongosh"),
        QStringLiteral("gdb"),        QStringLiteral("lldb"),      QStringLiteral("irb"),
        QStringLiteral("ipython"),    QStringLiteral("ipython3"),  QStringLiteral("bpython"),
        QStringLiteral("bpython3"),   QStringLiteral("ghci"),      QStringLiteral("utop"),
        QStringLiteral("swipl"),      QStringLiteral("gnuplot"),   QStringLiteral("octave"),
        QStringLiteral("octave-cli"), QStringLiteral("bc"),        QStringLiteral("jshell"),
        QStringLiteral("sftp"),       QStringLiteral("ftp"),       QStringLiteral("lftp"),
    };
    return names;
}

// Interpreters with a prompt of their own when started on no program.
const QStringList &interpreters() {
    static const QStringList names = {
        QStringLiteral("python"), QStringLiteral("python2"), QStringLiteral("python3"),
        QStringLiteral("node"),   QStringLiteral("nodejs"),  QStringLiteral("lua"),
        QStringLiteral("lua5"),   QStringLiteral("luajit"),  QStringLiteral("julia"),
        QStringLiteral("tclsh"),  QStringLiteral("guile"),   QStringLiteral("sbcl"),
        QStringLiteral("racket"), QStringLiteral("ocaml"),   QStringLiteral("erl"),
    };
    return names;
}

// Editors, where a line break is a new line and nothing runs.
const QStringList &editors() {
    static const QStringList names = {
        QStringLiteral("vim"),   QStringLiteral("vi"),     QStringLiteral("nvim"),
        QStringLiteral("view"),  QStringLiteral("nano"),   QStringLiteral("emacs"),
        QStringLiteral("micro"), QStringLiteral("kak"),    QStringLiteral("hx"),
        QStringLiteral("joe"),   QStringLiteral("mcedit"),
    };
    return names;
}

// A shell on another machine: what runs there cannot be seen from here.
const QStringList &remoteShells() {
    static const QStringList names = {QStringLiteral("ssh"), QStringLiteral("mosh"),
                                      QStringLiteral("mosh-client")};
    return names;
}

// Programs that run their command on a pseudo-terminal of their own.
const QStringList &keyPassers() {
    static const QStringList names = {QStringLiteral("sudo"), QStringLiteral("doas"),
                                      QStringLiteral("su"), QStringLiteral("runuser"),
                                      QStringLiteral("script")};
    return names;
}

// The names Debian's alternatives give a program of a kind, which say
// nothing of which program it is.
const QStringList &alternativesNames() {
    static const QStringList names = {QStringLiteral("editor"), QStringLiteral("pager"),
                                      QStringLiteral("sensible-editor"),
                                      QStringLiteral("sensible-pager")};
    return names;
}

// "vim.basic" is vim, "python3.11" python3.
QString programOf(const QString &name) {
    return name.section(u'.', 0, 0);
}

// What the program is: its command name, or where that is the
// alternatives' name, its executable's.
QString identityOf(const RunningProgram &program) {
    const QString command = programOf(program.command);
    if (alternativesNames().contains(command) && !program.executable.isEmpty())
        return programOf(program.executable);
    return command;
}

// Whether the interpreter was started on nothing to run: no operand (a
// script, or "-" for its input), no code or module of an option. A value
// of an option ("-W ignore") counts as an operand: no prompt taken for one
// that may not be there.
bool atItsPrompt(const QStringList &commandLine) {
    if (commandLine.isEmpty())
        return false;
    static const QStringList runCode = {
        QStringLiteral("-c"), QStringLiteral("-m"),     QStringLiteral("-e"),
        QStringLiteral("-p"), QStringLiteral("--eval"), QStringLiteral("--print"),
    };
    for (qsizetype index = 1; index < commandLine.size(); ++index) {
        const QString &argument = commandLine[index];
        if (!argument.startsWith(u'-') || argument == QStringLiteral("-") ||
            runCode.contains(argument))
            return false;
    }
    return true;
}

} // namespace

TerminalPrograms::TypedText TerminalPrograms::typedText(const RunningProgram &program) {
    const QString identity = identityOf(program);
    if (editors().contains(identity))
        return TypedText::edited;
    if (shells().contains(identity) || prompts().contains(identity) ||
        remoteShells().contains(identity))
        return TypedText::onALine;
    if (interpreters().contains(identity) && atItsPrompt(program.commandLine))
        return TypedText::onALine;
    return TypedText::none;
}

QString TerminalPrograms::shownName(const RunningProgram &program) {
    if (alternativesNames().contains(programOf(program.command)) && !program.executable.isEmpty())
        return program.executable;
    return program.command;
}

bool TerminalPrograms::passesKeysOn(const RunningProgram &program) {
    return keyPassers().contains(identityOf(program));
}

bool TerminalPrograms::isScreen(const RunningProgram &program) {
    return identityOf(program) == QStringLiteral("screen") ||
           programOf(program.executable) == QStringLiteral("screen");
}

bool TerminalPrograms::isTmuxClient(const RunningProgram &program) {
    return program.executable == QStringLiteral("tmux") ||
           program.command.startsWith(QStringLiteral("tmux"));
}

} // namespace tovalit
