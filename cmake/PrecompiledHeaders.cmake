# Precompiled standard headers. Nearly every source includes the same few
# dozen headers of the standard library (and GMP's C++ header, through
# common's integers), and parsing them is most of what a small source costs
# to compile. They are compiled once per set of compile flags: the first
# target of a flag set builds the precompiled header and every later target
# of that set reuses it.
#
# Only outside headers belong here: ours change often, and a change to one
# would rebuild every source. The precompiled header is an addition and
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

# ccache compiles a source that uses a precompiled header only when told
# that the header's macros and time stamps need not be checked; the
# precompiled header itself is part of what ccache hashes. Set for this
# build's compiles only, never in the user's ccache configuration.
if(VORNALE_PCH AND CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache")
  set(CMAKE_CXX_COMPILER_LAUNCHER env CCACHE_SLOPPINESS=pch_defines,time_macros ${CMAKE_CXX_COMPILER_LAUNCHER})
  add_compile_options(-fpch-preprocess)
endif()

# Gives `target` the precompiled header of the flag set `flags`: LIBRARY for
# the build type's flags, TEST for the test executables' lower optimisation,
# or OWN for a target with flags of its own, which compiles one for itself.
# A later call for the same target replaces the flag set; the headers are
# assigned once every target is known, the first target of each set in the
# order of the calls building the set's precompiled header.
function(vornale_precompile target flags)
  if(NOT VORNALE_PCH)
    return()
  endif()
  get_property(known TARGET ${target} PROPERTY VORNALE_PCH_FLAGS SET)
  if(NOT known)
    set_property(GLOBAL APPEND PROPERTY VORNALE_PCH_TARGETS ${target})
  endif()
  set_property(TARGET ${target} PROPERTY VORNALE_PCH_FLAGS ${flags})
endfunction()

function(vornale_assign_precompiled_headers)
  get_property(targets GLOBAL PROPERTY VORNALE_PCH_TARGETS)
  foreach(target ${targets})
    get_property(flags TARGET ${target} PROPERTY VORNALE_PCH_FLAGS)
    if(flags STREQUAL "OWN" OR NOT DEFINED host_${flags})
      target_precompile_headers(${target} PRIVATE ${VORNALE_PCH_HEADERS})
      set(host_${flags} ${target})
    else()
      target_precompile_headers(${target} REUSE_FROM ${host_${flags}})
    endif()
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL vornale_assign_precompiled_headers)
