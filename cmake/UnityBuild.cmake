# Batches of light sources compiled as one (unity builds). Most sources, of
# the libraries and of their tests, cost little of their own: each pays again
# for parsing the same headers and instantiating the same gtest, fmt and our
# templates, and a batch of a few pays that once.
#
# The batch files are written here rather than by CMake's UNITY_BUILD, whose
# files include each source by its absolute path: a batch would then differ
# in every checkout, and ccache, which clean clones share, would miss its
# direct lookup and preprocess every batch again. Ours include each source
# by its path below the include directory given (src/ for the areas), so
# that a batch reads the same in every checkout.
# A batch file is rewritten only when its list of sources changes, so a new
# run of cmake recompiles nothing.
#
# A batch holds sources of one directory, up to VORNALE_UNITY_BATCH_SIZE of
# them (a change to one source recompiles the few beside it, which are
# related) and up to the cost that VORNALE_UNITY_BUDGET allows, weighed by
# what each source was measured to cost alone (bench/unit_costs.py), so that
# no batch takes much more than 25 s or 1.5 GB. Sources that take long to
# compile alone (VORNALE_UNITY_ALONE, and those measured at the budget or
# more) stay alone. -DVORNALE_UNITY=OFF
# compiles every source alone, which shows that each includes what it uses;
# sources batched together keep their file-local names apart (an anonymous
# namespace inside a named one of the file's own, where two files would
# clash).
option(VORNALE_UNITY "Compile light sources in batches of a few" ON)
set(VORNALE_UNITY_BATCH_SIZE 8 CACHE STRING "The most light sources one batch holds")

# The sources (below the checkout) that take 12 s or more to compile alone,
# and the Nut pipeline's own (the assembler's and compiler's code generation,
# gorvel's stages, the simulator), which stay compiled as their speed was
# measured. A new source that takes as long belongs here.
set(VORNALE_UNITY_ALONE
    src/common/options_test.cpp
    src/debugger/kernel/interaction/command.cpp
    src/debugger/kernel/interaction/response.cpp
    src/debugger/nut/simulator.cpp
    src/debugger/symbols/dwarf/cfi_use_test.cpp
    src/file/dwarf/die_table.cpp
    src/file/dwarf/die_table_read.cpp
    src/file/dwarf/die_tree_test.cpp
    src/translator/object_writer/object_writer_nut.cpp
    src/platform/preprocessor.cpp
    src/tools/gorvel/gorvel.cpp
    src/tools/gorvel/nut_assemble.cpp
    src/tools/gorvel/nut_list.cpp
    src/tools/gorvel/nut_object.cpp
    src/tools/gorvel/nut_reduce.cpp
    src/translator/assembler/code_generate_test.cpp
    src/translator/assembler/directive_test.cpp
    src/linker/nut/nut_link_placement.cpp
    src/linker/nut/nut_link_plans.cpp
    src/translator/target/nut/asm_instruction.cpp
    src/translator/target/nut/assembler_pass.cpp
    src/translator/target/nut/code_generator.cpp
    src/translator/target/nut/code_generator_directives.cpp
    src/translator/target/nut/code_generator_tables.cpp
    src/translator/target/nut/rpn/code_generation.cpp
    src/translator/target/nut/target_functions.cpp
)
# The sources that take 7 to 12 s alone: each fills half a batch, so that it
# shares a batch with one more of them or with a few light sources.
set(VORNALE_UNITY_HEAVY
    src/common/options/accessors_test.cpp
    src/common/parse/combinator_test.cpp
    src/debugger/symbols/debug_info_test.cpp
    src/debugger/kernel/disassembler_test.cpp
    src/debugger/kernel/interaction/argument_parser_test.cpp
    src/debugger/kernel/kernel.cpp
    src/debugger/kernel/kernel_test.cpp
    src/debugger/kernel/state_set_parameter_test.cpp
    src/debugger/target/instruction_stepping_test.cpp
    src/debugger/nut/executor_thread_test.cpp
    src/debugger/target/run_loop_test.cpp
    src/debugger/target/slice_run_test.cpp
    src/file/dwarf/die.cpp
    src/debugger/symbols/dwarf/read_frame_test.cpp
    src/file/dwarf/section_writers_test.cpp
    src/file/elf/linking_read_roundtrip_test.cpp
    src/translator/object_writer/object_writer_readelf_test.cpp
    src/translator/object_writer/object_writer_test.cpp
    src/tools/quenlo/driver_object.cpp
    src/translator/assembler/list_test.cpp
    src/translator/assembler/operand_driver_test.cpp
    src/linker/shake/definitions_test.cpp
    src/linker/driver/link_completion_test.cpp
    src/linker/driver/linker_driver_test.cpp
    src/linker/nut/nut_link.cpp
    src/linker/nut/nut_list_writer_test.cpp
    src/linker/nut/nut_module_writer_test.cpp
    src/linker/nut/nut_output_plan_test.cpp
    src/linker/output/output_format_writer_test.cpp
    src/translator/target/nut/rpn/parser_test.cpp
    tests/e2e/debug_info_load_test.cpp
    tests/e2e/debugee_options_test.cpp
    tests/e2e/one_page_link_test.cpp
    tests/e2e/session_load_test.cpp
)
# Sources that stay alone for another reason: beside the others of its
# batch GCC inlines the macro expander's variant moves differently, and
# -Wmaybe-uninitialized then warns, falsely, of a moved vector's fields.
list(APPEND VORNALE_UNITY_ALONE src/translator/assembler/macro.cpp)
# The decoder's round trip includes the assembler's headers as well as the
# debugger's: in a batch of the Nut tests it would take more memory (1.4 GB)
# than any other compile.
list(APPEND VORNALE_UNITY_ALONE src/debugger/cpu/decode_round_trip_test.cpp)

# What a batch may cost, in tenths of a CPU second: the measured cost of
# compiling each of its sources alone (cmake/UnityCosts.cmake; a source not
# measured counts as VORNALE_UNITY_DEFAULT_COST, one of VORNALE_UNITY_HEAVY
# as twice that), less what the sources of a batch share and pay once
# (VORNALE_UNITY_SHARED_COST: the precompiled header, the headers and
# templates that every source of a directory uses alike). A source that
# costs the budget alone stays alone.
set(VORNALE_UNITY_BUDGET 240)
set(VORNALE_UNITY_DEFAULT_COST 60)
set(VORNALE_UNITY_SHARED_COST 40)
include(${CMAKE_CURRENT_LIST_DIR}/UnityCosts.cmake)

# Sets `var` to the cost of `source` (its path below the checkout) alone,
# in tenths of a second.
function(vornale_unity_cost var source)
  if(DEFINED VORNALE_UNITY_COST_${source})
    string(REPLACE "." "" cost ${VORNALE_UNITY_COST_${source}})
    math(EXPR cost "${cost}")
  elseif(source IN_LIST VORNALE_UNITY_HEAVY)
    math(EXPR cost "2 * ${VORNALE_UNITY_DEFAULT_COST}")
  else()
    set(cost ${VORNALE_UNITY_DEFAULT_COST})
  endif()
  set(${var} ${cost} PARENT_SCOPE)
endfunction()

# Sets `out` to the SOURCES with the light ones below INCLUDE_DIR replaced by
# batch files for `target`, written below the build tree.
function(vornale_unity_sources target out)
  cmake_parse_arguments(UNITY "" "INCLUDE_DIR" "SOURCES" ${ARGN})
  if(NOT VORNALE_UNITY)
    set(${out} ${UNITY_SOURCES} PARENT_SCOPE)
    return()
  endif()
  math(EXPR room "${VORNALE_UNITY_BUDGET} - ${VORNALE_UNITY_SHARED_COST}")
  set(result)
  set(directories)
  foreach(source ${UNITY_SOURCES})
    file(RELATIVE_PATH from_checkout ${CMAKE_SOURCE_DIR} ${source})
    file(RELATIVE_PATH included ${UNITY_INCLUDE_DIR} ${source})
    vornale_unity_cost(cost ${from_checkout})
    # A source with definitions of its own stays alone: a batch has only the
    # target's.
    get_source_file_property(definitions ${source} COMPILE_DEFINITIONS)
    if(from_checkout IN_LIST VORNALE_UNITY_ALONE OR included MATCHES "^\\.\\./" OR definitions
       OR cost GREATER_EQUAL VORNALE_UNITY_BUDGET)
      list(APPEND result ${source})
      continue()
    endif()
    get_filename_component(directory ${included} DIRECTORY)
    string(MD5 key "${directory}")
    if(NOT key IN_LIST directories)
      list(APPEND directories ${key})
      set(directory_${key} ${directory})
      set(members_${key})
    endif()
    # What the source adds to a batch, zero-padded so that the list sorts
    # by it.
    math(EXPR own "${cost} - ${VORNALE_UNITY_SHARED_COST}")
    if(own LESS 5)
      set(own 5)
    endif()
    string(LENGTH "${own}" digits)
    math(EXPR padding "5 - ${digits}")
    string(REPEAT "0" ${padding} zeros)
    list(APPEND members_${key} "${zeros}${own}|${included}")
  endforeach()
  # A directory's sources, the costliest first, each into the first batch
  # that has room for it (within the budget and VORNALE_UNITY_BATCH_SIZE
  # sources), else into a new one.
  foreach(key ${directories})
    list(SORT members_${key} COMPARE NATURAL ORDER DESCENDING)
    set(batches 0)
    foreach(entry ${members_${key}})
      string(REPLACE "|" ";" parts "${entry}")
      list(GET parts 0 own)
      list(GET parts 1 member)
      math(EXPR own "${own}")
      set(placed 0)
      if(batches GREATER 0)
        foreach(number RANGE 1 ${batches})
          list(LENGTH batch_${key}_${number} size)
          math(EXPR after "${load_${key}_${number}} + ${own}")
          if(size LESS VORNALE_UNITY_BATCH_SIZE AND after LESS_EQUAL room)
            list(APPEND batch_${key}_${number} ${member})
            set(load_${key}_${number} ${after})
            set(placed 1)
            break()
          endif()
        endforeach()
      endif()
      if(NOT placed)
        math(EXPR batches "${batches} + 1")
        set(batch_${key}_${batches} ${member})
        set(load_${key}_${batches} ${own})
      endif()
    endforeach()
    foreach(number RANGE 1 ${batches})
      # In the order of the sources' names, so that a batch reads the same
      # whatever the costs' order.
      list(SORT batch_${key}_${number})
      vornale_unity_batch(${target} ${UNITY_INCLUDE_DIR} "${directory_${key}}" ${number}
                          "${batch_${key}_${number}}" result)
    endforeach()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# Appends to the list `sources` the source that compiles the MEMBERS (paths
# below `include_dir`) of batch NUMBER of `directory` of `target`: the member
# itself when it is alone, otherwise a batch file written below the build
# tree.
function(vornale_unity_batch target include_dir directory number members sources)
  list(LENGTH members size)
  if(size EQUAL 1)
    list(APPEND ${sources} ${include_dir}/${members})
    set(${sources} ${${sources}} PARENT_SCOPE)
    return()
  endif()
  set(content "// Written by the build (cmake/UnityBuild.cmake): these sources compiled as one.\n")
  foreach(member ${members})
    string(APPEND content "#include \"${member}\"\n")
  endforeach()
  set(batch_file ${CMAKE_BINARY_DIR}/unity/${target})
  if(directory)
    string(APPEND batch_file /${directory})
  endif()
  string(APPEND batch_file /batch_${number}.cpp)
  file(CONFIGURE OUTPUT ${batch_file} CONTENT "${content}" @ONLY)
  # A type of a member's own that uses its anonymous namespace is no
  # fault here, where GCC takes each member but the first for a header:
  # a member is compiled in this one batch only.
  set_source_files_properties(${batch_file} PROPERTIES VORNALE_UNITY_MEMBERS ${size}
                              COMPILE_OPTIONS -Wno-subobject-linkage)
  list(APPEND ${sources} ${batch_file})
  set(${sources} ${${sources}} PARENT_SCOPE)
endfunction()
