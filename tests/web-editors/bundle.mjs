// Bundles the editors that ship only as ES modules into one script each, which
// a page opened from a file can load (a browser loads no module from file://).
import { build } from 'esbuild';

const globals = {
    codemirror6: 'CM6', prosemirror: 'PM', lexical: 'Lexical', slate: 'SlateKit', draftjs: 'Draft',
    tiptap: 'Tiptap',
};
// React and the libraries of its time pick their build by the environment
// Node gives them, which a page has not.
const forReact = { 'process.env.NODE_ENV': '"production"', global: 'window' };
for (const [name, globalName] of Object.entries(globals)) {
    await build({
        define: name === 'slate' || name === 'draftjs' ? forReact : {},
        entryPoints: [`src/${name}.js`],
        bundle: true,
        format: 'iife',
        globalName,
        minify: true,
        outfile: `bundles/${name}.js`,
        logLevel: 'warning',
    });
}
