# The walk and the report of the checks that read the C++ sources of a tree as text
# (check_layers.cmake, check_own_math.cmake), for use in script mode:
#   scan_source_lines(CHECK <name> ROOT <tree> FOLDERS <folder>... [SKIP <file>...]
#                     LINES <regex> VISIT <function> FAILURE <text> SUCCESS <text>)
# Calls <function>(<folder> <file> <line>) for every line matching <regex> of the .h and .cpp
# files below each folder (file paths relative to the tree; the SKIP files left out). The
# visitor calls source_finding(<text>) for each fault it sees: the text is printed, and at the
# end the check fails with "<name>: <count> <FAILURE>" or prints "<name>: <SUCCESS>".

cmake_minimum_required(VERSION 3.25)

function(source_finding text)
  message("${text}")
  get_property(count GLOBAL PROPERTY source_scan_findings)
  math(EXPR count "${count} + 1")
  set_property(GLOBAL PROPERTY source_scan_findings ${count})
endfunction()

function(scan_source_lines)
  cmake_parse_arguments(PARSE_ARGV 0 scan "" "CHECK;ROOT;LINES;VISIT;FAILURE;SUCCESS"
                        "FOLDERS;SKIP")
  if(NOT scan_ROOT)
    message(FATAL_ERROR "${scan_CHECK}: give -DROOT=<tree>")
  endif()
  set_property(GLOBAL PROPERTY source_scan_findings 0)
  foreach(folder ${scan_FOLDERS})
    file(GLOB_RECURSE sources RELATIVE ${scan_ROOT} ${scan_ROOT}/${folder}/*.h
         ${scan_ROOT}/${folder}/*.cpp)
    if(scan_SKIP)
      list(REMOVE_ITEM sources ${scan_SKIP})
    endif()
    foreach(source ${sources})
      file(STRINGS ${scan_ROOT}/${source} lines REGEX "${scan_LINES}")
      foreach(line ${lines})
        cmake_language(CALL ${scan_VISIT} "${folder}" "${source}" "${line}")
      endforeach()
    endforeach()
  endforeach()
  get_property(count GLOBAL PROPERTY source_scan_findings)
  if(count GREATER 0)
    message(FATAL_ERROR "${scan_CHECK}: ${count} ${scan_FAILURE}")
  endif()
  message(STATUS "${scan_CHECK}: ${scan_SUCCESS}")
endfunction()
