// The old place of <mirrel/cli/records/messaging.hpp>: forwards to it for one release, then goes.
#include "mirrel/cli/records/messaging.hpp"
