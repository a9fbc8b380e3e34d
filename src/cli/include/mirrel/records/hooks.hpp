// The old place of <mirrel/cli/records/hooks.hpp>: forwards to it for one release, then goes.
#include "mirrel/cli/records/hooks.hpp"
