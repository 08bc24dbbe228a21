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

// What a shell was started to do, as its command line says.
struct ShellStart {
    // It reads its commands from the terminal: no script, no command
    // string.
    bool atItsPrompt = false;
    // The script it runs, where it runs one.
    QString script;
};

// A shell's options that take the next argument as their value, long and
// short ("-o pipefail", zsh's "--emulate sh", fish's "-C 'set x'", which
// runs before the prompt and leaves the shell at it).
bool takesValue(const QString &option) {
    static const QStringList options = {
        QStringLiteral("--rcfile"),   QStringLiteral("--init-file"),
        QStringLiteral("--emulate"),  QStringLiteral("--init-command"),
        QStringLiteral("-C"),         QStringLiteral("-o"),
        QStringLiteral("+o"),         QStringLiteral("-O"),
        QStringLiteral("+O"),         QStringLiteral("--debug-output"),
        QStringLiteral("--features"), QStringLiteral("--profile"),
    };
    return options.contains(option);
}

// Long options that run a command string: fish's.
bool runsCommandString(const QString &option) {
    return option == QStringLiteral("--command") || option.startsWith(QStringLiteral("--command="));
}

// How a shell reads a command line: options up to the first operand,
// which is its script (or, after -s, its first argument); -c and its like
// run a command string. Nothing readable of it tells nothing: no prompt.
ShellStart shellStart(const QStringList &commandLine) {
    ShellStart start;
    if (commandLine.isEmpty() || commandLine.constFirst().isEmpty())
        return start;
    for (qsizetype index = 1; index < commandLine.size(); ++index) {
        const QString &argument = commandLine[index];
        if (argument == QStringLiteral("--") || argument == QStringLiteral("-")) {
            // What follows is the script, if anything.
            if (index + 1 < commandLine.size())
                start.script = commandLine[index + 1].section(u'/', -1);
            start.atItsPrompt = index + 1 >= commandLine.size();
            return start;
        }
        if (runsCommandString(argument))
            return start;
        const bool option =
            argument.size() > 1 && (argument.startsWith(u'-') || argument.startsWith(u'+'));
        if (!option) {
            start.script = argument.section(u'/', -1);
            return start;
        }
        if (argument.startsWith(QStringLiteral("--"))) {
            if (takesValue(argument))
                ++index;
            continue;
        }
        // A cluster of short options ("-il", "-ec", "-eo pipefail").
        const QString letters = argument.mid(1);
        if (letters.contains(u'c'))
            return start;
        if (letters.contains(u's') && argument.startsWith(u'-')) {
            start.atItsPrompt = true;
            return start;
        }
        if (takesValue(argument.left(1) + letters.right(1)))
            ++index;
    }
    start.atItsPrompt = true;
    return start;
}

// ssh's options that take the next argument as their value.
bool sshTakesValue(QChar option) {
    static const QString letters = QStringLiteral("BbcDEeFIiJLlmOoPpQRSWw");
    return letters.contains(option);
}

// Whether ssh opens a shell on the other machine: no command after the
// destination.
bool sshOpensAShell(const QStringList &commandLine) {
    if (commandLine.isEmpty())
        return false;
    bool destination = false;
    for (qsizetype index = 1; index < commandLine.size(); ++index) {
        const QString &argument = commandLine[index];
        if (destination)
            return false;
        if (argument.startsWith(u'-') && argument.size() > 1 && argument != QStringLiteral("--")) {
            // "-p 22", "-p22", "-tt"; a value given with its letter is
            // joined to it.
            const QString letters = argument.mid(1);
            for (qsizetype at = 0; at < letters.size(); ++at) {
                if (sshTakesValue(letters[at])) {
                    if (at + 1 == letters.size())
                        ++index;
                    break;
                }
            }
            continue;
        }
        if (argument == QStringLiteral("--"))
            continue;
        destination = true;
    }
    return destination;
}

} // namespace

TerminalPrograms::TypedText TerminalPrograms::typedText(const RunningProgram &program) {
    const QString identity = identityOf(program);
    if (editors().contains(identity))
        return TypedText::edited;
    if (shells().contains(identity))
        return shellStart(program.commandLine).atItsPrompt ? TypedText::onALine : TypedText::none;
    if (identity == QStringLiteral("ssh"))
        return sshOpensAShell(program.commandLine) ? TypedText::onALine : TypedText::none;
    if (prompts().contains(identity) || remoteShells().contains(identity))
        return TypedText::onALine;
    if (interpreters().contains(identity) && atItsPrompt(program.commandLine))
        return TypedText::onALine;
    return TypedText::none;
}

QString TerminalPrograms::shownName(const RunningProgram &program) {
    const QString identity = identityOf(program);
    // A script is known by its own name, not its shell's or its
    // interpreter's (whose options are many: only where it comes first).
    QString script;
    if (shells().contains(identity))
        script = shellStart(program.commandLine).script;
    else if (interpreters().contains(identity) && program.commandLine.size() > 1 &&
             !program.commandLine[1].startsWith(u'-'))
        script = program.commandLine[1].section(u'/', -1);
    if (!script.isEmpty())
        return script;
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

bool TerminalPrograms::isMultiplexerClient(const RunningProgram &program) {
    return isTmuxClient(program) || isScreen(program);
}

} // namespace tovalit
