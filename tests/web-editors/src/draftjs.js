// The pieces of Draft.js and React a page builds its editor from, as one
// global.
export { Editor, EditorState, ContentState, SelectionState } from 'draft-js';
export { createElement, useState, useRef, useEffect } from 'react';
export { createRoot } from 'react-dom/client';
export { flushSync } from 'react-dom';
