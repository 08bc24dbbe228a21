// Bundles the editors that ship only as ES modules into one script each, which
// a page opened from a file can load (a browser loads no module from file://).
import { build } from 'esbuild';

const globals = { codemirror6: 'CM6', prosemirror: 'PM', lexical: 'Lexical' };
for (const [name, globalName] of Object.entries(globals)) {
    await build({
        entryPoints: [`src/${name}.js`],
        bundle: true,
        format: 'iife',
        globalName,
        minify: true,
        outfile: `bundles/${name}.js`,
        logLevel: 'warning',
    });
}
