# The main window, its About box and the splash picture.
target_sources(kx30_qt PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/AboutDialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ApplicationSetup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CaseListView.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MainWindow.cpp
  ${CMAKE_CURRENT_LIST_DIR}/EvaluationBarView.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MainWindowCases.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MainWindowCommands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MainWindowEdits.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MainWindowFhir.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MainWindowHl7.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MainWindowLayout.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MainWindowMarks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MainWindowDialogs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MainWindowUsers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RunObjects.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SplashPicture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ToolkitLanguage.cpp
)
