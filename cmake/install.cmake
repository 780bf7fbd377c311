# What `cmake --install` puts under the prefix, and the packages CPack makes of it:
#   Linux    bin/noctil, bin/noctil-render, bin/noctil-patchc, bin/noctil-songc and a man page
#            for each (share/man/man1, written from the program's --help at build time); a .deb
#   Windows  noctil.exe and README.txt; a .zip
include(GNUInstallDirs)

if(WIN32)
  install(TARGETS noctil RUNTIME DESTINATION .)
  configure_file(${CMAKE_SOURCE_DIR}/packaging/windows-readme.txt ${CMAKE_BINARY_DIR}/README.txt
                 NEWLINE_STYLE CRLF)
  install(FILES ${CMAKE_BINARY_DIR}/README.txt DESTINATION .)
elseif(NOT NOCTIL_SANITIZE)  # a sanitizer build is for tests, not for installing
  # Program and the line that says what it is, for its man page.
  set(noctil_programs
    "noctil|real-time audiovisual show, generated at start, with its soundtrack"
    "noctil-render|the show's frames, videos and soundtrack, rendered offline and headless"
    "noctil-patchc|compiler of the show's synthesiser patch language"
    "noctil-songc|compiler of the show's song language")
  set(pages "")
  foreach(entry IN LISTS noctil_programs)
    string(REPLACE "|" ";" fields "${entry}")
    list(GET fields 0 program)
    list(GET fields 1 summary)
    set(page ${CMAKE_BINARY_DIR}/man/${program}.1)
    add_custom_command(OUTPUT ${page}
      COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${program}> -DNAME=${program}
              "-DSUMMARY=${summary}" -DOUT=${page} -P ${CMAKE_SOURCE_DIR}/cmake/help_to_man.cmake
      DEPENDS ${program} ${CMAKE_SOURCE_DIR}/cmake/help_to_man.cmake
      COMMENT "Man page of ${program}"
      VERBATIM)
    list(APPEND pages ${page})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endforeach()
  add_custom_target(man_pages ALL DEPENDS ${pages})
  install(FILES ${pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/noctil)
endif()

set(CPACK_PACKAGE_NAME noctil)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "real-time audiovisual show, generated at start")
set(CPACK_PACKAGE_DESCRIPTION
  "Noctil builds all of its geometry, textures, shaders and music at start, then plays seven underwater and surface scenes in sync with its synthesised soundtrack for 235 seconds. noctil-render renders the same frames, videos and soundtrack offline.")
set(CPACK_PACKAGE_CONTACT "Noctil maintainers <noctil@invalid>")
set(CPACK_STRIP_FILES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win32)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION games)
  # The libraries the programs link come from dpkg-shlibdeps. OpenGL is loaded at run time by
  # SDL: libGL for the window, libEGL for headless noctil-render, and Mesa's drivers (llvmpipe
  # draws where there is no GPU).
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libgl1, libegl1, libegl-mesa0, libgl1-mesa-dri")
  # noctil-render --video encodes through ffmpeg.
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "ffmpeg")
endif()
include(CPack)
