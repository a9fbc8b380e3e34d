// The old place of <mirrel/cli/cli.hpp>: forwards to it for one release, then goes.
#include "mirrel/cli/cli.hpp"
