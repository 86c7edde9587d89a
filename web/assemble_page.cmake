# Writes the one page: the HTML of the page with its marks replaced by the
# style sheet (the font's rules first, then the page's own), the two modules (zx81save and zx81load's hearing in
# WebAssembly) and the page's script (the modules of web/page/, bundled
# into one by esbuild).
# Run by the build as:
#   cmake -DPAGE= -DSTYLE= -DFONT= -DMODULE= -DLISTENER= -DSCRIPT= -DOUTPUT= -P
#
# The marks are comments of their own line in the page:
#   /* @STYLE@ */    inside <style>
#   // @MODULE@      inside the first <script>
#   // @LISTENER@    inside the second <script>
#   // @SCRIPT@      inside <script type="module">
# A script that held "</script" would end its element early, so such a text
# stops the build instead of breaking the page.
cmake_minimum_required(VERSION 3.25)

foreach(part PAGE STYLE FONT MODULE LISTENER SCRIPT OUTPUT)
  if(NOT DEFINED ${part})
    message(FATAL_ERROR "assemble_page.cmake: -D${part}= is missing")
  endif()
endforeach()

file(READ "${PAGE}" page)
file(READ "${FONT}" font)
file(READ "${STYLE}" style)
string(PREPEND style "${font}")
file(READ "${MODULE}" module)
file(READ "${LISTENER}" listener)
file(READ "${SCRIPT}" script)

foreach(part module listener script)
  string(TOLOWER "${${part}}" lower)
  string(FIND "${lower}" "</script" found)
  if(NOT found EQUAL -1)
    message(FATAL_ERROR "assemble_page.cmake: the ${part} holds \"</script\" and would end its element")
  endif()
endforeach()

foreach(mark "/* @STYLE@ */" "// @MODULE@" "// @LISTENER@" "// @SCRIPT@")
  string(FIND "${page}" "${mark}" found)
  if(found EQUAL -1)
    message(FATAL_ERROR "assemble_page.cmake: ${PAGE} has no mark ${mark}")
  endif()
endforeach()

string(REPLACE "/* @STYLE@ */" "${style}" page "${page}")
string(REPLACE "// @MODULE@" "${module}" page "${page}")
string(REPLACE "// @LISTENER@" "${listener}" page "${page}")
string(REPLACE "// @SCRIPT@" "${script}" page "${page}")
file(WRITE "${OUTPUT}" "${page}")
