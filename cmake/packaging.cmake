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
  # Windows has no place for manuals; the README and the license go at the top.
  install(FILES README.md LICENSE DESTINATION .)
  # MinGW-w64's runtime is linked into the program, and its licenses (ZPL
  # 2.1 among them) ask that a binary carry their notices: Debian's copyright
  # file of the runtime's package holds them all.
  if(MINGW)
    set(RECDUMP_RUNTIME_NOTICES /usr/share/doc/mingw-w64-x86-64-dev/copyright CACHE FILEPATH
      "The licenses of the MinGW-w64 runtime, shipped beside the program")
    if(EXISTS ${RECDUMP_RUNTIME_NOTICES})
      install(FILES ${RECDUMP_RUNTIME_NOTICES} DESTINATION . RENAME THIRD-PARTY-NOTICES.txt)
    else()
      message(WARNING "No ${RECDUMP_RUNTIME_NOTICES}: the zip will lack the MinGW-w64 runtime's "
        "notices; set RECDUMP_RUNTIME_NOTICES to the file that holds them")
    endif()
  endif()
else()
  # Manuals and changelogs go gzipped (gzip -9n: no name, no time), as man
  # reads them and Debian requires. The changelog and the copyright file, in
  # the forms a Debian package must have, are made from CHANGELOG.md and
  # LICENSE at each build (debian-docs.cmake); they are true of every install.
  set(doc ${CMAKE_CURRENT_BINARY_DIR}/doc)
  # Dated by the day it is configured on, or by SOURCE_DATE_EPOCH.
  string(TIMESTAMP made_on "%a, %d %b %Y 00:00:00 +0000" UTC)
  add_custom_command(OUTPUT ${doc}/recdump.1.gz ${doc}/changelog.gz ${doc}/copyright
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DOUTPUT_DIR=${doc}
      -DPACKAGE=${PROJECT_NAME} -DVERSION=${PROJECT_VERSION} -DMAINTAINER=${RECDUMP_MAINTAINER}
      -DMADE_ON=${made_on} -DLICENSE_NAME=Expat  # Debian's name for the MIT license
      -P ${CMAKE_CURRENT_LIST_DIR}/debian-docs.cmake
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/src/recdump.1 ${doc}
    COMMAND gzip -9nf ${doc}/recdump.1 ${doc}/changelog
    DEPENDS src/recdump.1 CHANGELOG.md LICENSE ${CMAKE_CURRENT_LIST_DIR}/debian-docs.cmake
    VERBATIM)
  add_custom_target(recdump_doc ALL DEPENDS ${doc}/recdump.1.gz ${doc}/changelog.gz ${doc}/copyright)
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
# The tarball's LICENSE; the .deb has the same text in its copyright file.
set(CPACK_RECDUMP_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RECDUMP_DOCDIR ${CMAKE_INSTALL_DOCDIR})
set(CPACK_INSTALL_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/deb-extras.cmake)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "recdump prints a binary record file as text: first a header line listing
the file's fields, then a line for each record with every field formatted
to its declared width (a text field holding a line feed carries its record
on to the next line). It is exact to the byte and reads the file in one
forward pass, in a few MiB of memory whatever the file's length, though a
text field longer than 1 MiB is held up to its first 0 byte while it is
read.")
include(CPack)
