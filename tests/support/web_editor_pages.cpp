/*
 * Catalog of the web editor test pages and the checks made against them. The page list is built
 * once, and file paths come from TOVALIT_SOURCE_DIR, with a fragment that asks a page to start
 * empty. The fixed text around the caret, the accepted result lines and the expected title are
 * what tests compare against. expectContextAround compares captured context only after newlines,
 * U+FFFC object replacement characters and U+200B zero-width spaces are stripped from both sides.
 */
#include "tests/support/web_editor_pages.h"

#include <gtest/gtest.h>

namespace tovalit::testing {

namespace {

// Takes its argument by value, so the chained removes act on a copy and the caller's string is
// untouched.
QString runTogether(QString text) {
    return text.remove(u'\n').remove(QChar(0xFFFC)).remove(QChar(0x200B));
}

} // namespace

const std::vector<EditorPage> &webEditorPages() {
    // A function-local static is built on first call only, and every caller shares the same vector
    // by reference. Only CodeMirror5 and EasyMde set hiddenTextArea; every other entry takes the
    // default false.
    static const std::vector<EditorPage> pages = {
        {"codemirror5.html", "CodeMirror5", true},
        {"codemirror5.html#contenteditable", "CodeMirror5Contenteditable"},
        {"codemirror6.html", "CodeMirror6"},
        {"ace.html", "Ace"},
        {"monaco.html", "Monaco"},
        {"quill.html", "Quill"},
        {"prosemirror.html", "ProseMirror"},
        {"lexical.html", "Lexical"},
        {"ckeditor5.html", "CKEditor5"},
        {"tinymce.html", "TinyMCE"},
        {"trix.html", "Trix"},
        {"slate.html", "Slate"},
        {"draftjs.html", "DraftJs"},
        {"editorjs.html", "EditorJs"},
        {"tiptap.html", "Tiptap"},
        {"easymde.html", "EasyMde", true},
        {"jodit.html", "Jodit"},
        {"summernote.html", "Summernote"},
        // Placeholders drawn the ways editor libraries draw theirs: inside
        // the empty paragraph as a part that is not editable, and beside
        // the editor, named as what describes it.
        {"hint-inside.html", "HintInside"},
        {"hint-beside.html", "HintBeside"},
    };
    return pages;
}

EditorPage textAreaPage() {
    return {"textarea.html", "TextArea"};
}

QString editorPagePath(const EditorPage &page, EditorStart start) {
    QString path =
        QStringLiteral(TOVALIT_SOURCE_DIR "/tests/web-editors/pages/") + QLatin1String(page.file);
    // Adds "empty" as a further fragment part. For example, "ace.html" becomes "ace.html#empty",
    // while "codemirror5.html#contenteditable" becomes "codemirror5.html#contenteditable,empty".
    // caretMidLine leaves the path as is.
    if (start == EditorStart::emptyEditor)
        path += path.contains(u'#') ? QStringLiteral(",empty") : QStringLiteral("#empty");
    return path;
}

QString editorLibraries() {
    return QStringLiteral(TOVALIT_SOURCE_DIR "/tests/web-editors/node_modules");
}

// Together with editorTextAfterCaret this is the page's text, split where the caret sits; both
// halves hold a line break.
QString editorTextBeforeCaret() {
    return QStringLiteral("会议记录：周一上午十点。\n请把报告");
}

QString editorTextAfterCaret() {
    return QStringLiteral("发给张三和李四。\n谢谢大家。");
}

void expectContextAround(const FocusedElementContext &captured, const QString &before,
                         const QString &after, const std::optional<QString> &selected) {
    // A context that was not read counts as empty and passes.
    const QString readBefore = runTogether(captured.surroundingTextBeforeCursor.value_or(""));
    const QString readAfter = runTogether(captured.surroundingTextAfterCursor.value_or(""));
    // The read text may be only a tail of what lies before the caret, so the check is endsWith.
    // The text after the caret is checked with startsWith for the same reason.
    EXPECT_TRUE(readBefore.isEmpty() || runTogether(before).endsWith(readBefore))
        << "before the caret: " << readBefore.toStdString();
    EXPECT_TRUE(readAfter.isEmpty() || runTogether(after).startsWith(readAfter))
        << "after the caret: " << readAfter.toStdString();
    // A selection is compared only when a non-empty one was read; an absent or empty read passes
    // whatever `selected` is.
    if (captured.selectedText && !captured.selectedText->isEmpty()) {
        EXPECT_EQ(captured.selectedText, selected);
    }
}

// Any one of these three lines counts as a landed paste.
QStringList editorLandingResults() {
    return {QStringLiteral("result=pastedFromClipboard | path=verified"),
            QStringLiteral("result=pastedFromClipboard | path=changed"),
            QStringLiteral("result=pastedFromClipboard | path=editor-document")};
}

QString landedTitle(const QString &said) {
    return QStringLiteral("ok=1 new=") + said;
}

} // namespace tovalit::testing
