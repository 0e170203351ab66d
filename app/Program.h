// The program's main routine, apart from the platform's entry point so that a test can run
// the whole start-up over the headless window system.
#pragma once

// Runs the program from start to end; the result is the process's exit code.
int VerdalynMain();
