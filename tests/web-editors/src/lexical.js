// The pieces of Lexical a page builds its editor from, as one global.
export {
    createEditor, $getRoot, $getSelection, $isRangeSelection, $createParagraphNode,
    $createTextNode, $createRangeSelection, $setSelection,
} from 'lexical';
export { registerRichText, HeadingNode, QuoteNode } from '@lexical/rich-text';
export { registerHistory, createEmptyHistoryState } from '@lexical/history';
