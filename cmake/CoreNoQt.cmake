# Fails the build when a file of kx30_core includes a Qt header: the core must stay testable and
# usable without the window toolkit.
get_target_property(_core_sources kx30_core SOURCES)
set(_core_files "")
foreach(_src IN LISTS _core_sources)
  cmake_path(ABSOLUTE_PATH _src BASE_DIRECTORY ${CMAKE_SOURCE_DIR}/src OUTPUT_VARIABLE _abs)
  list(APPEND _core_files ${_abs})
  # headers beside the sources belong to the core too
  cmake_path(REPLACE_EXTENSION _abs ".h" OUTPUT_VARIABLE _hdr)
  if(EXISTS ${_hdr})
    list(APPEND _core_files ${_hdr})
  endif()
endforeach()
list(REMOVE_DUPLICATES _core_files)
string(REPLACE ";" "|" _core_list "${_core_files}")
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/core_no_qt.stamp
  COMMAND ${CMAKE_COMMAND} "-DFILES=${_core_list}" -P ${CMAKE_SOURCE_DIR}/cmake/CheckNoQt.cmake
  COMMAND ${CMAKE_COMMAND} -E touch ${CMAKE_BINARY_DIR}/core_no_qt.stamp
  DEPENDS ${_core_files} ${CMAKE_SOURCE_DIR}/cmake/CheckNoQt.cmake
  COMMENT "Checking that the core includes no Qt header"
  VERBATIM)
add_custom_target(core_no_qt DEPENDS ${CMAKE_BINARY_DIR}/core_no_qt.stamp)
add_dependencies(kx30_core core_no_qt)

# The floors of src/, as the table in the developer's guide writes them.
file(GLOB_RECURSE _all_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/*.h ${CMAKE_SOURCE_DIR}/src/*.cpp)
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/layers.stamp
  COMMAND ${CMAKE_COMMAND} -DSRC=${CMAKE_SOURCE_DIR}/src -DTABLE=${CMAKE_SOURCE_DIR}/docs/developer-guide.md
          -P ${CMAKE_SOURCE_DIR}/cmake/CheckLayers.cmake
  COMMAND ${CMAKE_COMMAND} -E touch ${CMAKE_BINARY_DIR}/layers.stamp
  DEPENDS ${_all_sources} ${CMAKE_SOURCE_DIR}/cmake/CheckLayers.cmake
          ${CMAKE_SOURCE_DIR}/docs/developer-guide.md
  COMMENT "Checking the include floors"
  VERBATIM)
add_custom_target(layers DEPENDS ${CMAKE_BINARY_DIR}/layers.stamp)
add_dependencies(kx30_core layers)
