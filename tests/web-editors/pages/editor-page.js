// What every editor page shares: the text it starts with, where it puts the
// caret, and the watch that judges each change by the editor's own model.
//
// A page builds its editor with `editorLines()` (empty when its address's
// fragment, a list of flags separated by commas, holds "empty") inside the
// reply form replyFormOpen() and replyFormClose() write around it, and hands
// watchEditor() an object that reads and drives that editor through its own
// API:
//   text()        the document as the editor's model holds it, lines by "\n"
//   select(a, b)  places the selection over text()[a, b) and focuses the editor
//   onChange(f)   calls f after every change of the document
//   keyTargets    further documents whose keys the page must hear (an iframe's)
//
// The page places the caret itself (mid-line, or in the empty editor) and
// titles itself "ready". On F8 it selects "张三" and titles itself "selected".
// After every change the title says whether the model now reads exactly as
// before with something new at the caret, or in place of the selection, and
// nothing else changed: "ok=1 new=<the new text>", else "ok=0 ...".
(function () {
    const flags = location.hash.slice(1).split(',');
    const start = flags.includes('empty') ? 'empty' : 'caret';
    const lines = ['会议记录：周一上午十点。', '请把报告发给张三和李四。', '谢谢大家。'];
    const caretAfter = '请把报告';

    window.editorFlags = () => flags.slice();
    window.editorLines = () => (start === 'empty' ? [] : lines.slice());
    window.editorPlaceholder = '写下你的回复';

    // A forum's reply form: the site's header, the thread, then the
    // editor, written while the page is read so that the editor's own
    // script, right after it, finds it in place.
    window.replyFormOpen = () => document.write(
        '<header>讨论区</header><main>' +
        '<div class=post><b>王小明</b><p>下周的会议改到周一上午，大家看看时间合不合适。</p></div>' +
        '<div class=post><b>赵六</b><p>我周一可以。</p></div><label for=ed>回复</label>');
    window.replyFormClose = () => document.write(
        '<button type=button>发表回复</button></main><footer>讨论区 · 帮助 · 隐私</footer>');

    window.watchEditor = function (editor) {
        let before = '';
        let after = '';
        let armed = false;
        function arm(a, b, title) {
            editor.select(a, b);
            const text = editor.text();
            before = text.slice(0, a);
            after = text.slice(b);
            armed = true;
            document.title = title;
        }
        function judge() {
            const now = editor.text();
            const ok = now.length > before.length + after.length && now.startsWith(before) &&
                now.endsWith(after);
            document.title = ok ? 'ok=1 new=' + now.slice(before.length, now.length - after.length)
                                : 'ok=0 length=' + now.length + ' text=' + JSON.stringify(now);
        }
        function selectName(event) {
            if (event.key !== 'F8')
                return;
            event.preventDefault();
            event.stopPropagation();
            const a = editor.text().indexOf('张三');
            if (a < 0) {
                document.title = 'nothing to select';
                return;
            }
            armed = false;
            arm(a, a + 2, 'selected');
        }
        editor.onChange(() => {
            if (armed)
                judge();
        });
        for (const target of [window].concat(editor.keyTargets || []))
            target.addEventListener('keydown', selectName, true);
        // Placed once the editor has drawn itself, as a user's click would.
        setTimeout(() => {
            const at = start === 'empty' ? 0 : editor.text().indexOf(caretAfter) + caretAfter.length;
            arm(at, at, 'ready');
        }, 50);
    };

    // The text of the paragraphs of an element, one line each.
    window.paragraphsText = function (root) {
        return Array.from(root.children).map((p) => p.textContent).join('\n');
    };
    // The DOM place of text offset `at` within the paragraphs of `root`.
    window.paragraphsPlace = function (root, at) {
        const paragraphs = Array.from(root.children);
        for (let i = 0; i < paragraphs.length; ++i) {
            const length = paragraphs[i].textContent.length;
            if (at <= length || i === paragraphs.length - 1) {
                const walker = document.createTreeWalker(paragraphs[i], NodeFilter.SHOW_TEXT);
                let node;
                while ((node = walker.nextNode())) {
                    if (at <= node.data.length)
                        return { node, offset: at };
                    at -= node.data.length;
                }
                return { node: paragraphs[i], offset: 0 };
            }
            at -= length + 1;
        }
        return { node: root, offset: 0 };
    };
})();
