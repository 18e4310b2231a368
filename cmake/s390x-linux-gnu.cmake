# s390x Linux: a big-endian host, which runs the byte swaps of the little-
# endian loads and stores.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(cross_triple s390x-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
