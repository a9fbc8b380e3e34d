#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace runner {

// In a process its runner started as the template of its children (the channel says so): forks a
// child for each of the runner's requests and returns only in such a child, with the arguments it
// was forked for and the request's variables set in its environment (its own report channel
// among them), as if it had been started with them. The template itself ends once its runner
// closes the connection. Empty when the channel names no template, and where children are never
// forked.
std::optional<std::vector<std::string>> serve_as_template(std::string_view channel);

}  // namespace runner
