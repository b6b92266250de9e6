# zandrel_add_test(NAME <target> LABEL unit|widgets|webengine SOURCES ... [LIBS ...])
#
# One GoogleTest executable, registered test by test with CTest. Discovery
# runs when the tests run, not at build time, so a build never needs a
# display or a working Chromium.
function(zandrel_add_test)
  cmake_parse_arguments(T "" "NAME;LABEL" "SOURCES;LIBS" ${ARGN})
  if(NOT T_LABEL MATCHES "^(unit|widgets|webengine)$")
    message(FATAL_ERROR "zandrel_add_test(${T_NAME}): LABEL must be unit, widgets or webengine")
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  if(T_LABEL STREQUAL "unit")
    target_link_libraries(${T_NAME} PRIVATE zandrel_test_main_core)
  else()
    target_link_libraries(${T_NAME} PRIVATE zandrel_test_main_gui)
  endif()
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock)
  target_compile_definitions(${T_NAME} PRIVATE
    ZANDREL_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    ZANDREL_TESTDATA_DIR="${ZANDREL_SHARED_DIR}/testdata"
    ZANDREL_BINARY_DIR="${PROJECT_BINARY_DIR}")
  set(env "")
  if(T_LABEL STREQUAL "webengine")
    set(env "QTWEBENGINE_DISABLE_SANDBOX=1")
  endif()
  gtest_discover_tests(${T_NAME}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS ${T_LABEL} ENVIRONMENT "${env}")
endfunction()
