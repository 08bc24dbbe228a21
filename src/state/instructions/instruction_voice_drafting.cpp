// Instructions created by voice: a dictation that asks for a new
// instruction is drafted into one, announced with an undo button, and joins
// the library only when the undo window passes untouched.

#include "services/instructions/instruction_library_ai_service.h"
#include "state/instructions/instruction_library_keeper.h"
#include "state/instructions/instruction_library_keeper_host.h"
#include "state/shared/floating_panel_coordinating.h"
#include "state/shared/gateway_session_recovery.h"
#include "support/app_error.h"
#include "support/regex.h"
#include "support/textkit.h"

#include <QPointer>

namespace tovalit {

namespace {

// The token budget of every fallback draft. A later commit for the same lookup key keeps whichever
// is larger, the stored budget or the new one, so refreshing an entry never lowers it.
constexpr qint64 fallbackDraftMaxTokens = 900;
// Title and summary lengths are counted with textkit's grapheme functions, not in UTF-16 code
// units.
constexpr qsizetype fallbackTitleLength = 6;
constexpr qsizetype fallbackSummaryLength = 28;

// Runs of whitespace and Chinese or ASCII punctuation are removed, not replaced, before the cut.
// For example, "帮我，把会议记录整理成清单" becomes "帮我把会议记录整理成清单" and then "帮我把会议记". A description made only
// of separators gets the default title.
QString fallbackTitle(const QString &description) {
    static const textkit::Regex separators(QStringLiteral("[\\s，,。；;：:、]+"));
    const QString compact = separators.replaceAllLiteral(description, QString());
    if (compact.isEmpty())
        return QStringLiteral("我的指令");
    return textkit::graphemePrefix(compact, fallbackTitleLength);
}

// Unlike the title, the summary keeps its spaces and punctuation. Up to 28 graphemes are returned
// unchanged; a longer description is cut to 28 and given an ellipsis, 29 graphemes in all.
QString fallbackSummary(const QString &description) {
    if (description.isEmpty())
        return QStringLiteral("语音创建的自定义指令");
    if (textkit::graphemeCount(description) <= fallbackSummaryLength)
        return description;
    return textkit::graphemePrefix(description, fallbackSummaryLength) + QStringLiteral("…");
}

// Each list item becomes one line; the empty QString items give the blank lines between sections.
// The description goes in verbatim, and an empty one is replaced by a generic task line.
QString fallbackPromptTemplate(const QString &description) {
    return QStringList{
        QStringLiteral("你是 Tovalit 的自定义指令助手。"),
        QString(),
        QStringLiteral("未来你会收到一段新的用户输入，请按照下面这个需求处理它："),
        description.isEmpty() ? QStringLiteral("请根据用户输入完成对应任务。") : description,
        QString(),
        QStringLiteral("要求："),
        QStringLiteral("1. 只输出最终结果，不要解释，不要代码块。"),
        QStringLiteral("2. 保留用户输入中的关键信息，不要编造。"),
        QStringLiteral("3. 如果信息不足，就基于现有内容给出最稳妥的结果。"),
    }
        .join(u'\n');
}

} // namespace

// --- Drafting --------------------------------------------------------------------------

InstructionLibraryEntry InstructionLibraryKeeper::fallbackDraft(const QString &description,
                                                                const QDateTime &now) {
    // Trimmed once, so title, summary, template and category all work from the same text. A blank
    // description trims to empty here and gets every default.
    const QString text = textkit::trimmed(description);
    // Both the creation and update times take `now`, the entry starts enabled, and no id is
    // passed.
    return InstructionLibraryEntry::makeCustom(
        std::nullopt, fallbackTitle(text), fallbackSummary(text), fallbackPromptTemplate(text),
        fallbackCategory(text), true, fallbackDraftMaxTokens, now, now);
}

// Rules are checked in order, and each rule's needles in order. "把待办整理成提示词" contains both "待办" and
// "提示词", but the prompt rule comes first, so it wins.
InstructionLibraryCategory InstructionLibraryKeeper::fallbackCategory(const QString &text) {
    struct Rule {
        QStringList needles;
        InstructionLibraryCategory category;
    };
    // The first rule with a match wins.
    static const QList<Rule> rules{
        {{QStringLiteral("提示词"), QStringLiteral("prompt")}, InstructionLibraryCategory::prompt},
        {{QStringLiteral("润色"), QStringLiteral("改写"), QStringLiteral("翻译")},
         InstructionLibraryCategory::rewrite},
        {{QStringLiteral("清单"), QStringLiteral("待办"), QStringLiteral("总结")},
         InstructionLibraryCategory::planning},
    };
    // Needles are searched in the normalized form of the text, not in the raw description.
    const QString key = InstructionLibraryEntry::normalizedValue(text);
    for (const Rule &rule : rules) {
        for (const QString &needle : rule.needles) {
            if (key.contains(needle))
                return rule.category;
        }
    }
    // Reached when no needle matches, which includes empty text.
    return InstructionLibraryCategory::writing;
}

QCoro::Task<std::optional<InstructionLibraryEntry>>
InstructionLibraryKeeper::buildInstructionDraft(QString description) {
    // A blank description skips the gateway entirely and gets the all-default draft.
    const QString trimmed = textkit::trimmed(description);
    if (trimmed.isEmpty())
        co_return fallbackDraft(description, m_currentDate());

    // Checked after each suspension. A null result tells the caller the keeper is gone; it never
    // means drafting failed.
    const QPointer<InstructionLibraryKeeper> self(this);
    // One attempt: a draft is made without a gateway session recovery.
    std::optional<VellupStructuredFormatterConfiguration> configuration;
    std::exception_ptr failure;
    try {
        configuration = co_await m_gatewayRecovery.resolveFormatterConfiguration();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return std::nullopt;
    // Only a thrown error gets this toast; a configuration that resolves to nothing falls back
    // silently below.
    if (failure) {
        m_host.showAppToast(QStringLiteral("网关会话不可用，已回退基础模板"), true, 2.2);
        co_return fallbackDraft(trimmed, m_currentDate());
    }
    if (!configuration)
        co_return fallbackDraft(trimmed, m_currentDate());

    std::optional<InstructionLibraryEntry> drafted;
    try {
        // The service is given the keeper's clock, the same one the fallback drafts are stamped
        // with.
        drafted = co_await InstructionLibraryAIService(*configuration, nullptr, m_currentDate)
                      .draftCustomEntry(trimmed);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return std::nullopt;
    // A thrown error and an empty result share one toast. `failure` is still empty on entry here,
    // since any earlier failure already returned.
    if (failure || !drafted) {
        m_host.showAppToast(QStringLiteral("指令草稿解析失败，已回退基础模板"), true, 2.2);
        co_return fallbackDraft(trimmed, m_currentDate());
    }
    co_return *drafted;
}

QCoro::Task<InstructionRoutingResult>
InstructionLibraryKeeper::createInstructionFromVoice(QString description) {
    const QString trimmed = textkit::trimmed(description);
    // An empty description returns before the thinking panel is shown.
    if (trimmed.isEmpty())
        co_return InstructionRoutingResult::notRouted();
    m_floatingPanelCoordinator->showThinking(QStringLiteral("创建指令中"), QString());
    const std::optional<InstructionLibraryEntry> draft = co_await buildInstructionDraft(trimmed);
    // The application quit while the draft was made: the dictation that
    // asked for it is gone too.
    if (!draft)
        co_return InstructionRoutingResult::notRouted();
    // Scheduling returns at once. The five-second wait runs as its own task, so the dictation's
    // result does not wait for the commit.
    schedulePendingCreation(*draft);
    // Recorded in the history, never typed into the focused input.
    co_return InstructionRoutingResult::creationScheduled(
        QStringLiteral("已创建指令：") + draft->title,
        QStringLiteral("已识别为创建指令，5 秒后会加入指令库，可点击撤销"));
}

// --- The undo window -------------------------------------------------------------------

void InstructionLibraryKeeper::schedulePendingCreation(const InstructionLibraryEntry &entry) {
    // An earlier creation still waiting is dropped without a word.
    m_pendingCreateTask.cancel();
    // A fresh token for each scheduling. An undo toast left over from an earlier creation then
    // compares unequal and does nothing.
    const QUuid token = QUuid::createUuid();
    m_pendingCreateToken = token;

    QPointer<InstructionLibraryKeeper> self(this);
    m_floatingPanelCoordinator->showToast(
        QStringLiteral("已创建指令“") + entry.title + QStringLiteral("”，5 秒后会加入指令库。"),
        QStringLiteral("撤销"), creationUndoWindow, [self, token] {
            // The toast can call back after the keeper is destroyed.
            if (!self)
                return;
            // Queued, so the cancellation runs on a later turn of the event loop rather than
            // inside the toast's own callback. The token is checked again at that time.
            QMetaObject::invokeMethod(
                self.data(),
                [self, token] {
                    // Only while this creation still waits: once it has
                    // joined the library, "undone" would be untrue.
                    if (self && self->m_pendingCreateToken == token)
                        self->cancelPendingCreation(true);
                },
                Qt::QueuedConnection);
        });

    // The handle is kept so that `schedulePendingCreation` and `cancelPendingCreation` can stop
    // this task while it sleeps. The entry is captured by copy.
    m_pendingCreateTask = spawnCancellable(
        this,
        [this, entry, token](CancelToken cancel) {
            return waitOutUndoWindow(entry, token, cancel);
        },
        QStringLiteral("instruction undo window"));
}

QCoro::Task<void> InstructionLibraryKeeper::waitOutUndoWindow(InstructionLibraryEntry entry,
                                                              QUuid token, CancelToken cancel) {
    QPointer<InstructionLibraryKeeper> self(this);
    // Copied before suspending, so the wait reads no member of a keeper that may be destroyed
    // during it.
    const Sleeper sleeper = m_sleepForDuration;
    co_await sleeper(creationUndoWindow, cancel);
    // Either check alone ends the task: a cancelled wait never commits, even if the sleeper
    // returns normally.
    if (cancel.isCancelled() || !self)
        co_return;
    co_await commitPendingCreation(std::move(entry), token);
}

void InstructionLibraryKeeper::cancelPendingCreation(bool showFeedback) {
    m_pendingCreateTask.cancel();
    // Resetting the handle means a later `cancel()` call reaches no task.
    m_pendingCreateTask = TaskHandle();
    // A commit that is already past its wait now finds its token stale.
    m_pendingCreateToken = QUuid::createUuid();
    if (showFeedback) {
        m_floatingPanelCoordinator->showToast(QStringLiteral("已撤销，本次不会加入指令库。"),
                                              std::nullopt, 1.6, {});
    }
}

QCoro::Task<void> InstructionLibraryKeeper::commitPendingCreation(InstructionLibraryEntry entry,
                                                                  QUuid token) {
    // An undo or a newer scheduling has already rotated the token, so this entry is discarded.
    if (token != m_pendingCreateToken)
        co_return;
    m_pendingCreateTask = TaskHandle();
    // Rotated before waiting for the lease. An undo clicked from now on finds the token stale and
    // shows nothing, because the entry is already on its way into the library.
    m_pendingCreateToken = QUuid::createUuid();

    QPointer<InstructionLibraryKeeper> self(this);
    // Waits for any load or edit in progress. It also loads the file first if no load has read it
    // yet.
    const LibraryLease lease = co_await acquireLibrary();
    if (!self)
        co_return;
    const QDateTime now = m_currentDate();
    // Read only after the lease is held, so edits that finished while this task waited are
    // included.
    QList<InstructionLibraryEntry> entries = m_host.instructionLibraryEntries();
    // Matched by lookup key, so saying an existing entry's name replaces that entry instead of
    // adding a duplicate.
    const QString key = entry.normalizedLookupKey();
    const auto existing =
        std::find_if(entries.begin(), entries.end(), [&](const InstructionLibraryEntry &stored) {
            return stored.normalizedLookupKey() == key;
        });
    if (existing != entries.end()) {
        // Saying an instruction's name again refreshes it; it keeps its
        // identity and never loses token room.
        *existing = InstructionLibraryEntry::makeCustom(
            existing->id(), entry.title, entry.summary, entry.promptTemplate, entry.category,
            entry.enabled, std::max(existing->maxTokens, entry.maxTokens), existing->createdAt,
            now);
    } else {
        // A new key: the draft is added as it was built, with its own id and times.
        entries.append(entry);
    }
    // No toast message is passed; the outcome is reported through the last-result message below.
    const std::optional<QString> saveFailure =
        co_await persistLibrary(std::move(entries), std::nullopt);
    if (!self)
        co_return;
    // A save the file refused keeps the entry for this run only, and one
    // refused before the file was read loses it: saying it was created
    // would send the user looking for it.
    if (!saveFailure)
        m_host.setLastResultMessage(QStringLiteral("已创建指令：") + entry.title);
    else if (m_saveRetry.unsaved())
        m_host.setLastResultMessage(QStringLiteral("已创建指令：") + entry.title +
                                    QStringLiteral("（尚未保存：") + *saveFailure +
                                    QStringLiteral("）"));
    else
        m_host.setLastResultMessage(QStringLiteral("创建指令失败：") + *saveFailure);
}

} // namespace tovalit
