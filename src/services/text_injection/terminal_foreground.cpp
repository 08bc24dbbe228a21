#include "services/text_injection/terminal_foreground.h"

#include "platform/linux/konsole_sessions.h"
#include "platform/linux/terminator_terminals.h"
#include "platform/linux/tmux_panes.h"
#include "services/text_injection/process_table.h"
#include "services/text_injection/terminal_programs.h"
#include "services/text_injection/terminal_tabs.h"

#include <QHash>
#include <QList>
#include <QSet>

#include <algorithm>

namespace tovalit {

namespace {

// sudo within sudo, tmux within tmux: deeper than this, nothing is known.
constexpr int deepestFollowed = 6;

// Several at once take text only where each one does; one that refuses
// is named. Their lines are taken as text only where all are editors.
TerminalForeground combined(const QList<TerminalForeground> &fronts) {
    TerminalForeground all;
    all.takesText = !fronts.isEmpty();
    all.editorsOnly = !fronts.isEmpty();
    for (const TerminalForeground &front : fronts) {
        all.programs += front.programs;
        all.takesText = all.takesText && front.takesText;
        all.editorsOnly = all.editorsOnly && front.editorsOnly;
        all.frontTabUnknown = all.frontTabUnknown || front.frontTabUnknown;
        if (all.refusing.isEmpty())
            all.refusing = front.refusing;
    }
    return all;
}

// What runs in front in each of several tabs or windows, one of which is
// in front, which cannot be told: whichever it is must take text. Where
// they do not all take it, a program is named only where whichever is in
// front runs it; otherwise the user may not see it.
TerminalForeground ofAnyTab(const QList<TerminalForeground> &tabs) {
    TerminalForeground any = combined(tabs);
    if (any.takesText || tabs.size() < 2)
        return any;
    for (const TerminalForeground &tab : tabs) {
        if (tab.takesText || tab.refusing != tabs.constFirst().refusing) {
            any.refusing.clear();
            any.frontTabUnknown = true;
            break;
        }
    }
    return any;
}

// What reads the keys on one pseudo-terminal: its foreground process
// group, and through what stands between, what that leads to.
class ForegroundReader {
public:
    ForegroundReader(const ProcessTable &table, const PseudoTerminals::FrontPaneAsker &frontPane)
        : m_table(table)
        , m_frontPane(frontPane) {}

    // The programs of the group that read the keys are those waiting on no
    // other of the group (git waits for its pager, a shell's subshell for
    // its command): all of them must take text.
    TerminalForeground ofGroup(qint32 group, int depth) const {
        const QList<qint32> members = m_table.groupMembers(group);
        QHash<qint32, RunningProgram> programs;
        for (const qint32 id : members)
            programs.insert(id, m_table.program(id));
        const QSet<qint32> helpers = multiplexerHelpers(members, programs);
        QSet<qint32> waiting;
        for (const qint32 id : members) {
            const qint32 parent = m_table.entry(id).value_or(ProcessTable::Entry{}).parent;
            if (members.contains(parent) && !helpers.contains(id))
                waiting.insert(parent);
        }
        QStringList names;
        QList<TerminalForeground> readers;
        for (const qint32 id : members) {
            const RunningProgram &program = programs[id];
            names.append(program.command);
            if (!program.executable.isEmpty() && !names.contains(program.executable))
                names.append(program.executable);
            if (!waiting.contains(id) && !helpers.contains(id))
                readers.append(ofProgram(id, program, depth));
        }
        // No process left in front: nothing known reads the keys.
        TerminalForeground front = combined(readers);
        front.programs = names + front.programs;
        return front;
    }

private:
    // A launcher that became a multiplexer's client (byobu) may leave what
    // it started running in the client's group: the client reads the keys,
    // and those are no program of the pane's.
    QSet<qint32> multiplexerHelpers(const QList<qint32> &members,
                                    const QHash<qint32, RunningProgram> &programs) const {
        QSet<qint32> clients;
        for (const qint32 id : members) {
            if (TerminalPrograms::isMultiplexerClient(programs[id]))
                clients.insert(id);
        }
        QSet<qint32> helpers;
        if (clients.isEmpty())
            return helpers;
        for (const qint32 id : members) {
            qint32 ancestor = m_table.entry(id).value_or(ProcessTable::Entry{}).parent;
            for (int step = 0; ancestor > 1 && step < 32 && !clients.contains(id); ++step) {
                if (clients.contains(ancestor)) {
                    helpers.insert(id);
                    break;
                }
                ancestor = m_table.entry(ancestor).value_or(ProcessTable::Entry{}).parent;
            }
        }
        return helpers;
    }

    TerminalForeground ofProgram(qint32 id, const RunningProgram &program, int depth) const {
        if (TerminalPrograms::isTmuxClient(program))
            return inFrontPane(id, depth);
        // GNU screen is not asked which window it shows.
        if (TerminalPrograms::isScreen(program))
            return {};
        TerminalForeground own = ownTypedText(program);
        // A shell at its prompt may have started a terminal in the
        // background: only what holds a pseudo-terminal's controlling side
        // itself, or passes the keys on (sudo, whose files are root's),
        // runs one the keys reach.
        const bool passes = TerminalPrograms::passesKeysOn(program);
        if (!passes && !m_table.holdsPseudoTerminal(id))
            return own;
        const QList<qint32> inner = innerGroups(id);
        if (inner.isEmpty())
            return own;
        if (depth >= deepestFollowed)
            return {};
        // sudo and the like pass every key on; an editor's terminal window
        // gets them only while it has the editor's focus, which cannot be
        // seen: both the editor and what runs there must take text.
        TerminalForeground through = ofGroups(inner, depth + 1);
        if (passes)
            return through;
        return combined({own, through});
    }

    static TerminalForeground ownTypedText(const RunningProgram &program) {
        TerminalForeground front;
        switch (TerminalPrograms::typedText(program)) {
        case TerminalPrograms::TypedText::none:
            front.refusing = TerminalPrograms::shownName(program);
            break;
        case TerminalPrograms::TypedText::onALine:
            front.takesText = true;
            break;
        case TerminalPrograms::TypedText::edited:
            front.takesText = true;
            front.editorsOnly = true;
            break;
        }
        return front;
    }

    // What the pane tmux shows the client runs in front; nothing known
    // where tmux does not say in time.
    TerminalForeground inFrontPane(qint32 client, int depth) const {
        if (!m_frontPane || depth >= deepestFollowed)
            return {};
        const std::optional<qint32> pane = m_frontPane(client);
        const std::optional<ProcessTable::Entry> entry =
            pane ? m_table.entry(*pane) : std::optional<ProcessTable::Entry>();
        if (!entry || entry->terminalGroup <= 0)
            return {};
        return ofGroup(entry->terminalGroup, depth + 1);
    }

    // Who is in front on each pseudo-terminal the program runs a program
    // on, with the keys it is given (sudo's own, an editor's terminal
    // window).
    QList<qint32> innerGroups(qint32 id) const {
        QList<qint32> groups;
        const ServedPseudoTerminals served = servedPseudoTerminals(m_table, id);
        QList<qint64> devices = served.keys();
        std::sort(devices.begin(), devices.end());
        for (const qint64 device : std::as_const(devices)) {
            const qint32 group = served.value(device).frontGroup;
            if (!groups.contains(group))
                groups.append(group);
        }
        return groups;
    }

    TerminalForeground ofGroups(const QList<qint32> &groups, int depth) const {
        QList<TerminalForeground> fronts;
        for (const qint32 group : groups)
            fronts.append(ofGroup(group, depth));
        return combined(fronts);
    }

    const ProcessTable &m_table;
    const PseudoTerminals::FrontPaneAsker &m_frontPane;
};

} // namespace

PseudoTerminals::PseudoTerminals()
    : PseudoTerminals(
          QStringLiteral("/proc"),
          [](const QString &service, const QString &windowPath) {
              return konsoleCurrentSession(service, windowPath, answerWithin);
          },
          [](qint32 client) { return tmuxPaneInFront(client, answerWithin); },
          [](const QString &service, const QString &path) {
              return terminatorFocusedTerminal(service, path, answerWithin);
          }) {}

PseudoTerminals::PseudoTerminals(QString processRoot, FrontSessionAsker frontSession,
                                 FrontPaneAsker frontPane, FocusedTerminalAsker focusedTerminal)
    : m_processRoot(std::move(processRoot))
    , m_frontSession(std::move(frontSession))
    , m_frontPane(std::move(frontPane))
    , m_focusedTerminal(std::move(focusedTerminal)) {}

bool PseudoTerminals::holdsPseudoTerminal(qint32 processID) const {
    return ProcessTable::holdsPseudoTerminal(m_processRoot, processID);
}

TerminalForeground PseudoTerminals::foreground(qint32 terminalProcessID,
                                               std::optional<quint32> frontWindow) const {
    if (terminalProcessID <= 0)
        return {};
    const ProcessTable table = ProcessTable::read(m_processRoot);
    ServedPseudoTerminals terminals = servedPseudoTerminals(table, terminalProcessID);
    const bool several = terminals.size() > 1;
    const FrontTab front(table, m_frontSession, m_focusedTerminal);
    if (several && frontWindow)
        terminals = front.inWindow(terminals, *frontWindow);
    if (terminals.size() > 1)
        terminals = front.inKonsoleTab(terminals);
    if (terminals.size() > 1)
        terminals = front.inFocusedTerminal(terminals);

    // In the order of their devices, for a log that reads the same twice.
    QList<qint64> devices = terminals.keys();
    std::sort(devices.begin(), devices.end());
    const ForegroundReader reader(table, m_frontPane);
    QList<TerminalForeground> fronts;
    for (const qint64 device : std::as_const(devices))
        fronts.append(reader.ofGroup(terminals.value(device).frontGroup, 0));
    TerminalForeground inFront = ofAnyTab(fronts);
    // Chosen among several by what its shell was told at its start: a tab
    // dragged into another window keeps what it was told, so the choice may
    // be another tab's, and no line break goes through on its word.
    if (several && terminals.size() == 1)
        inFront.editorsOnly = false;
    return inFront;
}

} // namespace tovalit
