// What a sender hears on the interface's input: its own dump coming back is
// an echo even with real-time bytes between its bytes, and a message that
// only begins as the dump does is none.
#include "midi/send_listening.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "owner_words.h"

namespace kelvorn::midi {
namespace {

Bytes first_bytes(const std::string& text, std::size_t count) {
    return Bytes(text.begin(), text.begin() + static_cast<long>(count));
}

TEST(SendListener, TellsItsOwnDumpFromOtherMessages) {
    const std::string dump = test::dump_text();
    Bytes with_clock;
    for (const std::uint8_t byte : first_bytes(dump, echo_evidence)) {
        with_clock.push_back(byte);
        with_clock.push_back(0xF8);
    }
    Bytes near_miss = first_bytes(dump, echo_evidence);
    near_miss.back() ^= 0x01;
    near_miss.push_back(0xF7);
    struct Case {
        const char* what;
        std::vector<Bytes> pieces;
        bool echo;
        std::vector<std::string> answers;  // an echo is said on its own
    };
    const std::vector<Case> cases = {
        {"its beginning, one byte at a time", {}, true, {}},
        {"its beginning with clock bytes between", {with_clock}, true, {}},
        {"after a Program Change", {Bytes{0xC0, 0x01}, first_bytes(dump, echo_evidence)}, true, {}},
        {"one byte short", {first_bytes(dump, echo_evidence - 1)}, false, {}},
        {"a message that begins as the dump does",
         {near_miss, near_miss},
         false,
         {"A SysEx message of 17 bytes came back on 'In' after the dump."}},
    };
    for (const Case& c : cases) {
        SendListener listener(Bytes(dump.begin(), dump.end()));
        std::vector<Bytes> pieces = c.pieces;
        if (pieces.empty()) {
            for (const std::uint8_t byte : first_bytes(dump, echo_evidence)) {
                pieces.push_back(Bytes{byte});
            }
        }
        for (const Bytes& piece : pieces) {
            listener.take(piece);
        }
        EXPECT_EQ(listener.echoed(), c.echo) << c.what;
        EXPECT_EQ(listener.answer_lines("In", "Verify"), c.answers) << c.what;
    }
}

}  // namespace
}  // namespace kelvorn::midi
