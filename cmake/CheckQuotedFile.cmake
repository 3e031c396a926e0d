# cmake -DDOC=page.md -DSOURCE=file -DNAME=shown/name -P CheckQuotedFile.cmake
# Fails unless DOC quotes SOURCE whole, in the fenced block that follows the
# line "<!-- quoted whole from NAME -->", so the page never drifts from a
# program that CI compiles and runs.
file(READ "${DOC}" doc)
file(READ "${SOURCE}" source)
set(mark "<!-- quoted whole from ${NAME} -->\n```cpp\n")
string(FIND "${doc}" "${mark}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${DOC} has no line \"<!-- quoted whole from ${NAME} -->\" followed by a ```cpp block")
endif()
string(LENGTH "${mark}" markLength)
math(EXPR from "${at} + ${markLength}")
string(SUBSTRING "${doc}" ${from} -1 rest)
string(FIND "${rest}" "```\n" end)
if(end EQUAL -1)
  message(FATAL_ERROR "${DOC}: the block quoting ${NAME} is not closed")
endif()
string(SUBSTRING "${rest}" 0 ${end} quoted)
if(NOT quoted STREQUAL source)
  message(FATAL_ERROR "${DOC} no longer quotes ${NAME} as it is: copy the file into the block again")
endif()
