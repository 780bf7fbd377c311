# Checks the include rules of the layers on the C++ sources of a tree:
#   cmake -DROOT=<tree> -P check_layers.cmake
# Prints every include that crosses a layer the wrong way and fails if there is one.
#
# Each library folder lists the folders (or single headers) it may include. The platform
# interface (platform/platform.h) is a floor beside core: gpu, synth and shell may call it,
# render may not. Operating-system, SDL, GTK and Windows headers belong to platform/ alone,
# and core includes nothing but the C++ standard library (headers named without ".h" or "/").

cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/source_scan.cmake)

set(allowed_core     core)
set(allowed_gpu      core gpu platform/platform.h)
set(allowed_texture  core texture)
set(allowed_synth    core synth platform/platform.h)
set(allowed_mesh     core mesh texture/noise.h)
set(allowed_render   core gpu texture mesh synth render)
set(allowed_shell    core gpu texture mesh synth render shell platform)
set(allowed_platform platform)
# The noise header is what mesh may see of texture/: it stays on core.
set(allowed_texture/noise.h core)

# System headers that tie code to one operating system or window system.
set(os_header_pattern
    "^(SDL|SDL2/|windows\\.h|winuser\\.h|winbase\\.h|mmsystem\\.h|process\\.h|io\\.h|gl/|GL/|EGL/|gtk/|gdk/|glib|X11/|unistd\\.h|pthread\\.h|sched\\.h|malloc\\.h|spawn\\.h|poll\\.h|fcntl\\.h|dlfcn\\.h|dirent\\.h|sys/)")

function(check_include layer source line)
  if(DEFINED allowed_${source})
    set(allowed ${allowed_${source}})
  else()
    set(allowed ${allowed_${layer}})
  endif()
  string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*([<\"])([^>\"]*)[>\"].*$" "\\1;\\2" parts "${line}")
  list(GET parts 0 delimiter)
  list(GET parts 1 header)
  if(delimiter STREQUAL "<")
    if(NOT layer STREQUAL "platform" AND header MATCHES "${os_header_pattern}")
      source_finding("${source}: includes <${header}>: system headers of the platform belong in platform/")
    elseif(layer STREQUAL "core" AND header MATCHES "[./]")
      source_finding("${source}: includes <${header}>: core/ includes only the C++ standard library")
    endif()
    return()
  endif()
  # Only includes rooted at a project folder name a layer; others are local (generated
  # shader text, files beside the source).
  if(NOT header MATCHES "/")
    return()
  endif()
  string(REGEX MATCH "^[^/]+" folder "${header}")
  if(NOT EXISTS ${ROOT}/${folder} OR NOT IS_DIRECTORY ${ROOT}/${folder})
    return()
  endif()
  if(NOT folder IN_LIST allowed AND NOT header IN_LIST allowed)
    string(REPLACE ";" ", " allowed_text "${allowed}")
    source_finding("${source}: includes \"${header}\": ${layer}/ may include only ${allowed_text}")
  endif()
endfunction()

scan_source_lines(CHECK check_layers ROOT "${ROOT}"
  FOLDERS core gpu texture synth mesh render shell platform
  LINES "^[ \t]*#[ \t]*include[ \t]*[<\"]" VISIT check_include
  FAILURE "include(s) cross a layer the wrong way"
  SUCCESS "every include keeps to its layer")
