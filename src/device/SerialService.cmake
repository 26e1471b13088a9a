# The device serial-number service: its core and its two dialogs (included by CMakeLists.txt of
# this folder).
target_sources(kx30_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/SerialNumberService.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AdministratorLogin.cpp
)
target_sources(kx30_qt PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/AdminLoginDialog.h
  ${CMAKE_CURRENT_LIST_DIR}/AdminLoginDialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SerialNumberDialog.h
  ${CMAKE_CURRENT_LIST_DIR}/SerialNumberDialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SerialNumberEdit.h
  ${CMAKE_CURRENT_LIST_DIR}/SerialNumberEdit.cpp
)
