// The program's routines, for tests and benchmarks that link the program in-process
// (the edamaru_program library, whose `main` is renamed `edamaru_main`).
#pragma once

int edamaru_main();
void edamaru(double x, double y, double nagasa, double kakudo, short jisuu);
