/*
 * Exercises AppConfigurationStore against in-memory and INI-file defaults stores: built-in values,
 * type-checked reads, removal and non-persistence of credentials, the order of signal and save,
 * gateway and bundled-value lookup, and the save path on disk. The disk tests stage outside
 * writers (symlink loops, garbage, half-written files, in-place rewrites through a held
 * descriptor) and drive the store's retries through ManualSleeper or ClockAdvancingSleeper. The
 * clock handed to IniDefaultsStore lets the test age the settings file, so whether a writer has
 * left it alone is judged in test time. Outcomes are checked through file bytes, signals caught
 * with QSignalSpy, the one-shot notice accessors, and "settings.load" and "settings.save" lines in
 * the diagnostics log.
 */
#include "platform/fake/in_memory_bundle_values.h"
#include "platform/fake/in_memory_defaults_store.h"
#include "platform/linux/ini_defaults_store.h"
#include "services/settings/app_configuration_store.h"
#include "services/settings/tovalit_debug_logger.h"
#include "tests/support/capture_log.h"
#include "tests/support/clock_advancing_sleeper.h"
#include "tests/support/file_contents.h"
#include "tests/support/manual_sleeper.h"
#include "tests/support/qt_printers.h"
#include "tests/support/run_task.h"
#include "tests/support/scoped_environment_variable.h"
#include "tests/support/temporary_user_folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tovalit {
namespace {

using Environment = AppConfigurationStore::Environment;
using State = PermissionAuthorizationState;

// The eleven keys the store saves, in the order seedUsersFile indexes them; positions 0 to 10 are
// relied on there, so reordering this list changes which value that helper writes under each key.
const QString persistedKeys[] = {
    QStringLiteral("vellup_transcriber.hasCompletedPermissionsOnboarding"),
    QStringLiteral("vellup_transcriber.preferredLocaleIdentifier"),
    QStringLiteral("vellup_transcriber.autoInsertIntoFocusedInput"),
    QStringLiteral("vellup_transcriber.autoCopyFinalText"),
    QStringLiteral("vellup_transcriber.keepAudioFiles"),
    QStringLiteral("vellup_transcriber.meetingModeEnabled"),
    QStringLiteral("vellup_transcriber.vellupResourceID"),
    QStringLiteral("vellup_transcriber.cachedMicrophonePermission"),
    QStringLiteral("vellup_transcriber.cachedInputMonitoringPermission"),
    QStringLiteral("vellup_transcriber.cachedAccessibilityPermission"),
    QStringLiteral("vellup_transcriber.shortcutConfiguration"),
};

// Credential keys an older file may hold; the store deletes each of them at construction and never
// writes them back, as the legacy and on-disk tests check.
const QString legacyKeys[] = {
    QStringLiteral("vellup_transcriber.vellupAppID"),
    QStringLiteral("vellup_transcriber.vellupAccessToken"),
    QStringLiteral("vellup_transcriber.vellupSecretKey"),
    QStringLiteral("vellup_transcriber.vellupAPIKey"),
    QStringLiteral("vellup_transcriber.vellupInstanceName"),
};

// An empty Environment, rather than std::nullopt, keeps process variables and bundled lists out,
// so every value read here is a built-in default.
TEST(AppConfigurationStore, EmptyDefaultsYieldTheBuiltInValuesAndNothingIsWritten) {
    InMemoryDefaultsStore defaults;
    const AppConfigurationStore store(defaults, Environment());
    EXPECT_FALSE(store.hasCompletedPermissionsOnboarding());
    EXPECT_EQ(store.preferredLocaleIdentifier(), QStringLiteral("zh-CN"));
    EXPECT_TRUE(store.autoInsertIntoFocusedInput());
    EXPECT_TRUE(store.autoCopyFinalText());
    EXPECT_TRUE(store.keepAudioFiles());
    EXPECT_TRUE(store.meetingModeEnabled());
    EXPECT_EQ(store.vellupResourceID(), QStringLiteral("volc.seedasr.sauc.duration"));
    EXPECT_EQ(store.vellupFormatterModel(), QStringLiteral("vellup-seed-1-6-flash-250828"));
    EXPECT_EQ(store.cachedMicrophonePermission(), State::notDetermined);
    EXPECT_EQ(store.cachedInputMonitoringPermission(), State::notDetermined);
    EXPECT_EQ(store.cachedAccessibilityPermission(), State::notDetermined);
    EXPECT_EQ(store.shortcutConfiguration(), ShortcutConfiguration::functionKey());
    // The gateway and the configurations built from credentials are optionals that stay empty when
    // nothing supplies them.
    EXPECT_FALSE(store.gatewayBaseURL());
    EXPECT_FALSE(store.vellupSpeechConfiguration());
    EXPECT_FALSE(store.vellupStructuredFormatterConfiguration());
    EXPECT_FALSE(store.vellupHistoryLexiconExtractorConfiguration());
    EXPECT_FALSE(store.volcengineSpeechOpenAPIConfiguration());
    EXPECT_TRUE(store.volcengineOpenAPIHost().isEmpty()) << "the OpenAPI host has no default";
    // An empty map proves the constructor neither seeds defaults nor saves them; removing legacy
    // keys that are absent leaves no entry behind.
    EXPECT_TRUE(defaults.values().isEmpty()) << "construction never saves";
}

// Each key holds a value of a kind its getter does not accept, or a boundary case; the getter must
// fall back to its default rather than convert.
TEST(AppConfigurationStore, StoredValuesOfTheWrongKindReadAsDefaults) {
    InMemoryDefaultsStore defaults;
    defaults.setString(QStringLiteral("vellup_transcriber.keepAudioFiles"),
                       QStringLiteral("false"));
    // An integer zero under a Boolean key is not taken as false, so autoCopyFinalText stays at its
    // default of true.
    defaults.setRaw(QStringLiteral("vellup_transcriber.autoCopyFinalText"), 0);
    defaults.setBoolean(QStringLiteral("vellup_transcriber.meetingModeEnabled"), false);
    // A Boolean under the locale key yields the default locale, not the text of the Boolean.
    defaults.setBoolean(QStringLiteral("vellup_transcriber.preferredLocaleIdentifier"), true);
    // A stored empty string is returned as empty, unlike a missing key, which yields the built-in
    // resource id.
    defaults.setString(QStringLiteral("vellup_transcriber.vellupResourceID"), QString());
    defaults.setString(QStringLiteral("vellup_transcriber.cachedMicrophonePermission"),
                       QStringLiteral("granted"));
    // Permission names match case-sensitively: "granted" parses, while "GRANTED" and an empty
    // string both read as notDetermined.
    defaults.setString(QStringLiteral("vellup_transcriber.cachedInputMonitoringPermission"),
                       QStringLiteral("GRANTED"));
    defaults.setString(QStringLiteral("vellup_transcriber.cachedAccessibilityPermission"),
                       QString());
    // The kind "fn" ends up as the function-key shortcut; since that is also the default, this
    // case passes whether the JSON is parsed or rejected.
    defaults.setData(QStringLiteral("vellup_transcriber.shortcutConfiguration"),
                     QByteArray(R"({"kind":"fn"})"));

    const AppConfigurationStore store(defaults, Environment());
    EXPECT_TRUE(store.keepAudioFiles()) << "a string is not a Boolean";
    EXPECT_TRUE(store.autoCopyFinalText());
    EXPECT_FALSE(store.meetingModeEnabled());
    EXPECT_EQ(store.preferredLocaleIdentifier(), QStringLiteral("zh-CN"));
    EXPECT_EQ(store.vellupResourceID(), QString())
        << "a stored empty id is a value, not an absence";
    EXPECT_EQ(store.cachedMicrophonePermission(), State::granted);
    EXPECT_EQ(store.cachedInputMonitoringPermission(), State::notDetermined);
    EXPECT_EQ(store.cachedAccessibilityPermission(), State::notDetermined);
    EXPECT_EQ(store.shortcutConfiguration(), ShortcutConfiguration::functionKey());
}

TEST(AppConfigurationStore, LegacyCredentialsAreRemovedAtEveryStart) {
    InMemoryDefaultsStore defaults;
    for (const QString &key : legacyKeys)
        defaults.setString(key, QStringLiteral("secret"));
    // enableDebugLogging is in neither key list, so it stands for any key outside the store's own
    // set.
    defaults.setBoolean(QStringLiteral("vellup_transcriber.enableDebugLogging"), true);
    // Constructing the store is what deletes the legacy keys; no setter is called.
    const AppConfigurationStore store(defaults, Environment());
    for (const QString &key : legacyKeys)
        EXPECT_FALSE(defaults.contains(key)) << key.toStdString();
    EXPECT_TRUE(defaults.contains(QStringLiteral("vellup_transcriber.enableDebugLogging")))
        << "the log's own switch is not the store's to touch";
}

TEST(AppConfigurationStore, EveryAssignmentNotifiesThenSavesWhatWasAssignedButNoCredential) {
    InMemoryDefaultsStore defaults;
    AppConfigurationStore store(defaults, Environment());
    // Construction may already have written (the legacy removal), so the counter is zeroed to
    // count only the setters' writes.
    defaults.resetWriteCount();

    QStringList events;
    // The handler records the write count at the moment of notification, which is how the order of
    // signal and save is observed.
    QObject::connect(&store, &AppConfigurationStore::keepAudioFilesChanged, [&](bool value) {
        events << QStringLiteral("notified:%1 writes:%2").arg(value).arg(defaults.writeCount());
    });
    store.setKeepAudioFiles(false);
    store.setKeepAudioFiles(false);
    // The first entry shows writes:0, so the signal ran before the first save; the second shows
    // that assigning an equal value notifies again, with the first save already counted.
    EXPECT_EQ(events, (QStringList{QStringLiteral("notified:0 writes:0"),
                                   QStringLiteral("notified:0 writes:1")}))
        << "observers hear first, then the store saves; equal values are delivered too";
    // A credential setter still performs a save, taking the count to 3, but that save writes no
    // credential key.
    store.setVellupAppID(QStringLiteral("app"));
    EXPECT_EQ(defaults.writeCount(), 3);
    // After three writes the map holds keepAudioFiles alone: getters never write what they read,
    // and the app id lives in memory only.
    EXPECT_EQ(defaults.values().keys(),
              QStringList{QStringLiteral("vellup_transcriber.keepAudioFiles")})
        << "neither a value only read nor a credential";

    // 0x180000 is 1572864 in decimal, the modifiersRawValue in the expected JSON; the test expects
    // these bits to display as Alt+Super.
    store.setShortcutConfiguration(
        ShortcutConfiguration::custom(40, 0x180000, QStringLiteral("K")));
    EXPECT_EQ(
        defaults.data(QStringLiteral("vellup_transcriber.shortcutConfiguration")),
        QByteArray(
            R"({"kind":"keyboardShortcut","keyCode":40,"modifiersRawValue":1572864,"keyDisplay":"K"})"));
    // A second store over the same defaults shows that the shortcut survives a reload and the app
    // id assigned above does not.
    const AppConfigurationStore reloaded(defaults, Environment());
    EXPECT_EQ(reloaded.shortcutConfiguration().displayName(), QStringLiteral("Alt+Super+K"));
    EXPECT_EQ(reloaded.vellupAppID(), QString()) << "credentials never come back from the defaults";
}

TEST(AppConfigurationStore, CachedPermissionUpdatesSaveOncePerElement) {
    InMemoryDefaultsStore defaults;
    AppConfigurationStore store(defaults, Environment());
    defaults.resetWriteCount();
    // An empty list of permission states saves nothing at all.
    store.updateCachedPermissionStates({});
    EXPECT_EQ(defaults.writeCount(), 0);

    int notifications = 0;
    QObject::connect(&store, &AppConfigurationStore::cachedAccessibilityPermissionChanged,
                     [&] { ++notifications; });
    // Synchronizations are counted from here so that only the three-element update is measured:
    // one per element, 3 in all.
    const int synchronized = defaults.synchronizeCount();
    store.updateCachedPermissionStates({{PermissionKind::microphone, State::granted},
                                        {PermissionKind::inputMonitoring, State::needsManualEnable},
                                        {PermissionKind::accessibility, State::denied}});
    EXPECT_EQ(defaults.synchronizeCount() - synchronized, 3);
    // Only the accessibility element touches that setting, so its signal fires once.
    EXPECT_EQ(notifications, 1);
    EXPECT_EQ(defaults.string(QStringLiteral("vellup_transcriber.cachedInputMonitoringPermission")),
              QStringLiteral("needsManualEnable"));
    EXPECT_EQ(store.cachedAccessibilityPermission(), State::denied);
}

TEST(AppConfigurationStore, GatewayAddressIsParsedStrictly) {
    InMemoryDefaultsStore defaults;
    // Each call builds a fresh store whose only environment entry is the gateway variable, and
    // returns the parsed optional URL.
    const auto gateway = [&](const char *text) {
        return AppConfigurationStore(defaults,
                                     Environment{{QStringLiteral("TOVALIT_GATEWAY_BASE_URL"),
                                                  QString::fromUtf8(text)}})
            .gatewayBaseURL();
    };
    EXPECT_EQ(gateway("http://127.0.0.1:8787/"), QUrl(QStringLiteral("http://127.0.0.1:8787/")));
    EXPECT_EQ(gateway("https://gw.example/prefix"),
              QUrl(QStringLiteral("https://gw.example/prefix")));
    // Refused forms: empty or blank text, leading or trailing whitespace, a scheme other than http
    // or https, no scheme, a bare path, a missing host, and a space inside the host.
    for (const char *refused :
         {"", "   ", " http://127.0.0.1:8787", "http://127.0.0.1:8787\n", "ftp://gw.example",
          "gw.example", "/api", "http://", "http:///x", "http://gw example"}) {
        EXPECT_FALSE(gateway(refused)) << '"' << refused << '"';
    }

    const AppConfigurationStore padded(
        defaults,
        Environment{{QStringLiteral("TOVALIT_GATEWAY_BASE_URL"), QStringLiteral(" http://a ")}});
    // gatewayBaseURLString returns the raw text, padding included, even though gatewayBaseURL
    // refuses the same value.
    EXPECT_EQ(padded.gatewayBaseURLString(), QStringLiteral(" http://a ")) << "kept as given";
    const AppConfigurationStore blank(
        defaults,
        Environment{{QStringLiteral("TOVALIT_GATEWAY_BASE_URL"), QStringLiteral("  \t")}});
    // Text made only of whitespace is reported as an empty string, the same as an absent variable.
    EXPECT_EQ(blank.gatewayBaseURLString(), QString()) << "a blank value counts as missing";
}

TEST(AppConfigurationStore, LookupOrderEnvironmentThenSecretsThenConfig) {
    InMemoryDefaultsStore defaults;
    // The two property lists hold the same key; AppSecrets outranks AppConfig, and the process
    // environment outranks both.
    InMemoryBundleValues bundle;
    bundle.setPropertyList(
        QStringLiteral("AppConfig"),
        {{QStringLiteral("TOVALIT_GATEWAY_BASE_URL"), QStringLiteral("http://config")}});
    bundle.setPropertyList(
        QStringLiteral("AppSecrets"),
        {{QStringLiteral("TOVALIT_GATEWAY_BASE_URL"), QStringLiteral("  http://secrets \n")}});
    {
        testing::ScopedEnvironmentVariable variable("TOVALIT_GATEWAY_BASE_URL", QByteArray(" "));
        // std::nullopt makes the store read the process environment; the bundle pointer supplies
        // the two property lists.
        const AppConfigurationStore store(defaults, std::nullopt, &bundle);
        EXPECT_EQ(store.gatewayBaseURLString(), QStringLiteral("http://secrets"))
            << "a blank environment value falls through; list strings are trimmed";
    }
    {
        testing::ScopedEnvironmentVariable variable("TOVALIT_GATEWAY_BASE_URL",
                                                    QByteArray("http://env"));
        EXPECT_EQ(AppConfigurationStore(defaults, std::nullopt, &bundle).gatewayBaseURLString(),
                  QStringLiteral("http://env"));
        // Passing any Environment, even an empty one, replaces both sources: the result is empty
        // despite the set variable and both lists.
        EXPECT_EQ(AppConfigurationStore(defaults, Environment(), &bundle).gatewayBaseURLString(),
                  QString())
            << "an injected environment replaces both the process and the lists";
    }
}

TEST(AppConfigurationStore, BundledValuesBecomeText) {
    InMemoryBundleValues bundle;
    bundle.setPropertyList(QStringLiteral("AppConfig"),
                           {{QStringLiteral("number"), qint64(1)},
                            {QStringLiteral("flag"), true},
                            {QStringLiteral("off"), false},
                            {QStringLiteral("real"), 1.5},
                            {QStringLiteral("blank"), QStringLiteral(" \n")},
                            {QStringLiteral("list"), QVariantList{1}},
                            {QStringLiteral("text"), QStringLiteral(" a ")}});
    // Each entry is turned into text: numbers in decimal form, true and false as "1" and "0",
    // strings trimmed; entries that trim to nothing and lists are dropped, which is why "blank"
    // and "list" are missing below.
    const Environment values =
        AppConfigurationStore::loadBundledConfiguration(bundle, QStringLiteral("AppConfig"));
    EXPECT_EQ(values, (Environment{{QStringLiteral("number"), QStringLiteral("1")},
                                   {QStringLiteral("flag"), QStringLiteral("1")},
                                   {QStringLiteral("off"), QStringLiteral("0")},
                                   {QStringLiteral("real"), QStringLiteral("1.5")},
                                   {QStringLiteral("text"), QStringLiteral("a")}}));
    // A list name the bundle lacks gives an empty map rather than an error.
    EXPECT_TRUE(AppConfigurationStore::loadBundledConfiguration(bundle, QStringLiteral("Missing"))
                    .isEmpty());
}

TEST(AppConfigurationStore, SpeechConfigurationNeedsTheThreeRunTimeCredentials) {
    InMemoryDefaultsStore defaults;
    AppConfigurationStore store(defaults, Environment());
    // The app id alone is not enough; the access token must be set too, and the resource id must
    // be non-empty.
    store.setVellupAppID(QStringLiteral("app"));
    EXPECT_FALSE(store.vellupSpeechConfiguration());
    store.setVellupAccessToken(QStringLiteral("token"));
    store.setPreferredLocaleIdentifier(QStringLiteral("en-US"));
    const auto speech = store.vellupSpeechConfiguration();
    ASSERT_TRUE(speech);
    // Expected fields, in order: app id, token, built-in resource id, an empty string, the locale
    // assigned above, and two absent optionals; with no gateway set, the configuration reports
    // that it uses none.
    EXPECT_EQ(*speech,
              (VellupSpeechConfiguration{QStringLiteral("app"), QStringLiteral("token"),
                                         QStringLiteral("volc.seedasr.sauc.duration"), QString(),
                                         QStringLiteral("en-US"), std::nullopt, std::nullopt}));
    EXPECT_FALSE(speech->usesGateway());
    // Clearing the resource id empties the configuration again, and the empty id is saved as a
    // stored value rather than removed.
    store.setVellupResourceID(QString());
    EXPECT_FALSE(store.vellupSpeechConfiguration());
    EXPECT_EQ(defaults.string(QStringLiteral("vellup_transcriber.vellupResourceID")), QString());
}

// The disk tests use this fixture's temporary folders and its captured diagnostics log, read
// through logLines.
class AppConfigurationStoreOnDisk : public testing::WithDiagnosticsLog {};

TEST_F(AppConfigurationStoreOnDisk, ChangingOneSettingWritesItWithoutCredentials) {
    const QString path = IniDefaultsStore::standardFilePath();
    {
        // The seeding store is scoped so the file is written out before the store under test opens
        // it.
        IniDefaultsStore seeded(path);
        seeded.setString(QStringLiteral("vellup_transcriber.vellupAccessToken"),
                         QStringLiteral("old-token"));
        seeded.setString(QStringLiteral("vellup_transcriber.vellupAPIKey"),
                         QStringLiteral("old-key"));
    }
    {
        IniDefaultsStore defaults(path);
        // Without an Environment argument, this store may read the process environment, which no
        // disk test here sets.
        AppConfigurationStore store(defaults);
        store.setVellupSecretKey(QStringLiteral("s3cret"));
        store.setVellupAccessToken(QStringLiteral("t0ken"));
        store.setKeepAudioFiles(false);
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // The whole file is one group with one key: both seeded credentials were dropped at start, the
    // two assigned credentials never reached disk, and unassigned settings stay absent.
    EXPECT_EQ(text, "[General]\nvellup_transcriber.keepAudioFiles=false\n");
    for (const char *secret :
         {"s3cret", "t0ken", "old-token", "old-key", "vellupAccessToken", "vellupAPIKey"})
        EXPECT_FALSE(text.contains(secret)) << secret;

    IniDefaultsStore defaults(path);
    const AppConfigurationStore reloaded(defaults);
    EXPECT_FALSE(reloaded.keepAudioFiles());
    EXPECT_EQ(reloaded.shortcutConfiguration(), ShortcutConfiguration::functionKey());
    EXPECT_EQ(reloaded.cachedAccessibilityPermission(), State::notDetermined);
}

TEST_F(AppConfigurationStoreOnDisk, AnOlderFilesShortcutReadsBackTheSameAndIsShownTheLinuxWay) {
    const QString path = IniDefaultsStore::standardFilePath();
    // The folder must exist before the file is written by hand, because no store has created it
    // yet.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    // The shortcut line exactly as the settings file has always held it:
    // the key at the Delete position with Ctrl and Shift, and the command
    // bit that Linux reads as Super.
    const QByteArray storedLine =
        R"ini(vellup_transcriber.shortcutConfiguration="@ByteArray({\"kind\":\"keyboardShortcut\",)ini"
        R"ini(\"keyCode\":51,\"modifiersRawValue\":1441792,\"keyDisplay\":\"Delete\"})")ini";
    {
        // The file is written directly, in the @ByteArray(...) form the line already holds, so the
        // store meets bytes it did not produce itself.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[General]\n" + storedLine + "\n");
    }
    {
        IniDefaultsStore defaults(path);
        AppConfigurationStore store(defaults);
        const ShortcutConfiguration shortcut = store.shortcutConfiguration();
        // 1441792 is 0x160000; for this comparison to hold, control, shift and command together
        // must equal it, and the stored display text "Delete" must be kept as given.
        EXPECT_EQ(shortcut,
                  ShortcutConfiguration::custom(
                      51, ModifierFlag::control | ModifierFlag::shift | ModifierFlag::command,
                      QStringLiteral("Delete")));
        // The display name follows the key code rather than the stored text, so key 51 shows as
        // Backspace, and the command bit shows as Super.
        EXPECT_EQ(shortcut.displayName(), QStringLiteral("Ctrl+Shift+Super+Backspace"));
        EXPECT_EQ(shortcut.carbonModifiers(), 0x1300u);
        // Changing an unrelated setting forces a save, after which the shortcut line must still
        // match the original byte for byte.
        store.setKeepAudioFiles(false);
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.contains(storedLine)) << "saved again unchanged:\n" << text.constData();
}

TEST_F(AppConfigurationStoreOnDisk,
       SettingsUnreadableAtStartKeepTheirValuesAndAreTakenOnceTheyRead) {
    const QString path = IniDefaultsStore::standardFilePath();
    const QString folder = QFileInfo(path).path();
    // The real settings live in their own folder; the standard folder path is later made a
    // symlink, either into a loop or to this folder.
    const QString real = folders.configHome() + QStringLiteral("/real");
    {
        // Seeding goes straight to the real file, so the values exist before any link is made.
        IniDefaultsStore defaults(real + QStringLiteral("/Tovalit.ini"));
        AppConfigurationStore store(defaults, Environment());
        store.setHasCompletedPermissionsOnboarding(true);
        store.setPreferredLocaleIdentifier(QStringLiteral("en-US"));
        store.setKeepAudioFiles(false);
        store.setMeetingModeEnabled(true);
        store.setCachedMicrophonePermission(State::granted);
    }
    const QByteArray original = testing::readFile(real + QStringLiteral("/Tovalit.ini"));
    ASSERT_TRUE(original.contains("meetingModeEnabled=true")) << original.constData();
    // The settings folder behind a loop of links, as a home that is not
    // reachable yet at login.
    const auto loop = [&] {
        // Two links pointing at each other make every open of the settings path fail, as it would
        // for a home that cannot be reached yet.
        QFile::remove(folder);
        ASSERT_EQ(::symlink(QFile::encodeName(folder + QStringLiteral(".loop")).constData(),
                            QFile::encodeName(folder).constData()),
                  0);
        ASSERT_EQ(::symlink(QFile::encodeName(folder).constData(),
                            QFile::encodeName(folder + QStringLiteral(".loop")).constData()),
                  0);
    };
    // Replaces the loop with a link to the real folder, so the seeded file reads again at the same
    // path.
    const auto reachable = [&] {
        QFile::remove(folder + QStringLiteral(".loop"));
        QFile::remove(folder);
        ASSERT_EQ(
            ::symlink(QFile::encodeName(real).constData(), QFile::encodeName(folder).constData()),
            0);
    };

    // First run: the start cannot read the file, which becomes reachable before the store is
    // destroyed.
    loop();
    {
        IniDefaultsStore defaults(path);
        AppConfigurationStore store(defaults, Environment());
        // The start's permission probe finds what it found before.
        store.updateCachedPermissionStates({{PermissionKind::microphone, State::granted}});
        // This runs inside the store's lifetime, so any save at destruction meets the real file;
        // the check below shows the defaults held in memory were not written over it.
        reachable();
    }
    // Unchanged: the probe stored granted, which the file already held, and no default replaced a
    // stored value.
    EXPECT_EQ(testing::readFile(path), original);

    // Once the file reads again, at the next save, the store takes its
    // values, all but those assigned in this run.
    loop();
    {
        IniDefaultsStore defaults(path);
        AppConfigurationStore store(defaults, Environment());
        // Assigned while the file is unreadable, so this value wins over the file's en-US once the
        // file reads.
        store.setPreferredLocaleIdentifier(QStringLiteral("zh-TW"));
        // The notice is set because the start could not read the file.
        EXPECT_TRUE(store.unreadSettingsNotice());
        QStringList heard;
        QObject::connect(&store, &AppConfigurationStore::keepAudioFilesChanged, [&](bool value) {
            heard << QStringLiteral("keepAudioFiles=%1").arg(value);
        });
        reachable();
        // This save is the first to find the file readable: it takes onboarding, keepAudioFiles
        // and the permission from the file and keeps the two values assigned in this run.
        store.setMeetingModeEnabled(false);
        EXPECT_TRUE(store.hasCompletedPermissionsOnboarding());
        EXPECT_FALSE(store.keepAudioFiles());
        EXPECT_EQ(store.cachedMicrophonePermission(), State::granted);
        EXPECT_EQ(store.preferredLocaleIdentifier(), QStringLiteral("zh-TW"));
        EXPECT_FALSE(store.meetingModeEnabled());
        // Of the observed settings, only keepAudioFiles changed from its built-in value, so its
        // signal is heard once, with false.
        EXPECT_EQ(heard, QStringList{QStringLiteral("keepAudioFiles=0")});
        // The notice clears once the stored settings have been taken.
        EXPECT_FALSE(store.unreadSettingsNotice());
    }
    // The file must equal the original with exactly the two values assigned in this run changed.
    QByteArray expected = original;
    expected.replace("preferredLocaleIdentifier=en-US", "preferredLocaleIdentifier=zh-TW");
    expected.replace("meetingModeEnabled=true", "meetingModeEnabled=false");
    EXPECT_EQ(testing::readFile(path), expected);
}

// The user's file with every setting, and another program's section.
QByteArray seedUsersFile(const QString &path) {
    // Writes every persisted key, mostly with values unlike the built-ins, plus user/name, a key
    // outside the store's prefix that stands for another program's group.
    IniDefaultsStore seeded(path);
    seeded.setBoolean(persistedKeys[0], true);
    seeded.setString(persistedKeys[1], QStringLiteral("en-US"));
    seeded.setBoolean(persistedKeys[2], true);
    seeded.setBoolean(persistedKeys[3], false);
    seeded.setBoolean(persistedKeys[4], false);
    seeded.setBoolean(persistedKeys[5], false);
    seeded.setString(persistedKeys[6], QStringLiteral("resource-own"));
    seeded.setString(persistedKeys[7], QStringLiteral("denied"));
    for (const QString &permission : {persistedKeys[8], persistedKeys[9]})
        seeded.setString(permission, QStringLiteral("granted"));
    // The shortcut is stored as the JSON that toJson produces, the same bytes the store itself
    // would write.
    seeded.setData(persistedKeys[10],
                   ShortcutConfiguration::custom(40, 0x180000, QStringLiteral("K")).toJson());
    seeded.setString(QStringLiteral("user/name"), QStringLiteral("someone"));
    // A nullopt from synchronize means no error; the file's bytes are then returned for the tests
    // to compare against.
    EXPECT_EQ(seeded.synchronize(), std::nullopt);
    return testing::readFile(path);
}

// Garbage over the settings file, or another program's file in its place:
// the start's save keeps the file beside it and says where, and a file
// put there while the application runs is kept and told the same way.
TEST_F(AppConfigurationStoreOnDisk, AFileNoSaveCanKeepWholeIsKeptAsideAndTold) {
    const QString path = IniDefaultsStore::standardFilePath();
    // The appended control and non-ASCII bytes make a file that no save can rewrite whole.
    const QByteArray damaged = seedUsersFile(path) + "\x01\x9c\xfe garbage\n";
    testing::writeFile(path, damaged);
    // ManualSleeper holds each retry until the test wakes it, so no retry runs on its own.
    testing::ManualSleeper retries;
    IniDefaultsStore defaults(path);
    // nullptr leaves out the bundle; the sleeper supplies the store's waits between save attempts.
    AppConfigurationStore store(defaults, Environment(), nullptr, retries.sleeper());
    const std::optional<QString> notice = store.takeKeptCopyNotice();
    ASSERT_TRUE(notice) << "the start replaced the file without a word";
    // The notice is this fixed prefix followed by the kept copy's path, which mid(prefix.size())
    // extracts.
    const QString prefix = QStringLiteral("设置文件中有无法识别的内容，原文件另存为：");
    ASSERT_TRUE(notice->startsWith(prefix)) << notice->toStdString();
    // The kept copy holds the damaged bytes exactly.
    EXPECT_EQ(testing::readFile(notice->mid(prefix.size())), damaged);
    EXPECT_FALSE(store.takeKeptCopyNotice()) << "told once";
    // Settings are still read from the readable part of the damaged file.
    EXPECT_EQ(store.vellupResourceID(), QStringLiteral("resource-own"));

    // A JSON document stands for another program's file.
    const QByteArray othersFile = "{\n    \"theme\": \"dark\"\n}\n";
    // Put in place whole, as most programs do.
    testing::writeFile(path + QStringLiteral(".new"), othersFile);
    // rename swaps the whole file in at once, so the store meets a complete foreign file, never a
    // partial one.
    ASSERT_EQ(::rename(QFile::encodeName(path + QStringLiteral(".new")).constData(),
                       QFile::encodeName(path).constData()),
              0);
    QSignalSpy keptAside(&store, &AppConfigurationStore::settingsFileKeptAside);
    // This save meets the foreign file, keeps it aside, emits settingsFileKeptAside once and then
    // writes the store's own file.
    store.setKeepAudioFiles(true);
    ASSERT_EQ(keptAside.count(), 1);
    const std::optional<QString> later = store.takeKeptCopyNotice();
    ASSERT_TRUE(later);
    EXPECT_EQ(testing::readFile(later->mid(prefix.size())), othersFile);
    // A fresh IniDefaultsStore reads the replaced file and finds the assignment saved.
    EXPECT_EQ(IniDefaultsStore(path).boolean(persistedKeys[4]), true);
}

// The user changes a setting while another program rewrites the file in
// place, adding a line that is no setting, and quits before the save's
// last retry: the quit's save keeps the file aside, when no window is left
// to say so. The next start says where it is, once.
TEST_F(AppConfigurationStoreOnDisk, ACopyTheQuitsSaveKeptIsToldAtTheNextStart) {
    const QString path = IniDefaultsStore::standardFilePath();
    // The appended line is not a setting, so no save can rewrite the file without losing it.
    const QByteArray damaged = seedUsersFile(path) + "remember the backup key\n";
    testing::ManualSleeper retries;
    // The INI store takes its notion of the current time from this variable, which lets the test
    // age the file.
    QDateTime now = QDateTime::currentDateTimeUtc();
    {
        // The braces give a default-constructed second argument; the third is the clock.
        IniDefaultsStore defaults(path, {}, [&] { return now; });
        AppConfigurationStore store(defaults, Environment(), nullptr, retries.sleeper());
        // A clean start keeps nothing aside.
        ASSERT_FALSE(store.takeKeptCopyNotice());
        // Rewritten after the store has read the file, as by another program writing in place.
        testing::writeFile(path, damaged);
        store.setKeepAudioFiles(true);
        // The save's first attempt fails and asks for a retry, which the test never wakes.
        ASSERT_TRUE(testing::waitUntil([&] { return retries.count() == 1; }, "a retry"));
        // The file must still hold the writer's bytes while that retry waits.
        ASSERT_EQ(testing::readFile(path), damaged) << "saved over a writer at work";
        // A minute later by the store's clock the file looks left alone, so the save at
        // destruction goes ahead and keeps the damaged file aside.
        now = now.addSecs(60);
    }
    // The save at destruction wrote the assignment.
    EXPECT_EQ(IniDefaultsStore(path).boolean(persistedKeys[4]), true) << "saved at the quit";

    const QString prefix = QStringLiteral("设置文件中有无法识别的内容，原文件另存为：");
    // Two consecutive starts: the first must report the copy kept at the quit, the second nothing.
    for (const bool first : {true, false}) {
        SCOPED_TRACE(first ? "the next start" : "the start after");
        // Another part of the application reads the same file.
        const IniDefaultsStore bystander(path);
        IniDefaultsStore defaults(path);
        AppConfigurationStore store(defaults, Environment(), nullptr, retries.sleeper());
        const std::optional<QString> notice = store.takeKeptCopyNotice();
        if (!first) {
            EXPECT_FALSE(notice) << "told again";
            continue;
        }
        ASSERT_TRUE(notice) << "the copy the quit kept was never told";
        ASSERT_TRUE(notice->startsWith(prefix)) << notice->toStdString();
        EXPECT_EQ(testing::readFile(notice->mid(prefix.size())), damaged);
    }
    // Exactly two entries remain in the folder: the settings file and the one kept copy.
    EXPECT_EQ(testing::entriesOf(QFileInfo(path).path()).size(), 2)
        << testing::entriesOf(QFileInfo(path).path()).join(u", ").toStdString();
}

// An outside writer that writes the file in place (a copy from a backup,
// an editor, a sync tool) is caught half-way by the start, and finishes a
// moment later.
TEST_F(AppConfigurationStoreOnDisk, AStartOnAHalfWrittenFileSaysSoAndTakesTheFileOnceItIsWhole) {
    const QString path = IniDefaultsStore::standardFilePath();
    const QByteArray whole = seedUsersFile(path);
    // "autoCopyFinalText=f" is 19 characters, so the cut falls just after the "f" of "false",
    // mid-line; the assertion fails if the key is missing (-1 + 19 gives 18) or starts at offset 0
    // (19).
    const qsizetype cut = whole.indexOf("autoCopyFinalText=f") + 19;
    ASSERT_GT(cut, 19);
    testing::writeFile(path, whole.left(cut));
    testing::ManualSleeper retries;
    QDateTime now = QDateTime::currentDateTimeUtc();
    {
        IniDefaultsStore defaults(path, {}, [&] { return now; });
        AppConfigurationStore store(defaults, Environment(), nullptr, retries.sleeper());
        // The start's read failed on the truncated file, and the store runs on built-in values, as
        // the default locale below shows.
        EXPECT_TRUE(store.unreadSettingsNotice()) << "a run on what the writer had written";
        EXPECT_EQ(store.preferredLocaleIdentifier(), QStringLiteral("zh-CN"));
        QSignalSpy readAgain(&store, &AppConfigurationStore::storedSettingsReadAgain);
        // The start's save also met the unfinished file and asked for its first retry, half a
        // second out.
        ASSERT_TRUE(testing::waitUntil([&] { return retries.count() == 1; },
                                       "a retry of the start's save"));
        EXPECT_DOUBLE_EQ(retries.last().seconds, 0.5);

        testing::writeFile(path, whole);
        // Ten seconds ahead, the finished file looks left alone when the retry runs.
        now = QDateTime::currentDateTimeUtc().addSecs(10);
        retries.wakeLast();
        // The retry reads the whole file and emits storedSettingsReadAgain once; the values
        // checked below come from it.
        ASSERT_TRUE(testing::waitUntil([&] { return readAgain.count() == 1; }, "a read again"));
        EXPECT_FALSE(store.unreadSettingsNotice());
        EXPECT_TRUE(store.hasCompletedPermissionsOnboarding());
        EXPECT_EQ(store.preferredLocaleIdentifier(), QStringLiteral("en-US"));
        EXPECT_FALSE(store.autoCopyFinalText());
        EXPECT_FALSE(store.keepAudioFiles());
        EXPECT_FALSE(store.meetingModeEnabled());
        EXPECT_EQ(store.vellupResourceID(), QStringLiteral("resource-own"));
        EXPECT_EQ(store.shortcutConfiguration(),
                  ShortcutConfiguration::custom(40, 0x180000, QStringLiteral("K")));
        // The start's permission probe finds what it found before.
        store.updateCachedPermissionStates({{PermissionKind::microphone, State::denied},
                                            {PermissionKind::inputMonitoring, State::granted},
                                            {PermissionKind::accessibility, State::granted}});
    }
    // The probe reported the same permissions the file holds, so the final file equals the
    // writer's.
    EXPECT_EQ(testing::readFile(path), whole);
    const QStringList loads = logLines(QStringLiteral("settings.load"));
    // Two load lines: the start's failure, whose error begins with the path, and the later
    // read-again.
    ASSERT_EQ(loads.size(), 2) << loads.join(u'\n').toStdString();
    EXPECT_TRUE(loads[0].startsWith(QStringLiteral("result=failed | error=") + path));
    EXPECT_EQ(loads[1], QStringLiteral("result=read-again"));
}

// The user's full file is rewritten in place by another program, which
// pauses after its first 200 bytes; Tovalit saves during the pause (coming
// back to its window writes the permission cache).
TEST_F(AppConfigurationStoreOnDisk, ASaveDuringAnotherProgramsWriteWaitsForItAndLosesNoLine) {
    const QString path = IniDefaultsStore::standardFilePath();
    const QByteArray whole = seedUsersFile(path);
    // Byte 199 must not be a newline, so a 200-byte prefix ends mid-line.
    ASSERT_GT(whole.size(), 200);
    ASSERT_NE(whole.at(199), '\n');
    testing::ManualSleeper retries;
    // True once the given number of retries has been asked for, the latest with the given delay
    // and still waiting to be woken.
    const auto retryDue = [&](std::size_t count, double seconds) {
        return testing::waitUntil([&] { return retries.count() == count; }, "a retry") &&
               retries.last().seconds == seconds && retries.last().isPending();
    };
    QByteArray expected = whole;
    expected.replace("cachedMicrophonePermission=denied", "cachedMicrophonePermission=granted");
    QDateTime now = QDateTime::currentDateTimeUtc();
    {
        IniDefaultsStore defaults(path, {}, [&] { return now; });
        AppConfigurationStore store(defaults, Environment(), nullptr, retries.sleeper());
        ASSERT_FALSE(store.unreadSettingsNotice());
        // Truncates the file to its first 200 bytes after the store has read the full file.
        testing::writeFile(path, whole.left(200));
        store.updateCachedPermissionStates({{PermissionKind::microphone, State::granted}});
        // The first attempt leaves the writer's partial bytes in place.
        EXPECT_EQ(testing::readFile(path), whole.left(200)) << "a file renamed over the writer's";
        ASSERT_TRUE(retryDue(1, 0.5));
        retries.wakeLast();
        // The woken retry fails again and asks for one second.
        ASSERT_TRUE(retryDue(2, 1.0));
        EXPECT_EQ(testing::readFile(path), whole.left(200));

        // The writer finishes; with the clock ten seconds on, the next retry saves onto the whole
        // file, changing only the microphone line.
        testing::writeFile(path, whole);
        now = QDateTime::currentDateTimeUtc().addSecs(10);
        retries.wakeLast();
        ASSERT_TRUE(testing::waitUntil([&] { return testing::readFile(path) == expected; },
                                       "the save, on the writer's whole file"));
        QStringList saves = logLines(QStringLiteral("settings.save"));
        // Three save lines: two failures naming their next delay, then a success after two failed
        // attempts.
        ASSERT_EQ(saves.size(), 3) << saves.join(u'\n').toStdString();
        const QString failed = QStringLiteral("result=failed | error=cannot read ") + path +
                               QStringLiteral(": 文件尚未写完，可能正被其他程序写入");
        EXPECT_EQ(saves[0], failed + QStringLiteral(" | retry-in=0.5s"));
        EXPECT_EQ(saves[1], failed + QStringLiteral(" | retry-in=1s"));
        EXPECT_EQ(saves[2], QStringLiteral("result=saved | after-failed=2"));

        // A writer that pauses past every retry: the change waits, for the
        // next save or the quit.
        testing::writeFile(path, expected.left(200));
        store.setKeepAudioFiles(true);
        std::size_t count = retries.count();
        // The retry delays run 0.5, 1, 2, 4 and 30 seconds; once the last of these fails, no
        // further retry is asked for.
        for (double seconds : {0.5, 1.0, 2.0, 4.0, 30.0}) {
            ASSERT_TRUE(retryDue(++count, seconds)) << seconds;
            retries.wakeLast();
        }
        testing::processEventsFor(std::chrono::milliseconds(20));
        EXPECT_EQ(retries.count(), count) << "a retry after the last";
        saves = logLines(QStringLiteral("settings.save"));
        // The last failure reports the change as pending until the next save.
        EXPECT_EQ(saves.last(), failed + QStringLiteral(" | pending=until-next-save"));
        EXPECT_EQ(testing::readFile(path), expected.left(200));
        // The writer finishes before the store is destroyed, and the clock moves on, so the save
        // at destruction applies the pending change.
        testing::writeFile(path, expected);
        now = QDateTime::currentDateTimeUtc().addSecs(10);
    }
    expected.replace("keepAudioFiles=false", "keepAudioFiles=true");
    EXPECT_EQ(testing::readFile(path), expected);
    // after-failed=6 counts the first attempt and all five retries, which failed before the save
    // at destruction succeeded.
    EXPECT_EQ(logLines(QStringLiteral("settings.save")).last(),
              QStringLiteral("result=saved | after-failed=6"));
}

// Another program rewriting the settings file in place, through the one
// descriptor it keeps open, in the test's time: each write carries the time
// it was made at. Should a save rename its own file over this one, what the
// program writes after goes into a file that no longer has a name.
class InPlaceWriter {
public:
    // O_TRUNC empties the file as soon as the writer is built; if open fails, m_fd is negative and
    // every write returns false.
    InPlaceWriter(const QString &path, const testing::ClockAdvancingSleeper &time)
        : m_fd(::open(QFile::encodeName(path).constData(), O_WRONLY | O_TRUNC | O_CLOEXEC))
        , m_time(time) {}
    ~InPlaceWriter() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    InPlaceWriter(const InPlaceWriter &) = delete;
    InPlaceWriter &operator=(const InPlaceWriter &) = delete;

    // Written at `at`, by the test's clock: now when invalid.
    bool write(const QByteArray &bytes, const QDateTime &at = {}) {
        // A short or failed write returns false and is not retried.
        if (m_fd < 0 || ::write(m_fd, bytes.constData(), std::size_t(bytes.size())) != bytes.size())
            return false;
        // For example 1500 ms becomes {1 s, 500000000 ns}; both the access and the modification
        // time get this stamp, so the store sees the file written at the test clock's time.
        const qint64 ms = (at.isValid() ? at : m_time.now()).toMSecsSinceEpoch();
        const struct timespec stamp = {time_t(ms / 1000), long(ms % 1000) * 1'000'000};
        const struct timespec times[2] = {stamp, stamp};
        return ::futimens(m_fd, times) == 0;
    }

private:
    // Kept open for the writer's whole life, so later writes follow the same file even after a
    // rename over its path; -1 when open failed.
    int m_fd;
    // Held by reference, not owned; the sleeper must outlive the writer.
    const testing::ClockAdvancingSleeper &m_time;
};

// The user's file is rewritten in place by a slow program (a sync client,
// an editor on a network folder) that pauses for seconds after its first
// 200 bytes or after a whole line; Tovalit saves the permission cache
// meanwhile, as the pause begins or seconds into it. Every wait of the save
// moves the clock the settings file is judged by. The save goes into the
// writer's file once the writer is done and has left it alone a while:
// no line is lost, and nothing is told.
TEST_F(AppConfigurationStoreOnDisk, ASaveWaitsOutAWritersPauseAndLosesNoLine) {
    const QString path = IniDefaultsStore::standardFilePath();
    const QByteArray whole = seedUsersFile(path);
    // Byte 199 not being a newline makes the 200-byte cases stop mid-line.
    ASSERT_NE(whole.at(199), '\n');
    // cut is the bytes written before the pause, pauseSeconds when the rest is written, and
    // saveAfterSeconds how far into the pause the save starts.
    struct Case {
        const char *name;
        qsizetype cut;
        int pauseSeconds;
        int saveAfterSeconds;
    };
    // In the third case the cut is the start of the keepAudioFiles line, so the pause follows a
    // whole line.
    const Case cases[] = {
        {"200 bytes, a pause of 6 s", 200, 6, 0},
        {"200 bytes, a pause of 15 s, the save 3 s in", 200, 15, 3},
        {"a whole line, a pause of 15 s", whole.indexOf("vellup_transcriber.keepAudioFiles"), 15,
         0},
    };
    QByteArray expected = whole;
    expected.replace("cachedMicrophonePermission=denied", "cachedMicrophonePermission=granted");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        testing::writeFile(path, whole);
        // The clock starts a minute ahead of real time, and each wait the store makes moves it
        // forward by the wait's length.
        testing::ClockAdvancingSleeper time(QDateTime::currentDateTimeUtc().addSecs(60));
        IniDefaultsStore defaults(path, {}, time.clock());
        AppConfigurationStore store(defaults, Environment(), nullptr, time.sleeper());
        QSignalSpy told(&store, &AppConfigurationStore::settingsCouldNotBeSaved);
        const qsizetype logged = logLines(QStringLiteral("settings.save")).size();
        const QDateTime began = time.now();
        // Built after the store has read the full file, so its truncation is a change made behind
        // the store.
        InPlaceWriter writer(path, time);
        ASSERT_TRUE(writer.write(whole.left(c.cut)));
        // Moves the clock to the moment within the pause at which the save starts.
        time.setNow(began.addSecs(c.saveAfterSeconds));
        bool resumed = false;
        // At each wait, once the clock reaches the end of the pause, the rest is written exactly
        // once, stamped at the pause's end rather than the current time.
        time.atEachWait([&] {
            const QDateTime resumes = began.addSecs(c.pauseSeconds);
            if (!resumed && time.now() >= resumes)
                resumed = writer.write(whole.mid(c.cut), resumes);
        });
        store.updateCachedPermissionStates({{PermissionKind::microphone, State::granted}});
        ASSERT_TRUE(testing::waitUntil(
            [&] {
                const QStringList saves = logLines(QStringLiteral("settings.save"));
                return saves.size() > logged &&
                       saves.last().startsWith(QStringLiteral("result=saved"));
            },
            "the save"));
        EXPECT_TRUE(resumed) << "saved during the writer's pause";
        EXPECT_EQ(testing::readFile(path), expected);
        // In every case the save needs all five waits and succeeds on the attempt after the
        // 30-second one, logged as five failed attempts.
        EXPECT_EQ(time.waits(), (std::vector<double>{0.5, 1.0, 2.0, 4.0, 30.0}));
        EXPECT_EQ(logLines(QStringLiteral("settings.save")).last(),
                  QStringLiteral("result=saved | after-failed=5"));
        // No failure signal: the change was saved within the retries.
        EXPECT_EQ(told.count(), 0);
    }
}

// A writer that keeps the file unfinished past every retry: one that
// writes a little more at each, and one that stops after a whole line, short
// of the other program's group, for a minute. The change stays pending and
// is told, and the file is as the writer leaves it. Once the writer is done
// and has left the file alone a while, the quit's save puts the change on
// top of its file.
TEST_F(AppConfigurationStoreOnDisk, ASaveThatGivesUpOnAWriterTellsItAndLeavesItsFile) {
    const QString path = IniDefaultsStore::standardFilePath();
    const QByteArray whole = seedUsersFile(path);
    QByteArray expected = whole;
    // The change under test, which the save at destruction must put on top of the writer's
    // finished file.
    expected.replace("keepAudioFiles=false", "keepAudioFiles=true");
    for (const bool trickles : {true, false}) {
        SCOPED_TRACE(trickles ? "a little more at each wait" : "a whole line, then a minute");
        testing::writeFile(path, whole);
        testing::ClockAdvancingSleeper time(QDateTime::currentDateTimeUtc().addSecs(60));
        {
            IniDefaultsStore defaults(path, {}, time.clock());
            AppConfigurationStore store(defaults, Environment(), nullptr, time.sleeper());
            QSignalSpy told(&store, &AppConfigurationStore::settingsCouldNotBeSaved);
            InPlaceWriter writer(path, time);
            // The trickling writer starts at 150 bytes; the other stops just before the [user]
            // group, so the store's own group is whole but the file is not.
            qsizetype written = trickles ? 150 : whole.indexOf("[user]");
            ASSERT_TRUE(writer.write(whole.left(written)));
            if (trickles) {
                // Seven bytes at each wait; after the five waits, written is 150 + 35 = 185.
                time.atEachWait([&] {
                    ASSERT_TRUE(writer.write(whole.mid(written, 7)));
                    written += 7;
                });
            }
            store.setKeepAudioFiles(true);
            // Once the retries are spent, the store emits settingsCouldNotBeSaved once, with the
            // fixed text checked below.
            ASSERT_TRUE(testing::waitUntil([&] { return told.count() == 1; }, "the notice"));
            EXPECT_EQ(
                told.at(0).at(0).toString(),
                QStringLiteral("设置无法保存：设置文件正被其他程序写入。更改暂时只在本次运行中有效"
                               "，退出时会再试一次。"));
            EXPECT_EQ(time.waits(), (std::vector<double>{0.5, 1.0, 2.0, 4.0, 30.0}));
            // The store left the writer's partial file exactly as written.
            EXPECT_EQ(testing::readFile(path), whole.left(written));

            // Clearing the hook stops the trickle before the writer finishes.
            time.atEachWait({});
            ASSERT_TRUE(writer.write(whole.mid(written)));
            EXPECT_EQ(testing::readFile(path), whole);
            // Ten seconds on, the finished file looks left alone, so the save at destruction goes
            // into it.
            time.setNow(time.now().addSecs(10));
        }
        EXPECT_EQ(testing::readFile(path), expected) << "the quit's save";
    }
}

TEST_F(AppConfigurationStoreOnDisk, EachSaveGoesOutInOnePassAndAFailedOneIsLoggedNotThrown) {
    // Turns the debug logger on through its environment variable so the failure line reaches the
    // log file.
    testing::ScopedEnvironmentVariable logging(TovalitDebugLogger::environmentVariable, "1");
    InMemoryDefaultsStore defaults;
    AppConfigurationStore store(defaults, Environment());
    // Construction synchronizes once, for the legacy keys.
    EXPECT_EQ(defaults.synchronizeCount(), 1) << "the legacy keys' removal";
    store.setKeepAudioFiles(false);
    store.updateCachedPermissionStates({{PermissionKind::microphone, State::granted},
                                        {PermissionKind::accessibility, State::denied}});
    // One for the setter and one per permission element: 1 + 1 + 2 = 4.
    EXPECT_EQ(defaults.synchronizeCount(), 4) << "all keys of one save reach the disk together";

    // From here on, every synchronization reports this error.
    defaults.failSynchronizing(QStringLiteral("No space left on device"));
    store.setMeetingModeEnabled(false);
    // The value in memory is kept although the save failed, and nothing is thrown.
    EXPECT_FALSE(store.meetingModeEnabled());
    // Flushing writes buffered lines out before the log file is read.
    TovalitDebugLogger::flush();
    QFile log(TovalitDebugLogger::logFilePath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(
        log.readAll().contains("[settings.save] result=failed | error=No space left on device"));
}

// The config folder is full, then the settings file's folder is another
// user's: either way the user learns it once the retries are spent, with
// the reason in words of the interface, and a save that gets through
// withdraws it.
TEST(AppConfigurationStore, AChangeThatCannotBeSavedIsToldOnceWithItsReasonUntilASaveSucceeds) {
    InMemoryDefaultsStore defaults;
    testing::ManualSleeper retries;
    AppConfigurationStore store(defaults, Environment(), nullptr, retries.sleeper());
    QSignalSpy told(&store, &AppConfigurationStore::settingsCouldNotBeSaved);
    QSignalSpy saved(&store, &AppConfigurationStore::settingsSavedAgain);
    // Wakes each of the five retries in order, checking its delay, then waits for the last one to
    // finish; false if any retry never arrives.
    const auto spendRetries = [&] {
        for (double seconds : {0.5, 1.0, 2.0, 4.0, 30.0}) {
            const std::size_t before = retries.count();
            if (!testing::waitUntil([&] { return retries.count() == before + 1; }, "a retry"))
                return false;
            EXPECT_DOUBLE_EQ(retries.last().seconds, seconds);
            retries.wakeLast();
        }
        return testing::waitUntil([&] { return !retries.last().isPending(); }, "the last retry");
    };

    // The error text carries strerror(ENOSPC), and the notice's wording depends on that cause.
    defaults.failSynchronizing(QStringLiteral("cannot write /c/Tovalit/Tovalit.ini: ") +
                               QString::fromLocal8Bit(std::strerror(ENOSPC)));
    store.setKeepAudioFiles(false);
    // Five retries follow the failed first attempt, and the notice is withheld through all of
    // them.
    for (std::size_t count : {1, 2, 3, 4, 5}) {
        ASSERT_TRUE(testing::waitUntil([&] { return retries.count() == count; }, "a retry"));
        EXPECT_EQ(told.count(), 0) << "told before the retries are spent, at " << count;
        retries.wakeLast();
    }
    ASSERT_TRUE(testing::waitUntil([&] { return told.count() == 1; }, "the notice"));
    const QString notice = told.at(0).at(0).toString();
    EXPECT_TRUE(notice.startsWith(QStringLiteral("设置无法保存：磁盘空间已满")))
        << notice.toStdString();
    // The same text stays available from unsavedSettingsNotice.
    EXPECT_EQ(store.unsavedSettingsNotice(), notice);

    // Another change while the disk is still full: nothing told again.
    store.setMeetingModeEnabled(false);
    // A second change during the same failure goes through its own five retries but adds no second
    // notice.
    ASSERT_TRUE(spendRetries());
    testing::processEventsFor(std::chrono::milliseconds(20));
    EXPECT_EQ(told.count(), 1);

    // nullopt clears the failure, so the next save succeeds.
    defaults.failSynchronizing(std::nullopt);
    store.setAutoCopyFinalText(false);
    // The success emits settingsSavedAgain once and clears the notice; the earlier unsaved
    // keepAudioFiles value is written along with it.
    EXPECT_EQ(saved.count(), 1);
    EXPECT_FALSE(store.unsavedSettingsNotice());
    EXPECT_EQ(defaults.boolean(QStringLiteral("vellup_transcriber.keepAudioFiles")), false);

    // After a success, a new cause (EACCES) brings a fresh notice, whose prefix differs from the
    // disk-full one.
    defaults.failSynchronizing(QStringLiteral("cannot write /c/Tovalit/Tovalit.ini: ") +
                               QString::fromLocal8Bit(std::strerror(EACCES)));
    store.setKeepAudioFiles(true);
    ASSERT_TRUE(spendRetries());
    ASSERT_TRUE(testing::waitUntil([&] { return told.count() == 2; }, "a new failure's notice"));
    EXPECT_TRUE(told.at(1).at(0).toString().startsWith(
        QStringLiteral("设置无法保存：没有写入设置文件夹的权限")))
        << told.at(1).at(0).toString().toStdString();
}

} // namespace
} // namespace tovalit
