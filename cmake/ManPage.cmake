# Writes a manual page from its template, with the text of `PROGRAM --help` in the place of
# @KX30_HELP@, so that the page never falls behind the program's options and commands.
# Usage: cmake -DPROGRAM=... -DTEMPLATE=... -DOUTPUT=... -DPROJECT_VERSION=... -DKX30_RELEASE_DATE=...
#        -P ManPage.cmake
execute_process(COMMAND ${PROGRAM} --help OUTPUT_VARIABLE help RESULT_VARIABLE status
  OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --help failed (${status})")
endif()
# roff: a backslash is an escape, and a line starting with a dot or a quote is a request.
string(REPLACE "\\" "\\e" help "${help}")
string(REPLACE "-" "\\-" help "${help}")
string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" help "${help}")
set(KX30_HELP "${help}")
configure_file(${TEMPLATE} ${OUTPUT} @ONLY)
