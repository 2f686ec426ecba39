// The MIDI short-message word: packing a message into a word, and the bytes and length a word
// puts on the wire, for every kind of status.
#include "system/MidiWord.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace steploom;

namespace {

// Copies the unpacked bytes into a vector, taking only the first `size` of them, so each case can
// compare them with EXPECT_EQ against its expected wire bytes.
std::vector<std::uint8_t> bytesOf(std::uint32_t word) {
    const MidiWord::Bytes b = MidiWord::unpack(word);
    return {b.data(), b.data() + b.size};
}

// One row of the table: the arguments given to pack, the word pack must return, and the bytes that
// unpacking that word must give. An empty vector means the word puts nothing on the wire.
struct WordCase {
    const char* what;
    // These are plain ints, wider than a byte, so a case can pass status bits above bit 7 and data
    // bits above bit 6 and check that packing drops them.
    int status, data1, data2;
    // The expected packed word holds the status in the low byte, then data1, then data2. For 0x90,
    // 0xBC, 0xFF the data become 0x3C and 0x7F, giving 0x007F3C90.
    std::uint32_t word;
    std::vector<std::uint8_t> bytes; // on the wire
};

} // namespace

TEST(MidiWordTest, PacksAndUnpacksEveryStatusKind) {
    const WordCase cases[] = {
        {"note off", 0x80, 60, 64, 0x00403C80, {0x80, 60, 64}},
        {"note on ch 16", 0x9F, 127, 127, 0x007F7F9F, {0x9F, 127, 127}},
        {"note on velocity 0", 0x90, 60, 0, 0x00003C90, {0x90, 60, 0}},
        {"key pressure", 0xA3, 1, 2, 0x000201A3, {0xA3, 1, 2}},
        {"control change", 0xB9, 123, 0, 0x00007BB9, {0xB9, 123, 0}},
        {"program change", 0xC1, 5, 0, 0x000005C1, {0xC1, 5}},
        {"channel pressure", 0xD2, 100, 0, 0x000064D2, {0xD2, 100}},
        {"pitch bend", 0xE0, 0x00, 0x40, 0x004000E0, {0xE0, 0x00, 0x40}},
        {"data bits above 7 cleared", 0x90, 0xBC, 0xFF, 0x007F3C90, {0x90, 0x3C, 0x7F}},
        {"status above 8 bits cleared", 0x1B0, 7, 1, 0x000107B0, {0xB0, 7, 1}},
        {"clock", 0xF8, 0, 0, 0x000000F8, {0xF8}},
        {"start", 0xFA, 0, 0, 0x000000FA, {0xFA}},
        {"continue", 0xFB, 0, 0, 0x000000FB, {0xFB}},
        {"stop", 0xFC, 0, 0, 0x000000FC, {0xFC}},
        {"real-time ignores data", 0xFE, 9, 9, 0x000909FE, {0xFE}},
        {"reset", 0xFF, 0, 0, 0x000000FF, {0xFF}},
        {"system exclusive: no bytes", 0xF0, 1, 2, 0x000201F0, {}},
        {"song position: no bytes", 0xF2, 1, 2, 0x000201F2, {}},
        {"end of exclusive: no bytes", 0xF7, 0, 0, 0x000000F7, {}},
        {"data byte as status: no bytes", 0x40, 1, 2, 0x00020140, {}},
        {"empty word: no bytes", 0x00, 0, 0, 0x00000000, {}},
    };
    for (const WordCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(MidiWord::pack(c.status, c.data1, c.data2), c.word);
        EXPECT_EQ(bytesOf(c.word), c.bytes);
        // Every accessor is expected to mask the word the same way whatever the status kind, so a
        // clock byte 0xF8 still reports channel 8.
        EXPECT_EQ(MidiWord::status(c.word), c.status & 0xFF);
        EXPECT_EQ(MidiWord::kind(c.word), c.status & 0xF0);
        EXPECT_EQ(MidiWord::channel(c.word), c.status & 0x0F);
        EXPECT_EQ(MidiWord::data1(c.word), c.data1 & 0x7F);
        EXPECT_EQ(MidiWord::data2(c.word), c.data2 & 0x7F);
    }
    // Bits 24-31 carry nothing.
    EXPECT_EQ(bytesOf(0xAB403C90), (std::vector<std::uint8_t>{0x90, 0x3C, 0x40}));
}

TEST(MidiWordTest, DataLengthByStatus) {
    struct Case {
        std::uint8_t status;
        std::size_t data; // bytes after the status
    };
    const Case cases[] = {
        {0x80, 2}, {0x9F, 2}, {0xA0, 2}, {0xB5, 2}, {0xC0, 1}, {0xCF, 1}, {0xD7, 1},
        {0xE0, 2}, {0xF0, 0}, {0xF1, 1}, {0xF2, 2}, {0xF3, 1}, {0xF4, 0}, {0xF5, 0},
        {0xF6, 0}, {0xF7, 0}, {0xF8, 0}, {0xFA, 0}, {0xFE, 0}, {0xFF, 0},
    };
    for (const Case& c : cases) {
        // Prints the status in hex, so a failure names its case, for example f3.
        SCOPED_TRACE(testing::Message() << std::hex << int(c.status));
        EXPECT_EQ(MidiWord::dataLength(c.status), c.data);
        // Statuses below system exclusive are channel messages. For them channelDataLength must
        // agree, and a packed word must unpack to the status plus that many data bytes: 0xC0 gives
        // 2 bytes and 0x80 gives 3.
        if (c.status < MidiWord::SystemExclusive) {
            EXPECT_EQ(MidiWord::channelDataLength(c.status), c.data);
            EXPECT_EQ(MidiWord::unpack(MidiWord::pack(c.status)).size, 1 + c.data);
        }
    }
}

TEST(MidiWordTest, ChannelStatusAndNoteOn) {
    EXPECT_EQ(MidiWord::channelStatus(MidiWord::NoteOn, 9), 0x99);
    // The channel is cut to 4 bits; the kind keeps its upper half.
    EXPECT_EQ(MidiWord::channelStatus(MidiWord::ProgramChange, 0x1F), 0xCF);
    EXPECT_EQ(MidiWord::channelStatus(0x9B, 2), 0x92);
    // Any nonzero velocity counts, even 1 on channel 16.
    EXPECT_TRUE(MidiWord::isNoteOn(MidiWord::pack(0x9F, 60, 1)));
    EXPECT_FALSE(MidiWord::isNoteOn(MidiWord::pack(0x90, 60, 0))); // velocity 0: a note-off
    EXPECT_FALSE(MidiWord::isNoteOn(MidiWord::pack(0x80, 60, 64)));
    EXPECT_FALSE(MidiWord::isNoteOn(MidiWord::pack(0xB0, 60, 64)));
}
