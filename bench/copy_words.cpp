// The yardstick for the explainer's memory: a program that only copies its arguments into a
// std::vector<std::string>, as the explainer does before it parses them.

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    const std::vector<std::string> words(argv, argv + argc);
    std::printf("%zu\n", words.size());
    return 0;
}
