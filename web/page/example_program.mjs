// The program the page offers to try the cable with, no file needed: the
// shipped example, 10 PRINT "HELLO, WORLD" and 20 GOTO 10, as a 1K ZX81
// saves it. The bundler writes its bytes into the page.

import hello from '../../examples/hello.p';

export const EXAMPLE_NAME = 'hello.p';
export const EXAMPLE_BYTES = hello;
