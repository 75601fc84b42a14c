# Usage: cmake -DHEADERS=<include dir> -DHOST_CXX=<c++> -DMINGW_CXX=<i686 mingw c++> -DWORK=<dir>
#              -P check_constants.cmake
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(GLOB_RECURSE headers RELATIVE ${HEADERS} ${HEADERS}/platform/*.h)
list(SORT headers)

# Every object-like macro with a value.
set(names)
foreach(header IN LISTS headers)
    file(READ ${HEADERS}/${header} text)
    string(REPLACE "\\\n" " " text "${text}")
    string(REGEX MATCHALL "#define [A-Z][A-Z0-9_]* [^\n]+" defines "${text}")
    foreach(define IN LISTS defines)
        string(REGEX REPLACE "#define ([A-Z][A-Z0-9_]*) .*" "\\1" name "${define}")
        list(APPEND names ${name})
    endforeach()
endforeach()
list(REMOVE_DUPLICATES names)

# 1. Our values, printed by a host program (names that are not integers print nothing).
set(host "#include <cstdio>\n#include <type_traits>\n#include <platform/types.h>\n")
foreach(header IN LISTS headers)
    string(APPEND host "#include <${header}>\n")
endforeach()
string(APPEND host "template <class T> void Print(const char* name, T value) {\n"
    "    if constexpr (std::is_integral_v<T> || std::is_enum_v<T>)\n"
    "        std::printf(\"%s %lld\\n\", name, static_cast<long long>(value));\n}\nint main() {\n")
foreach(name IN LISTS names)
    string(APPEND host "#ifdef ${name}\n    Print(\"${name}\", ${name});\n#endif\n")
endforeach()
string(APPEND host "}\n")
file(WRITE ${WORK}/ours.cpp "${host}")
execute_process(COMMAND ${HOST_CXX} -std=c++20 -w -I${HEADERS} ${WORK}/ours.cpp -o ${WORK}/ours
    RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "our headers do not compile together:\n${err}")
endif()
execute_process(COMMAND ${WORK}/ours OUTPUT_VARIABLE values RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "printing our values failed")
endif()

# 2. The same names against MinGW's headers, where MinGW defines them as integers.
set(check "")
string(APPEND check "#define _WIN32_WINNT 0x0601\n#define _WIN32_IE 0x0800\n#define NOMINMAX\n"
    "#include <winsock2.h>\n#include <windows.h>\n#include <commctrl.h>\n#include <shellapi.h>\n"
    "#include <shlobj.h>\n#include <richedit.h>\n#include <vfw.h>\n#include <type_traits>\n"
    "template <class T> constexpr bool Same(T theirs, long long ours) {\n"
    "    if constexpr (std::is_integral_v<T> || std::is_enum_v<T>)\n"
    "        return static_cast<long long>(theirs) == ours ||\n"
    "               static_cast<long long>(static_cast<unsigned int>(theirs)) ==\n"
    "                   static_cast<long long>(static_cast<unsigned int>(ours));\n"
    "    else\n        return true;\n}\n")
# Names whose value is ours on purpose.
#   FD_ALL_EVENTS: the six events of the WinSock 1.1 interface the layer emulates (WinSock 2
#   counts ten).
#   DWLP_DLGPROC, DWLP_USER: offsets of pointer-sized slots, so 64-bit ones here (4 and 8 on i686).
set(own_values FD_ALL_EVENTS DWLP_DLGPROC DWLP_USER)
string(REPLACE "\n" ";" lines "${values}")
set(count 0)
foreach(line IN LISTS lines)
    if(line MATCHES "^([A-Z0-9_]+) (-?[0-9]+)$" AND NOT CMAKE_MATCH_1 IN_LIST own_values)
        string(APPEND check "#ifdef ${CMAKE_MATCH_1}\nstatic_assert(Same(${CMAKE_MATCH_1}, ${CMAKE_MATCH_2}LL), \"${CMAKE_MATCH_1} is ${CMAKE_MATCH_2} here\");\n#endif\n")
        math(EXPR count "${count} + 1")
    endif()
endforeach()
file(WRITE ${WORK}/against_mingw.cpp "${check}")
execute_process(COMMAND ${MINGW_CXX} -std=c++17 -fsyntax-only -w ${WORK}/against_mingw.cpp
    RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
    string(REGEX MATCHALL "static assertion failed: [^\n]*" failures "${err}")
    list(JOIN failures "\n" failures)
    message(FATAL_ERROR "constants differ from MinGW's:\n${failures}\n${err}")
endif()
message(STATUS "${count} constants compared with MinGW's headers")
