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
        "LINKER:--no-undefined"
        "LINKER:--exclude-libs,ALL")
endfunction()

# qel_add_gtests(LIBS <libs...> [LABELS <labels...>])
# One test program per *_test.cpp (label "unit") and *_itest.cpp (label "integration")
# in the calling folder. Each program is named <folder>_<file>.
function(qel_add_gtests)
    cmake_parse_arguments(ARG "" "" "LIBS;LABELS" ${ARGN})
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
            # Discovered tests take one label: extra labels join the kind with '-' ("unit-gui"),
            # which `ctest -L unit` and `ctest -LE gui` both match (labels are regular expressions).
            string(JOIN "-" labels ${kind} ${ARG_LABELS})
            gtest_discover_tests(${exe}
                DISCOVERY_MODE PRE_TEST
                PROPERTIES LABELS "${labels}" TIMEOUT 300)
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
