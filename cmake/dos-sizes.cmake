# The size figures of the DOS program, taken from a build and written as a
# table to OUT: the image, its sections (size -A), what is left of the
# 64 KiB segment for the stack, and the largest stack frame
# (-fstack-usage). Run after every DOS build; doc/dos.md points to it.
#   cmake -DFACTS=<build-dos>/dos-sizes-facts.cmake -DOUT=<build-dos>/dos-sizes.md -P cmake/dos-sizes.cmake
include(${FACTS})

# 12345 as "12,345": a comma before each group of three digits from the
# right, one group at a time.
function(with_commas n out)
  while(n MATCHES "^([0-9]+)([0-9][0-9][0-9])(.*)$")
    set(n "${CMAKE_MATCH_1},${CMAKE_MATCH_2}${CMAKE_MATCH_3}")
  endwhile()
  set(${out} "${n}" PARENT_SCOPE)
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
file(WRITE ${OUT} "# Sizes of this build of HDRSCAN.COM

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
")
