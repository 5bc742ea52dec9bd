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
# A batch holds up to VORNALE_UNITY_BATCH_SIZE light sources of one
# directory, a heavier one (VORNALE_UNITY_HEAVY) counting as half of them: a
# change to one source recompiles the few beside it, which are related.
# Sources that take long to compile alone (VORNALE_UNITY_ALONE) stay alone,
# so that no batch takes much more than 25 s or 1.5 GB. -DVORNALE_UNITY=OFF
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
# Sources measured to cost much alone and to share little with their
# batches (cmake/UnityCosts.cmake).
include(${CMAKE_CURRENT_LIST_DIR}/UnityCosts.cmake)
list(APPEND VORNALE_UNITY_ALONE ${VORNALE_UNITY_MEASURED_ALONE})
# Sources that stay alone for another reason: beside the others of its
# batch GCC inlines the macro expander's variant moves differently, and
# -Wmaybe-uninitialized then warns, falsely, of a moved vector's fields.
list(APPEND VORNALE_UNITY_ALONE src/translator/assembler/macro.cpp)
# The decoder's round trip includes the assembler's headers as well as the
# debugger's: in a batch of the Nut tests it would take more memory (1.4 GB)
# than any other compile.
list(APPEND VORNALE_UNITY_ALONE src/debugger/cpu/decode_round_trip_test.cpp)

# Sets `out` to the SOURCES with the light ones below INCLUDE_DIR replaced by
# batch files for `target`, written below the build tree.
function(vornale_unity_sources target out)
  cmake_parse_arguments(UNITY "" "INCLUDE_DIR" "SOURCES" ${ARGN})
  if(NOT VORNALE_UNITY)
    set(${out} ${UNITY_SOURCES} PARENT_SCOPE)
    return()
  endif()
  math(EXPR heavy "${VORNALE_UNITY_BATCH_SIZE} / 2")
  set(result)
  set(directories)
  foreach(source ${UNITY_SOURCES})
    file(RELATIVE_PATH from_checkout ${CMAKE_SOURCE_DIR} ${source})
    file(RELATIVE_PATH included ${UNITY_INCLUDE_DIR} ${source})
    # A source with definitions of its own stays alone: a batch has only the
    # target's.
    get_source_file_property(definitions ${source} COMPILE_DEFINITIONS)
    if(from_checkout IN_LIST VORNALE_UNITY_ALONE OR included MATCHES "^\\.\\./" OR definitions)
      list(APPEND result ${source})
      continue()
    endif()
    get_filename_component(directory ${included} DIRECTORY)
    string(MD5 key "${directory}")
    if(NOT key IN_LIST directories)
      list(APPEND directories ${key})
      set(directory_${key} ${directory})
      set(heavy_members_${key})
      set(light_members_${key})
      set(weight_${key} 0)
    endif()
    if(from_checkout IN_LIST VORNALE_UNITY_HEAVY)
      list(APPEND heavy_members_${key} ${included})
      math(EXPR weight_${key} "${weight_${key}} + ${heavy}")
    else()
      list(APPEND light_members_${key} ${included})
      math(EXPR weight_${key} "${weight_${key}} + 1")
    endif()
  endforeach()
  # A directory's sources in as few batches as the size allows, of about
  # equal weight: batch N is closed once the sources placed so far weigh N
  # shares of the directory, or when the next source would overfill it. The
  # heavy sources come first, so that they pair up before the light ones
  # fill the rest.
  foreach(key ${directories})
    set(directory ${directory_${key}})
    set(total ${weight_${key}})
    math(EXPR batches "(${total} + ${VORNALE_UNITY_BATCH_SIZE} - 1) / ${VORNALE_UNITY_BATCH_SIZE}")
    set(number 1)
    set(batch)
    set(filled 0)
    set(placed 0)
    foreach(member ${heavy_members_${key}} ${light_members_${key}})
      set(weight 1)
      if(member IN_LIST heavy_members_${key})
        set(weight ${heavy})
      endif()
      math(EXPR goal "(${number} * ${total} + ${batches} - 1) / ${batches}")
      math(EXPR after "${filled} + ${weight}")
      if(placed GREATER_EQUAL goal OR after GREATER VORNALE_UNITY_BATCH_SIZE)
        vornale_unity_batch(${target} ${UNITY_INCLUDE_DIR} "${directory}" ${number} "${batch}" result)
        math(EXPR number "${number} + 1")
        set(batch)
        set(after ${weight})
      endif()
      list(APPEND batch ${member})
      set(filled ${after})
      math(EXPR placed "${placed} + ${weight}")
    endforeach()
    vornale_unity_batch(${target} ${UNITY_INCLUDE_DIR} "${directory}" ${number} "${batch}" result)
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
