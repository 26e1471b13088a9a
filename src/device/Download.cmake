# Protocol, download engine and the progress dialog (included by CMakeLists.txt of this folder).
target_sources(kx30_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/PacketDecoder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DownloadSink.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FrameEncoder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DownloadProgress.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CaseDownload.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DeviceLink.cpp
)
target_sources(kx30_qt PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/DownloadProgressDialog.h
  ${CMAKE_CURRENT_LIST_DIR}/DownloadProgressDialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DeviceConnection.cpp
)
