// A USB MIDI interface of the kind that loses a dump: what the computer
// hands it goes into a 64-byte buffer that empties onto the MIDI wire at 3125
// bytes a second, and whatever does not fit when it comes is dropped. The
// stand-ins for a weak interface (on JACK for Linux, the stand-in winmm.dll
// for Windows) and the loopback test's unit tests share this one model.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <vector>

namespace kelvorn::midi::test {

class WeakInterface {
public:
    static constexpr std::size_t buffer_size = 64;
    static constexpr std::int64_t wire_bytes_per_second = 3125;

    // Takes a block handed over at `now_us`: its first bytes, as many as the
    // buffer has room for, go in; the rest are dropped. Hands back how many
    // went in.
    std::size_t take(std::span<const std::uint8_t> block, std::int64_t now_us) {
        advance(now_us);
        const std::size_t room = buffer_size - buffer_.size();
        const std::size_t taken = std::min(room, block.size());
        buffer_.insert(buffer_.end(), block.begin(), block.begin() + static_cast<long>(taken));
        return taken;
    }

    // Empties the buffer onto the wire up to `now_us`.
    void advance(std::int64_t now_us) {
        if (buffer_.empty()) {
            credit_ = 0;
        } else if (now_us > clock_us_) {
            credit_ += (now_us - clock_us_) * wire_bytes_per_second;
        }
        clock_us_ = std::max(clock_us_, now_us);
        while (!buffer_.empty() && credit_ >= one_byte) {
            on_wire_.push_back(buffer_.front());
            buffer_.pop_front();
            credit_ -= one_byte;
        }
        if (buffer_.empty()) {
            credit_ = 0;
        }
    }

    // The bytes that left for the wire since the last call, in order.
    std::vector<std::uint8_t> collect() {
        std::vector<std::uint8_t> bytes(on_wire_.begin(), on_wire_.end());
        on_wire_.clear();
        return bytes;
    }

    bool empty() const { return buffer_.empty(); }

private:
    static constexpr std::int64_t one_byte = 1'000'000;  // byte-microseconds per byte a second

    std::deque<std::uint8_t> buffer_;
    std::deque<std::uint8_t> on_wire_;
    std::int64_t clock_us_ = 0;
    std::int64_t credit_ = 0;
};

}  // namespace kelvorn::midi::test
