# Helpers that turn a package folder into a library target and a test folder into one test executable.

# Precompiled headers: the heavy library headers most files include (the standard library, Qt,
# QCoro, nlohmann_json, OpenCV, GoogleTest) are parsed once per target into a precompiled header that
# every file of the target starts with. A package gets one when it compiles to more than one
# translation unit (with the unity build, more than one batch); one with a single unit would only
# parse the headers twice. All test executables share one precompiled header (qp_test_pch), and all
# benchmarks another (qp_bench_pch).
option(QP_PRECOMPILE_HEADERS "Precompile the heavy library headers of each large target" ON)

# _qp_library_headers(<out> <libraries...>): the heavy headers of the given libraries.
function(_qp_library_headers out)
  set(headers <algorithm> <functional> <map> <memory> <optional> <string> <vector>
              <QByteArray> <QHash> <QList> <QObject> <QPointer> <QString> <QStringList> <QTimer>)
  # <library>|<its headers, comma-separated>
  foreach(entry IN ITEMS
      "Qt6::Gui|<QColor>,<QImage>,<QPainter>"
      "Qt6::Widgets|<QColor>,<QImage>,<QPainter>,<QBoxLayout>,<QLabel>,<QWidget>"
      "QCoro6::Core|<qcoro/qcorotask.h>"
      "nlohmann_json::nlohmann_json|<nlohmann/json.hpp>"
      "qp::opencv|<opencv2/core.hpp>,<opencv2/imgproc.hpp>"
      "GTest::gtest|<gtest/gtest.h>"
      "GTest::gmock|<gmock/gmock.h>"
      "benchmark::benchmark|<benchmark/benchmark.h>")
    string(REPLACE "|" ";" entry "${entry}")
    list(GET entry 0 library)
    list(GET entry 1 library_headers)
    if(library IN_LIST ARGN)
      string(REPLACE "," ";" library_headers "${library_headers}")
      list(APPEND headers ${library_headers})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES headers)
  set(${out} ${headers} PARENT_SCOPE)
endfunction()

# _qp_precompile_headers(<target> <number of .cpp files> <libraries the target links...>)
function(_qp_precompile_headers target file_count)
  if(NOT QP_PRECOMPILE_HEADERS)
    return()
  endif()
  set(units ${file_count})
  if(QP_UNITY_BUILD)
    math(EXPR units "(${file_count} + ${QP_UNITY_BUILD_BATCH_SIZE} - 1) / ${QP_UNITY_BUILD_BATCH_SIZE}")
  endif()
  if(units LESS 2)
    return()
  endif()
  _qp_library_headers(headers ${ARGN})
  target_precompile_headers(${target} PRIVATE ${headers})
endfunction()

# _qp_without_dormant_files(<list variable>): without QP_DORMANT_TRANSPORTS, drops the files of the
# transports that never run on Linux (QP_DORMANT_FILES, top-level CMakeLists.txt) from the list.
function(_qp_without_dormant_files list)
  if(NOT QP_DORMANT_TRANSPORTS)
    set(files ${${list}})
    list(FILTER files EXCLUDE REGEX "${QP_DORMANT_FILES_REGEX}")
    set(${list} ${files} PARENT_SCOPE)
  endif()
endfunction()

# qp_add_package(<name> [SHARED] [TARGET <target>] [DEPS <libs...>] [EXCLUDE <regex...>])
# Builds every .cpp/.h below src/<name>/ into one library. Headers are included as "<name>/...".
function(qp_add_package name)
  cmake_parse_arguments(ARG "SHARED" "TARGET" "DEPS;EXCLUDE" ${ARGN})
  set(target ${name})
  if(ARG_TARGET)
    set(target ${ARG_TARGET})
  endif()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  foreach(pattern IN LISTS ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${pattern}")
  endforeach()
  _qp_without_dormant_files(sources)
  set(cpp_sources ${sources})
  list(FILTER cpp_sources INCLUDE REGEX "\\.cpp$")
  if(NOT cpp_sources)
    # Header-only so far.
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
    return()
  endif()
  if(ARG_SHARED)
    add_library(${target} SHARED ${sources})
  else()
    add_library(${target} STATIC ${sources})
  endif()
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  list(LENGTH cpp_sources file_count)
  _qp_precompile_headers(${target} ${file_count} ${ARG_DEPS})
endfunction()

# The libraries every test executable links, and the precompiled header they share: it is built
# once, by an executable of its own that links the same libraries, so its flags and macros match
# those of every test executable. A macro a test executable defines beyond these must not change the
# precompiled headers (GCC then ignores the header and parses it again, with a -Winvalid-pch warning):
# QtTest, whose macro QT_TESTCASE_BUILDDIR names each target's own folder, stays out of it.
set(_qp_test_pch_libraries Qt6::Core Qt6::Gui Qt6::Widgets Qt6::Network QCoro6::Core
    nlohmann_json::nlohmann_json GTest::gtest GTest::gmock)
set(_qp_test_base_libraries ${_qp_test_pch_libraries} Qt6::Test)
# The macros every test executable and the shared header are built with. Avahi's compile flags define
# _REENTRANT for whatever links it (glibc's headers test it, to no effect today): every test
# executable defines it, whether it links Avahi or not.
set(_qp_test_definitions QP_FIXTURES_DIR="${CMAKE_SOURCE_DIR}/tests/fixtures" _REENTRANT)
# qp_shared_pch_target(<target> DEFINITIONS <macros...> LIBRARIES <libraries...>)
# An executable of its own (never built by default) that precompiles the heavy headers of the given
# libraries with the flags and macros of the directory it is made in; the executables that link at
# least these libraries and define at least these macros reuse its header
# (target_precompile_headers(... REUSE_FROM <target>)). Made once, by the first caller.
function(qp_shared_pch_target target)
  cmake_parse_arguments(ARG "" "" "DEFINITIONS;LIBRARIES" ${ARGN})
  if(TARGET ${target})
    return()
  endif()
  set(anchor ${CMAKE_BINARY_DIR}/${target}_main.cpp)
  if(NOT EXISTS ${anchor})
    file(WRITE ${anchor} "int main() { return 0; }\n")
  endif()
  add_executable(${target} EXCLUDE_FROM_ALL ${anchor})
  target_link_libraries(${target} PRIVATE ${ARG_LIBRARIES})
  target_compile_definitions(${target} PRIVATE ${ARG_DEFINITIONS})
  set_target_properties(${target} PROPERTIES AUTOMOC OFF)
  _qp_library_headers(headers ${ARG_LIBRARIES})
  target_precompile_headers(${target} PRIVATE ${headers})
endfunction()

# Test executables have a batch size of their own: each batch parses the headers of the
# packages under test again, and a test file is seldom edited alone for long.
set(QP_TEST_UNITY_BUILD_BATCH_SIZE 32 CACHE STRING "Files per batch of the unity build of a test executable")

# qp_add_tests(<package> [GUI] [BASE_SUPPORT] [SHARDS <n>] [DEPS <libs...>])
# Builds every .cpp below tests/<package>/ into test_<package> and registers it with CTest as <n>
# GoogleTest shards (default 2). A test process with Qt and the sanitizers takes most of a second to
# start, so a process per test case would cost more than the tests themselves. BASE_SUPPORT: the tests
# use only the base helpers of tests/support (headers, gzip fixtures), not its fakes and servers.
function(qp_add_tests package)
  cmake_parse_arguments(ARG "GUI;BASE_SUPPORT" "SHARDS" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  set(target test_${package})
  _qp_without_dormant_files(sources)
  list(FILTER sources INCLUDE REGEX "\\.cpp$")
  if(NOT sources)
    return()
  endif()
  # Test files compile in unity batches like the libraries. Each test sets up the state it relies on,
  # so the order of the tests (which the batches can change) does not decide whether they pass.
  add_executable(${target} ${sources})
  set_target_properties(${target} PROPERTIES UNITY_BUILD_BATCH_SIZE ${QP_TEST_UNITY_BUILD_BATCH_SIZE})
  if(ARG_GUI)
    target_link_libraries(${target} PRIVATE qp_test_main_gui)
  else()
    target_link_libraries(${target} PRIVATE qp_test_main_core)
  endif()
  set(support qp_test_support)
  if(ARG_BASE_SUPPORT)
    set(support qp_test_support_base)
  endif()
  target_link_libraries(${target} PRIVATE ${support} ${ARG_DEPS} ${_qp_test_base_libraries})
  target_compile_definitions(${target} PRIVATE ${_qp_test_definitions})
  if(QP_PRECOMPILE_HEADERS)
    qp_shared_pch_target(qp_test_pch DEFINITIONS ${_qp_test_definitions} LIBRARIES ${_qp_test_pch_libraries})
    target_precompile_headers(${target} REUSE_FROM qp_test_pch)
  endif()
  set(shards 2)
  if(ARG_SHARDS)
    set(shards ${ARG_SHARDS})
  endif()
  math(EXPR last "${shards} - 1")
  # intercept_tls_get_addr=0: the sanitizer runtime of GCC up to 13 takes some thread-local blocks
  # for blocks of glibc before 2.25 and reads the two words before them, so the leak checker at exit
  # now and then dies reading them ("Tracer caught signal 11") after every test passed.
  foreach(index RANGE ${last})
    set(name ${package}.${index})
    add_test(NAME ${name} COMMAND ${target} --gtest_brief=1)
    set_tests_properties(${name} PROPERTIES
      TIMEOUT 900
      ENVIRONMENT "GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${index};QT_QPA_PLATFORM=offscreen;LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0;ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=0:intercept_tls_get_addr=0;UBSAN_OPTIONS=print_stacktrace=1;QT_LOGGING_RULES=qt.qpa.*=false")
  endforeach()
endfunction()

# _qp_add_sandboxed_tests(<package> <suite> <entry> <wrapper command...>)
# Tests of the GoogleTest suite <suite> in test_<package> need peers that run inside namespaces of
# their own: they run in the CTest entry <entry> under the wrapper command, with the environment
# of the package's shards, and are left out of those shards.
function(_qp_add_sandboxed_tests package suite entry)
  get_property(shards DIRECTORY PROPERTY TESTS)
  list(FILTER shards INCLUDE REGEX "^${package}\\.[0-9]+$")
  get_property(sandboxed DIRECTORY PROPERTY QP_SANDBOXED_SUITES)
  list(APPEND sandboxed "${suite}.*")
  set_property(DIRECTORY PROPERTY QP_SANDBOXED_SUITES "${sandboxed}")
  string(REPLACE ";" ":" excluded "${sandboxed}")
  foreach(shard IN LISTS shards)
    get_test_property(${shard} ENVIRONMENT environment)
    list(FILTER environment EXCLUDE REGEX "^GTEST_FILTER=")
    set_tests_properties(${shard} PROPERTIES ENVIRONMENT "${environment};GTEST_FILTER=-${excluded}")
  endforeach()
  list(GET shards 0 first_shard)
  get_test_property(${first_shard} ENVIRONMENT entry_environment)
  list(FILTER entry_environment EXCLUDE REGEX "^GTEST_")
  add_test(NAME ${entry} COMMAND ${ARGN} $<TARGET_FILE:test_${package}> --gtest_filter=${suite}.*)
  set_tests_properties(${entry} PROPERTIES
    TIMEOUT 300
    ENVIRONMENT "${entry_environment}"
    SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]"
    # The private daemons are slow to settle when several start at once on a busy machine.
    RESOURCE_LOCK qp_private_daemons)
endfunction()

# qp_add_private_dnssd_tests(<package> <suite>)
# The suite runs in the CTest entry <package>.dnssd, next to a private avahi-daemon (unpacked by
# scripts/deps) in a network namespace that reaches nothing outside.
function(qp_add_private_dnssd_tests package suite)
  _qp_add_sandboxed_tests(${package} ${suite} ${package}.dnssd
    /bin/sh ${CMAKE_SOURCE_DIR}/tests/support/run_with_private_dnssd.sh ${CMAKE_SOURCE_DIR}/.cache/avahi-daemon)
endfunction()

# qp_add_private_cupsd_tests(<package> <suite> <printer attributes> <ppd>)
# The suite runs in the CTest entry <package>.cups, next to a private cupsd with an IPP Everywhere
# queue on an ippeveprinter of the given attributes and a queue made from the given PPD
# (tests/support/run_with_private_cupsd.sh; the daemons are unpacked by scripts/deps).
function(qp_add_private_cupsd_tests package suite printer_attributes ppd)
  _qp_add_sandboxed_tests(${package} ${suite} ${package}.cups
    /bin/sh ${CMAKE_SOURCE_DIR}/tests/support/run_with_private_cupsd.sh ${CMAKE_SOURCE_DIR}/.cache/cups-daemon
    ${CMAKE_SOURCE_DIR}/.cache/avahi-daemon ${printer_attributes} ${ppd})
endfunction()
