// The pieces of Tiptap a page builds its editor from, as one global.
export { Editor } from '@tiptap/core';
export { default as StarterKit } from '@tiptap/starter-kit';
export { Placeholder } from '@tiptap/extensions';
