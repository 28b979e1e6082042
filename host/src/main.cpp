/*
 * Hands the process to run(), which ends it itself.
 */
#include "run.hpp"

int main() { larkspen::run(); }
