#include "services/text_injection/terminal_foreground.h"

#include "platform/linux/konsole_sessions.h"
#include "platform/linux/tmux_panes.h"
#include "services/text_injection/process_table.h"
#include "services/text_injection/terminal_programs.h"

#include <QDir>
#include <QHash>
#include <QList>
#include <QSet>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace tovalit {

namespace {

// sudo within sudo, tmux within tmux: deeper than this, nothing is known.
constexpr int deepestFollowed = 6;

// One pseudo-terminal the terminal serves.
struct PseudoTerminal {
    // Who is in front on it.
    qint32 frontGroup = -1;
    // What the terminal started on it: the processes that got the
    // terminal's environment for the window.
    QList<qint32> shells;
};

// The pseudo-terminals the terminal's own children run on: the first
// process met on each way down. What runs below it on another one (sudo's
// own, a terminal started from the shell) is that program's affair, and
// one the terminal itself inherited is not its window's.
QHash<qint64, PseudoTerminal> servedPseudoTerminals(const ProcessTable &table,
                                                    qint32 terminalProcessID) {
    const qint64 inherited =
        table.entry(terminalProcessID).value_or(ProcessTable::Entry{}).terminal;
    QHash<qint64, PseudoTerminal> terminals;
    QList<qint32> pending = table.childrenOf(terminalProcessID);
    QSet<qint32> seen;
    while (!pending.isEmpty()) {
        const qint32 id = pending.takeFirst();
        if (seen.contains(id))
            continue;
        seen.insert(id);
        const std::optional<ProcessTable::Entry> entry = table.entry(id);
        if (!entry)
            continue;
        if (entry->terminal != 0 && entry->terminal != inherited) {
            if (entry->terminalGroup > 0) {
                PseudoTerminal &terminal = terminals[entry->terminal];
                terminal.frontGroup = entry->terminalGroup;
                terminal.shells.append(id);
            }
            continue;
        }
        pending.append(table.childrenOf(id));
    }
    return terminals;
}

// The X window a terminal put into the process's environment at its
// start (decimal, as every terminal writes it).
std::optional<quint32> windowOf(const ProcessTable &table, qint32 processID) {
    bool ok = false;
    const quint32 window =
        table.environmentOf(processID).value(QByteArrayLiteral("WINDOWID")).toUInt(&ok);
    return ok && window != 0 ? std::optional(window) : std::nullopt;
}

// Those whose shell was started in the window; all of them where no shell
// was (a terminal that gives no WINDOWID, as GNOME Terminal): the one in
// front is among them, whichever it is.
QHash<qint64, PseudoTerminal> inWindow(const QHash<qint64, PseudoTerminal> &terminals,
                                       quint32 window, const ProcessTable &table) {
    QHash<qint64, PseudoTerminal> shown;
    for (auto terminal = terminals.begin(); terminal != terminals.end(); ++terminal) {
        for (const qint32 shell : terminal->shells) {
            if (windowOf(table, shell) == window) {
                shown.insert(terminal.key(), terminal.value());
                break;
            }
        }
    }
    return shown.isEmpty() ? terminals : shown;
}

// A Konsole tab: where its shell was told it runs.
struct KonsoleTab {
    QByteArray service;
    QByteArray window;
    QByteArray session;
};

std::optional<KonsoleTab> konsoleTabOf(const PseudoTerminal &terminal, const ProcessTable &table) {
    for (const qint32 shell : terminal.shells) {
        const QHash<QByteArray, QByteArray> environment = table.environmentOf(shell);
        KonsoleTab tab{environment.value(QByteArrayLiteral("KONSOLE_DBUS_SERVICE")),
                       environment.value(QByteArrayLiteral("KONSOLE_DBUS_WINDOW")),
                       environment.value(QByteArrayLiteral("KONSOLE_DBUS_SESSION"))};
        if (!tab.service.isEmpty() && !tab.window.isEmpty() && !tab.session.isEmpty())
            return tab;
    }
    return std::nullopt;
}

// Of tabs all in one Konsole window, the one Konsole says is in front.
// Anything else (a tab of another window, a shell no tab of Konsole's, a
// session no shell runs in) leaves them as they are. Nothing when Konsole
// does not answer: which is in front is then not known.
std::optional<QHash<qint64, PseudoTerminal>>
inFrontTab(const QHash<qint64, PseudoTerminal> &terminals, const ProcessTable &table,
           const PseudoTerminals::FrontSessionAsker &frontSession) {
    if (!frontSession)
        return terminals;
    QHash<qint64, KonsoleTab> tabs;
    for (auto terminal = terminals.begin(); terminal != terminals.end(); ++terminal) {
        const std::optional<KonsoleTab> tab = konsoleTabOf(terminal.value(), table);
        if (!tab)
            return terminals;
        tabs.insert(terminal.key(), *tab);
    }
    const KonsoleTab &first = tabs.begin().value();
    for (const KonsoleTab &tab : std::as_const(tabs)) {
        if (tab.service != first.service || tab.window != first.window)
            return terminals;
    }
    const std::optional<int> inFront =
        frontSession(QString::fromUtf8(first.service), QString::fromUtf8(first.window));
    if (!inFront)
        return std::nullopt;
    const QByteArray session = QByteArrayLiteral("/Sessions/") + QByteArray::number(*inFront);
    QHash<qint64, PseudoTerminal> shown;
    for (auto tab = tabs.begin(); tab != tabs.end(); ++tab) {
        if (tab->session == session)
            shown.insert(tab.key(), terminals.value(tab.key()));
    }
    return shown.isEmpty() ? terminals : shown;
}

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
        if (all.refusing.isEmpty())
            all.refusing = front.refusing;
    }
    return all;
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
        QSet<qint32> waiting;
        for (const qint32 id : members) {
            const qint32 parent = m_table.entry(id).value_or(ProcessTable::Entry{}).parent;
            if (members.contains(parent))
                waiting.insert(parent);
        }
        QStringList names;
        QList<TerminalForeground> readers;
        for (const qint32 id : members) {
            const RunningProgram program = m_table.program(id);
            names.append(program.command);
            if (!program.executable.isEmpty() && !names.contains(program.executable))
                names.append(program.executable);
            if (!waiting.contains(id))
                readers.append(ofProgram(id, program, depth));
        }
        // No process left in front: nothing known reads the keys.
        TerminalForeground front = combined(readers);
        front.programs = names + front.programs;
        return front;
    }

private:
    TerminalForeground ofProgram(qint32 id, const RunningProgram &program, int depth) const {
        if (TerminalPrograms::isTmuxClient(program))
            return inFrontPane(id, depth);
        // GNU screen is not asked which window it shows.
        if (TerminalPrograms::isScreen(program))
            return {};
        if (TerminalPrograms::passesKeysOn(program)) {
            const QList<qint32> inner = innerGroups(id);
            if (!inner.isEmpty())
                return depth < deepestFollowed ? ofGroups(inner, depth + 1) : TerminalForeground{};
        }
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

    // The foreground groups of the pseudo-terminals the program's own
    // children run on, where it is not on them itself.
    QList<qint32> innerGroups(qint32 id) const {
        const qint64 own = m_table.entry(id).value_or(ProcessTable::Entry{}).terminal;
        QList<qint32> groups;
        for (const qint32 child : m_table.childrenOf(id)) {
            const std::optional<ProcessTable::Entry> entry = m_table.entry(child);
            if (entry && !entry->ended && entry->terminal != 0 && entry->terminal != own &&
                entry->terminalGroup > 0 && !groups.contains(entry->terminalGroup))
                groups.append(entry->terminalGroup);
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

QString linkTarget(const QString &path) {
    std::error_code error;
    const std::filesystem::path target =
        std::filesystem::read_symlink(std::filesystem::path(path.toStdString()), error);
    return error ? QString() : QString::fromStdString(target.string());
}

} // namespace

PseudoTerminals::PseudoTerminals()
    : PseudoTerminals(
          QStringLiteral("/proc"),
          [](const QString &service, const QString &windowPath) {
              return konsoleCurrentSession(service, windowPath, answerWithin);
          },
          [](qint32 client) { return tmuxPaneInFront(client, answerWithin); }) {}

PseudoTerminals::PseudoTerminals(QString processRoot, FrontSessionAsker frontSession,
                                 FrontPaneAsker frontPane)
    : m_processRoot(std::move(processRoot))
    , m_frontSession(std::move(frontSession))
    , m_frontPane(std::move(frontPane)) {}

bool PseudoTerminals::holdsPseudoTerminal(qint32 processID) const {
    if (processID <= 0)
        return false;
    const QDir descriptors(m_processRoot + QStringLiteral("/%1/fd").arg(processID));
    for (const QString &descriptor :
         descriptors.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        const QString target = linkTarget(descriptors.filePath(descriptor));
        if (target == QStringLiteral("/dev/ptmx") || target == QStringLiteral("/dev/pts/ptmx"))
            return true;
    }
    return false;
}

TerminalForeground PseudoTerminals::foreground(qint32 terminalProcessID,
                                               std::optional<quint32> frontWindow) const {
    if (terminalProcessID <= 0)
        return {};
    const ProcessTable table = ProcessTable::read(m_processRoot);
    QHash<qint64, PseudoTerminal> terminals = servedPseudoTerminals(table, terminalProcessID);
    const bool several = terminals.size() > 1;
    if (several && frontWindow)
        terminals = inWindow(terminals, *frontWindow, table);
    if (terminals.size() > 1) {
        const std::optional<QHash<qint64, PseudoTerminal>> tab =
            inFrontTab(terminals, table, m_frontSession);
        if (!tab)
            return {};
        terminals = *tab;
    }

    // In the order of their devices, for a log that reads the same twice.
    QList<qint64> devices = terminals.keys();
    std::sort(devices.begin(), devices.end());
    const ForegroundReader reader(table, m_frontPane);
    QList<TerminalForeground> fronts;
    for (const qint64 device : std::as_const(devices))
        fronts.append(reader.ofGroup(terminals.value(device).frontGroup, 0));
    TerminalForeground front = combined(fronts);
    // Chosen among several by what its shell was told at its start: a tab
    // dragged into another window keeps what it was told, so the choice may
    // be another tab's, and no line break goes through on its word.
    if (several && terminals.size() == 1)
        front.editorsOnly = false;
    return front;
}

} // namespace tovalit
