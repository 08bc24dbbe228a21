/*
 * Tests for the view model's manual lexicon edits: saving a hot word or replacement, toggling,
 * deleting and clearing the history bookkeeping, including another program writing the file at the
 * same time, quick successive edits and an edit during a held sync. Each test first publishes a
 * snapshot through loadLexicon. It then edits through the view model and checks three things: the
 * entries the view model publishes, the bytes or snapshot in the lexicon file, and the actions the
 * audit trail records. The fixture's helpers turn each asynchronous edit into a call that returns
 * once its save has been recorded.
 */
#include "tests/state/transcriber_view_model_lexicon_harness.h"
#include "tests/support/file_contents.h"

namespace tovalit {
namespace {

using namespace testing;
using Kind = PersonalLexiconEntryKind;
using Source = PersonalLexiconEntrySource;
using Status = PersonalLexiconCloudSyncStatus;

class LexiconEditingTest : public LexiconTest {
protected:
    // The store is built before the view model, so the view model made next gets this store, not a
    // default one.
    void SetUp() override {
        makeStore(true);
        makeViewModel();
    }

    // Each edit ends in one save; these wait for it.
    void save(std::optional<QUuid> id, Kind kind, std::optional<QString> source, QString target,
              bool enabled = true, qint64 hitCount = 1,
              std::optional<QDateTime> createdAt = std::nullopt,
              std::optional<QDateTime> lastAppliedAt = std::nullopt) {
        // Forwards every argument unchanged; the defaults (enabled, hit count 1, no timestamps)
        // match a plain manual entry from the panel.
        untilSaved([&] {
            viewModel->saveManualLexiconEntry(id, kind, std::move(source), std::move(target),
                                              enabled, hitCount, createdAt, lastAppliedAt);
        });
    }
    void toggle(const PersonalLexiconEntry &entry) {
        untilSaved([&] { viewModel->toggleLexiconEntry(entry); });
    }
    void remove(const PersonalLexiconEntry &entry) {
        untilSaved([&] { viewModel->deleteLexiconEntry(entry); });
    }
    void untilSaved(const std::function<void()> &edit) {
        // The persist_applied events already in the trail are counted first, so the wait is for
        // one more than that. With two earlier saves it waits for a third, not for any save at
        // all.
        const qsizetype saves = actions().count(QStringLiteral("persist_applied"));
        edit();
        waitForAction(QStringLiteral("persist_applied"), saves + 1);
    }
    // Matches targetText exactly and case-sensitively and returns the first such entry, or
    // nullopt, so a lookup of "Kestrel" misses an entry renamed to "Kestrel Pro".
    std::optional<PersonalLexiconEntry> published(const QString &target) const {
        for (const PersonalLexiconEntry &entry : viewModel->personalLexiconEntries()) {
            if (entry.targetText == target)
                return entry;
        }
        return std::nullopt;
    }
};

TEST_F(LexiconEditingTest, AnotherWritersChangeStaysWithTheWindowsAndOneBothMadeIsKeptAndNamed) {
    loadLexicon(
        cleanSnapshot({hotword(QStringLiteral("Kestrel")), hotword(QStringLiteral("Orin"))}));
    // Every non-empty toast is kept, since a later notice may replace the conflict notice before
    // the checks run.
    QStringList toasts;
    QObject::connect(viewModel.get(), &TranscriberViewModel::appToastChanged, viewModel.get(),
                     [&](const std::optional<AppToastState> &toast) {
                         if (toast)
                             toasts.append(toast->message);
                     });

    // Another program adds an entry while we run; the window adds another.
    PersonalLexiconSnapshot theirs = storedSnapshot();
    // This write goes straight to the file behind the view model's back, so the save below has to
    // merge Brannoch in rather than overwrite it.
    theirs.entries.append(hotword(QStringLiteral("Brannoch")));
    storeSnapshot(theirs);
    save(std::nullopt, Kind::hotword, std::nullopt, QStringLiteral("Velmora"));
    const QStringList all{QStringLiteral("Brannoch on"), QStringLiteral("Kestrel on"),
                          QStringLiteral("Orin on"), QStringLiteral("Velmora on")};
    EXPECT_EQ(switches(viewModel->personalLexiconEntries()), all);
    EXPECT_EQ(switches(storedSnapshot().entries), all);

    // Both change one entry: the window's change is saved, the other
    // program's file is kept beside and the notice names it.
    theirs = storedSnapshot();
    // The other program renames the same entry that the window is about to toggle, which makes the
    // two changes collide on one entry.
    for (PersonalLexiconEntry &entry : theirs.entries) {
        if (entry.targetText == QStringLiteral("Kestrel"))
            entry.targetText = QStringLiteral("Kestrel Pro");
    }
    storeSnapshot(theirs);
    // The toggle uses the entry as currently published, since the merge above changed what the
    // view model holds.
    toggle(*published(QStringLiteral("Kestrel")));
    EXPECT_FALSE(published(QStringLiteral("Kestrel"))->enabled);
    // The other program's version is expected in exactly one file named after the lexicon file
    // with a conflict suffix.
    const QStringList copies =
        QDir(lexiconFolder())
            .entryList({QStringLiteral("personal-lexicon.json.conflict-*")}, QDir::Files);
    ASSERT_EQ(copies.size(), 1);
    // The copy must decode to exactly the other program's snapshot, renamed entry included.
    EXPECT_EQ(PersonalLexiconSnapshot::fromFileBytes(readFile(lexiconFolder() + u'/' + copies[0])),
              theirs);
    EXPECT_TRUE(toasts.contains(
        QStringLiteral("个人词库里有词条也被其他程序改过，已按本次修改保存，另一版本另存为：") +
        copies[0]))
        << toasts.join(u'\n').toStdString();
}

TEST_F(LexiconEditingTest, ANewHotWordIsStoredTrimmedAndNoLongerIgnored) {
    PersonalLexiconSnapshot snapshot = cleanSnapshot();
    snapshot.historyLearningState.ignoredNormalizedTerms = {QStringLiteral("tovalit"),
                                                            QStringLiteral("kestrel")};
    loadLexicon(snapshot);
    // actionsSince(skip) then shows only what this edit recorded, not the load's events.
    const qsizetype skip = actions().size();
    // Advancing the clock makes createdAt and updatedAt distinguishable from the load time.
    time.advance(60);

    // A hot word given a source, padded whitespace and a hit count of 0 checks three clean-ups at
    // once: the source is dropped, the text trimmed and the count raised to 1.
    save(std::nullopt, Kind::hotword, QStringLiteral("ignored source"),
         QStringLiteral("  Tovalit \n"), true, 0);

    // The create is recorded, then the cloud sync, then the save; all three come from this one
    // edit.
    EXPECT_EQ(actionsSince(skip), (QStringList{QStringLiteral("create_requested"),
                                               QStringLiteral("cloud_sync_resolved"),
                                               QStringLiteral("persist_applied")}));
    const PersonalLexiconAuditEvent created = *lastEvent(QStringLiteral("create_requested"));
    EXPECT_EQ(created.targetText, QStringLiteral("Tovalit"));
    EXPECT_EQ(created.sourceText, std::nullopt) << "a hot word has no source";
    EXPECT_EQ(created.cloudSyncStatus, QStringLiteral("pending"));
    EXPECT_EQ(created.entrySharingScope, QStringLiteral("sharedGlossaryCandidate"));
    EXPECT_EQ(created.entryCount, 1);

    const std::optional<PersonalLexiconEntry> stored = published(QStringLiteral("Tovalit"));
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->id(), created.entryID);
    EXPECT_EQ(stored->learningSource, Source::manual);
    EXPECT_EQ(stored->hitCount, 1) << "a count below one starts at one";
    EXPECT_EQ(stored->createdAt, time.now());
    EXPECT_EQ(stored->updatedAt, time.now());
    // Adding the hot word removes its normalized form "tovalit" from the ignored terms; "kestrel"
    // is untouched.
    EXPECT_EQ(viewModel->personalLexiconHistoryLearningState().ignoredNormalizedTerms,
              QStringList{QStringLiteral("kestrel")});
    EXPECT_EQ(storedSnapshot().entries.size(), 1);
}

TEST_F(LexiconEditingTest, RefusedInputChangesNothingAndRecordsNothing) {
    loadLexicon(cleanSnapshot({hotword(QStringLiteral("Tovalit"))}));
    const QByteArray bytes = storedBytes();
    const qsizetype skip = actions().size();

    // Four inputs that must each be refused: a replacement with no source, a replacement whose
    // source equals its target ignoring case, a hot word with a space, and a whitespace-only hot
    // word.
    viewModel->saveManualLexiconEntry(std::nullopt, Kind::replacement, std::nullopt,
                                      QStringLiteral("Kestrel"), true, 1, std::nullopt,
                                      std::nullopt);
    viewModel->saveManualLexiconEntry(std::nullopt, Kind::replacement, QStringLiteral("KESTREL"),
                                      QStringLiteral("kestrel"), true, 1, std::nullopt,
                                      std::nullopt);
    viewModel->saveManualLexiconEntry(std::nullopt, Kind::hotword, std::nullopt,
                                      QStringLiteral("two words"), true, 1, std::nullopt,
                                      std::nullopt);
    viewModel->saveManualLexiconEntry(std::nullopt, Kind::hotword, std::nullopt,
                                      QStringLiteral("   "), true, 1, std::nullopt, std::nullopt);
    // A refused edit never saves, so there is no event to wait for; a fixed pump gives any stray
    // work time to show.
    processEventsFor(std::chrono::milliseconds(100));

    EXPECT_EQ(actionsSince(skip), QStringList());
    EXPECT_EQ(storedBytes(), bytes);
    EXPECT_EQ(viewModel->personalLexiconEntries().size(), 1);
}

TEST_F(LexiconEditingTest, AHotWordWithAnExistingKeyUpdatesThatEntryInPlace) {
    PersonalLexiconEntry learned = lexiconEntry(
        Kind::hotword, std::nullopt, QStringLiteral("Tovalit"), Source::historyFrequency, 7);
    // A set lastAppliedAt shows that the merge keeps it when the manual save passes none.
    learned.lastAppliedAt = QDateTime(QDate(2026, 3, 2), QTime(10, 0), Qt::UTC);
    loadLexicon(cleanSnapshot({learned}));
    time.advance(60);

    // "TOVALIT" matches the learned entry's key ignoring case, so the learned entry is updated
    // rather than a second one added. The passed createdAt and hit count 2 lose to the learned
    // entry's own values, which are kept.
    save(std::nullopt, Kind::hotword, std::nullopt, QStringLiteral("TOVALIT"), false, 2, time.now(),
         std::nullopt);

    EXPECT_EQ(lastEvent(QStringLiteral("update_requested"))->entryID, learned.id());
    ASSERT_EQ(viewModel->personalLexiconEntries().size(), 1);
    const PersonalLexiconEntry merged = viewModel->personalLexiconEntries().first();
    EXPECT_EQ(merged.id(), learned.id());
    EXPECT_EQ(merged.targetText, QStringLiteral("TOVALIT"));
    EXPECT_EQ(merged.learningSource, Source::manual);
    EXPECT_EQ(merged.hitCount, 7) << "a merge never lowers a learned count";
    EXPECT_FALSE(merged.enabled);
    EXPECT_EQ(merged.createdAt, learned.createdAt);
    EXPECT_EQ(merged.updatedAt, time.now());
    EXPECT_EQ(merged.lastAppliedAt, learned.lastAppliedAt);
    EXPECT_EQ(lastEvent(QStringLiteral("update_requested"))->cloudSyncStatus,
              QStringLiteral("localOnly"))
        << "a disabled entry stays local";
}

TEST_F(LexiconEditingTest, ReplacementsMergeBySourceAndAnEditThatCollidesKeepsTheOtherEntry) {
    const PersonalLexiconEntry replacement =
        lexiconEntry(Kind::replacement, QStringLiteral("托瓦利特"), QStringLiteral("Tovalit"));
    const PersonalLexiconEntry alpha = hotword(QStringLiteral("Kestrel"));
    const PersonalLexiconEntry beta = hotword(QStringLiteral("Zephyra"));
    loadLexicon(cleanSnapshot({replacement, alpha, beta}));

    // The source is trimmed to the existing replacement's key, so that entry gets the new target
    // and no longer publishes its old one.
    save(std::nullopt, Kind::replacement, QStringLiteral(" 托瓦利特 "), QStringLiteral("Tovalyt"));
    const PersonalLexiconAuditEvent updated = *lastEvent(QStringLiteral("update_requested"));
    EXPECT_EQ(updated.entryID, replacement.id());
    EXPECT_EQ(updated.sourceText, QStringLiteral("托瓦利特"));
    EXPECT_EQ(updated.targetText, QStringLiteral("Tovalyt"));
    EXPECT_EQ(updated.entrySharingScope, QStringLiteral("userPrivate"));
    EXPECT_FALSE(published(QStringLiteral("Tovalit")).has_value());

    // Kestrel is renamed into Zephyra's key: one entry stays, Zephyra's.
    save(alpha.id(), Kind::hotword, std::nullopt, QStringLiteral("zephyra"));
    // The rename is recorded under Zephyra's id, the entry that survives, not under Kestrel's.
    EXPECT_EQ(lastEvent(QStringLiteral("update_requested"))->entryID, beta.id());
    int hotwords = 0;
    for (const PersonalLexiconEntry &entry : viewModel->personalLexiconEntries()) {
        if (entry.kind == Kind::hotword && entry.learningSource == Source::manual) {
            ++hotwords;
            EXPECT_EQ(entry.id(), beta.id());
            EXPECT_EQ(entry.targetText, QStringLiteral("zephyra"));
        }
    }
    EXPECT_EQ(hotwords, 1);

    // An edit under its own id that meets no other entry counts as a create.
    save(beta.id(), Kind::hotword, std::nullopt, QStringLiteral("Zephyrus"));
    EXPECT_EQ(lastEvent(QStringLiteral("create_requested"))->entryID, beta.id());
    EXPECT_EQ(published(QStringLiteral("Zephyrus"))->id(), beta.id());
}

TEST_F(LexiconEditingTest, TogglingFlipsTheEntryAndItsSyncStatus) {
    const PersonalLexiconEntry word = hotword(QStringLiteral("Tovalit"));
    loadLexicon(cleanSnapshot({word}));
    time.advance(30);

    // Turning an entry off makes it local-only; turning it back on sets its sync status to pending
    // again.
    toggle(word);
    const PersonalLexiconAuditEvent off = *lastEvent(QStringLiteral("toggle_disabled"));
    EXPECT_EQ(off.entryID, word.id());
    EXPECT_EQ(off.enabled, false);
    EXPECT_EQ(off.cloudSyncStatus, QStringLiteral("localOnly"));
    EXPECT_FALSE(published(QStringLiteral("Tovalit"))->enabled);
    EXPECT_EQ(published(QStringLiteral("Tovalit"))->updatedAt, time.now());

    // The same stale copy, still enabled, is passed again, yet the entry comes back on. The toggle
    // flips the entry the view model holds under that id, not the copy's enabled flag.
    toggle(word);
    const PersonalLexiconAuditEvent on = *lastEvent(QStringLiteral("toggle_enabled"));
    EXPECT_EQ(on.cloudSyncStatus, QStringLiteral("pending"));
    EXPECT_TRUE(published(QStringLiteral("Tovalit"))->enabled);

    // An entry that is gone by now changes nothing.
    const qsizetype skip = actions().size();
    // A newly built hot word has a fresh id that is not in the lexicon.
    viewModel->toggleLexiconEntry(hotword(QStringLiteral("Kestrel")));
    processEventsFor(std::chrono::milliseconds(50));
    EXPECT_EQ(actionsSince(skip), QStringList());
}

TEST_F(LexiconEditingTest, EditsMadeInQuickSuccessionAllReachTheFile) {
    const PersonalLexiconEntry tovalit = hotword(QStringLiteral("Tovalit"));
    const PersonalLexiconEntry kestrel = hotword(QStringLiteral("Kestrel"));
    const PersonalLexiconEntry zephyra = hotword(QStringLiteral("Zephyra"));
    loadLexicon(cleanSnapshot({tovalit, kestrel, zephyra}));
    const qsizetype saves = actions().count(QStringLiteral("persist_applied"));

    // Each edit starts before the one before it has been saved.
    viewModel->toggleLexiconEntry(tovalit);
    viewModel->toggleLexiconEntry(kestrel);
    viewModel->deleteLexiconEntry(zephyra);
    viewModel->saveManualLexiconEntry(std::nullopt, Kind::hotword, std::nullopt,
                                      QStringLiteral("Quokka"), true, 1, std::nullopt,
                                      std::nullopt);
    // Each of the four edits must end in its own save; none may be merged away or lost.
    ASSERT_TRUE(waitForAction(QStringLiteral("persist_applied"), saves + 4));

    // Zephyra was deleted and Quokka added, while both toggles stuck.
    const QStringList expected{QStringLiteral("Kestrel off"), QStringLiteral("Quokka on"),
                               QStringLiteral("Tovalit off")};
    EXPECT_EQ(switches(viewModel->personalLexiconEntries()), expected);
    EXPECT_EQ(switches(storedSnapshot().entries), expected);
}

TEST_F(LexiconEditingTest, AnEditDuringASlowSyncShowsAtOnceAndIsSavedWithTheOneBefore) {
    const PersonalLexiconEntry tovalit = hotword(QStringLiteral("Tovalit"));
    const PersonalLexiconEntry kestrel = hotword(QStringLiteral("Kestrel"));
    loadLexicon(cleanSnapshot({tovalit, kestrel}));
    const qsizetype saves = actions().count(QStringLiteral("persist_applied"));
    // Only the next lexicon sync is held; any later sync passes straight through.
    const std::shared_ptr<Gate> network = holdingGateway->holdNextSync();

    viewModel->toggleLexiconEntry(tovalit);
    // Waiting for the held sync makes sure the second toggle starts while the first is still
    // waiting on the network.
    ASSERT_TRUE(waitUntil([&] { return holdingGateway->heldSyncs == 1; }, "the first sync"));
    viewModel->toggleLexiconEntry(kestrel);

    // The second toggle neither waits for the first one's sync nor undoes it.
    ASSERT_TRUE(waitUntil([&] { return !published(QStringLiteral("Kestrel"))->enabled; },
                          "the second toggle to show"));
    EXPECT_FALSE(published(QStringLiteral("Tovalit"))->enabled);
    // No persist_applied is recorded yet, although the file below already holds both toggles. The
    // file is written before the sync, and the event is logged only once the sync is done.
    EXPECT_EQ(actions().count(QStringLiteral("persist_applied")), saves);
    for (const PersonalLexiconEntry &entry : storedSnapshot().entries)
        EXPECT_FALSE(entry.enabled)
            << entry.targetText.toStdString() << " is saved before any sync";

    network->open();
    // Opening the gate lets both pending edits finish, one persist_applied each.
    ASSERT_TRUE(waitForAction(QStringLiteral("persist_applied"), saves + 2));
    for (const PersonalLexiconEntry &entry : storedSnapshot().entries) {
        EXPECT_FALSE(entry.enabled) << entry.targetText.toStdString();
        // Disabled entries are local-only, so the released sync must not mark them synced.
        EXPECT_EQ(entry.cloudSyncStatus, Status::localOnly) << entry.targetText.toStdString();
    }
    EXPECT_FALSE(published(QStringLiteral("Tovalit"))->enabled);
    EXPECT_FALSE(published(QStringLiteral("Kestrel"))->enabled);
}

TEST_F(LexiconEditingTest, DeletingAHistoryWordKeepsItAwayOnceAndOtherDeletesAddNothing) {
    const PersonalLexiconEntry learned =
        hotword(QStringLiteral("Tovalit"), Source::historyFrequency);
    const PersonalLexiconEntry manual = hotword(QStringLiteral("Kestrel"));
    loadLexicon(cleanSnapshot({learned, manual}));

    // Deleting a history-learned entry adds its lowercased term to the ignored terms, so history
    // learning does not bring it back.
    remove(learned);
    // The second delete finds no entry: it is still recorded, but it adds no duplicate term.
    remove(learned);
    // A manual entry's delete adds nothing to the ignored terms.
    remove(manual);
    EXPECT_EQ(actions().count(QStringLiteral("delete_requested")), 3)
        << "deleting an absent entry is still recorded";
    EXPECT_EQ(lastEvent(QStringLiteral("delete_requested"))->entryID, manual.id());
    EXPECT_EQ(viewModel->personalLexiconHistoryLearningState().ignoredNormalizedTerms,
              QStringList{QStringLiteral("tovalit")});
    EXPECT_TRUE(viewModel->personalLexiconEntries().isEmpty());
    EXPECT_TRUE(storedSnapshot().entries.isEmpty());
}

TEST_F(LexiconEditingTest, ClearingTheHistoryResetsTheBookkeepingLocally) {
    PersonalLexiconSnapshot snapshot = cleanSnapshot();
    snapshot.historyLearningState.processedRecordIDs = {QUuid::createUuid()};
    snapshot.historyLearningState.ignoredNormalizedTerms = {QStringLiteral("tovalit")};
    loadLexicon(snapshot);
    const qsizetype skip = actions().size();

    viewModel->clearHistory();
    // The reset is saved locally only, with no sync and no event of its own.
    ASSERT_TRUE(waitForAction(QStringLiteral("persist_local_only")));
    EXPECT_EQ(actionsSince(skip), QStringList{QStringLiteral("persist_local_only")})
        << "no sync, no event of its own";
    // The expected state is a default one with only the ignored terms kept, so processed record
    // IDs and the batch time are cleared.
    PersonalLexiconHistoryLearningState expected;
    expected.ignoredNormalizedTerms = {QStringLiteral("tovalit")};
    EXPECT_EQ(storedSnapshot().historyLearningState, expected);

    // Nothing left to reset: nothing is saved.
    viewModel->clearHistory();
    processEventsFor(std::chrono::milliseconds(100));
    // The count is still one, so the second clear recorded no save.
    EXPECT_EQ(actionsSince(skip).size(), 1);
}

} // namespace
} // namespace tovalit
