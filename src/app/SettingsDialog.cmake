# The settings dialog: its choices and storing them (core), and the dialog itself.
target_sources(kx30_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/SettingsDialogChoices.cpp
)
target_sources(kx30_qt PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/SettingsDialog.cpp
)
