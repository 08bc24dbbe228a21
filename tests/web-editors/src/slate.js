// The pieces of Slate and its React view a page builds its editor from, as
// one global.
export { createEditor, Editor, Node, Transforms } from 'slate';
export { Slate, Editable, withReact, ReactEditor } from 'slate-react';
export { withHistory } from 'slate-history';
export { createElement, useState } from 'react';
export { createRoot } from 'react-dom/client';
export { flushSync } from 'react-dom';
