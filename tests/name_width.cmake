# Run by CTest as a script (cmake -DDIR=... -DLIMIT=... -P name_width.cmake):
# fails when a test of this build has a name longer than LIMIT characters.
# CTest pads every line of its report to the longest name, so one long name
# widens them all; with names of at most 53 characters a line (count and
# number, up to 22 columns; the name; four of padding; 21 for the result)
# stays within 100 columns.
if(NOT DIR OR NOT LIMIT)
  message(FATAL_ERROR "usage: cmake -DDIR=<tests build folder> -DLIMIT=<n> -P name_width.cmake")
endif()

file(GLOB lists "${DIR}/*_tests.cmake" "${DIR}/CTestTestfile.cmake")
set(names 0)
set(too_long "")
foreach(list IN LISTS lists)
  file(STRINGS "${list}" lines REGEX "^add_test\\(")
  foreach(line IN LISTS lines)
    if(line MATCHES "^add_test\\(([^ ]+)")
      # Discovered names stand in bracket quotes: [=[Suite.Case/row]=].
      string(REGEX REPLACE "^\\[=*\\[(.*)\\]=*\\]$" "\\1" name "${CMAKE_MATCH_1}")
      math(EXPR names "${names} + 1")
      string(LENGTH "${name}" length)
      if(length GREATER LIMIT)
        string(APPEND too_long "\n  ${length}: ${name}")
      endif()
    endif()
  endforeach()
endforeach()

if(names EQUAL 0)
  message(FATAL_ERROR "no test names found in ${DIR}")
endif()
if(too_long)
  message(FATAL_ERROR "test names longer than ${LIMIT} characters:${too_long}")
endif()
message(STATUS "${names} test names, none longer than ${LIMIT} characters")
