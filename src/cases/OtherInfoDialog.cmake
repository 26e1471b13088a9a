# The other-information dialog.
target_sources(kx30_qt PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/OtherInfoDialog.cpp
)
