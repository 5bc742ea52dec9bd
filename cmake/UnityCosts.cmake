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
