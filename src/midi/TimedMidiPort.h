// What every external MIDI output port shares, whatever carries its bytes (the ALSA sequencer,
// a JACK port): senders push each word, or a reset, with its time stamp into a lock-free queue;
// the port's own sending thread takes them in the order they came, places each on the sample
// clock's frame at which it is heard, and puts its bytes on the wire. A back end keeps only
// what is its own: the thread that sends and how it waits for the frame.
//
// Threads: pushWord/pushReset from any thread at the same time (never block, lock or allocate;
// a full queue drops the word and counts it); head/sent/messagesOf on the back end's one
// sending thread, which must not allocate, lock or log either (a JACK process callback).
#pragma once

#include "audio/TimerService.h"
#include "system/BoundedMpscQueue.h"
#include "system/MidiWord.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace steploom {

class SampleClock;

class TimedMidiPort {
public:
    static constexpr int QueueCapacity = 4096;

    TimedMidiPort(const TimedMidiPort&) = delete;
    TimedMidiPort& operator=(const TimedMidiPort&) = delete;

    // Words refused by the full queue (and by the back end, where it counts its own refusals).
    std::uint64_t droppedWords() const { return dropped.load(std::memory_order_relaxed); }

protected:
    // A queued word, or a reset (all notes off and all sound off on the 16 channels).
    struct Item {
        Nanos when;
        std::uint32_t word;
        bool reset;
    };

    // `clock` places the words; without one every word is due at once.
    explicit TimedMidiPort(const SampleClock* clock) : clock(clock) {}
    ~TimedMidiPort() = default;

    // Any thread: false when the queue is full (the word is dropped and counted).
    bool pushWord(std::uint32_t word, Nanos when) { return push({when, word, false}); }
    bool pushReset(Nanos when) { return push({when, 0, true}); }

    // Sending thread: the oldest item not sent yet (kept until sent() even while it waits for
    // its frame), or nullptr when the queue is empty.
    const Item* head() {
        if (!holding) holding = queue.pop(held);
        return holding ? &held : nullptr;
    }
    // Sending thread: the head has gone out.
    void sent() { holding = false; }

    // The sample-clock frame at which the item is heard. Only with a clock.
    std::int64_t frameOf(const Item& item) const;

    // The messages of an item in wire order, each as send(const std::uint8_t* bytes, size):
    // the word's bytes (none for a word that is no message: MidiWord::unpack), or for a reset
    // CC 123 (all notes off) then CC 120 (all sound off) on channel 1, then 2, ... 16.
    template <class Send> static void messagesOf(const Item& item, Send&& send) {
        if (item.reset) {
            for (int channel = 0; channel < 16; ++channel) {
                const auto status = MidiWord::channelStatus(MidiWord::ControlChange, channel);
                const std::uint8_t notesOff[3] = {status, AllNotesOff, 0};
                const std::uint8_t soundOff[3] = {status, AllSoundOff, 0};
                send(notesOff, std::size_t{3});
                send(soundOff, std::size_t{3});
            }
            return;
        }
        const MidiWord::Bytes message = MidiWord::unpack(item.word);
        if (message.size > 0) send(message.data(), message.size);
    }

    void countDropped() { dropped.fetch_add(1, std::memory_order_relaxed); }

    const SampleClock* const clock;

private:
    static constexpr std::uint8_t AllNotesOff = 123, AllSoundOff = 120;

    bool push(const Item& item) {
        if (queue.push(item)) return true;
        countDropped();
        return false;
    }

    BoundedMpscQueue<Item> queue{QueueCapacity};
    std::atomic<std::uint64_t> dropped{0};
    Item held{};          // sending thread only
    bool holding = false; // sending thread only
};

} // namespace steploom
