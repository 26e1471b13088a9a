# Helpers for test folders: kx30_gtest for core tests, kx30_qttest for window tests on the
# offscreen platform. Each test folder's CMakeLists.txt calls them.
set(KX30_TEST_RUNTIME ${CMAKE_BINARY_DIR}/test-runtime)
file(MAKE_DIRECTORY ${KX30_TEST_RUNTIME})
file(CHMOD ${KX30_TEST_RUNTIME} DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)

function(kx30_gtest name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE kx30_core kx30_test_support GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE KX30_SOURCE_DIR="${CMAKE_SOURCE_DIR}" KX30_BINARY_DIR="${CMAKE_BINARY_DIR}")
  # NO_PRETTY_VALUES: the case's own name, not a dump of its parameter's bytes.
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
    PROPERTIES ENVIRONMENT "XDG_RUNTIME_DIR=${KX30_TEST_RUNTIME}")
endfunction()

function(kx30_qttest name)
  add_executable(${name} ${ARGN})
  set_target_properties(${name} PROPERTIES AUTOMOC ON AUTORCC ON)
  target_link_libraries(${name} PRIVATE kx30_qt kx30_test_support Qt6::Test)
  target_compile_definitions(${name} PRIVATE KX30_SOURCE_DIR="${CMAKE_SOURCE_DIR}" KX30_BINARY_DIR="${CMAKE_BINARY_DIR}")
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT
    "QT_QPA_PLATFORM=offscreen;XDG_RUNTIME_DIR=${KX30_TEST_RUNTIME};QT_LOGGING_RULES=qt.qpa.*=false")
endfunction()
