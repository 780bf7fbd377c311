# Content code calls core's own transcendental functions (core/transcendental.h), never the C
# library's, whose last bits differ between glibc and mingw and so between the two builds:
#   cmake -DROOT=<tree> -P check_own_math.cmake
# Prints every such call in the libraries that build or draw content and fails if there is one.
# Comments are skipped; the synthesiser keeps its own math and is not checked.

cmake_minimum_required(VERSION 3.25)

if(NOT ROOT)
  message(FATAL_ERROR "check_own_math: give -DROOT=<tree>")
endif()

set(names "sin|cos|tan|asin|acos|atan|atan2|sinh|cosh|tanh|exp|exp2|expm1|log|log2|log10|log1p|pow|hypot|cbrt")
set(call_pattern "(^|std::|[^A-Za-z0-9_.>:])(${names})f?[ \t]*\\(")

set(violations 0)
foreach(layer core mesh texture render gpu)
  file(GLOB_RECURSE sources RELATIVE ${ROOT} ${ROOT}/${layer}/*.h ${ROOT}/${layer}/*.cpp)
  list(REMOVE_ITEM sources core/transcendental.h)
  foreach(source ${sources})
    file(STRINGS ${ROOT}/${source} lines REGEX "(${names})f?[ \t]*\\(")
    foreach(line ${lines})
      string(REGEX REPLACE "//.*$" "" code "${line}")
      if(code MATCHES "${call_pattern}")
        string(STRIP "${line}" shown)
        message("${source}: ${shown}")
        math(EXPR violations "${violations} + 1")
      endif()
    endforeach()
  endforeach()
endforeach()

if(violations GREATER 0)
  message(FATAL_ERROR "check_own_math: ${violations} call(s) of the C library's transcendental functions")
endif()
message("check_own_math: content calls only core's own transcendental functions")
