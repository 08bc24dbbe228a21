// The pieces of CodeMirror 6 a page builds its editor from, as one global.
export { EditorView, keymap, placeholder } from '@codemirror/view';
export { EditorState, EditorSelection } from '@codemirror/state';
export { minimalSetup, basicSetup } from 'codemirror';
