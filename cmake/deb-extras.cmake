# Run by CPack while it stages each package: files for one package alone
# (file(INSTALL) puts them under the staging area). The tarball gets
# LICENSE, which a .deb must not carry beside its copyright file, where the
# same text is (lintian: extra-license-file).
if(CPACK_GENERATOR STREQUAL "TGZ")
  file(INSTALL ${CPACK_RECDUMP_LICENSE} DESTINATION ${CMAKE_INSTALL_PREFIX}/${CPACK_RECDUMP_DOCDIR})
endif()
