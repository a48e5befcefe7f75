// The application's entry point: everything happens in run().
#include "app/lib/shell/run.h"

int main(int argc, char** argv) { return qm::run(argc, argv); }
