#include "lib/run.hpp"

int main() { larkspen::run(); }
