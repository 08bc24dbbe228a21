/*
 * Runs the browser as a child process on a local page, using a temporary folder that holds its
 * profile and any page file written for it; the folder is removed when the object goes. start
 * writes a generated page into the folder, while open uses a file of the caller's. Both then go
 * through launch, which sets the environment that puts the tree on the bus and builds the command
 * line from arguments. openWindow reuses the same arguments in a second process to hand a new
 * window to the running browser.
 */
#include "tests/support/chromium_page.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QUrl>

namespace tovalit::testing {

std::unique_ptr<ChromiumPage> ChromiumPage::start(WebPage page, QString *failure, int paragraphs) {
    std::unique_ptr<ChromiumPage> chromium(new ChromiumPage);
    const QString pagePath = chromium->m_folder.filePath(QStringLiteral("page.html"));
    QFile file(pagePath);
    const QByteArray html = webPageHtml(page, paragraphs);
    // A folder that could not be made, a failed open or a short write all give null, with a
    // reason.
    if (!chromium->m_folder.isValid() || !file.open(QIODevice::WriteOnly) ||
        file.write(html) != html.size()) {
        if (failure)
            *failure = QStringLiteral("could not write Chromium's page");
        return nullptr;
    }
    file.close();
    return chromium->launch(pagePath, failure) ? std::move(chromium) : nullptr;
}

std::unique_ptr<ChromiumPage> ChromiumPage::open(const QString &pagePath, QString *failure,
                                                 Backend backend) {
    std::unique_ptr<ChromiumPage> chromium(new ChromiumPage);
    chromium->m_backend = backend;
    // The folder is checked here too, because the profile lives in it even when the page is the
    // caller's.
    if (!chromium->m_folder.isValid()) {
        if (failure)
            *failure = QStringLiteral("could not make Chromium's profile folder");
        return nullptr;
    }
    return chromium->launch(pagePath, failure) ? std::move(chromium) : nullptr;
}

bool ChromiumPage::launch(const QString &pagePath, QString *failure) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Its tree reaches the bus only when asked for, as a desktop with a
    // screen reader on asks.
    environment.insert(QStringLiteral("ACCESSIBILITY_ENABLED"), QStringLiteral("1"));
    // Removed in case the test's own environment carries it.
    environment.remove(QStringLiteral("NO_AT_BRIDGE"));
    m_process.setProcessEnvironment(environment);
    // With the channels merged, output() returns what the browser wrote to both streams.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start(program(), arguments(pagePath));
    // This proves only that the process started, not that the page loaded; callers wait for the
    // page themselves.
    if (m_process.waitForStarted(10000))
        return true;
    if (failure)
        *failure = QStringLiteral("Chromium did not start: ") + m_process.errorString();
    return false;
}

// The profile sits in the object's folder, the platform flag follows m_backend, and the page's URL
// comes last.
QStringList ChromiumPage::arguments(const QString &pagePath) const {
    // A first start asks nothing, stays off the network and keeps out of
    // the keyring; the sandbox cannot start as root in a container.
    return {QStringLiteral("--user-data-dir=") + m_folder.filePath(QStringLiteral("profile")),
            QStringLiteral("--force-renderer-accessibility"),
            m_backend == Backend::wayland ? QStringLiteral("--ozone-platform=wayland")
                                          : QStringLiteral("--ozone-platform=x11"),
            QStringLiteral("--no-sandbox"),
            QStringLiteral("--test-type"),
            QStringLiteral("--no-first-run"),
            QStringLiteral("--no-default-browser-check"),
            QStringLiteral("--disable-gpu"),
            QStringLiteral("--password-store=basic"),
            QStringLiteral("--disable-background-networking"),
            QStringLiteral("--disable-component-update"),
            QStringLiteral("--disable-sync"),
            webPageUrl(pagePath)};
}

bool ChromiumPage::openWindow(WebPage page) {
    // The counter is shared by every object, so each window file gets a fresh name: window-1.html,
    // then window-2.html, and so on.
    static int opened = 0;
    const QString pagePath = m_folder.filePath(QStringLiteral("window-%1.html").arg(++opened));
    QFile file(pagePath);
    const QByteArray html = webPageHtml(page);
    if (!file.open(QIODevice::WriteOnly) || file.write(html) != html.size())
        return false;
    file.close();
    // The second start hands the window to the running browser and ends.
    QProcess request;
    request.setProcessEnvironment(m_process.processEnvironment());
    request.setProcessChannelMode(QProcess::MergedChannels);
    // The request uses the same profile folder as the running browser, which is how the window
    // reaches that browser.
    request.start(program(), QStringList{QStringLiteral("--new-window")} + arguments(pagePath));
    return request.waitForFinished(20000) && request.exitStatus() == QProcess::NormalExit &&
           request.exitCode() == 0;
}

ChromiumPage::~ChromiumPage() {
    // The browser is asked to end and is killed if it has not ended after 5 s.
    m_process.terminate();
    if (!m_process.waitForFinished(5000))
        m_process.kill();
    m_process.waitForFinished(2000);
    // Its helper processes write the profile a moment after the browser
    // has ended.
    QElapsedTimer elapsed;
    elapsed.start();
    // Removal is retried every 50 ms for up to 5 s. After that, the QTemporaryDir destructor tries
    // once more.
    while (!m_folder.remove() && elapsed.elapsed() < 5000)
        QThread::msleep(50);
}

qint32 ChromiumPage::processIdentifier() const {
    return qint32(m_process.processId());
}

QString ChromiumPage::output() {
    // Reading drains the buffer, so each call gives only what arrived since the previous call.
    return QString::fromLocal8Bit(m_process.readAll());
}

} // namespace tovalit::testing
