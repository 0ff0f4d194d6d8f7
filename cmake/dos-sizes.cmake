# The size figures of the DOS program for doc/dos.md, taken from a build:
# the image, its sections (size -A), what is left of the 64 KiB segment for
# the stack, and the largest stack frame (-fstack-usage). Run by the DOS
# build's dos_sizes target (MODE write: puts them into the doc between its
# two markers) and by the test suite (MODE check: fails when the doc's
# figures are not the build's, and says so when they come from another
# compiler, whose figures differ).
#   cmake -DFACTS=<build-dos>/dos-sizes-facts.cmake -DDOC=doc/dos.md -DMODE=write|check -P cmake/dos-sizes.cmake
include(${FACTS})

# 12345 as "12,345".
function(with_commas n out)
  set(text "")
  while(n GREATER_EQUAL 1000)
    math(EXPR low "${n} % 1000")
    math(EXPR n "${n} / 1000")
    string(LENGTH "${low}" length)
    if(length EQUAL 1)
      set(low "00${low}")
    elseif(length EQUAL 2)
      set(low "0${low}")
    endif()
    set(text ",${low}${text}")
  endwhile()
  set(${out} "${n}${text}" PARENT_SCOPE)
endfunction()

execute_process(COMMAND size -A ${ELF} OUTPUT_VARIABLE sections RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "size -A ${ELF} failed")
endif()
foreach(section text rodata data bss)
  set(${section} 0)
  set(${section}_at 0)
  if(sections MATCHES "\n\\.${section} +([0-9]+) +([0-9]+)")
    set(${section} ${CMAKE_MATCH_1})
    set(${section}_at ${CMAKE_MATCH_2})
  endif()
endforeach()
file(SIZE ${COM} image)
math(EXPR stack "65536 - ${bss_at} - ${bss}")

# The largest frame of the program's own code, from the .su files.
set(usages "")
foreach(dir ${SU_DIRS})
  file(GLOB_RECURSE found ${dir}/*.su)
  list(APPEND usages ${found})
endforeach()
set(frame 0)
set(frame_of "")
foreach(usage ${usages})
  file(STRINGS ${usage} lines)
  foreach(line ${lines})
    if(line MATCHES "[: ]([a-z_][a-z_0-9]*)\\([^\t]*\t([0-9]+)\t")
      if(CMAKE_MATCH_2 GREATER frame)
        set(frame ${CMAKE_MATCH_2})
        set(frame_of ${CMAKE_MATCH_1})
      endif()
    endif()
  endforeach()
endforeach()

foreach(n image text rodata data bss stack frame)
  with_commas(${${n}} ${n}_text)
endforeach()
set(begin "<!-- Generated from the build by: cmake --build build-dos --target dos_sizes -->")
set(end "<!-- End of the generated figures. -->")
set(block "${begin}
| Part | Bytes |
|---|---:|
| `HDRSCAN.COM`, the whole image | ${image_text} |
| code | ${text_text} |
| constants | ${rodata_text} |
| initialised data | ${data_text} |
| buffers, zeroed at the start | ${bss_text} |
| left of the segment for the stack | ${stack_text} |
| largest stack frame (`${frame_of}`) | ${frame_text} |

Built with ${COMPILER}.
${end}")

file(READ ${DOC} doc)
string(FIND "${doc}" "${begin}" from)
string(FIND "${doc}" "${end}" to)
if(from LESS 0 OR to LESS from)
  message(FATAL_ERROR "${DOC} has no place for the generated figures")
endif()
string(LENGTH "${end}" end_length)
math(EXPR to "${to} + ${end_length}")
math(EXPR length "${to} - ${from}")
string(SUBSTRING "${doc}" ${from} ${length} old)
if(MODE STREQUAL "write")
  if(NOT old STREQUAL block)
    string(SUBSTRING "${doc}" 0 ${from} head)
    string(SUBSTRING "${doc}" ${to} -1 tail)
    file(WRITE ${DOC} "${head}${block}${tail}")
    message(STATUS "${DOC}: size figures updated")
  endif()
elseif(NOT old STREQUAL block)
  string(FIND "${old}" "Built with ${COMPILER}." same_compiler)
  if(same_compiler LESS 0)
    # Another compiler makes other figures; the doc's stand for its own.
    message(STATUS "${DOC}'s figures come from another compiler than ${COMPILER}")
    return()
  endif()
  message(FATAL_ERROR "${DOC}'s size figures are not the build's; run cmake --build build-dos --target dos_sizes\n"
    "The doc has:\n${old}\nThe build gives:\n${block}")
endif()
