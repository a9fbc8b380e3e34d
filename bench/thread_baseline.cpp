// The least a threaded run of the parse suite could cost: 43 empty threads, started and joined
// two at a time, and nothing else. The runner's own cost is measured against this.

#include <thread>

int main() {
    constexpr int tests = 43;
    for (int started = 0; started < tests; started += 2) {
        std::thread first([] {});
        if (started + 1 < tests) {
            std::thread second([] {});
            second.join();
        }
        first.join();
    }
    return 0;
}
