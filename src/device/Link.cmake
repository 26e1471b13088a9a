# The serial link: transport, port numbers and bridge discovery, the byte trace.
target_sources(kx30_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/SerialPort.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PortDiscovery.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LinkTrace.cpp
)
