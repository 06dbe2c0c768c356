# Precompiled headers of a g++ build without a sanitizer. Parsing the
# standard library's, Qt's and gtest's headers took about a third of a clean
# build's compile time; each library of src/ and tools/ and each test program
# reuses one parsed set instead, the smallest that covers what it compiles
# against (a larger one costs every source its deferred template work):
#   std      the standard library (Qt-free libraries)
#   core     and Qt Core, with Qt Network's socket headers
#   gui      and Qt Gui's image and painter
#   widgets  and Qt Widgets
# Test programs have sets of their own with gtest and gmock, since their
# flags differ. AUTO leaves all this out where a compiler launcher (ccache)
# serves the build, since ccache does not cache a source that uses a
# precompiled header. Clang builds (sanitizers, fuzzing) parse the headers in
# each source, which keeps every source including what it uses.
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
set(LUMI_PCH_LEVELS std core gui widgets)

# The targets `prefix`_<level> parsing each level's header once, with the
# flags and definitions every user of it has, so that the parsed form is
# valid for each: a level's Qt modules beyond Core give only their include
# paths, not the definitions naming them. HEADERS come before the level's.
#   lumi_pch_targets(prefix [HEADERS ...] [LIBS ...])
function(lumi_pch_targets prefix)
    cmake_parse_arguments(P "" "" "HEADERS;LIBS" ${ARGN})
    set(modules "")
    foreach(level IN LISTS LUMI_PCH_LEVELS)
        set(name ${prefix}_${level})
        add_library(${name} OBJECT ${CMAKE_SOURCE_DIR}/cmake/pch.cpp)
        target_link_libraries(${name} PRIVATE ${P_LIBS})
        if(level STREQUAL "std")
            set(header pch_std.h)
        else()
            set(header pch_qt_${level}.h)
            target_link_libraries(${name} PRIVATE Qt5::Core)
        endif()
        if(level STREQUAL "core")
            list(APPEND modules Qt5::Network)
        elseif(level STREQUAL "gui")
            list(APPEND modules Qt5::Gui)
        elseif(level STREQUAL "widgets")
            list(APPEND modules Qt5::Widgets)
        endif()
        foreach(module IN LISTS modules)
            target_include_directories(${name} SYSTEM PRIVATE
                $<TARGET_PROPERTY:${module},INTERFACE_INCLUDE_DIRECTORIES>)
        endforeach()
        set_target_properties(${name} PROPERTIES AUTOMOC OFF AUTORCC OFF)
        target_precompile_headers(${name} PRIVATE ${P_HEADERS} ${CMAKE_SOURCE_DIR}/cmake/${header})
    endforeach()
endfunction()

# Sets `out` to the level `target` compiles against: the Qt modules among its
# own libraries and the interfaces they pass on (not those only linked).
function(lumi_pch_level out target)
    set(level std)
    set(seen "")
    get_target_property(queue ${target} LINK_LIBRARIES)
    if(NOT queue)
        set(queue "")
    endif()
    while(queue)
        list(POP_FRONT queue item)
        if(item MATCHES "^\\$<LINK_ONLY:")
            continue()
        endif()
        if(item STREQUAL "Qt5::Widgets")
            set(level widgets)
        elseif(item STREQUAL "Qt5::Gui" AND NOT level STREQUAL "widgets")
            set(level gui)
        elseif(item STREQUAL "Qt5::Core" AND level STREQUAL "std")
            set(level core)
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
    endwhile()
    set(${out} ${level} PARENT_SCOPE)
endfunction()

# `target` reuses the parsed headers of `prefix`_<its level>.
function(lumi_pch_use target prefix)
    get_target_property(reused ${target} PRECOMPILE_HEADERS_REUSE_FROM)
    if(reused)
        return()
    endif()
    lumi_pch_level(level ${target})
    target_precompile_headers(${target} REUSE_FROM ${prefix}_${level})
endfunction()

# Every static library below `dir` (a folder already added) reuses those of
# `prefix`.
function(lumi_pch_use_in dir prefix)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(type STREQUAL "STATIC_LIBRARY")
            lumi_pch_use(${target} ${prefix})
        endif()
    endforeach()
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(sub IN LISTS subdirs)
        lumi_pch_use_in(${sub} ${prefix})
    endforeach()
endfunction()
