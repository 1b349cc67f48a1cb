// The REPLs of the interpreter runner on the host's standard input and output.
#pragma once

enum class tn_host_repl_kind { friendly, raw };

// Runs the chosen REPL (the two switch on Ctrl-A / Ctrl-B) over the started
// interpreter until it hands back, and answers its return code: the forced
// exit of Ctrl-D, of the end of input, or of sys.exit with its status.
int tn_host_repl_run(tn_host_repl_kind kind);
