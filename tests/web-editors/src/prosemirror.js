// The pieces of ProseMirror a page builds its editor from, as one global.
export { EditorState, TextSelection, Plugin } from 'prosemirror-state';
export { EditorView, Decoration, DecorationSet } from 'prosemirror-view';
export { schema } from 'prosemirror-schema-basic';
export { keymap } from 'prosemirror-keymap';
export { baseKeymap } from 'prosemirror-commands';
export { history, undo, redo } from 'prosemirror-history';
