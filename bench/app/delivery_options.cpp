/*
 * Turns the delivery benchmark's command line into Options, or into nothing with the usage on
 * stderr. parseOptions reads the arguments once, left to right: a flag that takes a value also
 * consumes the next argument, and a later repeat of most flags replaces the earlier value. It then
 * checks how the web-document flags combine, picks the browsers, and fills in the default
 * application and editor. The sizes helper turns comma lists into sorted counts for the paragraph,
 * list and caret flags.
 */
#include "bench/app/delivery_options.h"

#include "tests/support/application_process.h"
#include "tests/support/test_editor_process.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <algorithm>
#include <cstdio>

namespace tovalit::bench {

namespace {

// A list of sizes: "10,10000".
QList<int> sizes(const QString &value) {
    QList<int> parsed;
    for (const QString &size : value.split(QLatin1Char(',')))
        parsed.append(qMax(size.toInt(), 1));
    // Sorted ascending with duplicates kept, so the example above becomes 1, 10, 10000.
    std::sort(parsed.begin(), parsed.end());
    return parsed;
}

} // namespace

std::optional<Options> parseOptions(const QStringList &arguments) {
    Options options;
    for (qsizetype index = 0; index < arguments.size(); ++index) {
        const QString &argument = arguments[index];
        // Past the last argument this is an empty string, so a valued flag given last fails its
        // non-empty test and falls through to the usage.
        const QString value = arguments.value(index + 1);
        if (argument == u"--app" && value.contains(QLatin1Char('='))) {
            // The label is the text before the first '=' and the path is everything after it, so
            // "a=b=c" gives label "a" and path "b=c".
            options.apps.emplace_back(value.section(QLatin1Char('='), 0, 0),
                                      value.section(QLatin1Char('='), 1));
            ++index;
        } else if (argument == u"--logs" && !value.isEmpty()) {
            options.logs = value;
            ++index;
        } else if (argument == u"--backends" && !value.isEmpty()) {
            options.backends = value.split(QLatin1Char(','));
            ++index;
        } else if (argument == u"--firefox") {
            options.firefox = true;
        } else if (argument == u"--chromium") {
            options.chromium = true;
        } else if (argument == u"--rich-text") {
            options.richText = true;
        } else if (argument == u"--paragraphs" && !value.isEmpty()) {
            options.paragraphs = sizes(value);
            // A paragraph count means a rich-text editor, so this also sets richText.
            options.richText = true;
            ++index;
        } else if (argument == u"--page" && !value.isEmpty()) {
            options.pages.append(value);
            ++index;
        } else if (argument == u"--select-all") {
            options.selectAll = true;
        } else if (argument == u"--list" && !value.isEmpty()) {
            // Repeated --list and --caret flags accumulate, and each batch is sorted only within
            // itself; --paragraphs instead replaces what came before.
            options.lists += sizes(value);
            ++index;
        } else if (argument == u"--caret" && !value.isEmpty()) {
            options.carets += sizes(value);
            ++index;
        } else if (argument == u"--editor-page" && !value.isEmpty()) {
            options.editorPages.append(value);
            ++index;
        } else if (argument == u"--web-editors") {
            options.webEditors = true;
        } else if (argument == u"--oracle" && !value.isEmpty()) {
            options.oracle = value;
            ++index;
        } else if (argument == u"--paste-only") {
            options.pasteOnly = true;
        } else if (argument == u"--copy-after-text") {
            options.copyAfterText = true;
        } else if (argument == u"--unseen") {
            options.unseen = true;
        } else if (argument == u"--window-class" && !value.isEmpty()) {
            options.windowClass = value;
            ++index;
        } else if (argument == u"--slow-owner" && !value.isEmpty()) {
            // A non-numeric value reads as 0, as it does for --hold.
            options.ownerSilentMilliseconds = value.toInt();
            ++index;
        } else if (argument == u"--hold" && !value.isEmpty()) {
            options.holdMilliseconds = value.toInt();
            ++index;
        } else if (argument == u"--after" && !value.isEmpty()) {
            options.after = value;
            ++index;
        } else if (argument == u"--keys" && !value.isEmpty()) {
            options.keys = value;
            ++index;
        } else if (argument == u"--programs" && !value.isEmpty()) {
            options.programs = value.split(QLatin1Char(','), Qt::SkipEmptyParts);
            // Desktop programs run as X11 windows, so this overrides an earlier --backends; a
            // later --backends still replaces it.
            options.backends = {QStringLiteral("x11")};
            ++index;
        } else if (argument == u"--second-window") {
            options.secondWindow = true;
        } else if (argument == u"--variant" && value.contains(QLatin1Char('=')) &&
                   !QProcess::splitCommand(value.section(QLatin1Char('='), 1)).isEmpty()) {
            options.variants.emplace_back(
                value.section(QLatin1Char('='), 0, 0),
                QProcess::splitCommand(value.section(QLatin1Char('='), 1)));
            ++index;
        } else if (argument == u"--rounds" && value.toInt() > 0) {
            options.rounds = value.toInt();
            ++index;
        } else if (argument == u"--editor" && index + 1 < arguments.size()) {
            // Every argument after --editor becomes the editor's command and parsing stops, so
            // --editor must come last.
            options.editor = arguments.mid(index + 1);
            break;
        } else {
            std::fprintf(
                stderr,
                "usage: bench_delivery_latency [--app LABEL=PATH]... "
                "[--rounds N] [--backends x11,wayland] [--logs FOLDER] "
                "[--firefox | --chromium [--second-window]] [--rich-text] [--paragraphs N,...] "
                "[--copy-after-text] [--unseen [--window-class CLASS]] [--after SHELL-LINE] "
                "[--keys KEYS] [--hold MS] [--slow-owner MS] "
                "[--editor COMMAND... | --variant LABEL=COMMAND-LINE... | --programs NAME,...]\n"
                "       bench_delivery_latency [--app LABEL=PATH]... [--rounds N] [--logs FOLDER] "
                "[--firefox] [--chromium] [--page FILE.html]... "
                "[--paragraphs N,... --select-all] [--list N,...] [--caret N,...] "
                "[--editor-page FILE.html[#FLAGS]]... [--web-editors] [--oracle FILE] "
                "[--paste-only]\n");
            return std::nullopt;
        }
    }
    // Paste-only runs exist only for web documents.
    if (options.pasteOnly && !options.webDocuments()) {
        std::fprintf(stderr, "--paste-only goes with web documents\n");
        return std::nullopt;
    }
    if (options.webDocuments()) {
        // By default the watching script is oracle.js beside the first page, so "/x/a.html" gives
        // "/x/oracle.js".
        if (options.oracle.isEmpty() && !options.pages.isEmpty())
            options.oracle =
                QFileInfo(options.pages.first()).dir().filePath(QStringLiteral("oracle.js"));
        // Only editor pages and web editors are left here, and they watch themselves, so they need
        // no oracle.
        const bool ownOracles = options.pages.isEmpty() && options.paragraphs.isEmpty() &&
                                options.lists.isEmpty() && options.carets.isEmpty();
        if ((options.oracle.isEmpty() && !ownOracles) ||
            (!options.paragraphs.isEmpty() && !options.selectAll) ||
            (options.selectAll && options.paragraphs.isEmpty()) || options.secondWindow ||
            options.copyAfterText) {
            std::fprintf(stderr,
                         "web documents need the watching script (--oracle, or an "
                         "oracle.js beside the first --page), take --paragraphs with "
                         "--select-all only, and no --second-window or --copy-after-text\n");
            return std::nullopt;
        }
        // Naming neither browser, or both, gives both; naming only --firefox gives Firefox alone,
        // and only --chromium gives Chromium alone.
        if (options.firefox || !options.chromium)
            options.browsers.append(QStringLiteral("firefox"));
        if (options.chromium || !options.firefox)
            options.browsers.append(QStringLiteral("chromium"));
        // Their browsers are X11 windows, in a Wayland session too.
        options.backends = {QStringLiteral("x11")};
    }
    // A paste-only run may have no application at all; any other run without --app measures the
    // built application, labelled "tovalit".
    if (options.apps.empty() && !options.pasteOnly)
        options.apps.emplace_back(QStringLiteral("tovalit"), testing::builtApplicationPath());
    // Without --editor, the GTK text-view tool from the test tools runs, with these fixed
    // arguments.
    if (options.editor.isEmpty())
        options.editor = {testing::testToolPath(QStringLiteral("gtk_text_view")),
                          QStringLiteral("会议记录"), QString(), QStringLiteral("0")};
    return options;
}

} // namespace tovalit::bench
