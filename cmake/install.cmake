# Installation and the Debian package: the programs in bin, the shipped library
# in share/voskel (where the programs look for it, relative to their own
# folder), the manual pages gzipped in share/man/man1, the README in
# share/doc/voskel with its figures and the copyright file.
include(GNUInstallDirs)

install(TARGETS voskel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET voskel-batch)
  install(TARGETS voskel-batch RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
install(FILES ${PROJECT_SOURCE_DIR}/VOSKEL.DAT DESTINATION ${CMAKE_INSTALL_DATADIR}/voskel)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The figures the README shows, where its relative links find them, and the
# licence in Debian's machine-readable copyright format.
file(GLOB VOSKEL_FIGURES ${PROJECT_SOURCE_DIR}/doc/*.svg ${PROJECT_SOURCE_DIR}/doc/*.png)
install(FILES ${VOSKEL_FIGURES} DESTINATION ${CMAKE_INSTALL_DOCDIR}/doc)
install(FILES ${PROJECT_SOURCE_DIR}/doc/debian/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

# Manual pages, compressed as Debian ships them (-n: no name or time stamp in
# the archive, so the package is reproducible).
find_program(GZIP_PROGRAM gzip)
foreach(page voskel.1 voskel-batch.1)
  if(GZIP_PROGRAM)
    add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/man/${page}.gz
      COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
      COMMAND ${GZIP_PROGRAM} -9nc ${PROJECT_SOURCE_DIR}/doc/${page} > ${PROJECT_BINARY_DIR}/man/${page}.gz
      DEPENDS ${PROJECT_SOURCE_DIR}/doc/${page} VERBATIM)
    list(APPEND man_pages ${PROJECT_BINARY_DIR}/man/${page}.gz)
  else()
    list(APPEND man_pages ${PROJECT_SOURCE_DIR}/doc/${page})
  endif()
endforeach()
add_custom_target(man_pages ALL DEPENDS ${man_pages})
install(FILES ${man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_PACKAGE_NAME voskel)
set(CPACK_PACKAGE_VENDOR "VOSKEL founding engineers")
set(CPACK_PACKAGE_CONTACT "VOSKEL founding engineers <voskel@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "chemical equilibrium of combustion products (HP, TP, UV, TV, CJ)")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
# dpkg-shlibdeps reads the C library version the programs need off the
# binaries; what they load otherwise (the Python interpreter for the module) is
# named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${VOSKEL_DEB_DEPENDS}")
set(CPACK_STRIP_FILES ON)
include(CPack)
