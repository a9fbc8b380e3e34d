// The main of mirrel::runner_main: runs every test registered with RUNNER_TEST.
#include "mirrel/runner/register.hpp"

int main(int argc, char** argv) {
    runner::test_main(argc, argv);
}
