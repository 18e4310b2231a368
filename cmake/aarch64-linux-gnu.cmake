# aarch64 Linux: 64-bit ARM, little-endian, with its own rules for
# unaligned access and char's signedness.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(cross_triple aarch64-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
