# Finds GoogleTest for the tests and sets recdump_have_googletest, and
# recdump_googletest_package to the Debian package that brings it.
if(CMAKE_CROSSCOMPILING)
  # No prebuilt GoogleTest exists for the target: build Debian's sources.
  set(recdump_googletest_package googletest)
  set(recdump_googletest_src /usr/src/googletest)
  # CMAKE_DISABLE_FIND_PACKAGE_GTest hides them, as it hides the host's.
  if(EXISTS ${recdump_googletest_src}/CMakeLists.txt AND NOT CMAKE_DISABLE_FIND_PACKAGE_GTest)
    set(recdump_have_googletest ON)
    set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(${recdump_googletest_src} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    if(NOT TARGET GTest::gtest_main)  # newer sources define it themselves
      add_library(GTest::gtest_main ALIAS gtest_main)
    endif()
  else()
    set(recdump_have_googletest OFF)
  endif()
else()
  set(recdump_googletest_package libgtest-dev)
  find_package(GTest QUIET)
  set(recdump_have_googletest ${GTest_FOUND})
endif()
