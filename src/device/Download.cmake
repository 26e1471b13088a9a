# Protocol, download engine and the progress dialog (included by CMakeLists.txt of this folder).
target_sources(kx30_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/PacketDecoder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FrameEncoder.cpp
)
