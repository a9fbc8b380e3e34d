// The old place of <mirrel/cli/declaration.hpp>: forwards to it for one release, then goes.
#include "mirrel/cli/declaration.hpp"
