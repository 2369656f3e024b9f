/*
 * Hands the command line to appMain and returns its status.
 */
#include "app/app.h"

int main(int argc, char** argv) { return td::appMain(argc, argv); }
