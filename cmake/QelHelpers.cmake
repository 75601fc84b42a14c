# Build helpers shared by every module.

# qel_export_library(<target> <version-script>)
# A shared library that exports exactly the symbols its version script names.
function(qel_export_library target script)
    set_target_properties(${target} PROPERTIES
        CXX_VISIBILITY_PRESET hidden
        C_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON
        LINK_DEPENDS ${script})
    target_link_options(${target} PRIVATE
        "LINKER:--version-script=${script}"
        "LINKER:--exclude-libs,ALL")
    # Every symbol must resolve at link time, except in the fuzz build, whose sanitizer and
    # coverage runtime lives in the fuzz program and not in the library.
    if(NOT QEL_FUZZ)
        target_link_options(${target} PRIVATE "LINKER:--no-undefined")
    endif()
endfunction()

# qel_add_gtests(LIBS <libs...> [LABELS <labels...>] [ENVIRONMENT <VAR=value...>] [SERIAL]
#                [ONE_AT_A_TIME <lock>] [TIMEOUT <seconds>])
# The calling folder's tests as two programs: every *_test.cpp in <folder>_tests (label "unit")
# and every *_itest.cpp in <folder>_itests (label "integration"), <folder> being the path below
# tests/ joined with "_". One program per folder and kind keeps the links few; ctest still runs
# each test alone. SERIAL runs the folder's tests alone, for tests that measure real-time
# behaviour which a loaded machine would disturb. ONE_AT_A_TIME <lock> runs them one at a time
# among all the tests that name that lock, beside the other tests: for tests that keep time by
# the recording (the manual clock, the decoder's timestamps), which a loaded machine slows but
# must not change, and that would disturb one another's sound and clock. TIMEOUT (300 s unless
# given) is each test's limit: tests that play recordings in their own time take minutes, and a
# loaded machine lengthens them without changing what they measure. ENVIRONMENT is set for
# every test of the folder (empty: nothing). With QEL_GUI_TESTS off, folders labelled "gui" get
# programs that are neither built nor run. The programs' names are left in
# QEL_UNIT_TESTS and QEL_INTEGRATION_TESTS of the caller (empty when the folder has none).
function(qel_add_gtests)
    cmake_parse_arguments(ARG "SERIAL" "ONE_AT_A_TIME;TIMEOUT" "LIBS;LABELS;ENVIRONMENT" ${ARGN})
    set(timeout 300)
    if(ARG_TIMEOUT)
        set(timeout ${ARG_TIMEOUT})
    endif()
    set(serial FALSE)
    if(ARG_SERIAL)
        set(serial TRUE)
    endif()
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
    string(REPLACE "/" "_" prefix "${rel}")
    file(GLOB unit CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
    file(GLOB integration CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_itest.cpp)
    set(unit_exe ${prefix}_tests)
    set(integration_exe ${prefix}_itests)
    set(QEL_UNIT_TESTS "" PARENT_SCOPE)
    set(QEL_INTEGRATION_TESTS "" PARENT_SCOPE)
    foreach(kind unit integration)
        if(NOT ${kind})
            continue()
        endif()
        set(exe ${${kind}_exe})
        if(ARG_LABELS MATCHES "gui" AND NOT QEL_GUI_TESTS)
            # Made, so that the folder's own settings still apply, but neither built nor run.
            add_executable(${exe} EXCLUDE_FROM_ALL ${${kind}})
            continue()
        endif()
        add_executable(${exe} ${${kind}})
        # The code under test is built as it ships; the tests' own code with
        # QEL_TEST_COMPILE_OPTIONS (the precompiled headers' flags).
        target_compile_options(${exe} PRIVATE ${QEL_TEST_COMPILE_OPTIONS})
        if(ARG_LIBS MATCHES "Qt6::Gui")
            target_precompile_headers(${exe} REUSE_FROM qel_test_pch_qt)
        else()
            target_precompile_headers(${exe} REUSE_FROM qel_test_pch)
        endif()
        target_link_libraries(${exe} PRIVATE ${ARG_LIBS} GTest::gtest_main GTest::gmock Threads::Threads)
        target_include_directories(${exe} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
        # Discovery lists the program's tests when ctest starts (once per build of it). A
        # sanitized program that links Qt can take more than the default 5 s to start on a
        # loaded two-core machine, and a listing that times out drops all of its tests.
        set(properties LABELS "${kind};${ARG_LABELS}" TIMEOUT ${timeout} RUN_SERIAL ${serial})
        if(ARG_ONE_AT_A_TIME)
            list(APPEND properties RESOURCE_LOCK ${ARG_ONE_AT_A_TIME})
        endif()
        gtest_discover_tests(${exe}
            DISCOVERY_MODE PRE_TEST
            DISCOVERY_TIMEOUT 60
            TEST_LIST ${exe}_TESTS
            PROPERTIES ${properties})
        if(ARG_LABELS OR ARG_ENVIRONMENT)
            # A list of labels does not survive discovery's PROPERTIES: set them (and the
            # environment) on the discovered tests afterwards.
            set(labels_script ${CMAKE_CURRENT_BINARY_DIR}/${exe}_labels.cmake)
            file(WRITE ${labels_script}
                "set_tests_properties(\${${exe}_TESTS} PROPERTIES LABELS \"${kind};${ARG_LABELS}\")\n")
            if(ARG_ENVIRONMENT)
                file(APPEND ${labels_script}
                    "set_tests_properties(\${${exe}_TESTS} PROPERTIES ENVIRONMENT \"${ARG_ENVIRONMENT}\")\n")
            endif()
            set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${labels_script})
        endif()
        if(kind STREQUAL "unit")
            set(QEL_UNIT_TESTS ${exe} PARENT_SCOPE)
        else()
            set(QEL_INTEGRATION_TESTS ${exe} PARENT_SCOPE)
        endif()
    endforeach()
endfunction()

# qel_add_fuzzer(<name> SOURCES <srcs...> LIBS <libs...>)
# With QEL_FUZZ: a libFuzzer program <name>_fuzz. Without it: a replay program that runs the
# entry point over every file in fuzz/corpus/<name>/ (seeds and kept crash inputs) as a test.
function(qel_add_fuzzer name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    set(exe ${name}_fuzz)
    if(QEL_FUZZ)
        add_executable(${exe} ${ARG_SOURCES})
        target_link_options(${exe} PRIVATE -fsanitize=fuzzer)
    else()
        # The replay's main is compiled once for all of them.
        if(NOT TARGET qel_fuzz_replay_main)
            add_library(qel_fuzz_replay_main OBJECT ${PROJECT_SOURCE_DIR}/fuzz/replay_main.cpp)
        endif()
        add_executable(${exe} ${ARG_SOURCES} $<TARGET_OBJECTS:qel_fuzz_replay_main>)
        if(QEL_TESTS)
            add_test(NAME fuzz_replay.${name}
                COMMAND ${exe} ${PROJECT_SOURCE_DIR}/fuzz/corpus/${name})
            set_tests_properties(fuzz_replay.${name} PROPERTIES LABELS "unit;fuzz")
        endif()
    endif()
    target_include_directories(${exe} PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${exe} PRIVATE ${ARG_LIBS})
endfunction()

# qel_add_bench(<name> SOURCES <srcs...> LIBS <libs...>): a Google Benchmark program <name>_bench.
function(qel_add_bench name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name}_bench ${ARG_SOURCES})
    target_include_directories(${name}_bench PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name}_bench PRIVATE ${ARG_LIBS} benchmark::benchmark Threads::Threads)
endfunction()
