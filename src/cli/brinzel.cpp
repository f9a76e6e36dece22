/*
 * Entry point: run_brinzel's result becomes the process exit status.
 */
#include "cli/run.h"

int main(int argc, char** argv) { return brinzel::run_brinzel(argc, argv); }
