# Embeds gpu/shaders/*.glsl into the binary (see gpu/CMakeLists.txt), inlining shared pieces.
noctil_host_tool(shader_embed ${CMAKE_SOURCE_DIR}/tools/shader_embed/main.cpp)
