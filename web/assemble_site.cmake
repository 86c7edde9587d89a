# Writes the hosted copy of the page into SITE: index.html, the page with a
# link to its manifest in its head, and service_worker.js with the page's
# hash in the name of its cache.
# Run by the build as:
#   cmake -DPAGE= -DWORKER= -DSITE= -P
cmake_minimum_required(VERSION 3.25)

foreach(part PAGE WORKER SITE)
  if(NOT DEFINED ${part})
    message(FATAL_ERROR "assemble_site.cmake: -D${part}= is missing")
  endif()
endforeach()

file(READ "${PAGE}" page)
set(head_end "</head>")
string(FIND "${page}" "${head_end}" found)
if(found EQUAL -1)
  message(FATAL_ERROR "assemble_site.cmake: ${PAGE} has no ${head_end}")
endif()
# Only the first </head>, the page's own: the scripts after it are left alone.
string(SUBSTRING "${page}" 0 ${found} before)
string(SUBSTRING "${page}" ${found} -1 after)
set(page "${before}<link rel=\"manifest\" href=\"manifest.webmanifest\">\n<link rel=\"icon\" href=\"icon-192.png\">\n${after}")
file(MAKE_DIRECTORY "${SITE}")
file(WRITE "${SITE}/index.html" "${page}")

file(SHA256 "${PAGE}" page_hash)
string(SUBSTRING "${page_hash}" 0 16 page_build)
file(READ "${WORKER}" worker)
string(REPLACE "@PAGE_BUILD@" "${page_build}" worker "${worker}")
file(WRITE "${SITE}/service_worker.js" "${worker}")
