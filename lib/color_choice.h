// The common rule for colour on "auto", shared by kelvo and merjo.
#pragma once

// True when the descriptor is a terminal, TERM is set and not "dumb", and
// NO_COLOR is unset or empty.
bool terminal_wants_color(int fd);
