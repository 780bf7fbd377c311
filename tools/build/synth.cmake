# The synthesiser's asset compilers: readable patch and song sources to compiled data.
noctil_host_tool(noctil-patchc
  ${CMAKE_SOURCE_DIR}/tools/synth/patchc_main.cpp
  ${CMAKE_SOURCE_DIR}/tools/synth/patch_compiler.cpp
  ${CMAKE_SOURCE_DIR}/tools/synth/compiler_command.cpp
  ${CMAKE_SOURCE_DIR}/tools/synth/asset_text.cpp)
noctil_host_tool(noctil-songc
  ${CMAKE_SOURCE_DIR}/tools/synth/songc_main.cpp
  ${CMAKE_SOURCE_DIR}/tools/synth/song_compiler.cpp
  ${CMAKE_SOURCE_DIR}/tools/synth/compiler_command.cpp
  ${CMAKE_SOURCE_DIR}/tools/synth/asset_text.cpp)
