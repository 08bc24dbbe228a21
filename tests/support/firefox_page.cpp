/*
 * Starts a Firefox of its own on a local page, with a fresh profile in a temporary folder. start()
 * first writes a generated page, while open() shows a page the caller already has. Both then call
 * launch(), which writes the profile's user.js, sets up the environment for the chosen display
 * backend and for the accessibility bus, and starts the browser. A failure leaves its reason in
 * *failure, when that pointer is given, and returns null, so the caller never holds a half-started
 * browser. The destructor ends the process, and output() returns whatever it has printed since the
 * last call.
 */
#include "tests/support/firefox_page.h"

#include <QDir>
#include <QFile>
#include <QUrl>

namespace tovalit::testing {

namespace {

// A first start asks nothing, shows no welcome tab and stays off the
// network.
const QByteArray preferences =
    "user_pref(\"browser.shell.checkDefaultBrowser\", false);\n"
    "user_pref(\"browser.aboutwelcome.enabled\", false);\n"
    "user_pref(\"browser.startup.homepage_override.mstone\", \"ignore\");\n"
    "user_pref(\"startup.homepage_welcome_url\", \"\");\n"
    "user_pref(\"startup.homepage_welcome_url.additional\", \"\");\n"
    "user_pref(\"browser.tabs.warnOnClose\", false);\n"
    "user_pref(\"datareporting.policy.dataSubmissionEnabled\", false);\n"
    "user_pref(\"datareporting.healthreport.uploadEnabled\", false);\n"
    "user_pref(\"toolkit.telemetry.reportingpolicy.firstRun\", false);\n"
    "user_pref(\"app.update.auto\", false);\n"
    "user_pref(\"extensions.update.enabled\", false);\n"
    "user_pref(\"browser.safebrowsing.malware.enabled\", false);\n"
    "user_pref(\"browser.safebrowsing.phishing.enabled\", false);\n"
    "user_pref(\"network.captive-portal-service.enabled\", false);\n"
    "user_pref(\"network.connectivity-service.enabled\", false);\n"
    "user_pref(\"browser.newtabpage.enabled\", false);\n"
    "user_pref(\"accessibility.force_disabled\", 0);\n";

// True only when the file opened and every byte was written. A short write counts as a failure.
// WriteOnly truncates any earlier contents.
bool writeFile(const QString &path, const QByteArray &contents) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size();
}

} // namespace

std::unique_ptr<FirefoxPage> FirefoxPage::start(Backend backend, QString *failure, WebPage page,
                                                int paragraphs) {
    std::unique_ptr<FirefoxPage> firefox(new FirefoxPage);
    const QString pagePath = firefox->m_folder.filePath(QStringLiteral("page.html"));
    // The path is built before the folder is checked, but nothing is written unless the folder is
    // valid.
    if (!firefox->m_folder.isValid() || !writeFile(pagePath, webPageHtml(page, paragraphs))) {
        if (failure)
            *failure = QStringLiteral("could not write Firefox's page");
        return nullptr;
    }
    // On failure the unique_ptr is dropped here, destroying the object and its temporary folder.
    return firefox->launch(backend, pagePath, failure) ? std::move(firefox) : nullptr;
}

std::unique_ptr<FirefoxPage> FirefoxPage::open(Backend backend, const QString &pagePath,
                                               QString *failure) {
    // Only the profile lives in this object's folder. The page at pagePath belongs to the caller.
    std::unique_ptr<FirefoxPage> firefox(new FirefoxPage);
    return firefox->launch(backend, pagePath, failure) ? std::move(firefox) : nullptr;
}

bool FirefoxPage::launch(Backend backend, const QString &pagePath, QString *failure) {
    // Returns false so that each check can end with return fail(...). The reason is kept only when
    // a failure pointer was given.
    const auto fail = [failure](const QString &why) {
        if (failure)
            *failure = why;
        return false;
    };
    const QString profile = m_folder.filePath(QStringLiteral("profile"));
    if (!m_folder.isValid() || !QDir().mkpath(profile) ||
        !writeFile(profile + QStringLiteral("/user.js"), preferences))
        return fail(QStringLiteral("could not write Firefox's profile"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Both variables follow the backend, so Firefox and its GTK toolkit use the same display
    // protocol.
    environment.insert(QStringLiteral("MOZ_ENABLE_WAYLAND"),
                       backend == Backend::wayland ? QStringLiteral("1") : QStringLiteral("0"));
    environment.insert(QStringLiteral("GDK_BACKEND"), backend == Backend::wayland
                                                          ? QStringLiteral("wayland")
                                                          : QStringLiteral("x11"));
    // Its tree reaches the bus only when asked for, as a desktop with a
    // screen reader on asks.
    environment.insert(QStringLiteral("GNOME_ACCESSIBILITY"), QStringLiteral("1"));
    // NO_AT_BRIDGE would keep GTK's accessibility bridge off, even with GNOME_ACCESSIBILITY set.
    environment.remove(QStringLiteral("NO_AT_BRIDGE"));
    // The content sandbox cannot start as root in a container.
    environment.insert(QStringLiteral("MOZ_DISABLE_CONTENT_SANDBOX"), QStringLiteral("1"));
    environment.insert(QStringLiteral("MOZ_CRASHREPORTER_DISABLE"), QStringLiteral("1"));
    m_process.setProcessEnvironment(environment);
    // Error output is merged into standard output, so output() returns both.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    // --new-instance and --no-remote keep it from handing the page to a Firefox already running.
    // With --profile it uses only the profile written above.
    m_process.start(program(), {QStringLiteral("--new-instance"), QStringLiteral("--no-remote"),
                                QStringLiteral("--profile"), profile, webPageUrl(pagePath)});
    if (!m_process.waitForStarted(10000))
        return fail(QStringLiteral("Firefox did not start: ") + m_process.errorString());
    return true;
}

// Ends the process: a terminate with 5 s to finish, then a kill. The last wait collects a killed
// process and returns at once when the process has already finished.
FirefoxPage::~FirefoxPage() {
    m_process.terminate();
    if (!m_process.waitForFinished(5000))
        m_process.kill();
    m_process.waitForFinished(2000);
}

qint32 FirefoxPage::processIdentifier() const {
    // QProcess reports 0 when no process is running.
    return qint32(m_process.processId());
}

QString FirefoxPage::output() {
    // readAll consumes the buffer, so each call returns only what arrived since the previous one.
    return QString::fromLocal8Bit(m_process.readAll());
}

} // namespace tovalit::testing
