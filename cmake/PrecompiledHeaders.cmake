# Precompiled standard headers. Nearly every source includes the same few
# dozen headers of the standard library (and GMP's C++ header, through
# common's integers), and parsing them is most of what a small source costs
# to compile. They are compiled once per set of compile flags: the first
# target of a flag set builds the precompiled header and every later target
# of that set reuses it.
#
# Our own headers stay out of the shared list: they change often, and a
# change to one would rebuild every source. An area whose sources mostly
# include a few heavy headers of its own (the debugger's, the linker's) may
# add them to its own precompiled header (`vornale_precompile(target HEADERS
# ...)`): parsing them is then paid once for the area, and a change to one
# rebuilds that area only, which most of its sources would rebuild anyway.
# An area whose headers are light gains nothing: each source also pays for
# the larger header it loads. The precompiled header is an addition and
# never a replacement: each source still includes what it uses, so that it
# compiles as well with -DVORNALE_PCH=OFF.
#
# GCC only: a precompiled header is read only by the compiler that wrote it,
# and the compiler cache settings below are GCC's.
option(VORNALE_PCH "Precompile the standard headers most sources include" ON)
if(VORNALE_PCH AND NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  message(STATUS "Precompiled headers are off: ${CMAKE_CXX_COMPILER_ID} is not GCC")
  set(VORNALE_PCH OFF)
endif()

# The headers that more than half of the sources include, directly or
# through our headers.
set(VORNALE_PCH_HEADERS
    <algorithm> <any> <array> <bit> <compare> <concepts> <cstddef> <cstdint>
    <exception> <expected> <functional> <iterator> <limits> <map> <memory>
    <optional> <ranges> <set> <span> <stdexcept> <string> <string_view>
    <tuple> <type_traits> <unordered_map> <utility> <variant> <vector>
    <gmpxx.h>)

# ccache caches a compile that uses a precompiled header only when told that
# the header's macros and time stamps need not be checked (the precompiled
# header itself is part of what it hashes), and with GCC it needs
# -fpch-preprocess to see the header should it preprocess. It looks results
# up in depend mode, by the bytes of every file that the compiler's
# dependency list names: its preprocessed mode hashes a header without its
# comments, and would give a precompiled header made from another checkout's
# copy of a header that differs from this one in comments only. That
# precompiled header records the other copy's checksum, which #pragma once
# compares, so a source that includes the header again would define its
# records twice. The entries of depend mode are kept in a namespace of their
# own: a cache may still hold what builds in preprocessed mode stored, where
# a lookup by a header's bytes leads to a precompiled header made from
# another copy. Depend mode hashes no path that a compile keeps (the names
# in a precompiled header, __FILE__), so the compiles run without a base
# directory: their absolute paths keep each checkout's entries its own, and
# a clone never takes an object that names another checkout's files. Set
# for this build's compiles only, never in the user's ccache configuration.
if(VORNALE_PCH AND CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache")
  set(CMAKE_CXX_COMPILER_LAUNCHER env -u CCACHE_BASEDIR CCACHE_SLOPPINESS=pch_defines,time_macros
      CCACHE_DEPEND=1 CCACHE_NAMESPACE=depend ${CMAKE_CXX_COMPILER_LAUNCHER})
  add_compile_options(-fpch-preprocess)
endif()

# libstdc++ turns off three of GCC's warnings on its character copies with
# diagnostic pragmas, and GCC 12 does not keep such pragmas in a precompiled
# header: code that inlines those copies would warn where the headers say
# not to. Sources without the precompiled header keep the warnings.
set(VORNALE_PCH_OPTIONS)
if(CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  set(VORNALE_PCH_OPTIONS -Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread)
endif()

# Gives `target` the precompiled header of its compile flags, with its own
# HEADERS (paths below src/) after the standard ones. The headers are
# assigned once every target is known: targets whose own options and
# definitions, together with those their libraries pass on, and whose own
# headers are the same share one precompiled header, built by the first of
# them in the order of the calls. Our own VORNALE_ definitions are left out of that comparison:
# no outside header reads them, so GCC accepts the header with or without
# them.
function(vornale_precompile target)
  cmake_parse_arguments(PCH "" "" "HEADERS" ${ARGN})
  if(VORNALE_PCH)
    set_property(GLOBAL APPEND PROPERTY VORNALE_PCH_TARGETS ${target})
    set_property(TARGET ${target} PROPERTY VORNALE_PCH_OWN_HEADERS ${PCH_HEADERS})
  endif()
endfunction()

# The compile options and definitions that reach `target`: its own and the
# usage requirements of the targets it links, transitively.
function(vornale_compile_flags target out)
  get_property(flags TARGET ${target} PROPERTY COMPILE_OPTIONS)
  get_property(definitions TARGET ${target} PROPERTY COMPILE_DEFINITIONS)
  get_property(queue TARGET ${target} PROPERTY LINK_LIBRARIES)
  list(APPEND flags ${definitions})
  set(seen)
  list(LENGTH queue left)
  while(left GREATER 0)
    list(POP_FRONT queue library)
    if(TARGET ${library} AND NOT library IN_LIST seen)
      list(APPEND seen ${library})
      get_property(options TARGET ${library} PROPERTY INTERFACE_COMPILE_OPTIONS)
      get_property(definitions TARGET ${library} PROPERTY INTERFACE_COMPILE_DEFINITIONS)
      get_property(libraries TARGET ${library} PROPERTY INTERFACE_LINK_LIBRARIES)
      list(APPEND flags ${options} ${definitions})
      list(APPEND queue ${libraries})
    endif()
    list(LENGTH queue left)
  endwhile()
  list(FILTER flags EXCLUDE REGEX "^(-D)?VORNALE_")
  list(REMOVE_DUPLICATES flags)
  list(SORT flags)
  get_property(own TARGET ${target} PROPERTY VORNALE_PCH_OWN_HEADERS)
  string(MD5 key "${flags};${own}")
  set(${out} ${key} PARENT_SCOPE)
endfunction()

# A precompiled header costs a few seconds and some 80 MB to build: flag sets
# with fewer sources than this compile without one.
set(VORNALE_PCH_MIN_SOURCES 30)

function(vornale_assign_precompiled_headers)
  get_property(targets GLOBAL PROPERTY VORNALE_PCH_TARGETS)
  foreach(target ${targets})
    vornale_compile_flags(${target} key_${target})
    # A batch of sources compiled as one counts as the sources it holds.
    get_target_property(sources ${target} SOURCES)
    set(count 0)
    foreach(source ${sources})
      get_source_file_property(members ${source} VORNALE_UNITY_MEMBERS)
      if(members)
        math(EXPR count "${count} + ${members}")
      else()
        math(EXPR count "${count} + 1")
      endif()
    endforeach()
    math(EXPR sources_${key_${target}} "${sources_${key_${target}}} + ${count}")
  endforeach()
  foreach(target ${targets})
    set(key ${key_${target}})
    if(sources_${key} LESS VORNALE_PCH_MIN_SOURCES)
      continue()
    endif()
    target_compile_options(${target} PRIVATE ${VORNALE_PCH_OPTIONS})
    if(DEFINED host_${key})
      target_precompile_headers(${target} REUSE_FROM ${host_${key}})
    else()
      get_property(own TARGET ${target} PROPERTY VORNALE_PCH_OWN_HEADERS)
      # Named as the sources include them, so that the precompiled header
      # records no path of this checkout.
      list(TRANSFORM own REPLACE "(.+)" "<\\1>")
      target_precompile_headers(${target} PRIVATE ${VORNALE_PCH_HEADERS} ${own})
      set(host_${key} ${target})
      message(STATUS "Precompiled headers: ${target} (${sources_${key}} sources)")
    endif()
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL vornale_assign_precompiled_headers)
