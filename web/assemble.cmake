# Puts the page together: web/page.html with its style, its scripts and the
# worker's script (the WebAssembly module's JavaScript, then web/worker.js)
# inlined where its markers stand, so that the page is one file.
#   cmake -DWEB_SOURCE=<web/> -DWASM_JS=<zorarc-wasm.js> -DPAGE=<zorarc.html> -P assemble.cmake

function(read_part path variable)
  file(READ ${path} text)
  set(${variable} "${text}" PARENT_SCOPE)
endfunction()

# An inlined script's text ends at the first "</script" whatever the
# JavaScript means by it, and "<!--" changes how the HTML parser reads on.
function(read_script path variable)
  file(READ ${path} text)
  string(TOLOWER "${text}" lower)
  foreach(mark "</script" "<!--")
    string(FIND "${lower}" "${mark}" at)
    if(NOT at EQUAL -1)
      message(FATAL_ERROR "${path} holds ${mark}, which the page's script cannot hold")
    endif()
  endforeach()
  set(${variable} "${text}" PARENT_SCOPE)
endfunction()

read_part(${WEB_SOURCE}/page.html page)
read_script(${WEB_SOURCE}/page.css style)
read_script(${WEB_SOURCE}/texts.js texts)
read_script(${WEB_SOURCE}/zip.js zip)
read_script(${WEB_SOURCE}/page.js script)
read_script(${WEB_SOURCE}/worker.js worker)
read_script(${WASM_JS} wasm)

# Replaced one marker at a time, the largest part last, so that no marker
# is looked for inside an inlined part.
string(REPLACE "/*@STYLE@*/" "${style}" page "${page}")
string(REPLACE "/*@PAGE_SCRIPT@*/" "${texts}\n${script}" page "${page}")
string(REPLACE "/*@WORKER_SCRIPT@*/" "${wasm}\n${zip}\n${worker}" page "${page}")
file(WRITE ${PAGE} "${page}")
