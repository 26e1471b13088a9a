# The device serial-number service: its core and its two dialogs (included by CMakeLists.txt of
# this folder).
target_sources(kx30_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/SerialNumberService.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AdministratorLogin.cpp
)
target_sources(kx30_qt PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/CAdminDlg.h
  ${CMAKE_CURRENT_LIST_DIR}/CAdminDlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CSerialNumberDlg.h
  ${CMAKE_CURRENT_LIST_DIR}/CSerialNumberDlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SerialNumberEdit.h
  ${CMAKE_CURRENT_LIST_DIR}/SerialNumberEdit.cpp
)
