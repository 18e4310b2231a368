# What cmake --install puts where, and the packages CPack makes of it: a
# .tar.gz and a .deb on Linux, a .zip on Windows.
include(GNUInstallDirs)

set(RECDUMP_MAINTAINER "The recdump developers <recdump@example.org>" CACHE STRING
  "Maintainer named in the Debian package and its changelog")

install(TARGETS recdump RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(NOT WIN32)
  # A stripped install, as the packages make, also drops the compilers'
  # version notes, as Debian's dh_strip does: no tool reads them.
  install(CODE "if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:recdump>\"
      COMMAND_ERROR_IS_FATAL ANY)
  endif()")
endif()
if(WIN32)
  # Windows has no place for manuals; the README goes at the top.
  install(FILES README.md DESTINATION .)
else()
  # Manuals and changelogs go gzipped (gzip -9n: no name, no time), as man
  # reads them and Debian requires. The copyright note is the one a Debian
  # package must have; it is true of every install.
  set(doc ${CMAKE_CURRENT_BINARY_DIR}/doc)
  # Dated by the day it is configured on, or by SOURCE_DATE_EPOCH.
  string(TIMESTAMP made_on "%a, %d %b %Y 00:00:00 +0000" UTC)
  string(CONCAT changelog
    "${PROJECT_NAME} (${PROJECT_VERSION}) unstable; urgency=medium\n\n"
    "  * Release ${PROJECT_VERSION}.\n\n"
    " -- ${RECDUMP_MAINTAINER}  ${made_on}\n")
  file(CONFIGURE OUTPUT ${doc}/in/changelog CONTENT "${changelog}" @ONLY)
  file(CONFIGURE OUTPUT ${doc}/copyright CONTENT
    "recdump\n\nCopyright 2026 the recdump developers\n\nNo license has been chosen yet.\n")
  add_custom_command(OUTPUT ${doc}/recdump.1.gz ${doc}/changelog.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/src/recdump.1 ${doc}/in/changelog ${doc}
    COMMAND gzip -9nf ${doc}/recdump.1 ${doc}/changelog
    DEPENDS src/recdump.1 ${doc}/in/changelog
    VERBATIM)
  add_custom_target(recdump_doc ALL DEPENDS ${doc}/recdump.1.gz ${doc}/changelog.gz)
  install(FILES ${doc}/recdump.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES README.md ${doc}/copyright ${doc}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

if(WIN32)
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_GENERATOR TGZ DEB)
endif()
string(TOLOWER "${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}" recdump_platform)
set(CPACK_PACKAGE_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-${recdump_platform})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY ${PROJECT_DESCRIPTION})
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CHECKSUM SHA256)

# The .deb, named recdump_VERSION_ARCH.deb, installs into /usr; its Depends
# come from the libraries the program links (dpkg-shlibdeps).
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${RECDUMP_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Lintian's notes that do not hold for this program, each with its reason.
set(CPACK_RECDUMP_LINTIAN_OVERRIDES ${CMAKE_CURRENT_LIST_DIR}/recdump.lintian-overrides)
set(CPACK_INSTALL_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/deb-extras.cmake)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "recdump prints a binary record file as text: first a header line listing
the file's fields, then one line per record with every field formatted to
its declared width. It is exact to the byte and reads the file in one
forward pass with bounded memory.")
include(CPack)
