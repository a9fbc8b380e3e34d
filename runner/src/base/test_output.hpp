#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace runner {

// Everything a test wrote while its output was captured, held once. It grows in chunks, so a
// large output is never copied by a reallocation and carries at most one chunk of spare room,
// and it is read back piece by piece: the reports stream it instead of assembling copies.
class TestOutput {
  public:
    void append(std::string_view text);
    void push_back(char c) { append(std::string_view(&c, 1)); }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    // Whether what follows starts a line of its own: nothing was written, or a line break last.
    bool ends_line() const { return chunks_.empty() || chunks_.back().ends_with('\n'); }

    // Calls `f(std::string_view)` for each stored piece, in order.
    template <class F>
    void for_each_piece(F&& f) const {
        for (const std::string& chunk : chunks_) f(std::string_view(chunk));
    }

    // The same bytes in pieces that never cut a UTF-8 sequence in two, for escapers that decode
    // characters (a sequence split by a chunk boundary is handed over whole).
    template <class F>
    void for_each_text_piece(F&& f) const {
        std::string carry;
        for (const std::string& chunk : chunks_) {
            std::string_view piece = chunk;
            if (!carry.empty()) {
                const std::size_t taken = continuation_prefix(piece, carry);
                carry.append(piece.substr(0, taken));
                piece.remove_prefix(taken);
                if (piece.empty() && !sequence_complete(carry)) continue;
                f(std::string_view(carry));
                carry.clear();
            }
            const std::size_t tail = unfinished_tail(piece);
            f(piece.substr(0, piece.size() - tail));
            carry.assign(piece.substr(piece.size() - tail));
        }
        if (!carry.empty()) f(std::string_view(carry));
    }

    // A copy of the whole output.
    std::string str() const;

  private:
    // How many continuation bytes at the front of `piece` may still belong to `started`.
    static std::size_t continuation_prefix(std::string_view piece, std::string_view started);
    static bool sequence_complete(std::string_view started);
    // The bytes at the end of `piece` that begin a sequence the piece does not finish.
    static std::size_t unfinished_tail(std::string_view piece);

    std::vector<std::string> chunks_;  // each filled up to the capacity it was reserved with
    std::size_t size_ = 0;
};

}  // namespace runner
