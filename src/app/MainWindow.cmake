# The main window, its About box and the splash picture.
target_sources(kx30_qt PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/AboutDialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ApplicationSetup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CCasePanel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CCasePanelBar.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CCasePanelCases.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CCasePanelLayout.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CasePanelUsers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SplashPicture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ToolkitLanguage.cpp
)
