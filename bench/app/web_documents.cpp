/*
 * Builds web pages holding editors, opens each in a browser, dictates into it (or pastes as the
 * user), and prints what came of each dictation and how each page's time compares with its
 * baseline's. WebDocuments gathers the pages: addPage writes a page into the object's folder
 * beside a single copy of the watching script, named oracle.js, while addEditorPage and
 * addWebEditors use existing pages in place. dictateIntoWebDocuments goes through rounds, pages
 * and browsers in that order and calls dictateInto for each. dictateInto starts a BrowserWithPage,
 * waits for the page's title to read ready and for the caret, runs the dictation and reads the
 * title back. printWebDocumentResults and printBaselineRatios then lay out the gathered runs of
 * one or more builds.
 */
#include "bench/app/web_documents.h"

#include "bench/app/editor_watch.h"
#include "tests/support/chromium_page.h"
#include "tests/support/firefox_page.h"
#include "tests/support/gateway_stand_in.h"
#include "tests/support/web_editor_pages.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>

namespace tovalit::bench {

namespace {

// The title a page shows once its script has filled it; dictateInto waits for it, and takes any
// other title afterwards as the page's word on how the change went.
const QString readyTitle = QStringLiteral("ready");

// The page's text as the watching script compares it: the editor's text
// content, where line breaks between blocks do not count.
QString expectedTitle() {
    return QStringLiteral("ok=1 new=") +
           testing::GatewayStandIn::formattedText().remove(QLatin1Char('\n'));
}

// An object in the text (U+FFFC) or a zero-width no-break space (U+FEFF)
// shows nothing in a terminal: each run of one stands out as a mark with
// its count.
QString markInvisible(const QString &text) {
    QString marked;
    for (qsizetype at = 0; at < text.size();) {
        const QChar invisible = text[at];
        // Any other character is copied as it is, and the index moves on by one.
        if (invisible != QChar(0xFFFC) && invisible != QChar(0xFEFF)) {
            marked.append(text[at++]);
            continue;
        }
        // Counts a run of the same invisible character only, so a U+FFFC followed by a U+FEFF
        // gives two separate marks.
        qsizetype end = at;
        while (end < text.size() && text[end] == invisible)
            ++end;
        const QString name =
            QStringLiteral("U+") + QString::number(invisible.unicode(), 16).toUpper();
        // One such character gives [U+FFFC]; three in a row give [U+FFFC x3].
        marked.append(end - at == 1 ? u'[' + name + u']'
                                    : QStringLiteral("[%1 x%2]").arg(name).arg(end - at));
        at = end;
    }
    return marked;
}

// Where the time went, for the steps that tell the capture, the insertion's
// own reading and the browser's part apart: milliseconds after the stop. A
// capture's line is written once its reading is over, so a capture still
// running at the stop shows in the time to the delivery.
QString stepTimes(const Timing &timing) {
    // Each step is looked up by name; a step that never happened shows as "-", and the others are
    // rounded to whole milliseconds, e.g. "deliver 120, insert.start -, insert.keys 131,
    // insert.result 140".
    QStringList times;
    for (const QString &step : {QStringLiteral("deliver"), QStringLiteral("insert.start"),
                                QStringLiteral("insert.keys"), QStringLiteral("insert.result")}) {
        const auto found = timing.steps.find(step);
        times.append(step + u' ' +
                     (found == timing.steps.end() ? QStringLiteral("-")
                                                  : QString::number(found->second, 'f', 0)));
    }
    return times.join(QStringLiteral(", "));
}

QString line(const QString &label, const WebDocumentResult &result) {
    // A negative width pads on the right, so the page and browser fill left-aligned columns of 24
    // and 8. A label gets 8 too, but an empty one takes no width, which is how the progress lines
    // written during the runs call it.
    const QString head = QStringLiteral("%1 %2 %3")
                             .arg(result.page, -24)
                             .arg(result.browser, -8)
                             .arg(label, label.isEmpty() ? 0 : -8);
    // A skipped result carries only its reason, with no timing.
    if (!result.skipped.isEmpty())
        return head + QStringLiteral(" | not dictated: ") + result.skipped;
    const Timing &timing = result.timing;
    QString text = QStringLiteral("no text");
    // A negative text time means no text was seen.
    if (timing.text >= 0)
        text = QString::number(timing.text, 'f', 0) + QStringLiteral(" ms");
    // A paste of the user's own has no stop, no steps, no insertion, no
    // clipboard of the user's to give back and no capture.
    const QString none = QStringLiteral("- (no application)");
    text += result.pasteOnly ? QStringLiteral(" from the keys")
                             : QStringLiteral(" (") + stepTimes(timing) + u')';
    QString insertion =
        timing.result.isEmpty() ? QStringLiteral("<no insert.result>") : timing.result;
    QString clipboard = QStringLiteral("restored");
    if (result.pasteOnly) {
        insertion = QStringLiteral("insertion ") + none;
        clipboard = none;
    } else if (timing.clipboard != DictationDriver::userClipboard()) {
        clipboard =
            QStringLiteral("lost (") + QString(timing.clipboard).replace(u'\n', u' ') + u')';
    }
    // The fields come in the same order as the header that printWebDocumentResults prints.
    QStringList fields = {
        head,
        text,
        result.title,
        QStringLiteral("exact=") + QLatin1String(result.title == expectedTitle() ? "yes" : "no"),
        insertion,
        QStringLiteral("clipboard=") + clipboard,
        QStringLiteral("caret=") + QLatin1String(result.caretSeen ? "seen" : "unseen")};
    if (result.pasteOnly) {
        fields.append(QStringLiteral("capture=") + none);
    } else {
        // Each of the capture's fields is shown with its invisible characters marked, so an object
        // or a zero-width space in the context can be told apart from nothing.
        for (const QString &name : {QStringLiteral("role"), QStringLiteral("before"),
                                    QStringLiteral("selected"), QStringLiteral("after")})
            fields.append(name + u'=' + markInvisible(captureField(timing.capture, name)));
    }
    return fields.join(QStringLiteral(" | "));
}

// A page of the bench's own: the editor's markup, then a script that fills
// the element `fill` with `count` items, each the script expression `item`
// of k, and the watching script last, as the pages given to it are made.
QByteArray generatedPage(const QString &title, const QByteArray &editor, const QByteArray &fill,
                         int count, const QByteArray &item, const QByteArray &prelude = {}) {
    // The script builds all the items into one string and sets innerHTML once; with count 3 and
    // item "'<li>' + k + '</li>'" the element gets three items. The watching script is loaded by
    // the relative name oracle.js, which is why addPage copies it into the same folder.
    return "<!doctype html>\n<meta charset=utf-8>\n<title>" + title.toUtf8() + "</title>\n" +
           editor + "\n<script>\n" + prelude +
           "let html = '';\nfor (let k = 1; k <= " + QByteArray::number(count) +
           "; k++) html += " + item + ";\ndocument.getElementById('" + fill +
           "').innerHTML = html;\n</script>\n<script src=oracle.js></script>\n";
}

// One browser with the page open, started for this dictation alone.
class BrowserWithPage {
public:
    // Any browser name but "firefox" opens Chromium; a failed start leaves both pointers empty and
    // its reason in failure.
    BrowserWithPage(const QString &browser, const QString &path, QString *failure) {
        // An X11 window in a Wayland session too: its title, where the
        // page says how the change went, is read from the X server.
        if (browser == u"firefox")
            m_firefox =
                testing::FirefoxPage::open(testing::FirefoxPage::Backend::x11, path, failure);
        else
            m_chromium = testing::ChromiumPage::open(path, failure);
    }
    bool isRunning() const { return m_firefox || m_chromium; }
    qint32 processIdentifier() const {
        // Meant for use only once isRunning holds, as in dictateInto.
        return m_firefox ? m_firefox->processIdentifier() : m_chromium->processIdentifier();
    }

private:
    std::unique_ptr<testing::FirefoxPage> m_firefox;
    std::unique_ptr<testing::ChromiumPage> m_chromium;
};

WebDocumentResult dictateInto(DictationDriver *driver, EditorWatch &watch,
                              const WebDocuments::Page &page, const QString &browser,
                              int holdMilliseconds) {
    WebDocumentResult result;
    result.page = page.name;
    result.browser = browser;
    // A null driver stands for the user's own paste: pasteOnly then selects pasteAsTheUser below
    // and the paste-only columns in line.
    result.pasteOnly = !driver;
    BrowserWithPage opened(browser, page.path, &result.skipped);
    // The reason the browser did not start is already in result.skipped.
    if (!opened.isRunning())
        return result;
    const qint32 pid = opened.processIdentifier();
    // Reads the window's title anew on each call, or a mark when the window cannot be found.
    const auto title = [&] { return watch.pageTitle(pid).value_or(QStringLiteral("<no window>")); };
    // A browser's first start with a new profile takes a while, and a long
    // page's script more.
    if (!waitFor([&] { return title() == readyTitle; }, 60)) {
        result.skipped = QStringLiteral("the page never read ready; its title: ") + title();
        return result;
    }
    // The user speaks once the editor shows its caret. A window manager
    // may keep a window that starts from no launcher behind another: the
    // user would click it.
    const auto caret = [&] { return watch.caretShows(pid); };
    // The caret gets 15 seconds, then 10 more after the window has been activated. A caret that
    // never shows is only recorded; the dictation goes ahead.
    result.caretSeen = waitFor(caret, 15) || (activateWindowOf(pid) && waitFor(caret, 10));
    // The caret wait and the activation can change the page, and a title other than ready would
    // count as the landing at once, so that case is reported instead.
    if (title() != readyTitle) {
        result.skipped = QStringLiteral("the page changed before the dictation: ") + title();
        return result;
    }
    DictationDriver::Watch landing;
    // The dictation counts as landed once the page's title leaves ready.
    landing.landed = [&] { return title() != readyTitle; };
    landing.mayMiss = true;
    landing.limitSeconds = 90;
    // The hold object lives until dictateInto returns, so it covers the whole dictation; a hold of
    // zero milliseconds or less makes none.
    const std::unique_ptr<QObject> hold =
        holdMilliseconds > 0
            ? holdOnceCopied(pid, testing::GatewayStandIn::formattedText(), holdMilliseconds)
            : nullptr;
    const std::optional<Timing> timing =
        driver ? driver->dictate(landing) : pasteAsTheUser(landing);
    if (!timing) {
        result.skipped =
            driver ? QStringLiteral("the dictation could not be made: ") + driver->lastFailure()
                   : QStringLiteral("the paste could not be made");
        return result;
    }
    result.timing = *timing;
    // The title is read once the dictation has returned; line and printBaselineRatios compare it
    // with expectedTitle.
    result.title = title();
    return result;
}

} // namespace

WebDocuments::WebDocuments(QString oracle)
    : m_oracle(std::move(oracle)) {}

bool WebDocuments::addPage(const QString &name, const QByteArray &html) {
    const QString path = m_folder.filePath(name + QStringLiteral(".html"));
    QFile file(path);
    // The watching script is copied once, before the first page. If the folder is invalid or the
    // copy fails, no page is added and the next call tries the copy again.
    if (!m_oracleCopied) {
        m_oracleCopied = m_folder.isValid() &&
                         QFile::copy(m_oracle, m_folder.filePath(QStringLiteral("oracle.js")));
        if (!m_oracleCopied) {
            std::fprintf(stderr, "could not copy the watching script %s\n", qPrintable(m_oracle));
            return false;
        }
    }
    // A short write counts as a failure too, and the page is not added.
    if (!file.open(QIODevice::WriteOnly) || file.write(html) != html.size()) {
        std::fprintf(stderr, "could not write the page %s\n", qPrintable(path));
        return false;
    }
    // A written page has no baseline, so printBaselineRatios leaves it out.
    m_pages.push_back({name, path, QString()});
    return true;
}

bool WebDocuments::addFile(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "could not read the page %s\n", qPrintable(path));
        return false;
    }
    // The name drops only the last extension: "notes.v2.html" becomes "notes.v2".
    return addPage(QFileInfo(path).completeBaseName(), file.readAll());
}

bool WebDocuments::addEditorPage(const QString &path) {
    // The path may end in a fragment: for "editor.html#empty" only editor.html must exist, the
    // name becomes "editor-empty" and the page's path is the absolute file with "#empty" kept. No
    // watching script is copied for such a page.
    const qsizetype hash = path.indexOf(u'#');
    const QString file = hash < 0 ? path : path.left(hash);
    if (!QFileInfo::exists(file)) {
        std::fprintf(stderr, "could not find the page %s\n", qPrintable(file));
        return false;
    }
    QString name = QFileInfo(file).completeBaseName();
    if (hash >= 0)
        name += u'-' + path.mid(hash + 1);
    m_pages.push_back(
        {name, QFileInfo(file).absoluteFilePath() + path.mid(file.size()), QString()});
    return true;
}

bool WebDocuments::addWebEditors() {
    if (!QFileInfo::exists(testing::editorLibraries())) {
        std::fprintf(stderr, "the web editors are not installed in %s: run scripts/install-deps\n",
                     qPrintable(testing::editorLibraries()));
        return false;
    }
    // The textarea page comes first, then the web editors, each opened in both starts. Every
    // page's baseline is the textarea page in the same start, so the textarea page is its own
    // baseline.
    std::vector<testing::EditorPage> editors = {testing::textAreaPage()};
    editors.insert(editors.end(), testing::webEditorPages().begin(),
                   testing::webEditorPages().end());
    for (const auto start :
         {testing::EditorStart::caretMidLine, testing::EditorStart::emptyEditor}) {
        const QString started =
            start == testing::EditorStart::emptyEditor ? QStringLiteral("-empty") : QString();
        for (const testing::EditorPage &editor : editors)
            m_pages.push_back({QLatin1String(editor.name) + started,
                               testing::editorPagePath(editor, start),
                               QLatin1String(testing::textAreaPage().name) + started});
    }
    return true;
}

// The first paragraph carries data-caret=start, and the prelude sets data-select-all on the body
// before the paragraphs are filled in.
bool WebDocuments::addSelectAll(int paragraphs) {
    const QString name = QStringLiteral("select-all-%1p").arg(paragraphs);
    return addPage(name,
                   generatedPage(name, "<div id=ed contenteditable=true></div>", "ed", paragraphs,
                                 "'<div' + (k === 1 ? ' data-caret=start' : '') + '>第' + k + "
                                 "'段的文字，写在这一段里。</div>'",
                                 "document.body.setAttribute('data-select-all', '');\n"));
}

bool WebDocuments::addCaret(int paragraphs) {
    const QString name = QStringLiteral("caret-%1p").arg(paragraphs);
    // The middle paragraph carries the caret: 5 paragraphs give the 3rd and 4 give the 2nd.
    const QByteArray middle = QByteArray::number((paragraphs + 1) / 2);
    return addPage(name, generatedPage(name, "<div id=ed contenteditable=true></div>", "ed",
                                       paragraphs,
                                       "'<div' + (k === " + middle +
                                           " ? ' data-caret=2' : '') + '>第' + k + "
                                           "'段的文字，写在这一段里。</div>'"));
}

bool WebDocuments::addList(int items) {
    const QString name = QStringLiteral("list-%1").arg(items);
    // The list sits between two paragraphs that carry the data-select-from and data-select-to
    // marks.
    return addPage(
        name, generatedPage(name,
                            "<div id=ed contenteditable=true>\n"
                            "<p data-select-from=3>列表前面的一段话。</p>\n<ul id=items></ul>\n"
                            "<p data-select-to=2>列表后面的一段话。</p>\n</div>",
                            "items", items, "'<li>第' + k + '条事项</li>'"));
}

std::vector<WebDocumentResult> dictateIntoWebDocuments(DictationDriver *driver, EditorWatch &watch,
                                                       const WebDocuments &documents,
                                                       const QStringList &browsers, int rounds,
                                                       int holdMilliseconds) {
    std::vector<WebDocumentResult> results;
    // Results keep the order round, page, browser; printWebDocumentResults relies on it to line up
    // the builds' results by row.
    for (int round = 0; round < rounds; ++round) {
        for (const WebDocuments::Page &page : documents.pages()) {
            for (const QString &browser : browsers) {
                results.push_back(dictateInto(driver, watch, page, browser, holdMilliseconds));
                std::fprintf(stderr, "  %s\n", qPrintable(line(QString(), results.back())));
            }
        }
    }
    return results;
}

void printWebDocumentResults(const WebDocumentRuns &runs) {
    if (runs.empty())
        return;
    std::printf("\npage                     browser  build    | ms from the stop to the text (to "
                "the insertion's steps) | title afterwards | exact | insertion | clipboard | caret "
                "| the capture's context\n");
    // The builds' lines of a page and browser side by side, in the order
    // the first build met them.
    for (size_t row = 0; row < runs.front().second.size(); ++row) {
        for (const auto &[label, results] : runs) {
            // A build with fewer results than the first has no line in the rows it lacks, and rows
            // past the first build's count are not printed.
            if (row < results.size())
                std::printf("%s\n", qPrintable(line(label, results[row])));
        }
    }
}

void printBaselineRatios(const WebDocuments &documents, const QStringList &browsers,
                         const WebDocumentRuns &runs) {
    // A page's results in one browser: the times its texts took, and how
    // many of its dictations there were and landed exactly.
    struct Landings {
        std::vector<double> times;
        int dictations = 0;
        int exact = 0;
    };
    // Every dictation of the page in that browser is counted, skipped ones included; times come
    // only from unskipped ones that showed text.
    const auto landings = [](const std::vector<WebDocumentResult> &results, const QString &page,
                             const QString &browser) {
        Landings found;
        for (const WebDocumentResult &result : results) {
            if (result.page != page || result.browser != browser)
                continue;
            ++found.dictations;
            if (!result.skipped.isEmpty())
                continue;
            if (result.timing.text >= 0)
                found.times.push_back(result.timing.text);
            if (result.title == expectedTitle())
                ++found.exact;
        }
        return found;
    };
    const auto rowTitle = [](const WebDocuments::Page &page) {
        // A page that is its own baseline shows its name alone.
        return page.name == page.baseline ? page.name
                                          : QStringLiteral("%1 (%2)").arg(page.name, page.baseline);
    };
    qsizetype width = 0;
    for (const WebDocuments::Page &page : documents.pages()) {
        if (!page.baseline.isEmpty())
            width = std::max(width, rowTitle(page).size());
    }
    // Without any page that has a baseline, or without runs, no table is printed.
    if (width == 0 || runs.empty())
        return;
    std::printf("\nmedian ms from the stop to the text, its ratio to the baseline's in the same "
                "browser, and the dictations that landed exactly\n%s %-8s",
                qPrintable(QStringLiteral("page (baseline)").leftJustified(width)), "browser");
    for (const auto &[label, results] : runs)
        std::printf(" | %-26s", qPrintable(label));
    std::printf("\n");
    for (const WebDocuments::Page &page : documents.pages()) {
        if (page.baseline.isEmpty())
            continue;
        for (const QString &browser : browsers) {
            std::printf("%s %-8s", qPrintable(rowTitle(page).leftJustified(width)),
                        qPrintable(browser));
            for (const auto &[label, results] : runs) {
                const Landings own = landings(results, page.name, browser);
                const double time = median(own.times);
                const double baseline = median(landings(results, page.baseline, browser).times);
                // A ratio is shown only when both medians are above zero; otherwise it is "-".
                const QString ratio = time > 0 && baseline > 0
                                          ? QString::number(time / baseline, 'f', 2) + u'x'
                                          : QStringLiteral("-");
                // For a median of 812 ms against 406 ms, with 3 of 4 dictations exact, the cell
                // reads "  812 ms  2.00x 3/4 exact".
                const QString cell =
                    QStringLiteral("%1 ms %2 %3/%4 exact")
                        .arg(time < 0 ? QStringLiteral("-") : QString::number(time, 'f', 0), 5)
                        .arg(ratio, 6)
                        .arg(own.exact)
                        .arg(own.dictations);
                std::printf(" | %-26s", qPrintable(cell));
            }
            std::printf("\n");
        }
    }
}

} // namespace tovalit::bench
