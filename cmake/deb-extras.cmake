# Run by CPack while it stages each package: files for the .deb alone
# (file(INSTALL) puts them under the staging area, DESTDIR).
if(CPACK_GENERATOR STREQUAL "DEB")
  file(INSTALL ${CPACK_RECDUMP_LINTIAN_OVERRIDES}
    DESTINATION ${CPACK_PACKAGING_INSTALL_PREFIX}/share/lintian/overrides
    RENAME recdump)
endif()
