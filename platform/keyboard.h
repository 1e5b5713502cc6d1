// The keyboard service of the runtime.
#pragma once

// Waits for one key and returns its byte, 0 to 255, without echo and without treating
// Ctrl-C specially. Called by the replay question. At the end of input the program ends
// ("edamaru: end of input" on standard error, status 1).
int getch();
