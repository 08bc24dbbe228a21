#pragma once

#include <QString>
#include <QStringList>

namespace tovalit {

// One process as the process table shows it.
struct RunningProgram {
    // Its command name (what it was started as, or set itself to).
    QString command;
    // The file name of its executable; empty where it cannot be read (a
    // program of another user).
    QString executable;
    // Its command line, its own name first; empty where it cannot be read.
    QStringList commandLine;
};

// What the project knows of the programs that run in terminals, by
// executable: which of them take typed text. A program not named here
// takes every key as a command as far as we know (a pager, a file manager,
// tig) and gets none.
class TerminalPrograms {
public:
    enum class TypedText {
        // Each key a command, or nothing known of it.
        none,
        // Text on a line that runs only on Return: a shell, an interpreter
        // at its prompt, a shell on another machine.
        onALine,
        // Text where a line break is a new line and nothing runs.
        edited,
    };

    // How the program takes what is typed into it. A shell or an
    // interpreter (python3, node) takes text only at its own prompt:
    // started on a script (ranger is python3 on one) or a command string,
    // it is that script; ssh given a command runs that command.
    static TypedText typedText(const RunningProgram &program);
    // The name the user knows it by: a pager started as "pager" is less,
    // `bash menu.sh` is menu.sh.
    static QString shownName(const RunningProgram &program);
    // A program that runs its command on a pseudo-terminal of its own
    // (sudo with `use_pty`, script) and passes the keys on to it.
    static bool passesKeysOn(const RunningProgram &program);
    // GNU screen's client: what it shows cannot be asked of it.
    static bool isScreen(const RunningProgram &program);
    // tmux's client, by its executable or the title it gives itself
    // ("tmux: client").
    static bool isTmuxClient(const RunningProgram &program);
    // The client of a terminal multiplexer (tmux, GNU screen): it reads the
    // keys itself and passes them to the pane it shows; nothing it leaves
    // running beside it in its group does.
    static bool isMultiplexerClient(const RunningProgram &program);
};

} // namespace tovalit
