#pragma once
// SIGTERM, SIGINT and SIGHUP (a logout, Ctrl+C in the terminal, kill) end the window's run the
// way q does: the exit handlers run (the cover art's private file and folder removed, the
// screen saver let go), and the exit code is the shell's for that signal, 128 + its number
// (143, 130, 129).
//
// The handler only notes the signal in a lock-free atomic; a freeglut timer on the main
// thread reads it and ends the run there, where exit() may be called.

// Installs the handlers: from here on the three signals are only noted. Once, on the main
// thread, before anything is made that an exit handler cleans up (the screen saver's
// inhibition); before it, they end the process at once.
void catchEndingSignals();

// Arms the timer that ends the run on a signal noted (also one that came before). Once, on the
// main thread, after glutInit and before glutMainLoop.
void watchEndingSignals();
