# Shared build helpers.

# Adds a folder of the tree with its build folder at the same path (folders without a
# CMakeLists.txt, such as shader or asset folders, are skipped).
function(noctil_subdirectory dir)
  if(EXISTS ${CMAKE_SOURCE_DIR}/${dir}/CMakeLists.txt)
    add_subdirectory(${CMAKE_SOURCE_DIR}/${dir} ${CMAKE_BINARY_DIR}/${dir})
  endif()
endfunction()

# GoogleTest: Debian's package on the host; its sources (/usr/src/googletest) in a cross build.
macro(noctil_find_gtest)
  if(CMAKE_CROSSCOMPILING)
    if(NOT TARGET gtest)
      set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
      set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
      set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
      add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    endif()
    set(NOCTIL_GTEST_LIBS gtest gmock)
    set(NOCTIL_GTEST_MAIN gtest_main)
  else()
    find_package(GTest REQUIRED)
    set(NOCTIL_GTEST_LIBS GTest::gtest GTest::gmock)
    set(NOCTIL_GTEST_MAIN GTest::gtest_main)
  endif()
endmacro()

# noctil_add_tests(NAME name LABEL label SOURCES ... LIBS ... [OWN_MAIN] [ENV var=value ...])
# One GoogleTest executable per subsystem, registered with CTest under its label.
# Cross builds register nothing: scripts/test.sh runs the .exe files under Wine.
function(noctil_add_tests)
  cmake_parse_arguments(T "OWN_MAIN" "NAME;LABEL" "SOURCES;LIBS;ENV" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} ${NOCTIL_GTEST_LIBS})
  if(NOT T_OWN_MAIN)
    target_link_libraries(${T_NAME} PRIVATE ${NOCTIL_GTEST_MAIN})
  endif()
  target_include_directories(${T_NAME} PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_definitions(${T_NAME} PRIVATE NOCTIL_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  if(NOT CMAKE_CROSSCOMPILING)
    include(GoogleTest)
    # Parameterised tests keep the names their generators give, not a print of the value.
    gtest_discover_tests(${T_NAME} NO_PRETTY_VALUES
      PROPERTIES LABELS ${T_LABEL} ENVIRONMENT "${T_ENV}"
      DISCOVERY_TIMEOUT 60)
  endif()
endfunction()

# Every subsystem library sees the tree root as its include root: #include "core/math.h".
function(noctil_library name)
  add_library(${name} STATIC ${ARGN})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
endfunction()

# noctil_host_tool(name sources...): a build-time tool, built for the build machine and
# exported so a cross build can run it (see tools/build/CMakeLists.txt).
function(noctil_host_tool name)
  add_executable(${name} ${ARGN})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_definitions(${name} PRIVATE NOCTIL_VERSION="${PROJECT_VERSION}")
  set_property(GLOBAL APPEND PROPERTY NOCTIL_HOST_TOOLS ${name})
endfunction()
