# The other-information dialog.
target_sources(kx30_qt PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/OtherInfoDialog.cpp
)
# The marks of the chosen tests.
target_sources(kx30_qt PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/TestMarkDialog.cpp
)
