# Shared by the toolchain files of the other Linux hosts, which set
# cross_triple first: cross-builds with Debian's g++ for that triple and
# runs what it builds (the tests) under qemu-user.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${cross_triple}-gcc)  # GoogleTest's sources want C too
set(CMAKE_CXX_COMPILER ${cross_triple}-g++)

# Libraries and headers come from the target's tree only; build tools from
# the host.
set(CMAKE_FIND_ROOT_PATH /usr/${cross_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Linked statically, the programs need none of the target's libraries at
# run time, so qemu-user runs them without a root of the target's files.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

# CTest, the test discovery and the tests' own runs of recdump go through
# the emulator.
find_program(cross_emulator qemu-${CMAKE_SYSTEM_PROCESSOR} REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${cross_emulator})
