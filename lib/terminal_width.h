// The width of the terminal a program writes to, for the side-by-side
// displays of kelvo and merjo (terminal_width.cc).
#pragma once

// The columns of the terminal on fd: its window size, else a positive
// COLUMNS; 0 when fd is no terminal or neither gives a width, and the
// caller keeps its fixed default (so pipes and files never change).
long terminal_width(int fd);
