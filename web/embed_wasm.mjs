// Writes one of the page's modules as the page holds it: its WebAssembly,
// as a string turned into bytes under the global name NAME, then
// emscripten's script, whose every instance takes those bytes (the script
// starts with wasm_bytes.js, which hands them over as emscripten's
// wasmBinary) instead of fetching a file. Run by the build as:
//   node embed_wasm.mjs SCRIPT WASM NAME OUTPUT
//
// The string holds each byte of the WebAssembly as one character, whose
// code a table turns back into the byte. The page is UTF-8: a character up
// to 127 is one byte of the file, one above is two. The table gives the
// characters of one byte to the bytes the WebAssembly uses most, so that
// the string is barely longer than the bytes; and gzip finds the repeats of
// the WebAssembly in it as in the bytes themselves, which base64, cutting
// across bytes, hides (base64 weighs a quarter more, compressed). A few
// characters are written as escapes: the quote and the backslash of the
// string, the line ends (HTML turns CR into LF), NUL (which HTML replaces)
// and "<", so that the text can never end its <script> or open a comment
// there; the table gives them to the bytes used least.
import { readFileSync, writeFileSync } from 'node:fs';

const [script_path, wasm_path, name, output] = process.argv.slice(2);
if (!output)
    throw new Error('usage: node embed_wasm.mjs SCRIPT WASM NAME OUTPUT');

const ESCAPES = { 0x00: '\\0', 0x0a: '\\n', 0x0d: '\\r', 0x22: '\\"', 0x3c: '\\x3c', 0x5c: '\\\\' };
// The characters from the cheapest to the dearest: one byte, two, the
// escapes, "<" last.
const PLAIN = Array.from({ length: 0x80 }, (_, code) => code).filter((code) => !(code in ESCAPES));
const CHARACTERS = [...PLAIN, ...Array.from({ length: 0x80 }, (_, i) => 0x80 + i), 0x0a, 0x0d, 0x22, 0x5c, 0x00, 0x3c];

// The codes as the text of a string literal.
function literal(codes) {
    let text = '';
    for (let i = 0; i < codes.length; ++i) {
        const code = codes[i];
        // \0 before a digit would read as an octal escape.
        if (code === 0 && codes[i + 1] >= 0x30 && codes[i + 1] <= 0x39)
            text += '\\x00';
        else
            text += ESCAPES[code] ?? String.fromCharCode(code);
    }
    return text;
}

const bytes = readFileSync(wasm_path);
const counts = new Array(256).fill(0);
for (const byte of bytes)
    ++counts[byte];
// The bytes from the most used to the least, each given the next character.
const by_use = Array.from({ length: 256 }, (_, byte) => byte).sort((a, b) => counts[b] - counts[a] || a - b);
const character_of = new Array(256);
const byte_of = new Array(256);
by_use.forEach((byte, at) => {
    character_of[byte] = CHARACTERS[at];
    byte_of[CHARACTERS[at]] = byte;
});

const script = readFileSync(script_path, 'utf8');
writeFileSync(output, `globalThis.${name} = ((table, text) => {
    const bytes = new Uint8Array(text.length);
    for (let i = 0; i < text.length; ++i)
        bytes[i] = table.charCodeAt(text.charCodeAt(i));
    return bytes;
})("${literal(byte_of)}", "${literal(Array.from(bytes, (byte) => character_of[byte]))}");
${script}
`);
