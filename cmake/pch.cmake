# Precompiled headers of a g++ build without a sanitizer: the libraries of
# src/ and tools/ reuse one of the standard library and Qt, the test programs
# one that adds gtest (tests/CMakeLists.txt). Parsing those headers took about
# a third of a clean build's compile time. AUTO leaves them out where a
# compiler launcher (ccache) serves the build, since ccache does not cache a
# source that uses a precompiled header. Clang builds (sanitizers, fuzzing)
# parse the headers in each source.
set(LUMI_PCH AUTO CACHE STRING "Libraries and test programs share precompiled headers: AUTO, ON or OFF")
set(LUMI_PCH_ACTIVE OFF)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND LUMI_SANITIZE STREQUAL "")
    if(LUMI_PCH STREQUAL "AUTO")
        if(NOT CMAKE_CXX_COMPILER_LAUNCHER)
            set(LUMI_PCH_ACTIVE ON)
        endif()
    elseif(LUMI_PCH)
        set(LUMI_PCH_ACTIVE ON)
    endif()
endif()

# A target parsing `header` once with the flags and definitions every user
# has, so that the parsed form is valid for each: Qt modules beyond Core give
# only their include paths, not the definitions naming them.
# NO_QT makes one for Qt-free users: the standard library alone.
#   lumi_pch_target(name header [NO_QT] [LIBS ...])
function(lumi_pch_target name header)
    cmake_parse_arguments(P "NO_QT" "" "LIBS" ${ARGN})
    add_library(${name} OBJECT ${CMAKE_SOURCE_DIR}/cmake/src_pch.cpp)
    target_link_libraries(${name} PRIVATE ${P_LIBS})
    if(NOT P_NO_QT)
        target_link_libraries(${name} PRIVATE Qt5::Core)
        foreach(module Qt5::Network Qt5::Gui Qt5::Widgets)
            target_include_directories(${name} SYSTEM PRIVATE
                $<TARGET_PROPERTY:${module},INTERFACE_INCLUDE_DIRECTORIES>)
        endforeach()
    endif()
    set_target_properties(${name} PROPERTIES AUTOMOC OFF AUTORCC OFF)
    target_precompile_headers(${name} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${header}>)
endfunction()

# Sets `out` to TRUE when `target` compiles against Qt: Qt5::Core among its
# own libraries or those their interfaces bring.
function(lumi_pch_uses_qt out target)
    set(${out} FALSE PARENT_SCOPE)
    set(seen "")
    set(queue ${target})
    while(queue)
        list(POP_FRONT queue item)
        string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" item "${item}")
        if(item STREQUAL "Qt5::Core")
            set(${out} TRUE PARENT_SCOPE)
            return()
        endif()
        if(NOT TARGET ${item} OR item IN_LIST seen)
            continue()
        endif()
        list(APPEND seen ${item})
        get_target_property(aliased ${item} ALIASED_TARGET)
        if(aliased)
            list(APPEND queue ${aliased})
            continue()
        endif()
        get_target_property(interface ${item} INTERFACE_LINK_LIBRARIES)
        if(interface)
            list(APPEND queue ${interface})
        endif()
        get_target_property(type ${item} TYPE)
        if(NOT type STREQUAL "INTERFACE_LIBRARY")
            get_target_property(libs ${item} LINK_LIBRARIES)
            if(libs)
                list(APPEND queue ${libs})
            endif()
        endif()
    endwhile()
endfunction()

# Every static library below `dir` (a folder already added) reuses the
# parsed header of `qt_pch`, or of `std_pch` when it is Qt-free (its
# definitions differ, so the other is not valid for it).
function(lumi_pch_reuse dir qt_pch std_pch)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(type STREQUAL "STATIC_LIBRARY")
            lumi_pch_uses_qt(qt ${target})
            if(qt)
                target_precompile_headers(${target} REUSE_FROM ${qt_pch})
            else()
                target_precompile_headers(${target} REUSE_FROM ${std_pch})
            endif()
        endif()
    endforeach()
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(sub IN LISTS subdirs)
        lumi_pch_reuse(${sub} ${qt_pch} ${std_pch})
    endforeach()
endfunction()
