# The Bluetooth link on the Bluetooth daemon's bus interface, and the Bluetooth dialog.
find_package(Qt6 REQUIRED COMPONENTS DBus)
target_sources(kx30_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/BluetoothFormat.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BluetoothScan.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BluetoothDialogRules.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RfcommChannel.cpp
)
target_sources(kx30_qt PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/BluezObjects.h
  ${CMAKE_CURRENT_LIST_DIR}/BluezObjects.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BluetoothLink.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BluetoothTransfer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BluetoothDialog.h
  ${CMAKE_CURRENT_LIST_DIR}/BluetoothDialog.cpp
)
target_link_libraries(kx30_qt PUBLIC Qt6::DBus)
