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

# qel_add_gtests(LIBS <libs...> [LABELS <labels...>] [ENVIRONMENT <VAR=value...>] [SERIAL])
# One test program per *_test.cpp (label "unit") and *_itest.cpp (label "integration")
# in the calling folder. Each program is named <folder>_<file>. SERIAL runs its tests alone, for
# tests that measure real-time behaviour which a loaded machine would disturb. ENVIRONMENT is set
# for every test of the folder (empty: nothing).
function(qel_add_gtests)
    cmake_parse_arguments(ARG "SERIAL" "" "LIBS;LABELS;ENVIRONMENT" ${ARGN})
    set(serial FALSE)
    if(ARG_SERIAL)
        set(serial TRUE)
    endif()
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
    string(REPLACE "/" "_" prefix "${rel}")
    file(GLOB unit CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
    file(GLOB integration CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_itest.cpp)
    foreach(kind unit integration)
        foreach(src IN LISTS ${kind})
            get_filename_component(name ${src} NAME_WE)
            set(exe ${prefix}_${name})
            add_executable(${exe} ${src})
            target_link_libraries(${exe} PRIVATE ${ARG_LIBS} GTest::gtest_main GTest::gmock Threads::Threads)
            target_include_directories(${exe} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
            target_compile_definitions(${exe} PRIVATE
                QEL_SOURCE_DIR="${PROJECT_SOURCE_DIR}" QEL_BINARY_DIR="${PROJECT_BINARY_DIR}")
            gtest_discover_tests(${exe}
                DISCOVERY_MODE PRE_TEST
                TEST_LIST ${exe}_TESTS
                PROPERTIES LABELS "${kind};${ARG_LABELS}" TIMEOUT 300 RUN_SERIAL ${serial})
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
        endforeach()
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
        add_executable(${exe} ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/fuzz/replay_main.cpp)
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
