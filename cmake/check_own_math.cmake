# Content code calls core's own transcendental functions (core/transcendental.h), never the C
# library's, whose last bits differ between glibc and mingw and so between the two builds:
#   cmake -DROOT=<tree> -P check_own_math.cmake
# Prints every such call in the libraries that build or draw content and fails if there is one.
# Comments are skipped; the synthesiser keeps its own math and is not checked.

cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/source_scan.cmake)

set(names "sin|cos|tan|asin|acos|atan|atan2|sinh|cosh|tanh|exp|exp2|expm1|log|log2|log10|log1p|pow|hypot|cbrt")
set(call_pattern "(^|std::|[^A-Za-z0-9_.>:])(${names})f?[ \t]*\\(")

function(check_call folder source line)
  string(REGEX REPLACE "//.*$" "" code "${line}")
  if(code MATCHES "${call_pattern}")
    string(STRIP "${line}" shown)
    source_finding("${source}: ${shown}")
  endif()
endfunction()

scan_source_lines(CHECK check_own_math ROOT "${ROOT}"
  FOLDERS core mesh texture render gpu SKIP core/transcendental.h
  LINES "(${names})f?[ \t]*\\(" VISIT check_call
  FAILURE "call(s) of the C library's transcendental functions"
  SUCCESS "content calls only core's own transcendental functions")
