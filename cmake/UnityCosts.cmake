# Sources that stay alone because of what they were measured to cost:
# `bench/unit_costs.py BUILD --min 20` compiled each source of every batch
# that took 20 s or more alone, without the compiler cache, on a machine
# shared with other builds. These took 19 s or more alone and share almost
# nothing with the other sources of their batches (their batches cost what
# their sources cost alone, summed), so compiling them alone costs nothing
# and keeps their batches under 30 s. Measure again when a batch grows past
# that. (The back end's il tests, as costly, stay in their batches: taken
# apart, the rest of their directory batched as it cannot compile.)
set(VORNALE_UNITY_MEASURED_ALONE
    src/translator/compiler/cg/register_allocate_test.cpp                      # 33 s
    src/translator/compiler/cg/register_variable_backoff_end_to_end_test.cpp   # 33 s
    src/translator/compiler/analysis/var_interference_analysis_test.cpp        # 26-30 s
    src/translator/compiler/compiler_config_build_test.cpp                     # 25-27 s
    src/translator/compiler/compiler_config_record_test.cpp                    # 19-23 s
    # The back end's tests of 20 s or more, measured again alone (below).
    src/translator/compiler/cg/calling_convention_call_test.cpp                # 28 s
    src/translator/compiler/il/tree_equality_test.cpp                          # 23 s
    src/translator/compiler/cg/stack_auto_area_random_test.cpp                 # 22.5 s
    src/translator/compiler/il/single_assignment_form_test.cpp                 # 22 s
    src/translator/compiler/il/single_assignment_round_trip_test.cpp           # 21 s
    src/translator/compiler/cg/register_info_letters_test_support.cpp          # 20 s
    src/translator/compiler/il/control_flow_graph_test.cpp                     # 19.8 s: with
    # cast_test.cpp its batch took 31 s
    # The allocator and its phases on the test targets, instantiated once:
    # with the verifier's and the call frames' support its batch took 28 to
    # 33 s.
    src/translator/compiler/cg/register_allocate_test_support.cpp              # 19 s
)

# The back end's tests and test support of 10 to 20 s alone fill half a batch
# each (VORNALE_UNITY_HEAVY, cmake/UnityBuild.cmake). With the test targets'
# register descriptions compiled once, the back end's batches of seven or
# eight such sources took 31 to 62 s each (cg/batch_1 to _6, il/batch_1 and
# _2, compiler/batch_1 of the tests, cg/batch_1 of their support): each
# source alone, its batch's command, no cache, on the shared machine at a
# load of 6 to 9, took the seconds noted. Their batches cost a half to two
# thirds of their sources alone, so two of them share a batch rather than
# each compiling alone.
list(APPEND VORNALE_UNITY_HEAVY
    src/translator/compiler/compiler_config_cg_test.cpp                        # 17.9 s
    src/translator/compiler/cg/register_allocator_choice_test.cpp              # 17.6 s
    src/translator/compiler/il/single_assignment_test.cpp                      # 16.4 s
    src/translator/compiler/cg/register_variable_selection_test.cpp            # 15.9 s
    src/translator/compiler/cg/register_test.cpp                               # 15.9 s
    src/translator/compiler/cg/register_allocator_select_test.cpp              # 15.2 s
    src/translator/compiler/cg_state_test.cpp                                  # 15.0 s
    src/translator/compiler/il/control_flow_test.cpp                           # 14.9 s
    src/translator/compiler/cg/table_test.cpp                                  # 14.8 s
    src/translator/compiler/cg/register_info_test_support.cpp                  # 14.6 s
    src/translator/compiler/cg/register_variable_backoff_measures_test.cpp     # 13.9 s
    src/translator/compiler/cg/register_variable_backoff_run_test.cpp          # 13.9 s
    src/translator/compiler/cg/stack_auto_area_test.cpp                        # 13.8 s
    src/translator/compiler/il/translation_unit_test.cpp                       # 13.8 s
    src/translator/compiler/il/tree_test.cpp                                   # 13.1 s
    src/translator/compiler/cg/test_targets_test_support.cpp                   # 13.1 s
    src/translator/compiler/cg/register_info_units_test_support.cpp            # 12.9 s
    src/translator/compiler/cg/tree_language_test.cpp                          # 12.9 s
    src/translator/compiler/cg/register_variable_configuration_test.cpp        # 12.7 s
    src/translator/compiler/cg/stack_cfi_test.cpp                              # 12.6 s
    src/translator/compiler/cg/register_allocator_merge_test.cpp               # 12.6 s
    src/translator/compiler/cg/register_allocator_spill_step_test.cpp          # 12.4 s
    src/translator/compiler/cg/register_allocator_squeeze_test.cpp             # 12.1 s
    src/translator/compiler/il/cast_test.cpp                                   # 12.1 s
    src/translator/compiler/cg/register_allocator_setup_test.cpp               # 12.0 s
    src/translator/compiler/cg/register_info_generated_test.cpp                # 11.9 s
    src/translator/compiler/compiler_config_test.cpp                           # 11.9 s
    src/translator/compiler/il/tree_values_test.cpp                            # 11.8 s
    src/translator/compiler/cg/register_allocator_finish_test.cpp              # 11.8 s
    src/translator/compiler/cg/test_targets_letters_test_support.cpp           # 11.8 s
    src/translator/compiler/debug_context_test.cpp                             # 10.5 s
    src/translator/compiler/cg/tree_language_keys_test.cpp                     # 10.5 s
    src/translator/compiler/cg/register_variable_backoff_test.cpp              # 10.4 s
    # Measured later the same way: with these two, cg/batch_11 took 33 s.
    src/translator/compiler/cg/register_allocator_coalesce_test.cpp            # 16.7 s
    src/translator/compiler/cg/allocation_verifier_test.cpp                    # 13.0 s
)
# The machine interface's argument readers build their parsers from the
# parser combinators, whose instantiation is particular to each source: the
# batch of eight that held them took 65 s, their sum alone 66 s (quiet
# machine, no cache). Alone, each 8 to 12 s; the rest of their directory
# batches as before.
list(APPEND VORNALE_UNITY_MEASURED_ALONE
    src/debugger/mi/arguments.cpp              # 8.4 s
    src/debugger/mi/breakpoint_arguments.cpp   # 11.5 s
    src/debugger/mi/command_table.cpp          # 11.9 s
    src/debugger/mi/decode.cpp                 # 8.1 s
    src/debugger/mi/expression_arguments.cpp   # 12.3 s
)
# The type checker's tests share much: their sources take 7 to 18 s alone,
# and of their two batches of seven the second took 27.5 to 38 s (quiet to
# loaded), the first 18 to 23 s. The two costliest each fill half a batch,
# so that the directory makes three, of 17.5 to 23 s (quiet, no cache): the
# three together cost 61 to 63 s against 45 to 50 s for the two, each batch
# paying again the part the tests share.
list(APPEND VORNALE_UNITY_HEAVY
    src/debugger/expression/typing/tree_builder_operators_test.cpp   # 18.0 s
    src/debugger/expression/typing/tree_builder_terms_test.cpp       # 18.1 s
)

# The end-to-end tests that drive the debugger share the kernel's headers
# (about 5 s of each source alone): their batches of eight took 24 to 32 s.
# The costliest compiles alone.
list(APPEND VORNALE_UNITY_MEASURED_ALONE
    tests/e2e/thread_commands_test.cpp   # 15.5 s
)
