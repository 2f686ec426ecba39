// The timed MIDI output port shared by the ALSA and JACK back ends, through a fake back end that
// sends on the test's thread: the order of words and resets, the bytes of a reset, a head that
// waits for its frame, and a full queue.
#include "midi/TimedMidiPort.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace steploom;

namespace {

using Message = std::vector<std::uint8_t>;

// Sends every queued item at once, as a back end does when each one is due.
class FakePort final : public TimedMidiPort {
public:
    FakePort() : TimedMidiPort(nullptr) {}
    using TimedMidiPort::pushReset;
    using TimedMidiPort::pushWord;

    std::vector<Message> wire;

    // The stamp of the head, or -1 when the queue is empty; the head stays until sendHead().
    Nanos peek() {
        const Item* item = head();
        return item ? item->when : -1;
    }
    void sendHead() {
        messagesOf(*head(), [this](const std::uint8_t* bytes, std::size_t size) {
            wire.emplace_back(bytes, bytes + size);
        });
        sent();
    }
    void sendAll() {
        while (peek() >= 0)
            sendHead();
    }
};

} // namespace

TEST(TimedMidiPortTest, WordsAndResetsGoOutInOrder) {
    FakePort port;
    port.pushWord(0x00403C90, 1);
    port.pushReset(2);
    port.pushWord(0x000201F2, 3); // song position: not sent as a word
    port.pushWord(0x000005C1, 4);
    port.pushWord(0x000000F8, 5);
    port.sendAll();

    std::vector<Message> expected{{0x90, 0x3C, 0x40}};
    for (std::uint8_t channel = 0; channel < 16; ++channel) {
        expected.push_back({static_cast<std::uint8_t>(0xB0 | channel), 123, 0}); // all notes off
        expected.push_back({static_cast<std::uint8_t>(0xB0 | channel), 120, 0}); // all sound off
    }
    expected.push_back({0xC1, 0x05});
    expected.push_back({0xF8});
    EXPECT_EQ(port.wire, expected);
    EXPECT_EQ(port.droppedWords(), 0u);
}

TEST(TimedMidiPortTest, HeadWaitsUntilSentAndFullQueueCountsDrops) {
    FakePort port;
    for (int i = 0; i < TimedMidiPort::QueueCapacity; ++i)
        EXPECT_TRUE(port.pushWord(0x90, 100 + i));
    EXPECT_FALSE(port.pushWord(0x90, 1));
    EXPECT_FALSE(port.pushReset(1));
    EXPECT_EQ(port.droppedWords(), 2u);

    // A head not yet due is looked at again and again without leaving the queue.
    EXPECT_EQ(port.peek(), 100);
    EXPECT_EQ(port.peek(), 100);
    // The queue has room again once the head is taken, though it is not sent yet.
    EXPECT_TRUE(port.pushWord(0x80, 99999));
    port.sendHead();
    EXPECT_EQ(port.peek(), 101);
    port.sendAll();
    EXPECT_EQ(port.wire.size(), static_cast<std::size_t>(TimedMidiPort::QueueCapacity) + 1);
    EXPECT_EQ(port.wire.back(), (Message{0x80, 0, 0}));
    EXPECT_EQ(port.droppedWords(), 2u);
}
