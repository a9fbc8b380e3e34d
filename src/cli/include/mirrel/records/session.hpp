// The old place of <mirrel/cli/records/session.hpp>: forwards to it for one release, then goes.
#include "mirrel/cli/records/session.hpp"
