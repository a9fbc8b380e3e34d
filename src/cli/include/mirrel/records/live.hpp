// The old place of <mirrel/cli/records/live.hpp>: forwards to it for one release, then goes.
#include "mirrel/cli/records/live.hpp"
