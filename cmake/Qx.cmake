# Test helpers shared by every folder's test program.
#
# Precompiled headers (option QX_PCH, which the scripts turn on): the Qt and standard headers
# nearly every file includes, parsed once. Targets that link widgets get the widget set; test
# programs GoogleTest besides. Each set is built once, by a target of its own, and every target
# of its kind reuses it: a set is 130 to 190 MB, and one per target took some 6 GB of disk.
set(QX_WIDGET_TARGETS ui platform_grid print dbupdate selection exchange app qxe2e suite Qt6::Widgets)
if(QX_PCH)
  foreach(kind core widgets)
    set(libs Qt6::Core)
    if(kind STREQUAL widgets)
      set(libs Qt6::Widgets)
    endif()
    add_library(qx_pch_${kind} OBJECT ${CMAKE_SOURCE_DIR}/cmake/pch/owner.cpp)
    target_link_libraries(qx_pch_${kind} PRIVATE ${libs} qx_options)
    target_precompile_headers(qx_pch_${kind} PRIVATE ${CMAKE_SOURCE_DIR}/cmake/pch/${kind}.h)
    add_library(qx_pch_${kind}_test OBJECT ${CMAKE_SOURCE_DIR}/cmake/pch/owner.cpp)
    target_link_libraries(qx_pch_${kind}_test PRIVATE ${libs} qx_options GTest::gtest)
    target_precompile_headers(qx_pch_${kind}_test PRIVATE ${CMAKE_SOURCE_DIR}/cmake/pch/${kind}.h <gtest/gtest.h>)
  endforeach()
endif()
function(qx_precompile target)
  if(NOT QX_PCH)
    return()
  endif()
  cmake_parse_arguments(ARG "TEST" "" "LIBS" ${ARGN})
  set(kind core)
  foreach(lib ${target} ${ARG_LIBS})
    if(lib IN_LIST QX_WIDGET_TARGETS)
      set(kind widgets)
    endif()
  endforeach()
  if(ARG_TEST)
    set(kind ${kind}_test)
  endif()
  target_precompile_headers(${target} REUSE_FROM qx_pch_${kind})
endfunction()

# Unity builds (option QX_UNITY, which the scripts turn on): a target's sources are compiled a
# few at a time as one file, so the Qt and standard code they share is instantiated and
# optimised once per batch instead of once per file. Names of one file's anonymous namespace
# must therefore not repeat in another file of the same target. GCC takes the included files
# for headers and would warn of every test fixture in an anonymous namespace.
function(qx_unity target)
  if(QX_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

# qx_add_tests(<target> SOURCES ... LIBS ... [SERVER] [RELAY] [MARIADB])
# Builds one GoogleTest program, registers its tests with CTest and runs them
# offscreen. SERVER marks programs that need the loopback Firebird server; the
# fbserver fixture starts it once before them and stops it after. RELAY marks
# programs that need the loopback relay stand-ins (fixture relaystub). MARIADB
# marks programs that need the private MariaDB server (fixture mariadb).
function(qx_add_tests target)
  cmake_parse_arguments(ARG "SERVER;RELAY;MARIADB" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} qx_options GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${target} PRIVATE QX_SQL_DIR="${QX_SQL_DIR}")
  qx_precompile(${target} TEST LIBS ${ARG_LIBS})
  qx_unity(${target})
  # The run's environment reaches each test through the launcher (a ";" inside the ENVIRONMENT
  # property does not survive gtest_discover_tests): the run's private Firebird root, and a lock
  # folder of the test's own unless it talks to the run's server.
  if(ARG_SERVER)
    set(kind server)
  else()
    set(kind embedded)
  endif()
  set_property(TARGET ${target} PROPERTY CROSSCOMPILING_EMULATOR
    ${CMAKE_SOURCE_DIR}/scripts/testenv ${CMAKE_BINARY_DIR} ${kind})
  add_dependencies(${target} fbroot)
  if(ARG_MARIADB)
    set(properties FIXTURES_REQUIRED mariadb RESOURCE_LOCK mariadb)
  elseif(ARG_SERVER)
    set(properties FIXTURES_REQUIRED fbserver)
  elseif(ARG_RELAY)
    # One stand-in serves them all and keeps state and one-shot faults: one test at a time.
    set(properties FIXTURES_REQUIRED relaystub RESOURCE_LOCK relaystub)
  else()
    set(properties)
  endif()
  if(properties)
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
  else()
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60)
  endif()
  set_property(TARGET ${target} PROPERTY QX_TEST_PROPERTIES "${properties}")
endfunction()

# qx_add_umask_tests(<target> <name> <gtest filter>)
# Runs the chosen tests of a test program once more, as one CTest test <target>.umask002.<name>,
# under umask 002: a desktop account made the usual way (a private group of its own) runs the
# program so, and what the program makes for itself must still pass its own checks.
function(qx_add_umask_tests target name filter)
  get_target_property(launcher ${target} CROSSCOMPILING_EMULATOR)
  get_target_property(properties ${target} QX_TEST_PROPERTIES)
  set(test ${target}.umask002.${name})
  add_test(NAME ${test} COMMAND ${launcher} $<TARGET_FILE:${target}> --gtest_filter=${filter})
  set_tests_properties(${test} PROPERTIES ENVIRONMENT QX_TEST_UMASK=002 ${properties})
endfunction()

add_test(NAME fbserver_start COMMAND ${CMAKE_SOURCE_DIR}/scripts/fbserver start ${CMAKE_BINARY_DIR}/fbserver
  ${CMAKE_BINARY_DIR}/fbroot)
add_test(NAME fbserver_stop COMMAND ${CMAKE_SOURCE_DIR}/scripts/fbserver stop ${CMAKE_BINARY_DIR}/fbserver)
set_tests_properties(fbserver_start PROPERTIES FIXTURES_SETUP fbserver)
set_tests_properties(fbserver_stop PROPERTIES FIXTURES_CLEANUP fbserver)
add_test(NAME relaystub_start COMMAND ${CMAKE_SOURCE_DIR}/scripts/relaystub start ${CMAKE_BINARY_DIR}/relaystub)
add_test(NAME relaystub_stop COMMAND ${CMAKE_SOURCE_DIR}/scripts/relaystub stop ${CMAKE_BINARY_DIR}/relaystub)
set_tests_properties(relaystub_start PROPERTIES FIXTURES_SETUP relaystub)
set_tests_properties(relaystub_stop PROPERTIES FIXTURES_CLEANUP relaystub)
add_test(NAME mariadb_start COMMAND ${CMAKE_SOURCE_DIR}/scripts/mariadb start ${CMAKE_BINARY_DIR}/mariadb)
add_test(NAME mariadb_stop COMMAND ${CMAKE_SOURCE_DIR}/scripts/mariadb stop ${CMAKE_BINARY_DIR}/mariadb)
set_tests_properties(mariadb_start PROPERTIES FIXTURES_SETUP mariadb)
set_tests_properties(mariadb_stop PROPERTIES FIXTURES_CLEANUP mariadb)

# qx_folder_library(<name> [SUBDIRS d...] LIBS ... [TEST_LIBS ...] [SERVER_TESTS | RELAY_TESTS])
# One static library of the folder's sources (and of the named subfolders), and,
# when tests/*.cpp exist (in the folder or beside a subfolder's code), one test
# program <name>_tests. Sources are found by glob so that adding a file needs no
# edit here.
function(qx_folder_library name)
  cmake_parse_arguments(ARG "SERVER_TESTS;RELAY_TESTS" "" "SUBDIRS;LIBS;TEST_LIBS;EXCLUDE" ${ARGN})
  set(patterns ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  set(test_patterns ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.h)
  foreach(sub ${ARG_SUBDIRS})
    list(APPEND patterns ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/*.h)
    list(APPEND test_patterns ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/tests/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/tests/*.h)
  endforeach()
  file(GLOB sources CONFIGURE_DEPENDS ${patterns})
  foreach(ex ${ARG_EXCLUDE})
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${ex})
  endforeach()
  add_library(${name} STATIC ${sources})
  qx_unity(${name})
  target_link_libraries(${name} PUBLIC ${ARG_LIBS} qx_options)
  qx_precompile(${name} LIBS ${ARG_LIBS})
  file(GLOB tests CONFIGURE_DEPENDS ${test_patterns})
  if(tests)
    if(ARG_SERVER_TESTS)
      qx_add_tests(${name}_tests SOURCES ${tests} LIBS ${name} ${ARG_TEST_LIBS} SERVER)
    elseif(ARG_RELAY_TESTS)
      qx_add_tests(${name}_tests SOURCES ${tests} LIBS ${name} ${ARG_TEST_LIBS} RELAY)
    else()
      qx_add_tests(${name}_tests SOURCES ${tests} LIBS ${name} ${ARG_TEST_LIBS})
    endif()
  endif()
endfunction()
